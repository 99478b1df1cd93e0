// A date entry in the shop's own date order (not the browser's): shows the
// date as the region writes it, keeps what the person types, and reports
// the day ("YYYY-MM-DD") once the text reads as one; an empty box reports
// "" when the date may be left out and is invalid otherwise. A box that
// does not read says what it wants (data-invalid-reason), which the form
// holding it shows beside its held save. A box with a limit (ui/dateRange,
// the one rule) still reports the day it shows when that day breaks the
// limit, and is marked with the limit it breaks: its owner holds what the
// box shows and uses nothing the rule refuses.
import { useCallback, useEffect, useRef, type ChangeEvent, type InputHTMLAttributes, type Ref } from "react";
import { useTranslation } from "react-i18next";
import { dayRefusal, dayRefusalText, type DayLimit } from "../ui/dateRange";
import { bothRefs } from "../ui/keptBoxes";
import { formatDate, parseDate } from "./format";
import { activeRegion, dateFormatOf } from "./region";
import { useTypedBox, type Reading } from "./useTypedBox";

type InputProps = Omit<InputHTMLAttributes<HTMLInputElement>, "value" | "onChange" | "type">;

function reads(text: string, optional: boolean): Reading<string> {
  if (text.trim() === "") return optional ? { valid: true, value: "" } : { valid: false };
  const value = parseDate(text);
  return value === null ? { valid: false } : { valid: true, value };
}

export function DateField(
  props: {
    value: string;
    onChange: (value: string) => void;
    optional?: boolean;
    /**
     * Told whether the box may be used (its text reads and its day keeps the
     * limit) as it is typed and whenever that changes; `reads` says whether
     * the text reads as a day at all.
     */
    onValidity?: (valid: boolean, reads: boolean) => void;
    /** The days the box may not pass (made by ui/dateRange's `dayLimit`). */
    limit?: DayLimit | null;
    ref?: Ref<HTMLInputElement>;
  } & InputProps,
) {
  const { value, onChange, optional = false, onValidity, limit, className, ref, ...rest } = props;
  const { t } = useTranslation();
  const pattern = dateFormatOf(activeRegion().dateFormat);
  const box = useTypedBox(value, (text) => reads(text, optional), (v) => (v ? formatDate(v) : ""), onChange);
  const { text, ref: kept } = box;
  const both = useCallback((el: HTMLInputElement | null) =>
    bothRefs(kept, ref as ((el: HTMLInputElement | null) => void) | { current: HTMLInputElement | null } | null | undefined)(el),
  [kept, ref]);
  const unread = box.invalid;
  const reading = reads(text, optional);
  const refused = !unread && reading.valid ? dayRefusal(reading.value, limit) : null;
  const invalid = unread || refused !== null;
  const reason = unread ? t("validation.dateAsShop", { format: pattern }) : refused ? dayRefusalText(t, refused) : undefined;

  // The owner hears of every keystroke, and of a limit that moves under an unchanged text (the other end of a pair).
  const told = useRef(true);
  const tell = useRef(onValidity);
  tell.current = onValidity;
  useEffect(() => {
    if (told.current === !invalid) return;
    told.current = !invalid;
    tell.current?.(!invalid, !unread);
  }, [invalid, unread]);
  const typed = (e: ChangeEvent<HTMLInputElement>) => {
    const next = reads(e.target.value, optional);
    box.onChange(e);
    const valid = next.valid && dayRefusal(next.value, limit) === null;
    told.current = valid;
    onValidity?.(valid, next.valid);
  };

  return (
    <input
      placeholder={pattern}
      {...rest}
      ref={both}
      type="text"
      inputMode="numeric"
      className={["date-field", invalid ? "invalid" : "", className ?? ""].join(" ").trim()}
      aria-invalid={invalid}
      data-invalid-reason={reason}
      value={text}
      onChange={typed}
      onBlur={(e) => {
        // A day that was read is shown back in the region's own writing.
        const reading = reads(box.textRef.current, optional);
        if (reading.valid && reading.value !== "") box.setText(formatDate(reading.value));
        rest.onBlur?.(e);
      }}
    />
  );
}
