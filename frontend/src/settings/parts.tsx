// Pieces the settings tabs share: the modal frame, the dialog around one
// form, the list card of a tab (title, add button, load error, table), and
// the one-name line that adds a row to a short list.
import type { ReactNode } from "react";
import { useTranslation } from "react-i18next";
import { errorText } from "../shell/commandError";
import { Field } from "../shell/Field";

/**
 * A modal with a title. Escape or a press outside closes it, except while
 * `busy` (its work is running and must not be cut off).
 */
export function Dialog(props: { title: string; busy: boolean; onClose: () => void; children: ReactNode; testId?: string }) {
  const close = () => {
    if (!props.busy) props.onClose();
  };
  return (
    <div className="modal-backdrop" onMouseDown={close}>
      <div className="modal" role="dialog" aria-modal="true" aria-label={props.title} data-testid={props.testId}
        onMouseDown={(e) => e.stopPropagation()}
        onKeyDown={(e) => { if (e.key === "Escape") close(); }}>
        <h2>{props.title}</h2>
        {props.children}
      </div>
    </div>
  );
}

/**
 * A dialog holding one form: its fields, the refusal of the last save (kept
 * next to the entries as typed), Cancel and the submit button. Enter or the
 * button calls `onSubmit` only while `ready` and not `busy`.
 */
export function FormDialog(props: {
  title: string;
  busy: boolean;
  ready: boolean;
  onSubmit: () => void;
  onClose: () => void;
  error: unknown;
  submitLabel: string;
  testId?: string;
  children: ReactNode;
}) {
  const { t } = useTranslation();
  const enabled = props.ready && !props.busy;
  return (
    <Dialog title={props.title} busy={props.busy} onClose={props.onClose} testId={props.testId}>
      <form onSubmit={(e) => { e.preventDefault(); if (enabled) props.onSubmit(); }}>
        {props.children}
        {props.error != null && <div className="alert alert-error" role="alert">{errorText(t, props.error)}</div>}
        <div className="modal-actions">
          <button type="button" onClick={props.onClose} disabled={props.busy}>{t("common.cancel")}</button>
          <button type="submit" className="primary" disabled={!enabled}>{props.submitLabel}</button>
        </div>
      </form>
    </Dialog>
  );
}

/**
 * A tab's list: its title with the add button, an optional note, a failed
 * load's message and, once `rows` has loaded (not undefined), the table with
 * `columns` as its heading and one trailing column for the row's buttons.
 * `children` (the tab's dialogs) follow the list.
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
  const { t } = useTranslation();
  return (
    <section data-testid={props.testId}>
      <div className="card-head">
        <h2>{props.title}</h2>
        <button type="button" onClick={props.onAdd}>{props.addLabel}</button>
      </div>
      {props.note && <p className="note">{props.note}</p>}
      {props.error != null && <div className="alert alert-error" role="alert">{errorText(t, props.error)}</div>}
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
 * refusal of the last call below it. Typing calls `onEdit` (to clear a shown
 * refusal); Enter or the button calls `onAdd`.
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
  const { t } = useTranslation();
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
      {props.error ? <div className="alert alert-error" role="alert">{errorText(t, props.error)}</div> : null}
    </>
  );
}
