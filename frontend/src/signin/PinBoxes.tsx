// Four one-digit password boxes that behave as one PIN field.
import { forwardRef, useImperativeHandle, useRef } from "react";
import { useTranslation } from "react-i18next";
import { PIN_LENGTH, pinBackspace, pinFocusTarget, pinPasted, pinTyped } from "./logic";

export interface PinBoxesHandle {
  focus: () => void;
}

export const PinBoxes = forwardRef<PinBoxesHandle, {
  value: string;
  onChange: (value: string) => void;
  onComplete: (value: string) => void;
  invalid?: boolean;
  disabled?: boolean;
  label: string;
}>(function PinBoxes(props, ref) {
  const { t } = useTranslation();
  const boxes = useRef<(HTMLInputElement | null)[]>([]);
  // The value as last changed here, ahead of the next render, so that the
  // focus moves at once and a fast typist's next key lands in the right box.
  const latest = useRef(props.value);
  latest.current = props.value;
  const focusBox = (i: number) => {
    const el = boxes.current[i];
    if (el) {
      el.focus();
      el.select();
    }
  };
  useImperativeHandle(ref, () => ({ focus: () => focusBox(pinFocusTarget(latest.current, PIN_LENGTH)) }), []);

  const update = (next: string, focus: number) => {
    latest.current = next;
    props.onChange(next);
    focusBox(focus);
    if (next.length === PIN_LENGTH) props.onComplete(next);
  };

  return (
    <div className="pin-boxes" role="group" aria-label={props.label} dir="ltr">
      {Array.from({ length: PIN_LENGTH }, (_, i) => (
        <input key={i} ref={(el) => { boxes.current[i] = el; }}
          type="password" inputMode="numeric" autoComplete="off" maxLength={PIN_LENGTH}
          className={`pin-box${props.invalid ? " invalid" : ""}${i < props.value.length ? " filled" : ""}`}
          aria-label={t("login.pinDigit", { n: i + 1 })} aria-invalid={props.invalid || undefined}
          data-testid={`pin-${i}`}
          disabled={props.disabled}
          value={props.value[i] ?? ""}
          onChange={(e) => {
            // The box already holds its digit: the typed text is what follows it.
            const raw = e.target.value;
            const own = latest.current[i];
            const typed = own && raw.length > 1 ? raw.replace(own, "") : raw;
            const r = pinTyped(latest.current, i, typed);
            if (r) update(r.value, r.focus);
          }}
          onKeyDown={(e) => {
            if (e.key === "Backspace") {
              e.preventDefault();
              const r = pinBackspace(latest.current, i);
              if (r) {
                latest.current = r.value;
                props.onChange(r.value);
                focusBox(r.focus);
              }
            } else if (e.key === "ArrowLeft") {
              e.preventDefault();
              if (i > 0) focusBox(i - 1);
            } else if (e.key === "ArrowRight") {
              e.preventDefault();
              focusBox(Math.min(i + 1, pinFocusTarget(latest.current, PIN_LENGTH)));
            }
          }}
          onPaste={(e) => {
            e.preventDefault();
            const digits = pinPasted(e.clipboardData.getData("text"));
            if (digits) update(digits, Math.min(digits.length, PIN_LENGTH - 1));
          }}
          onFocus={(e) => {
            const target = pinFocusTarget(latest.current, i);
            if (target !== i) focusBox(target);
            else e.target.select();
          }}
        />
      ))}
    </div>
  );
});
