// A box a quantity is typed in, with its unit beside it: the unit's code, or
// the choice of the units a line may be typed in. Every quantity box of the
// stock screens is one (format/quantityUnits.test.ts reads their sources),
// so no box there asks for a number without saying of what.
import type { InputHTMLAttributes, ReactElement, Ref } from "react";
import { withSelectOnFocus } from "./selectOnFocus";

type BoxProps = Omit<InputHTMLAttributes<HTMLInputElement>, "type" | "inputMode">;

export function QtyBox(
  props: BoxProps & {
    /** The unit the quantity counts: its code (null for an item without a unit), or a unit choice. */
    unit: string | null | ReactElement;
    ref?: Ref<HTMLInputElement>;
  },
) {
  const { unit, onFocus, onMouseUp, onKeyDown, onBlur, ...box } = props;
  return (
    <span className="qty-unit-box">
      <input {...box} {...withSelectOnFocus({ onFocus, onMouseUp, onKeyDown, onBlur })} type="text" inputMode="decimal" />
      {unit === null || typeof unit === "string" ? <span className="qty-unit" data-testid="qty-unit">{unit}</span> : unit}
    </span>
  );
}
