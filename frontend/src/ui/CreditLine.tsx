import { useTranslation } from "react-i18next";
import { openVendorSite } from "../api/platform";

/** "Developed with love by", a red heart and the maker's name as a link. */
export function CreditLine() {
  const { t } = useTranslation();
  return (
    <p className="credit-line">
      {t("app.creditBefore")} <span className="heart" aria-hidden="true">♥</span>{" "}
      <a href="#" onClick={(e) => { e.preventDefault(); void openVendorSite(); }}>Qalix</a>
    </p>
  );
}
