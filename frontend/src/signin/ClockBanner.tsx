import { useTranslation } from "react-i18next";
import type { ClockStatus } from "../generated/bindings";

/** Shown above the frame while the clock check is not "ok". */
export function ClockBanner(_props: { clock: ClockStatus }) {
  const { t } = useTranslation();
  return (
    <div className="clock-banner" role="alert" data-testid="clock-banner">
      {t("errors.clockNeedsConfirm")}
    </div>
  );
}
