import { useTranslation } from "react-i18next";
import { Placeholder } from "../shell/Placeholder";

export function Settings() {
  const { t } = useTranslation();
  return <Placeholder testId="settings" title={t("nav.settings")} />;
}
