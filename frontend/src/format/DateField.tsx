// A date entry in the shop's own date order (not the browser's): shows the
// date as the region writes it, keeps what the person types, and reports
// the day ("YYYY-MM-DD") once the text reads as one; an empty box reports
// "" when the date may be left out and is invalid otherwise. A box that
// does not read says what it wants (data-invalid-reason), which the form
// holding it shows beside its held save.
import type { InputHTMLAttributes, Ref } from "react";
import { useTranslation } from "react-i18next";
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
    /** Told whether the typed text reads, as it is typed. */
    onValidity?: (valid: boolean) => void;
    ref?: Ref<HTMLInputElement>;
  } & InputProps,
) {
  const { value, onChange, optional = false, onValidity, className, ...rest } = props;
  const { t } = useTranslation();
  const pattern = dateFormatOf(activeRegion().dateFormat);
  const box = useTypedBox(value, (text) => reads(text, optional), (v) => (v ? formatDate(v) : ""), onChange, onValidity);
  const { text, invalid } = box;

  return (
    <input
      placeholder={pattern}
      {...rest}
      type="text"
      inputMode="numeric"
      className={["date-field", invalid ? "invalid" : "", className ?? ""].join(" ").trim()}
      aria-invalid={invalid}
      data-invalid-reason={invalid ? t("validation.dateAsShop", { format: pattern }) : undefined}
      value={text}
      onChange={box.onChange}
      onBlur={(e) => {
        // A day that was read is shown back in the region's own writing.
        const reading = reads(box.textRef.current, optional);
        if (reading.valid && reading.value !== "") box.setText(formatDate(reading.value));
        rest.onBlur?.(e);
      }}
    />
  );
}
