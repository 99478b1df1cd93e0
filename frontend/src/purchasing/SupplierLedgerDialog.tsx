// A supplier's account: what the shop owes, paying it, and every entry with
// the balance after it; a payment can be taken back with a reason. A payment
// being typed (an amount or a reference) is kept as its user's draft, so that
// a lock or a reload opens the account again with it; paying or a close
// forgets it.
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
import { DeletionDialog } from "../ui/DeletionDialog";
import { payableTypes, readSupplierPaymentDraft, SUPPLIER_PAYMENT_FORM, type SupplierPaymentDraft } from "./logic";
import { useSubmit } from "../ui/useSubmit";
import { useDiscardGuard } from "../ui/discardGuard";
import { useMarkedBoxes } from "../ui/markedBoxes";
import { useKeepWhileChanged, useKeptDraft } from "../ui/keptDrafts";

export function SupplierLedgerDialog(props: {
  supplierId: number;
  /** The user's kept payment in this account, opened again as it was left. */
  kept?: SupplierPaymentDraft | null;
  onClose: () => void;
}) {
  const { t } = useTranslation();
  const client = useQueryClient();
  const key = queryKeys.supplierLedger(props.supplierId);
  const ledger = useQuery({ queryKey: key, queryFn: () => api.supplierLedger(props.supplierId), refetchOnMount: "always" });
  const types = useQuery({ queryKey: queryKeys.paymentTypes(), queryFn: () => api.listPaymentTypes() });
  const { kept, supplierId } = props;
  const [amount, setAmount] = useState<number | null>(kept?.amount ?? null);
  const [typeId, setTypeId] = useState<number | null>(kept?.typeId ?? null);
  const [reference, setReference] = useState(kept?.reference ?? "");
  const [deleting, setDeleting] = useState<number | null>(null);
  // A kept payment type that is no longer offered pays in cash, as the box then shows; until the types are read it waits.
  const typeShown = types.data && !payableTypes(types.data).some((p) => p.id === typeId) ? null : typeId;
  const typeWaits = typeId !== null && !types.data;
  const draft = useKeptDraft(SUPPLIER_PAYMENT_FORM, readSupplierPaymentDraft);
  const typing = amount !== null || reference !== "";
  const close = useKeepWhileChanged(draft, typing ? { supplierId, amount, typeId, reference } : null, props.onClose);
  const guard = useDiscardGuard(typing, close);

  const payment = useSubmit({
    mutationFn: (amountPaisa: number) => api.paySupplier({
      supplierId: props.supplierId, poId: null, pay: { amountPaisa, paymentTypeId: typeShown, reference }, note: "",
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
  // An amount box that does not read holds the payment: its last good amount is not what it shows.
  const marks = useMarkedBoxes();
  const pay = () => {
    if (amount && !busy && !typeWaits && !marks.anyInvalid) payment.mutate(amount);
  };

  const data = ledger.data;
  return (
    <>
      <Dialog kept={{ texts: draft.texts, back: kept != null }} title={data ? t("ledger.title", { name: data.name }) : t("common.loading")} busy={busy} onClose={close} guard={guard}
        testId="supplier-ledger" wide>
        {data && <p className="strong" data-testid="ledger-owe">{t("ledger.weOwe", { amount: formatMoney(data.balancePaisa) })}</p>}
        <form className="ledger-pay" onSubmit={(e) => { e.preventDefault(); pay(); }}>
          <Field label={t("ledger.amount")}>
            <MoneyField optional autoFocus name="amount" value={amount} disabled={busy} onChange={setAmount}
              onValidity={marks.validity("amount")} />
          </Field>
          <Field label={t("ledger.paymentType")}>
            <select name="paymentType" value={typeShown ?? ""} disabled={busy}
              onChange={(e) => setTypeId(e.target.value === "" ? null : Number(e.target.value))}>
              <option value="">{t("purchases.cash")}</option>
              {payableTypes(types.data ?? []).map((p) => <option key={p.id} value={p.id}>{p.name}</option>)}
            </select>
          </Field>
          <Field label={t("ledger.reference")}>
            <input name="reference" value={reference} disabled={busy} onChange={(e) => setReference(e.target.value)} />
          </Field>
          <button type="submit" className="primary" disabled={busy || !amount || typeWaits || marks.anyInvalid}>{t("ledger.pay")}</button>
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
          <button type="button" onClick={guard.requestClose} disabled={busy}>{t("common.close")}</button>
        </div>
      </Dialog>
      {deleting !== null && (
        <DeletionDialog deletion="supplier_payment" id={deleting} title={t("ledger.deletePayment")}
          confirmLabel={t("common.delete")} onClose={() => setDeleting(null)}
          onConfirm={async (reason) => {
            client.setQueryData(key, await api.deleteSupplierPayment(deleting, reason));
            void client.invalidateQueries({ queryKey: queryKeys.suppliers() });
            void client.invalidateQueries({ queryKey: queryKeys.purchases() });
          }} />
      )}
    </>
  );
}
