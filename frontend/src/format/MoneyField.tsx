// A money entry: keeps what the person types, reports the amount when the
// text reads as one (not negative), marks itself invalid otherwise, saying
// what it wants (data-invalid-reason), and takes the owner's new value only
// when the typed text does not already mean it.
//
// readMoneyText is the one reader of typed money: every box that takes an
// amount is a MoneyField or reads its text here (a test holds the screens to
// it), so "10%" or "1,5o0" is refused the same way in every box, never read
// as an amount that was not typed.
import { useCallback, type ChangeEvent, type InputHTMLAttributes, type Ref } from "react";
import { useTranslation } from "react-i18next";
import { moneyInputText, parseMoney } from "./format";
import { activeRegion, type RegionalSettings } from "./region";
import { withSelectOnFocus } from "./selectOnFocus";
import { bothRefs } from "../ui/keptBoxes";
import { useTypedBox, type Reading } from "./useTypedBox";

export type MoneyReading = Reading<number | null>;

/** How a money field reads its text: empty is "no amount" only when optional; negatives are invalid. */
export function readMoneyText(text: string, optional: boolean, settings: RegionalSettings = activeRegion()): MoneyReading {
  if (text.trim() === "") return optional ? { valid: true, value: null } : { valid: false };
  const value = parseMoney(text, settings);
  if (value === null || value < 0) return { valid: false };
  return { valid: true, value };
}

/**
 * What a money box wants when `text` does not read: the message key of the
 * reason, with the amount it gives as an example; null when it reads.
 */
export function moneyWants(text: string, optional: boolean, settings: RegionalSettings = activeRegion()):
  { key: string; example: string } | null {
  if (readMoneyText(text, optional, settings).valid) return null;
  // The example is written as the shop writes its amounts: whole where it
  // shows no fraction of its currency, with the fraction (and the region's
  // decimal mark) where it does.
  const example = moneyInputText(settings.moneyDecimals === 0 ? 125000 : 125050, settings);
  if (text.trim() === "") return { key: "validation.amountNeeded", example };
  const value = parseMoney(text, settings);
  if (value !== null && value < 0) return { key: "validation.amountZeroOrMore", example };
  // A percentage typed where an amount belongs: the box says it takes the currency.
  if (text.includes("%")) return { key: "validation.amountNotPercent", example };
  return { key: "validation.amountAs", example };
}

type InputProps = Omit<InputHTMLAttributes<HTMLInputElement>, "value" | "onChange" | "type">;
type RefTarget = ((el: HTMLInputElement | null) => void) | { current: HTMLInputElement | null } | null | undefined;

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
  const { value, onChange, optional = false, onValidity, ref, ...rest } = props;
  const { text, invalid, onChange: typed, ref: kept } = useTypedBox(value, (s) => readMoneyText(s, optional), moneyInputText,
    onChange, onValidity);
  const both = useCallback((el: HTMLInputElement | null) => bothRefs(kept, ref as RefTarget)(el), [kept, ref]);
  return <MoneyInput {...rest} ref={both} text={text} invalid={invalid} wants={invalid ? moneyWants(text, optional) : null}
    onText={typed} />;
}

/** The input both money boxes draw: the text, marked with what the box wants while it does not read. */
function MoneyInput(
  props: {
    text: string;
    invalid: boolean;
    wants: ReturnType<typeof moneyWants>;
    onText: (e: ChangeEvent<HTMLInputElement>) => void;
    ref?: Ref<HTMLInputElement>;
  } & InputProps,
) {
  const { text, invalid, wants, onText, className, onFocus, onMouseUp, onKeyDown, onBlur, ...rest } = props;
  const { t } = useTranslation();
  return (
    <input
      {...rest}
      {...withSelectOnFocus({ onFocus, onMouseUp, onKeyDown, onBlur })}
      type="text"
      inputMode="decimal"
      className={["money-field", invalid ? "invalid" : "", className ?? ""].join(" ").trim()}
      aria-invalid={invalid}
      data-invalid-reason={wants ? t(wants.key, { example: wants.example }) : undefined}
      value={text}
      onChange={onText}
    />
  );
}

/**
 * A money box whose owner keeps the text as typed (a form kept as text):
 * marked from the same reader as MoneyField; the owner reads the amount
 * with readMoneyText.
 */
export function MoneyTextField(
  props: { value: string; onChange: (text: string) => void; optional?: boolean } & InputProps,
) {
  const { value, onChange, optional = false, ...rest } = props;
  const wants = moneyWants(value, optional);
  return <MoneyInput {...rest} text={value} invalid={wants !== null} wants={wants}
    onText={(e) => onChange(e.target.value)} />;
}
