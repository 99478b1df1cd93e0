import { useTranslation } from "react-i18next";
import { Placeholder } from "../ui/Placeholder";

export function Home() {
  const { t } = useTranslation();
  return <Placeholder testId="home" title={t("nav.home")} />;
}
