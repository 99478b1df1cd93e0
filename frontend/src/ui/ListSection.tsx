// A list of rows with its heading, and the one-name line that adds a row to
// a short list.
import type { ReactNode } from "react";
import { ErrorAlert } from "./ErrorAlert";
import { Field } from "./Field";

/**
 * A list: its title with the add button, an optional note, a failed load's
 * message and, once `rows` has loaded (not undefined), the table with
 * `columns` as its heading and one trailing column for the row's buttons.
 * `children` (the list's dialogs) follow the table.
 */
export function ListSection(props: {
  testId: string;
  title: string;
  addLabel: string;
  onAdd: () => void;
  note?: string;
  error: unknown;
  columns: string[];
  rows: ReactNode | undefined;
  children?: ReactNode;
}) {
  return (
    <section className="list-section" data-testid={props.testId}>
      <div className="card-head">
        <h2>{props.title}</h2>
        <button type="button" onClick={props.onAdd}>{props.addLabel}</button>
      </div>
      {props.note && <p className="note">{props.note}</p>}
      <ErrorAlert error={props.error} />
      {props.rows !== undefined && (
        <table className="table">
          <thead>
            <tr>
              {props.columns.map((c) => <th key={c}>{c}</th>)}
              <th />
            </tr>
          </thead>
          <tbody>{props.rows}</tbody>
        </table>
      )}
      {props.children}
    </section>
  );
}

/**
 * A line that adds a row by its name: the name field, the add button
 * (enabled only for a name that is not blank and while nothing runs) and the
 * refusal of the last call below it. Typing calls `onName` (the owner clears
 * a shown refusal there); Enter or the button calls `onAdd`.
 */
export function AddNameLine(props: {
  label: string;
  addLabel: string;
  name: string;
  busy: boolean;
  error: unknown;
  onName: (name: string) => void;
  onAdd: () => void;
}) {
  const canAdd = props.name.trim() !== "" && !props.busy;
  return (
    <>
      <form className="add-line" onSubmit={(e) => { e.preventDefault(); if (canAdd) props.onAdd(); }}>
        <Field label={props.label}>
          <input name="name" placeholder={props.label} value={props.name}
            onChange={(e) => props.onName(e.target.value)} />
        </Field>
        <button type="submit" className="primary" disabled={!canAdd}>{props.addLabel}</button>
      </form>
      {props.error ? <ErrorAlert error={props.error} /> : null}
    </>
  );
}
