import { useTranslation } from "react-i18next";
import { rangeReversed } from "./dateRange";

/**
 * The refusal of a reversed From/To pair, in the red alert and the words the
 * back end refuses it with; nothing while the pair is in order. A screen
 * showing it runs nothing for the pair and shows no figure of an older one.
 */
export function DateRangeRefusal(props: { from: string | null | undefined; to: string | null | undefined }) {
  const { t } = useTranslation();
  if (!rangeReversed(props.from, props.to)) return null;
  return <div className="alert alert-error" role="alert" data-testid="date-range-refused">{t("errors.dateRange")}</div>;
}
