import { useTranslation } from "react-i18next";
import type { AppStatus } from "../generated/bindings";
import { Placeholder } from "../shell/Placeholder";

/** The first-run setup wizard, shown while setup is not complete. */
export function SetupWizard(_props: { status: AppStatus }) {
  const { t } = useTranslation();
  return <Placeholder testId="setup-wizard" title={t("app.name")} />;
}
