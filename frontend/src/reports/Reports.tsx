import { useTranslation } from "react-i18next";
import { Placeholder } from "../ui/Placeholder";

export function Reports() {
  const { t } = useTranslation();
  return <Placeholder testId="reports" title={t("nav.reports")} />;
}
