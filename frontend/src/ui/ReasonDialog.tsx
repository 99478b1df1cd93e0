// Asks for a reason (at least 3 characters) before a deletion, correction,
// void or reopening; the command records it in the audit log.
import { useState } from "react";
import { useTranslation } from "react-i18next";
import { Dialog } from "./Dialog";
import { ErrorAlert } from "./ErrorAlert";
import { Field } from "./Field";

export function ReasonDialog(props: {
  title: string;
  confirmLabel: string;
  onConfirm: (reason: string) => Promise<unknown>;
  onClose: () => void;
}) {
  const { t } = useTranslation();
  const [reason, setReason] = useState("");
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<unknown>(null);
  const trimmed = reason.trim();
  const close = () => {
    if (!busy) props.onClose();
  };
  const confirm = async () => {
    if (trimmed.length < 3 || busy) return;
    setBusy(true);
    setError(null);
    try {
      await props.onConfirm(trimmed);
      setBusy(false);
      props.onClose();
    } catch (e) {
      setBusy(false);
      setError(e);
    }
  };
  return (
    <Dialog title={props.title} busy={busy} onClose={props.onClose}>
      <p>{t("reason.intro")}</p>
      <Field label={t("reason.label")}>
        <input autoFocus value={reason} placeholder={t("reason.placeholder")} disabled={busy}
          onChange={(e) => setReason(e.target.value)}
          onKeyDown={(e) => { if (e.key === "Enter") void confirm(); }} />
      </Field>
      <ErrorAlert error={error} />
      <div className="modal-actions">
        <button type="button" onClick={close} disabled={busy}>{t("common.cancel")}</button>
        <button type="button" className="danger" onClick={() => void confirm()} disabled={busy || trimmed.length < 3}>
          {props.confirmLabel}
        </button>
      </div>
    </Dialog>
  );
}
