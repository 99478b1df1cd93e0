// Asks for a reason (at least 3 characters) before a deletion, correction,
// void or reopening; the command records it in the audit log.
import { useState } from "react";
import { useTranslation } from "react-i18next";
import { errorText } from "./commandError";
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
    <div className="modal-backdrop" onMouseDown={close}>
      <div className="modal" role="dialog" aria-modal="true" aria-label={props.title}
        onMouseDown={(e) => e.stopPropagation()}
        onKeyDown={(e) => { if (e.key === "Escape") close(); }}>
        <h2>{props.title}</h2>
        <p>{t("reason.intro")}</p>
        <Field label={t("reason.label")}>
          <input autoFocus value={reason} placeholder={t("reason.placeholder")} disabled={busy}
            onChange={(e) => setReason(e.target.value)}
            onKeyDown={(e) => { if (e.key === "Enter") void confirm(); }} />
        </Field>
        {error !== null && <div className="alert alert-error" role="alert">{errorText(t, error)}</div>}
        <div className="modal-actions">
          <button type="button" onClick={close} disabled={busy}>{t("common.cancel")}</button>
          <button type="button" className="danger" onClick={() => void confirm()} disabled={busy || trimmed.length < 3}>
            {props.confirmLabel}
          </button>
        </div>
      </div>
    </div>
  );
}
