// Checks a receipt's code (typed, or scanned from its QR symbol) against the
// shop's signature and records; works offline. A code typed and not yet
// checked asks before a close throws it away.

import { useState } from "react";
import { useTranslation } from "react-i18next";
import { formatDate, formatMoney } from "../format/format";
import type { VerifyResult } from "../generated/bindings";
import { api } from "../api/commands";
import { Dialog } from "../ui/Dialog";
import { useDiscardGuard } from "../ui/discardGuard";
import { ErrorAlert } from "../ui/ErrorAlert";
import { Field } from "../ui/Field";
import { verifyVerdict } from "./logic";
import { useSubmit } from "../ui/useSubmit";

export function VerifyReceiptDialog({ onClose }: { onClose: () => void }) {
  const { t } = useTranslation();
  const [code, setCode] = useState("");
  const verify = useSubmit({ mutationFn: (typed: string): Promise<VerifyResult> => api.verifyInvoiceCode(typed) });
  const busy = verify.isPending;
  const result = verify.data ?? null;
  const ready = code.trim() !== "" && !busy;

  const check = () => {
    if (ready) verify.mutate(code.trim());
  };

  const verdict = result ? verifyVerdict(result) : null;
  const guard = useDiscardGuard(code.trim() !== "" && result === null, onClose);
  return (
    <Dialog title={t("sales.verifyTitle")} busy={false} onClose={onClose} testId="verify-dialog" guard={guard}>
      <p className="note">{t("sales.verifyIntro")}</p>
      <Field label={t("sales.receiptCode")}>
        <textarea className="mono" rows={3} autoFocus value={code} name="code"
          onChange={(e) => {
            setCode(e.target.value);
            verify.reset();
          }}
          onKeyDown={(e) => {
            if (e.key === "Enter" && !e.shiftKey) {
              e.preventDefault();
              check();
            }
          }} />
      </Field>
      <ErrorAlert error={verify.error} />
      {result && verdict && (
        <div className={verdict === "genuine" ? "alert alert-success verify-result" : "alert alert-error verify-result"}
          role="status" data-testid="verify-result">
          <div>{verdict === "genuine" ? "✓ " : ""}{t(`sales.${verdict}`)}</div>
          {result.genuine && (
            <div>
              {[result.invoiceNo ?? "", formatDate(result.businessDate ?? ""), formatMoney(result.totalPaisa ?? 0)].join(" · ")}
            </div>
          )}
        </div>
      )}
      <div className="modal-actions">
        <button type="button" onClick={guard.requestClose}>{t("common.close")}</button>
        <button type="button" className="primary" disabled={!ready} onClick={check}>{t("sales.check")}</button>
      </div>
    </Dialog>
  );
}
