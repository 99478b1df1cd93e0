// Asks for a reason (at least 3 characters) before a deletion, correction,
// void or reopening; the command records it in the audit log. A reason
// typed asks before it is thrown away, except while the action runs.

import { useState, type ReactNode } from "react";
import { useTranslation } from "react-i18next";
import { Dialog } from "./Dialog";
import { useDiscardGuard } from "./discardGuard";
import { ErrorAlert } from "./ErrorAlert";
import { Field } from "./Field";
import { useSubmit } from "./useSubmit";

export function ReasonDialog(props: {
  title: string;
  confirmLabel: string;
  onConfirm: (reason: string) => Promise<unknown>;
  onClose: () => void;
  /** What the person should know before confirming, shown above the reason. */
  notice?: ReactNode;
}) {
  const { t } = useTranslation();
  const [reason, setReason] = useState("");
  // The owner's action starts in the very event that confirms it; the mutation follows it to its end.
  const confirmation = useSubmit({ mutationFn: (running: Promise<unknown>) => running, onSuccess: () => props.onClose() });
  const busy = confirmation.isPending;
  const trimmed = reason.trim();
  const guard = useDiscardGuard(trimmed !== "" && !busy, props.onClose);
  const confirm = () => {
    if (trimmed.length >= 3 && !busy) confirmation.mutate(props.onConfirm(trimmed));
  };
  return (
    <Dialog title={props.title} busy={busy} onClose={props.onClose} guard={guard}>
      {props.notice}
      <p>{t("reason.intro")}</p>
      <Field label={t("reason.label")}>
        <input autoFocus value={reason} placeholder={t("reason.placeholder")} disabled={busy}
          onChange={(e) => setReason(e.target.value)}
          onKeyDown={(e) => { if (e.key === "Enter") confirm(); }} />
      </Field>
      <ErrorAlert error={confirmation.error} />
      <div className="modal-actions">
        <button type="button" onClick={guard.requestClose} disabled={busy}>{t("common.cancel")}</button>
        <button type="button" className="danger" onClick={confirm} disabled={busy || trimmed.length < 3}>
          {props.confirmLabel}
        </button>
      </div>
    </Dialog>
  );
}
