import { useTranslation } from "react-i18next";
import { Placeholder } from "../shell/Placeholder";

export function DueList() {
  const { t } = useTranslation();
  return <Placeholder testId="due" title={t("nav.due")} />;
}
