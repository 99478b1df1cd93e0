// A money entry: keeps what the person types, reports the amount when the
// text reads as one (not negative), marks itself invalid otherwise, and
// takes the owner's new value only when the typed text does not already
// mean it.
import type { InputHTMLAttributes, Ref } from "react";
import { moneyInputText, parseMoney } from "./format";
import { activeRegion, type RegionalSettings } from "./region";
import { withSelectOnFocus } from "./selectOnFocus";
import { useTypedBox, type Reading } from "./useTypedBox";

export type MoneyReading = Reading<number | null>;

/** How a money field reads its text: empty is "no amount" only when optional; negatives are invalid. */
export function readMoneyText(text: string, optional: boolean, settings: RegionalSettings = activeRegion()): MoneyReading {
  if (text.trim() === "") return optional ? { valid: true, value: null } : { valid: false };
  const value = parseMoney(text, settings);
  if (value === null || value < 0) return { valid: false };
  return { valid: true, value };
}

type InputProps = Omit<InputHTMLAttributes<HTMLInputElement>, "value" | "onChange" | "type">;

export function MoneyField(
  props: {
    value: number | null;
    onChange: (value: number | null) => void;
    optional?: boolean;
    onValidity?: (valid: boolean) => void;
    /** The input element itself (for an owner that moves the focus into it). */
    ref?: Ref<HTMLInputElement>;
  } & InputProps,
) {
  const { value, onChange, optional = false, onValidity, className, onFocus, onMouseUp, onKeyDown, onBlur, ...rest } = props;
  const { text, invalid, onChange: typed } = useTypedBox(value, (t) => readMoneyText(t, optional), moneyInputText,
    onChange, onValidity);

  return (
    <input
      {...rest}
      {...withSelectOnFocus({ onFocus, onMouseUp, onKeyDown, onBlur })}
      type="text"
      inputMode="decimal"
      className={["money-field", invalid ? "invalid" : "", className ?? ""].join(" ").trim()}
      aria-invalid={invalid}
      value={text}
      onChange={typed}
    />
  );
}
