// A supplier's account: what the shop owes, paying it, and every entry with
// the balance after it; a payment can be taken back with a reason.
import { useQuery, useQueryClient } from "@tanstack/react-query";
import { useState } from "react";
import { useTranslation } from "react-i18next";
import { formatDate, formatMoney } from "../format/format";
import { MoneyField } from "../format/MoneyField";
import { api } from "../api/commands";
import { Dialog } from "../ui/Dialog";
import { ErrorAlert } from "../ui/ErrorAlert";
import { Field } from "../ui/Field";
import { queryKeys } from "../api/queryClient";
import { ReasonDialog } from "../ui/ReasonDialog";
import { payableTypes } from "./logic";
import { useSubmit } from "../ui/useSubmit";

export function SupplierLedgerDialog(props: { supplierId: number; onClose: () => void }) {
  const { t } = useTranslation();
  const client = useQueryClient();
  const key = queryKeys.supplierLedger(props.supplierId);
  const ledger = useQuery({ queryKey: key, queryFn: () => api.supplierLedger(props.supplierId), refetchOnMount: "always" });
  const types = useQuery({ queryKey: queryKeys.paymentTypes(), queryFn: () => api.listPaymentTypes() });
  const [amount, setAmount] = useState<number | null>(null);
  const [typeId, setTypeId] = useState<number | null>(null);
  const [reference, setReference] = useState("");
  const [deleting, setDeleting] = useState<number | null>(null);

  const payment = useSubmit({
    mutationFn: (amountPaisa: number) => api.paySupplier({
      supplierId: props.supplierId, poId: null, pay: { amountPaisa, paymentTypeId: typeId, reference }, note: "",
    }),
    onSuccess: (next) => {
      client.setQueryData(key, next);
      void client.invalidateQueries({ queryKey: queryKeys.suppliers() });
      void client.invalidateQueries({ queryKey: queryKeys.purchases() });
      setAmount(null);
      setReference("");
    },
  });
  const busy = payment.isPending;
  const pay = () => {
    if (amount && !busy) payment.mutate(amount);
  };

  const data = ledger.data;
  return (
    <>
      <Dialog title={data ? t("ledger.title", { name: data.name }) : t("common.loading")} busy={busy} onClose={props.onClose}
        testId="supplier-ledger" wide>
        {data && <p className="strong" data-testid="ledger-owe">{t("ledger.weOwe", { amount: formatMoney(data.balancePaisa) })}</p>}
        <form className="ledger-pay" onSubmit={(e) => { e.preventDefault(); pay(); }}>
          <Field label={t("ledger.amount")}>
            <MoneyField optional autoFocus name="amount" value={amount} disabled={busy} onChange={setAmount} />
          </Field>
          <Field label={t("ledger.paymentType")}>
            <select name="paymentType" value={typeId ?? ""} disabled={busy}
              onChange={(e) => setTypeId(e.target.value === "" ? null : Number(e.target.value))}>
              <option value="">{t("purchases.cash")}</option>
              {payableTypes(types.data ?? []).map((p) => <option key={p.id} value={p.id}>{p.name}</option>)}
            </select>
          </Field>
          <Field label={t("ledger.reference")}>
            <input name="reference" value={reference} disabled={busy} onChange={(e) => setReference(e.target.value)} />
          </Field>
          <button type="submit" className="primary" disabled={busy || !amount}>{t("ledger.pay")}</button>
        </form>
        <ErrorAlert error={ledger.error ?? payment.error} />
        {data && (data.entries.length === 0 ? (
          <p className="note">{t("ledger.empty")}</p>
        ) : (
          <table className="table">
            <thead>
              <tr>
                <th>{t("ledger.date")}</th>
                <th>{t("ledger.entry")}</th>
                <th className="num">{t("ledger.change")}</th>
                <th className="num">{t("ledger.balance")}</th>
                <th />
              </tr>
            </thead>
            <tbody>
              {data.entries.map((entry, i) => (
                <tr key={i} data-testid="ledger-entry">
                  <td>{formatDate(entry.date)}</td>
                  <td><span className="badge">{t(`ledger.kinds.${entry.kind}`)}</span> {entry.reference}</td>
                  <td className={entry.amountPaisa < 0 ? "num money-down" : "num"}>{formatMoney(entry.amountPaisa)}</td>
                  <td className="num strong">{formatMoney(entry.balancePaisa)}</td>
                  <td>
                    {entry.kind === "payment" && entry.paymentId !== null && (
                      <button type="button" className="danger" aria-label={t("ledger.deletePayment")}
                        onClick={() => setDeleting(entry.paymentId)}>×</button>
                    )}
                  </td>
                </tr>
              ))}
            </tbody>
          </table>
        ))}
        <div className="modal-actions">
          <button type="button" onClick={props.onClose} disabled={busy}>{t("common.close")}</button>
        </div>
      </Dialog>
      {deleting !== null && (
        <ReasonDialog title={t("ledger.deletePayment")} confirmLabel={t("common.delete")} onClose={() => setDeleting(null)}
          onConfirm={async (reason) => {
            client.setQueryData(key, await api.deleteSupplierPayment(deleting, reason));
            void client.invalidateQueries({ queryKey: queryKeys.suppliers() });
            void client.invalidateQueries({ queryKey: queryKeys.purchases() });
          }} />
      )}
    </>
  );
}
