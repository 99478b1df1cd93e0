import type { ReactNode } from "react";

// A checkbox with its label on the right, the one look every list filter and
// form switch uses.
export function Check(props: {
  checked: boolean;
  onChange: (checked: boolean) => void;
  label: ReactNode;
  name?: string;
  disabled?: boolean;
}) {
  return (
    <label className="check">
      <input type="checkbox" name={props.name} checked={props.checked} disabled={props.disabled}
        onChange={(e) => props.onChange(e.target.checked)} />
      {props.label}
    </label>
  );
}
