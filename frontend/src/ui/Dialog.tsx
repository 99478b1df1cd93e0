// The modal frame every screen uses, and the dialog around one form.
import { useRef, type ReactNode } from "react";
import { useTranslation } from "react-i18next";
import { useDialogFocus, useTabInside } from "./dialogFocus";
import { useDiscardGuard, type DiscardGuard } from "./discardGuard";
import { ErrorAlert } from "./ErrorAlert";
import { KeptBoxes, type KeptBoxesOf } from "./keptBoxes";
import type { LeaveQuestion } from "./useLeaveGuard";

/**
 * A modal with a title. Escape or a press outside closes it, except while
 * `busy` (its work is running and must not be cut off). Every dialog says
 * how it is closed: a dialog that holds a form closes through the form's
 * `guard` (useDiscardGuard), which asks while the form holds changes, its
 * question shown over the dialog; `guard` null is for a dialog that holds
 * nothing a close would lose, which `onClose` closes at once. The dialog's
 * own close and cancel buttons call the guard's `requestClose`, never the
 * close it guards. A press outside that lands on a link of the page behind
 * (the menu) and is answered "discard" follows that link once the dialog is
 * gone. It takes the focus when it opens and gives it back when it closes,
 * and keeps Tab inside itself while it is on top (dialogFocus.ts). Its
 * height is bounded by the window: its content scrolls, and its row of
 * buttons (`modal-actions`) stays in view at the foot.
 * A dialog that keeps a draft names it in `kept`, and the texts of its typed
 * boxes are kept beside it (ui/keptBoxes).
 */
export function Dialog(props: {
  title: string;
  busy: boolean;
  onClose: () => void;
  guard: DiscardGuard | null;
  children: ReactNode;
  testId?: string;
  wide?: boolean;
  kept?: KeptBoxesOf;
}) {
  const { guard } = props;
  // The link of the page that the press outside which asked landed on.
  const pointed = useRef<HTMLAnchorElement | null>(null);
  const close = (link: HTMLAnchorElement | null = null) => {
    if (props.busy) return;
    pointed.current = link;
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
  const discard = (g: DiscardGuard) => {
    const link = pointed.current;
    pointed.current = null;
    g.discard();
    if (link) followOnceClosed(link, g.release);
  };
  return (
    <div className="modal-backdrop" ref={root}
      onMouseDown={(e) => close(guard ? linkBeneath(e.currentTarget, e.clientX, e.clientY) : null)}>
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
        <KeptBoxes of={props.kept}>{props.children}</KeptBoxes>
      </div>
      {guard?.asking && <LeaveAsk question={guard.question} onStay={guard.keep} onLeave={() => discard(guard)} />}
    </div>
  );
}

/**
 * The link of the page under the point (x, y) of a press on the backdrop
 * `frame`: what the press would have reached without the dialog. None when
 * it lands on another dialog or on something that is not a link.
 */
export function linkBeneath(frame: Element, x: number, y: number): HTMLAnchorElement | null {
  // Not every engine (nor the test DOM) offers the list; without it, nothing is followed.
  const under = typeof document.elementsFromPoint === "function" ? document.elementsFromPoint(x, y) : [];
  for (const el of under) {
    // This dialog with its question, and the backdrop of a dialog it is drawn over.
    if (frame.contains(el) || el.classList.contains("modal-backdrop")) continue;
    if (el.closest('[role="dialog"], [role="alertdialog"]')) return null;
    const link = el.closest("a[href]");
    return link instanceof HTMLAnchorElement ? link : null;
  }
  return null;
}

/**
 * Follows `link` once the closing dialog has gone: its hold on the page is
 * released first, so the move is not asked again for the changes just
 * discarded (another screen that still holds changes asks its own question).
 */
function followOnceClosed(link: HTMLAnchorElement, release: () => void) {
  release();
  setTimeout(() => {
    if (link.isConnected) link.click();
  }, 0);
}

/**
 * A question before something typed is lost, over everything else: the
 * first answer (focused) stays, Escape or a press outside stays too. Like
 * every modal, it keeps Tab among its answers.
 */
export function LeaveAsk(props: { question: LeaveQuestion; onStay: () => void; onLeave: () => void }) {
  const { question, onStay, onLeave } = props;
  const box = useRef<HTMLDivElement>(null);
  useTabInside(box);
  return (
    <div className="modal-backdrop discard-backdrop" onMouseDown={(e) => { e.stopPropagation(); onStay(); }}>
      <div className="modal discard-question" role="alertdialog" aria-modal="true" aria-label={question.title}
        data-testid="discard-question" ref={box}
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
 * `blocked` says why beside the button. While `dirty`, Escape, a press
 * outside, Cancel and a move to another address ask before the changes are
 * thrown away.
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
  /** Whether the form holds changes: while it does, every way out asks first. */
  dirty: boolean;
  blocked?: string | null;
  /** The draft the form keeps: the texts of its boxes are kept beside it. */
  kept?: KeptBoxesOf;
  children: ReactNode;
}) {
  const { t } = useTranslation();
  const guard = useDiscardGuard(props.dirty, props.onClose);
  const enabled = props.ready && !props.busy;
  return (
    <Dialog title={props.title} busy={props.busy} onClose={props.onClose} testId={props.testId} wide={props.wide}
      guard={guard} kept={props.kept}>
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
