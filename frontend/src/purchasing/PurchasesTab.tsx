// The purchases tab: the list of purchase orders with its search and status
// filter, and the forms for a new order, a stock-in and a return to a
// supplier. A starting order handed over by the reorder tab opens the form
// at once, and so does the user's kept draft of a form (left by a lock or a
// reload): the purchase form first, else an order's receiving, else a return
// to a supplier.
import { useQuery } from "@tanstack/react-query";
import { useEffect, useState } from "react";
import { useTranslation } from "react-i18next";
import { formatDate, formatMoney } from "../format/format";
import type { PoFilter, PoView } from "../generated/bindings";
import { api } from "../api/commands";
import { ErrorAlert } from "../ui/ErrorAlert";
import { queryKeys } from "../api/queryClient";
import { SearchInput } from "../ui/SearchInput";
import { useModuleOn } from "../shell/status";
import { useDebounced } from "../ui/useDebounced";
import {
  listTotal, PAGE_STEP, PURCHASE_FORM, purchaseStatuses, readPurchaseDraft, readReceiveDraft, readSupplierReturnDraft,
  RECEIVE_FORM, SEARCH_DEBOUNCE_MS, statusTone, SUPPLIER_RETURN_FORM, type PurchaseDraft, type PurchaseFormMode,
  type ReceiveDraft, type StartingOrder, type SupplierReturnFields,
} from "./logic";
import { useKeptDraft } from "../ui/keptDrafts";
import { PurchaseFormDialog } from "./PurchaseFormDialog";
import { PurchaseOrderDialog } from "./PurchaseOrderDialog";
import { SupplierReturnDialog } from "./SupplierReturnDialog";
import "./purchasing.css";

type Open =
  | { kind: "form"; mode: PurchaseFormMode; start?: StartingOrder; editing?: PoView; kept?: PurchaseDraft }
  | { kind: "view"; id: number; kept?: ReceiveDraft }
  | { kind: "return"; kept?: SupplierReturnFields }
  | null;

export function PurchasesTab(props: { start?: StartingOrder | null; onStartUsed?: () => void }) {
  const { t } = useTranslation();
  const ordersOn = useModuleOn("purchase_orders");
  const [q, setQ] = useState("");
  const [status, setStatus] = useState<string | null>(null);
  const [limit, setLimit] = useState(PAGE_STEP);
  const { found: kept } = useKeptDraft(PURCHASE_FORM, readPurchaseDraft);
  const { found: keptReceiving } = useKeptDraft(RECEIVE_FORM, readReceiveDraft);
  const { found: keptReturn } = useKeptDraft(SUPPLIER_RETURN_FORM, readSupplierReturnDraft);
  const [open, setOpen] = useState<Open>(() => {
    if (kept) return { kind: "form", mode: kept.mode, start: kept.start, editing: kept.editing, kept };
    if (keptReceiving) return { kind: "view", id: keptReceiving.orderId, kept: keptReceiving };
    return keptReturn && { kind: "return", kept: keptReturn };
  });
  const typed = useDebounced(q, SEARCH_DEBOUNCE_MS);
  const filter: PoFilter = {
    q: typed, supplierId: null, status, dateFrom: null, dateTo: null, includeDeleted: false, limit, offset: 0,
  };
  const list = useQuery({ queryKey: queryKeys.purchases(filter), queryFn: () => api.listPurchaseOrders(filter) });

  const { start, onStartUsed } = props;
  useEffect(() => {
    if (!start) return;
    setOpen({ kind: "form", mode: ordersOn ? "order" : "stockIn", start });
    onStartUsed?.();
  }, [start, ordersOn, onStartUsed]);

  const rows = list.data?.rows ?? [];
  return (
    <section className="purchases-tab" data-testid="purchases-tab">
      <div className="tool-row">
        <SearchInput value={q} onChange={(text) => { setQ(text); setLimit(PAGE_STEP); }} placeholder={t("purchases.search")} />
        <select aria-label={t("purchases.status")} value={status ?? ""}
          onChange={(e) => { setStatus(e.target.value === "" ? null : e.target.value); setLimit(PAGE_STEP); }}>
          <option value="">{t("purchases.allStatuses")}</option>
          {purchaseStatuses.map((s) => <option key={s} value={s}>{t(`purchases.statuses.${s}`)}</option>)}
        </select>
        <button type="button" className="push-right" onClick={() => setOpen({ kind: "return" })}>
          {t("purchases.returnToSupplier")}
        </button>
        {ordersOn && (
          <button type="button" onClick={() => setOpen({ kind: "form", mode: "order" })}>{t("purchases.newOrder")}</button>
        )}
        <button type="button" className="primary" onClick={() => setOpen({ kind: "form", mode: "stockIn" })}>
          {t("purchases.stockIn")}
        </button>
      </div>
      <ErrorAlert error={list.error} />
      {list.data && (rows.length === 0 ? (
        <p className="note">{t("purchases.empty")}</p>
      ) : (
        <table className="table sticky-head">
          <thead>
            <tr>
              <th>{t("purchases.number")}</th>
              <th>{t("purchases.date")}</th>
              <th>{t("purchases.supplier")}</th>
              <th>{t("purchases.status")}</th>
              <th className="num">{t("purchases.total")}</th>
              <th className="num">{t("purchases.due")}</th>
            </tr>
          </thead>
          <tbody>
            {rows.map((r) => {
              const due = r.payablePaisa - r.paidPaisa;
              return (
                <tr key={r.id} data-testid="purchase-row" className="clickable" tabIndex={0}
                  onClick={() => setOpen({ kind: "view", id: r.id })}
                  onKeyDown={(e) => { if (e.key === "Enter") setOpen({ kind: "view", id: r.id }); }}>
                  <td>
                    <span className="mono">{r.poNo}</span>
                    {r.supplierInvoiceNo && <div className="muted small">{r.supplierInvoiceNo}</div>}
                  </td>
                  <td>{formatDate(r.receivedDate ?? r.orderDate)}</td>
                  <td>{r.supplierName ?? <span className="muted">{t("purchases.noSupplier")}</span>}</td>
                  <td><span className={`badge tone-${statusTone(r.status)}`}>{t(`purchases.statuses.${r.status}`)}</span></td>
                  <td className="num">{formatMoney(listTotal(r))}</td>
                  <td className="num due">{due > 0 ? formatMoney(due) : ""}</td>
                </tr>
              );
            })}
          </tbody>
        </table>
      ))}
      {list.data && rows.length < list.data.total && (
        <button type="button" onClick={() => setLimit((n) => n + PAGE_STEP)}>{t("common.more")}</button>
      )}

      {open?.kind === "form" && (
        <PurchaseFormDialog mode={open.mode} start={open.start} editing={open.editing} kept={open.kept}
          onClose={() => setOpen(null)}
          onSaved={(view) => setOpen({ kind: "view", id: view.id })} />
      )}
      {open?.kind === "view" && (
        <PurchaseOrderDialog id={open.id} kept={open.kept} onClose={() => setOpen(null)}
          onEdit={(view) => setOpen({ kind: "form", mode: "order", editing: view })} />
      )}
      {open?.kind === "return" && <SupplierReturnDialog kept={open.kept} onClose={() => setOpen(null)} />}
    </section>
  );
}
