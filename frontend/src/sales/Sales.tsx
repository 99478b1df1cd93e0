import { useTranslation } from "react-i18next";
import { Placeholder } from "../shell/Placeholder";

export function Sales() {
  const { t } = useTranslation();
  return <Placeholder testId="sales" title={t("nav.sales")} />;
}
