import { useTranslation } from "react-i18next";
import { Placeholder } from "../shell/Placeholder";

export function Pos() {
  const { t } = useTranslation();
  return <Placeholder testId="pos" title={t("nav.pos")} />;
}
