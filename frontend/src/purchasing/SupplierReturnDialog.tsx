// Goods going back to a supplier: the items with their quantity and cost,
// the credit they give and the reason; sending prints the debit note.
import { useQuery, useQueryClient } from "@tanstack/react-query";
import { useState } from "react";
import { useTranslation } from "react-i18next";
import { formatMoney, formatQty, parseQty } from "../format/format";
import { MoneyField } from "../format/MoneyField";
import type { ProductRow } from "../generated/bindings";
import { api } from "../api/commands";
import { Dialog } from "../ui/Dialog";
import { ErrorAlert } from "../ui/ErrorAlert";
import { Field } from "../ui/Field";
import { ItemSearch } from "../ui/ItemSearch";
import { usePrintLayouts } from "../print/usePrintLayouts";
import { queryKeys } from "../api/queryClient";
import { useModuleOn } from "../shell/status";
import { returnCredit, returnReady, splitSerials, type ReturnLine } from "./logic";
import { selectOnFocus } from "../format/selectOnFocus";
import { useSubmit } from "../ui/useSubmit";

export function SupplierReturnDialog(props: { onClose: () => void }) {
  const { t } = useTranslation();
  const client = useQueryClient();
  const serialsOn = useModuleOn("serials");
  const { debitNote: printDebitNote } = usePrintLayouts();
  const lookups = useQuery({ queryKey: queryKeys.productLookups(), queryFn: () => api.productLookups() });
  const [supplierId, setSupplierId] = useState<number | null>(null);
  const [lines, setLines] = useState<ReturnLine[]>([]);
  const [reason, setReason] = useState("");
  // An item that could not be added; the return's refusal is the mutation's own.
  const [itemError, setItemError] = useState<unknown>(null);
  const sending = useSubmit({
    mutationFn: async (supplier: number) => {
      const note = await api.returnToSupplier({
        supplierId: supplier, warehouseId: null, reason: reason.trim(),
        lines: lines.map((l) => ({
          variantId: l.variantId, batchId: null, qtyMilli: parseQty(l.qty) ?? 0, unitCostPaisa: l.costPaisa,
          serials: splitSerials(l.serials),
        })),
      });
      for (const queryKey of [queryKeys.stock(), queryKeys.suppliers(), queryKeys.supplierLedger(), queryKeys.purchases()]) {
        void client.invalidateQueries({ queryKey });
      }
      await printDebitNote(note);
    },
    onSuccess: () => props.onClose(),
  });
  const busy = sending.isPending;
  const ready = returnReady(supplierId, lines, reason, busy);
  const setLine = (index: number, patch: Partial<ReturnLine>) =>
    setLines((all) => all.map((l, i) => (i === index ? { ...l, ...patch } : l)));

  const addItem = async (row: ProductRow, qtyMilli: number) => {
    if (row.kind !== "stock") return;
    try {
      const product = await api.getProduct(row.id);
      setLines((all) => [...all, {
        variantId: row.variantId, name: row.name, qty: formatQty(qtyMilli), costPaisa: product.data.costPaisa,
        isSerialized: serialsOn && product.data.isSerialized, serials: "",
      }]);
    } catch (e) {
      sending.reset();
      setItemError(e);
    }
  };

  const send = () => {
    if (!ready || supplierId === null) return;
    setItemError(null);
    sending.mutate(supplierId);
  };

  return (
    <Dialog title={t("purchases.returnToSupplier")} busy={busy} onClose={props.onClose} testId="supplier-return">
      <div className="supplier-return">
        <p className="note">{t("purchases.returnIntro")}</p>
        <Field label={t("purchases.supplier")}>
          <select name="supplier" value={supplierId ?? ""} disabled={busy}
            onChange={(e) => setSupplierId(e.target.value === "" ? null : Number(e.target.value))}>
            <option value="">—</option>
            {(lookups.data?.suppliers ?? []).map((s) => <option key={s.id} value={s.id}>{s.name}</option>)}
          </select>
        </Field>
        <ItemSearch placeholder={t("purchases.addItem")} onAdd={(row, qty) => void addItem(row, qty)} />
        {lines.length > 0 && (
          <table className="table">
            <tbody>
              {lines.map((line, i) => (
                <tr key={i} data-testid="return-line">
                  <td>
                    <div>{line.name}</div>
                    {line.isSerialized && (
                      <textarea rows={2} aria-label={t("purchases.serialsFor", { name: line.name })}
                        placeholder={t("purchases.serialsPlaceholder")} value={line.serials}
                        onChange={(e) => setLine(i, { serials: e.target.value })} />
                    )}
                  </td>
                  <td className="num">
                    <input className="qty-box" aria-label={t("purchases.qty")} inputMode="decimal" {...selectOnFocus}
                      value={line.qty}
                      onChange={(e) => setLine(i, { qty: e.target.value })} />
                  </td>
                  <td className="num">
                    <MoneyField optional aria-label={t("purchases.cost")} value={line.costPaisa}
                      onChange={(v) => setLine(i, { costPaisa: v })} />
                  </td>
                  <td>
                    <button type="button" aria-label={t("purchases.removeLine", { n: i + 1 })}
                      onClick={() => setLines((all) => all.filter((_, j) => j !== i))}>×</button>
                  </td>
                </tr>
              ))}
            </tbody>
          </table>
        )}
        <p className="strong" data-testid="return-credit">{t("purchases.credit", { amount: formatMoney(returnCredit(lines)) })}</p>
        <Field label={t("purchases.reason")}>
          <input name="reason" value={reason} placeholder={t("purchases.reasonPlaceholder")} disabled={busy}
            onChange={(e) => setReason(e.target.value)} />
        </Field>
        <ErrorAlert error={itemError ?? sending.error} />
        <div className="modal-actions">
          <button type="button" onClick={props.onClose} disabled={busy}>{t("common.cancel")}</button>
          <button type="button" className="primary" disabled={!ready} onClick={send}>{t("purchases.sendBack")}</button>
        </div>
      </div>
    </Dialog>
  );
}
