import { useTranslation } from "react-i18next";
import { activeRegion, dateFormatOf } from "../format/region";
import { dayRefusal, dayRefusalText, type DateRange, type DayLimit } from "./dateRange";

/**
 * What a From/To pair's boxes refuse, in words: a reversed pair in the words
 * the back end refuses it with, and each box past its limit with the limit
 * ("To: a day no later than today, 15-12-2026."); then, apart, a box whose
 * text reads as no day. Nothing while the pair may run. A screen showing a
 * refusal runs nothing for the pair and shows no figure of an older one.
 */
export function DateRangeRefusal({ range }: { range: DateRange }) {
  const { t } = useTranslation();
  const { refusal, unread } = range;
  return (
    <>
      {refusal && (
        <div className="alert alert-error" role="alert" data-testid="date-range-refused">
          {refusal.reversed && <div>{t("errors.dateRange")}</div>}
          {refusal.boxes.map((b) => (
            <div key={b.end}>{t("validation.boxRefused", { box: b.label, wants: dayRefusalText(t, b.refusal) })}</div>
          ))}
        </div>
      )}
      {unread.length > 0 && (
        <p className="danger-text" role="alert" data-testid="date-unread">
          {t("validation.dateAs", { format: dateFormatOf(activeRegion().dateFormat) })}
        </p>
      )}
    </>
  );
}

/** What one limited date box refuses, in words ("Date: a day no later than today, 15-12-2026."); nothing while it keeps its limit. */
export function DayRefusalAlert(props: { label: string; day: string; limit: DayLimit }) {
  const { t } = useTranslation();
  const refusal = dayRefusal(props.day, props.limit);
  if (!refusal) return null;
  return (
    <div className="alert alert-error" role="alert" data-testid="date-refused">
      {t("validation.boxRefused", { box: props.label, wants: dayRefusalText(t, refusal) })}
    </div>
  );
}
