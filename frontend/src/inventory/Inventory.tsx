import { useTranslation } from "react-i18next";
import { Placeholder } from "../shell/Placeholder";

export function Inventory() {
  const { t } = useTranslation();
  return <Placeholder testId="inventory" title={t("nav.inventory")} />;
}
