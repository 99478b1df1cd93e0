import { useId, type ReactElement, type ReactNode } from "react";
import { cloneElement, isValidElement } from "react";

/** A label, the control, then the error text in red or, without an error, the hint in grey. */
export function Field(props: { label: ReactNode; error?: ReactNode; hint?: ReactNode; children: ReactNode }) {
  const id = useId();
  const control = isValidElement(props.children)
    ? cloneElement(props.children as ReactElement<{ id?: string }>, {
        id: (props.children as ReactElement<{ id?: string }>).props.id ?? id,
      })
    : props.children;
  return (
    <div className="field">
      <label htmlFor={id} className="field-label">{props.label}</label>
      {control}
      {props.error ? (
        <div className="field-error" role="alert">{props.error}</div>
      ) : props.hint ? (
        <div className="field-hint">{props.hint}</div>
      ) : null}
    </div>
  );
}
