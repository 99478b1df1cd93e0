// The modal frame every screen uses, and the dialog around one form.
import { useRef, type ReactNode } from "react";
import { useTranslation } from "react-i18next";
import { useDialogFocus } from "./dialogFocus";
import { useDiscardGuard, type DiscardGuard } from "./discardGuard";
import { ErrorAlert } from "./ErrorAlert";
import type { LeaveQuestion } from "./useLeaveGuard";

/**
 * A modal with a title. Escape or a press outside closes it, except while
 * `busy` (its work is running and must not be cut off). With a `guard`, a
 * close goes through it and its question is shown over the dialog. It takes
 * the focus when it opens and gives it back when it closes (dialogFocus.ts).
 * Its height is bounded by the window: its content scrolls, and its row of
 * buttons (`modal-actions`) stays in view at the foot.
 */
export function Dialog(props: {
  title: string;
  busy: boolean;
  onClose: () => void;
  children: ReactNode;
  testId?: string;
  wide?: boolean;
  guard?: DiscardGuard;
}) {
  const { guard } = props;
  const close = () => {
    if (props.busy) return;
    if (guard) guard.requestClose();
    else props.onClose();
  };
  const root = useRef<HTMLDivElement>(null);
  const box = useRef<HTMLDivElement>(null);
  // Escape with the focus left outside: with the question up, it keeps editing, as it does inside the question.
  useDialogFocus(root, box, () => {
    if (guard?.asking) guard.keep();
    else close();
  });
  return (
    <div className="modal-backdrop" ref={root} onMouseDown={close}>
      <div className={props.wide ? "modal modal-wide" : "modal"} role="dialog" aria-modal="true" aria-label={props.title}
        data-testid={props.testId} ref={box} tabIndex={-1}
        onMouseDown={(e) => e.stopPropagation()}
        onKeyDown={(e) => {
          if (e.key !== "Escape") return;
          // Only this dialog closes, not one it is drawn inside.
          e.stopPropagation();
          close();
        }}>
        <h2>{props.title}</h2>
        {props.children}
      </div>
      {guard?.asking && <DiscardQuestion guard={guard} />}
    </div>
  );
}

/** "Discard the changes?" over the dialog; Escape keeps editing. */
function DiscardQuestion({ guard }: { guard: DiscardGuard }) {
  return <LeaveAsk question={guard.question} onStay={guard.keep} onLeave={guard.discard} />;
}

/**
 * A question before something typed is lost, over everything else: the
 * first answer (focused) stays, Escape or a press outside stays too.
 */
export function LeaveAsk(props: { question: LeaveQuestion; onStay: () => void; onLeave: () => void }) {
  const { question, onStay, onLeave } = props;
  return (
    <div className="modal-backdrop discard-backdrop" onMouseDown={(e) => { e.stopPropagation(); onStay(); }}>
      <div className="modal discard-question" role="alertdialog" aria-modal="true" aria-label={question.title}
        data-testid="discard-question"
        onMouseDown={(e) => e.stopPropagation()}
        onKeyDown={(e) => {
          if (e.key !== "Escape") return;
          e.stopPropagation();
          onStay();
        }}>
        <h2>{question.title}</h2>
        {question.text && <p>{question.text}</p>}
        <div className="modal-actions">
          <button type="button" autoFocus onClick={onStay} data-testid="keep-editing">{question.stay}</button>
          <button type="button" className="danger" onClick={onLeave} data-testid="discard-changes">
            {question.leave}
          </button>
        </div>
      </div>
    </div>
  );
}

/** The text beside a disabled submit button that says why it is disabled. */
export function BlockedReason(props: { reason: string | null | undefined }) {
  if (!props.reason) return null;
  return <span className="blocked-reason" role="status" data-testid="save-reason">{props.reason}</span>;
}

/**
 * A dialog holding one form: its fields, the refusal of the last save (kept
 * next to the entries as typed), Cancel and the submit button. Enter or the
 * button calls `onSubmit` only while `ready` and not `busy`; while not ready,
 * `blocked` says why beside the button. With `dirty`, Escape, a press outside
 * and Cancel ask before the changes are thrown away.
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
  dirty?: boolean;
  blocked?: string | null;
  children: ReactNode;
}) {
  const { t } = useTranslation();
  const guard = useDiscardGuard(props.dirty ?? false, props.onClose);
  const enabled = props.ready && !props.busy;
  return (
    <Dialog title={props.title} busy={props.busy} onClose={props.onClose} testId={props.testId} wide={props.wide}
      guard={guard}>
      <form onSubmit={(e) => { e.preventDefault(); if (enabled) props.onSubmit(); }}>
        {props.children}
        <ErrorAlert error={props.error} />
        <div className="modal-actions">
          {!props.ready && !props.busy && <BlockedReason reason={props.blocked} />}
          <button type="button" onClick={guard.requestClose} disabled={props.busy}>{t("common.cancel")}</button>
          <button type="submit" className="primary" disabled={!enabled}>{props.submitLabel}</button>
        </div>
      </form>
    </Dialog>
  );
}
