// Asks for a reason (at least 3 characters) before a deletion, correction,
// void or reopening; the command records it in the audit log. A reason
// typed asks before it is thrown away, except while the action runs.
//
// A deletion (a void, a cancel) first hears from the back end what its write
// would be refused with now (`refusal`): until that answer is here nothing is
// asked, and a refusal is said at once, with no reason box and no button that
// would send it.

import { useState, type ReactNode } from "react";
import { useTranslation } from "react-i18next";
import { Dialog } from "./Dialog";
import { useDiscardGuard } from "./discardGuard";
import { ErrorAlert } from "./ErrorAlert";
import { Field } from "./Field";
import { refusalText, type RefusalRead } from "./refusal";
import { useSubmit } from "./useSubmit";

export function ReasonDialog(props: {
  title: string;
  confirmLabel: string;
  onConfirm: (reason: string) => Promise<unknown>;
  onClose: () => void;
  /** What the person should know before confirming, shown above the reason. */
  notice?: ReactNode;
  /**
   * What the back end says the action would be refused with now, read before
   * a reason is asked; null for an action the stored records cannot refuse
   * before its reason (a correction of a bill, the reopening of a day).
   */
  refusal: RefusalRead | null;
}) {
  const { t } = useTranslation();
  const [reason, setReason] = useState("");
  // The owner's action starts in the very event that confirms it; the mutation follows it to its end.
  const confirmation = useSubmit({ mutationFn: (running: Promise<unknown>) => running, onSuccess: () => props.onClose() });
  const busy = confirmation.isPending;
  const trimmed = reason.trim();
  const guard = useDiscardGuard(trimmed !== "" && !busy, props.onClose);
  const { refusal } = props;
  // Nothing is asked before the back end has answered, and nothing after it refused.
  const refused = refusal !== null && (refusal.error != null || typeof refusal.data === "string");
  const waiting = refusal !== null && !refused && refusal.data === undefined;
  const asking = !waiting && !refused;
  const confirm = () => {
    if (asking && trimmed.length >= 3 && !busy) confirmation.mutate(props.onConfirm(trimmed));
  };
  return (
    <Dialog title={props.title} busy={busy} onClose={props.onClose} guard={guard}>
      {refusal !== null && refusal.error != null && <ErrorAlert error={refusal.error} />}
      {refusal !== null && typeof refusal.data === "string" && (
        <p className="note" data-testid="delete-refused">{refusalText(t, refusal.data)}</p>
      )}
      {waiting && <p className="muted">{t("common.loading")}</p>}
      {asking && (
        <>
          {props.notice}
          <p>{t("reason.intro")}</p>
          <Field label={t("reason.label")}>
            <input autoFocus value={reason} placeholder={t("reason.placeholder")} disabled={busy}
              onChange={(e) => setReason(e.target.value)}
              onKeyDown={(e) => { if (e.key === "Enter") confirm(); }} />
          </Field>
          <ErrorAlert error={confirmation.error} />
        </>
      )}
      <div className="modal-actions">
        <button type="button" onClick={guard.requestClose} disabled={busy}>
          {asking || waiting ? t("common.cancel") : t("common.close")}
        </button>
        {asking && (
          <button type="button" className="danger" onClick={confirm} disabled={busy || trimmed.length < 3}>
            {props.confirmLabel}
          </button>
        )}
      </div>
    </Dialog>
  );
}
