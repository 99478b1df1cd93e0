import { useTranslation } from "react-i18next";
import { Placeholder } from "../ui/Placeholder";

export function JobCards() {
  const { t } = useTranslation();
  return <Placeholder testId="job-cards" title={t("nav.jobCards")} />;
}
