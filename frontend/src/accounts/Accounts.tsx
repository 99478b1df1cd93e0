import { useTranslation } from "react-i18next";
import { Placeholder } from "../ui/Placeholder";

export function Accounts() {
  const { t } = useTranslation();
  return <Placeholder testId="accounts" title={t("nav.accounts")} />;
}
