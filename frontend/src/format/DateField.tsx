// A date entry in the shop's own date order (not the browser's): shows the
// date as the region writes it, keeps what the person types, and reports
// the day ("YYYY-MM-DD") once the text reads as one; an empty box reports
// "" when the date may be left out and is invalid otherwise.
import { useEffect, useRef, useState, type InputHTMLAttributes, type Ref } from "react";
import { formatDate, parseDate } from "./format";
import { activeRegion, dateFormatOf } from "./region";

type InputProps = Omit<InputHTMLAttributes<HTMLInputElement>, "value" | "onChange" | "type">;

function reads(text: string, optional: boolean): { valid: true; value: string } | { valid: false } {
  if (text.trim() === "") return optional ? { valid: true, value: "" } : { valid: false };
  const value = parseDate(text);
  return value === null ? { valid: false } : { valid: true, value };
}

export function DateField(
  props: {
    value: string;
    onChange: (value: string) => void;
    optional?: boolean;
    ref?: Ref<HTMLInputElement>;
  } & InputProps,
) {
  const { value, onChange, optional = false, className, ...rest } = props;
  const [text, setText] = useState(() => (value ? formatDate(value) : ""));
  const [invalid, setInvalid] = useState(false);
  const textRef = useRef(text);
  textRef.current = text;
  const optionalRef = useRef(optional);
  optionalRef.current = optional;

  useEffect(() => {
    const reading = reads(textRef.current, optionalRef.current);
    if (reading.valid && reading.value === value) return;
    setText(value ? formatDate(value) : "");
    setInvalid(false);
    // Only a change of the owner's value replaces the text.
  }, [value]);

  return (
    <input
      placeholder={dateFormatOf(activeRegion().dateFormat)}
      {...rest}
      type="text"
      inputMode="numeric"
      className={["date-field", invalid ? "invalid" : "", className ?? ""].join(" ").trim()}
      aria-invalid={invalid}
      value={text}
      onChange={(e) => {
        const next = e.target.value;
        setText(next);
        const reading = reads(next, optional);
        setInvalid(!reading.valid);
        if (reading.valid) onChange(reading.value);
      }}
      onBlur={(e) => {
        // A day that was read is shown back in the region's own writing.
        const reading = reads(textRef.current, optional);
        if (reading.valid && reading.value !== "") setText(formatDate(reading.value));
        rest.onBlur?.(e);
      }}
    />
  );
}
