// The modal frame every screen uses, and the dialog around one form.
import type { ReactNode } from "react";
import { useTranslation } from "react-i18next";
import { ErrorAlert } from "./ErrorAlert";

/**
 * A modal with a title. Escape or a press outside closes it, except while
 * `busy` (its work is running and must not be cut off).
 */
export function Dialog(props: {
  title: string;
  busy: boolean;
  onClose: () => void;
  children: ReactNode;
  testId?: string;
  wide?: boolean;
}) {
  const close = () => {
    if (!props.busy) props.onClose();
  };
  return (
    <div className="modal-backdrop" onMouseDown={close}>
      <div className={props.wide ? "modal modal-wide" : "modal"} role="dialog" aria-modal="true" aria-label={props.title}
        data-testid={props.testId}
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
  wide?: boolean;
  children: ReactNode;
}) {
  const { t } = useTranslation();
  const enabled = props.ready && !props.busy;
  return (
    <Dialog title={props.title} busy={props.busy} onClose={props.onClose} testId={props.testId} wide={props.wide}>
      <form onSubmit={(e) => { e.preventDefault(); if (enabled) props.onSubmit(); }}>
        {props.children}
        <ErrorAlert error={props.error} />
        <div className="modal-actions">
          <button type="button" onClick={props.onClose} disabled={props.busy}>{t("common.cancel")}</button>
          <button type="submit" className="primary" disabled={!enabled}>{props.submitLabel}</button>
        </div>
      </form>
    </Dialog>
  );
}
