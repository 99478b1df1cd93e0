// Goods going back to a supplier: the items with their quantity and cost,
// the credit they give and the reason; sending prints the debit note. What
// was typed is kept as its user's draft while it holds changes, so that a
// lock or a reload opens it again as it was; a return sent or a close
// forgets it.
import { useQuery, useQueryClient } from "@tanstack/react-query";
import { useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import { formatMoney, formatQty, parseQty } from "../format/format";
import { MoneyField } from "../format/MoneyField";
import { QtyBox } from "../format/QtyBox";
import type { ProductRow } from "../generated/bindings";
import { api } from "../api/commands";
import { BlockedReason, Dialog } from "../ui/Dialog";
import { ErrorAlert } from "../ui/ErrorAlert";
import { Field } from "../ui/Field";
import { ItemSearch } from "../ui/ItemSearch";
import { usePrintLayouts } from "../print/usePrintLayouts";
import { queryKeys } from "../api/queryClient";
import { useModuleOn } from "../shell/status";
import {
  readSupplierReturnDraft, returnCredit, returnReady, splitSerials, SUPPLIER_RETURN_FORM, type ReturnLine,
  type SupplierReturnFields,
} from "./logic";
import { useSubmit } from "../ui/useSubmit";
import { formChanged, useDiscardGuard } from "../ui/discardGuard";
import { useKeepWhileChanged, useKeptDraft } from "../ui/keptDrafts";
import { useInvalidFields } from "../ui/useInvalidFields";
import { refusedSerialMark } from "../ui/refusedSerial";

/** A returned quantity reads when it is a quantity above 0. */
const qtyReads = (text: string) => (parseQty(text) ?? 0) > 0;

const emptyReturn: SupplierReturnFields = { supplierId: null, lines: [], reason: "" };

export function SupplierReturnDialog(props: {
  /** The user's kept draft of this form, opened again as it was left. */
  kept?: SupplierReturnFields | null;
  onClose: () => void;
}) {
  const { t } = useTranslation();
  const client = useQueryClient();
  const serialsOn = useModuleOn("serials");
  const { debitNote: printDebitNote } = usePrintLayouts();
  const lookups = useQuery({ queryKey: queryKeys.productLookups(), queryFn: () => api.productLookups() });
  const typed = props.kept ?? emptyReturn;
  const [supplierId, setSupplierId] = useState<number | null>(typed.supplierId);
  const [lines, setLines] = useState<ReturnLine[]>(typed.lines);
  const [reason, setReason] = useState(typed.reason);
  // A kept supplier that is no longer offered (deleted, made inactive) counts as none chosen, as the box shows.
  const supplier = (lookups.data?.suppliers ?? []).some((s) => s.id === supplierId) ? supplierId : null;
  const draft = useKeptDraft(SUPPLIER_RETURN_FORM, readSupplierReturnDraft);
  const changed = formChanged(emptyReturn, { supplierId, lines, reason });
  const close = useKeepWhileChanged(draft, changed ? { supplierId, lines, reason } : null, props.onClose);
  const guard = useDiscardGuard(changed, close);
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
    onSuccess: close,
  });
  const busy = sending.isPending;
  // A box that does not read holds the return, and the credit shows only what the boxes read.
  const formBox = useRef<HTMLDivElement>(null);
  const held = useInvalidFields(formBox).reason;
  const linesBox = useRef<HTMLTableElement>(null);
  const linesUnread = useInvalidFields(linesBox).fields.length > 0;
  const ready = returnReady(supplier, lines, reason, busy) && held === null;
  const setLine = (index: number, patch: Partial<ReturnLine>) =>
    setLines((all) => all.map((l, i) => (i === index ? { ...l, ...patch } : l)));

  const addItem = async (row: ProductRow, qtyMilli: number) => {
    if (row.kind !== "stock") return;
    try {
      const product = await api.getProduct(row.id);
      setLines((all) => [...all, {
        variantId: row.variantId, name: row.name, qty: formatQty(qtyMilli), unitCode: row.unitCode ?? null,
        costPaisa: product.data.costPaisa, isSerialized: serialsOn && product.data.isSerialized, serials: "",
      }]);
    } catch (e) {
      sending.reset();
      setItemError(e);
    }
  };

  const send = () => {
    if (!ready || supplier === null) return;
    setItemError(null);
    sending.mutate(supplier);
  };

  return (
    <Dialog kept={{ texts: draft.texts, back: props.kept != null }} title={t("purchases.returnToSupplier")} busy={busy} onClose={close} testId="supplier-return" guard={guard}>
      <div className="supplier-return" ref={formBox}>
        <p className="note">{t("purchases.returnIntro")}</p>
        <Field label={t("purchases.supplier")}>
          <select name="supplier" value={supplier ?? ""} disabled={busy}
            onChange={(e) => setSupplierId(e.target.value === "" ? null : Number(e.target.value))}>
            <option value="">—</option>
            {(lookups.data?.suppliers ?? []).map((s) => <option key={s.id} value={s.id}>{s.name}</option>)}
          </select>
        </Field>
        <ItemSearch placeholder={t("purchases.addItem")} onAdd={(row, qty) => void addItem(row, qty)} />
        {lines.length > 0 && (
          <table className="table" ref={linesBox}>
            <tbody>
              {lines.map((line, i) => (
                <tr key={i} data-testid="return-line">
                  <td>
                    <div>{line.name}</div>
                    {line.isSerialized && (
                      <textarea rows={2} aria-label={t("purchases.serialsFor", { name: line.name })}
                        placeholder={t("purchases.serialsPlaceholder")} value={line.serials}
                        {...refusedSerialMark(line.serials, sending.error)} onChange={(e) => setLine(i, { serials: e.target.value })} />
                    )}
                  </td>
                  <td className="num">
                    <QtyBox className="qty-box" aria-label={t("purchases.qty")} unit={line.unitCode ?? null}
                      value={line.qty} aria-invalid={!qtyReads(line.qty)}
                      data-invalid-reason={qtyReads(line.qty) ? undefined : t("validation.qtyAboveZero")}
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
        <p className="strong" data-testid="return-credit">
          {t("purchases.credit", { amount: linesUnread ? "—" : formatMoney(returnCredit(lines)) })}
        </p>
        <Field label={t("purchases.reason")}>
          <input name="reason" value={reason} placeholder={t("purchases.reasonPlaceholder")} disabled={busy}
            onChange={(e) => setReason(e.target.value)} />
        </Field>
        <ErrorAlert error={itemError ?? sending.error} />
        <div className="modal-actions">
          {!busy && <BlockedReason reason={held} />}
          <button type="button" onClick={guard.requestClose} disabled={busy}>{t("common.cancel")}</button>
          <button type="button" className="primary" disabled={!ready} onClick={send}>{t("purchases.sendBack")}</button>
        </div>
      </div>
    </Dialog>
  );
}
