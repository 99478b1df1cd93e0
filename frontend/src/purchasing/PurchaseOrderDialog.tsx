// One purchase order: its items and totals, receiving what arrived (with a
// payment), paying what is due, cancelling, deleting, and labels for the
// goods received. What is typed for receiving and paying is kept as its
// user's draft while it holds changes, so a lock or a reload opens the order
// again as it was left; a receipt, a close or a discard forgets it.
import { useQuery, useQueryClient } from "@tanstack/react-query";
import { useEffect, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import { formatDate, formatDateTime, formatMoney, formatQty, formatQtyWithUnit, parseQty } from "../format/format";
import { MoneyField } from "../format/MoneyField";
import { QtyBox } from "../format/QtyBox";
import { useUnitName } from "../format/LineUnitChoice";
import type { PoItemView, PoView } from "../generated/bindings";
import { LabelsDialog } from "../print/LabelsDialog";
import { Check } from "../ui/Check";
import { api } from "../api/commands";
import { BlockedReason, Dialog } from "../ui/Dialog";
import { useDiscardGuard } from "../ui/discardGuard";
import { ErrorAlert } from "../ui/ErrorAlert";
import { refusedSerialMark } from "../ui/refusedSerial";
import { queryKeys } from "../api/queryClient";
import { DeletionDialog } from "../ui/DeletionDialog";
import { ReasonDialog } from "../ui/ReasonDialog";
import { PurchaseDeleteNotice } from "./PurchaseDeleteNotice";
import { useModuleOn } from "../shell/status";
import {
  arrivalQtyValid, arrivalsChanged, canReceive, readReceiveDraft, RECEIVE_FORM, receivedLabels, splitSerials, stillToCome,
  type Arrival, type ReceiveDraft,
} from "./logic";
import { invalidatePurchases } from "./PurchaseFormDialog";
import { DateField } from "../format/DateField";
import { useSubmit } from "../ui/useSubmit";
import { hasText } from "../i18n/i18n";
import { useInvalidFields } from "../ui/useInvalidFields";
import { useKeepWhileChanged, useKeptDraft } from "../ui/keptDrafts";

export function PurchaseOrderDialog(props: {
  id: number;
  /** The user's kept receiving of this order, opened again as it was left. */
  kept?: ReceiveDraft | null;
  onClose: () => void;
  onEdit: (view: PoView) => void;
}) {
  const { t } = useTranslation();
  const unitName = useUnitName();
  const client = useQueryClient();
  const batchesOn = useModuleOn("batches_expiry");
  const serialsOn = useModuleOn("serials");
  const order = useQuery({
    queryKey: queryKeys.purchase(props.id),
    queryFn: () => api.getPurchaseOrder(props.id),
    refetchOnMount: "always",
  });
  const { kept } = props;
  const [arrivals, setArrivals] = useState<Record<number, Arrival>>(() => kept?.arrivals ?? {});
  const [payNow, setPayNow] = useState<number | null>(() => kept?.payNow ?? null);
  const [close, setClose] = useState(() => kept?.close ?? false);
  const [asking, setAsking] = useState<"cancel" | "delete" | null>(null);
  const [labels, setLabels] = useState(false);

  const view = order.data;
  const receiving = view ? canReceive(view) : false;
  const due = view ? view.payablePaisa - view.paidPaisa : 0;
  // A deletion the back end would refuse now is said at once, and not offered.
  const received = !!view && view.deletedAt == null && (view.status === "received" || view.status === "partial");
  const refusal = view?.deleteEffect.refusal ?? null;
  const refusedDelete = received && refusal !== null ? (hasText(refusal) ? t(refusal) : t("errors.internal")) : null;
  const deletable = received && refusal === null;
  const showActions = !!view && (receiving || (due > 0 && view.supplierId !== null && view.deletedAt == null));
  const arrival = (item: PoItemView) => arrivals[item.id] ?? {};
  const setArrival = (id: number, patch: Arrival) => setArrivals((all) => ({ ...all, [id]: { ...all[id], ...patch } }));

  const action = useSubmit({
    mutationFn: (work: () => Promise<void>) => work(),
    onSuccess: () => invalidatePurchases(client, true),
  });
  const busy = action.isPending;
  // A box that does not read holds the receipt; what was typed asks before it is thrown away.
  const receivingBox = useRef<HTMLDivElement>(null);
  const held = useInvalidFields(receivingBox).reason;
  // Until the order is read, arrivals kept from before count as typed.
  const typed = payNow !== null || close
    || (view ? arrivalsChanged(view.items, arrivals) : Object.keys(arrivals).length > 0);
  const dirty = held !== null || typed;
  const draft = useKeptDraft(RECEIVE_FORM, readReceiveDraft);
  const orderId = props.id;
  // An order received in full meanwhile takes no arrivals.
  useEffect(() => {
    if (view && !receiving) setArrivals((all) => (Object.keys(all).length > 0 ? {} : all));
  }, [view, receiving]);
  const closeDialog = useKeepWhileChanged(draft, typed ? { orderId, arrivals, payNow, close } : null, props.onClose);
  const guard = useDiscardGuard(dirty, closeDialog);
  const run = (work: () => Promise<void>) => action.mutate(work);

  const receive = () => run(async () => {
    if (!view) return;
    const lines = view.items.map((item) => {
      const a = arrival(item);
      return {
        poItemId: item.id,
        qtyMilli: a.qty === undefined ? stillToCome(item) : parseQty(a.qty) ?? 0,
        batchNo: a.batchNo ?? item.batchNo,
        mfgDate: null,
        expiryDate: (a.expiryDate ?? item.expiryDate ?? "") || null,
        serials: splitSerials(a.serials ?? ""),
      };
    });
    const next = await api.receivePurchaseOrder(view.id, {
      lines, close, pay: { amountPaisa: payNow ?? 0, paymentTypeId: null, reference: "" },
    });
    client.setQueryData(queryKeys.purchase(view.id), next);
    setArrivals({});
    setPayNow(null);
    setClose(false);
  });

  const pay = () => run(async () => {
    if (!view || view.supplierId === null || !payNow) return;
    await api.paySupplier({
      supplierId: view.supplierId, poId: view.id, pay: { amountPaisa: payNow, paymentTypeId: null, reference: "" }, note: "",
    });
    setPayNow(null);
    await order.refetch();
  });

  const title = view ? `${view.poNo} · ${t(`purchases.statuses.${view.status}`)}` : t("common.loading");
  const description = view ? [
    view.supplierName ?? t("purchases.noSupplier"),
    view.supplierInvoiceNo ? t("purchases.billShort", { no: view.supplierInvoiceNo }) : "",
    view.warehouseName,
    view.createdByName ?? "",
  ].filter((s) => s !== "").join(" · ") : "";
  const labelIds = view ? receivedLabels(view.items) : [];

  return (
    <>
    <Dialog kept={{ texts: draft.texts, back: kept != null }} title={title} busy={busy} onClose={closeDialog} testId="purchase-order" wide guard={guard}>
      <ErrorAlert error={order.error} />
      {view && (
        <div className="purchase-order" ref={receivingBox}>
          <p className="note">{description}</p>
          {view.deletedAt && (
            <div className="alert alert-error" role="alert">
              {t("purchases.deleted", { when: formatDateTime(view.deletedAt), reason: view.deleteReason ?? "" })}
            </div>
          )}
          <div className="tool-row">
            {view.deletedAt == null && (view.status === "draft" || view.status === "ordered") && (
              <>
                <button type="button" onClick={() => {
                  draft.forget();
                  props.onEdit(view);
                }}>{t("common.edit")}</button>
                <button type="button" onClick={() => setAsking("cancel")}>{t("purchases.cancelOrder")}</button>
              </>
            )}
            {labelIds.length > 0 && (
              <button type="button" onClick={() => setLabels(true)}>{t("purchases.labels")}</button>
            )}
            {deletable && (
              <button type="button" className="danger push-right" onClick={() => {
                // What the deletion takes is read again as the question opens.
                void order.refetch();
                setAsking("delete");
              }}>{t("purchases.delete")}</button>
            )}
          </div>
          {refusedDelete && (
            <p className="note" data-testid="delete-refused">{refusedDelete}</p>
          )}

          <table className="table">
            <thead>
              <tr>
                <th>{t("purchases.item")}</th>
                <th className="num">{t("purchases.ordered")}</th>
                <th className="num">{t("purchases.received")}</th>
                <th className="num">{t("purchases.cost")}</th>
                <th className="num">{t("purchases.amount")}</th>
                {receiving && <th>{t("purchases.arrivedNow")}</th>}
              </tr>
            </thead>
            <tbody>
              {view.items.map((item) => {
                const sub = [
                  item.unitId !== null && item.unitCode
                    ? unitName({ unitId: item.unitId, code: item.unitCode, factorMilli: item.factorMilli, isFractional: true },
                      item.baseUnitCode ?? "")
                    : item.code,
                  item.batchNo ? `${t("purchases.batchNo")} ${item.batchNo}` : "",
                  item.expiryDate ? formatDate(item.expiryDate) : "",
                  item.oldCostPaisa !== null && item.oldCostPaisa !== item.pricePaisa
                    ? t("purchases.was", { amount: formatMoney(item.oldCostPaisa) }) : "",
                ].filter((s) => s !== "").join(" · ");
                const left = stillToCome(item);
                // Ordered, received and arriving count the unit the item was ordered in.
                const unit = item.unitCode ?? item.baseUnitCode;
                const a = arrival(item);
                return (
                  <tr key={item.id} data-testid="po-item">
                    <td>
                      <div>{item.name}</div>
                      <div className="muted small">{sub}</div>
                      {item.serials.length > 0 && <div className="mono small">{item.serials.join(", ")}</div>}
                    </td>
                    <td className="num">{formatQtyWithUnit(item.qtyOrderedMilli, unit)}</td>
                    <td className="num">{formatQtyWithUnit(item.qtyReceivedMilli, unit)}</td>
                    <td className="num">{formatMoney(item.pricePaisa)}</td>
                    <td className="num">{formatMoney(item.lineTotalPaisa)}</td>
                    {receiving && (
                      <td>
                        {left > 0 && (
                          <div className="line-extras">
                            <QtyBox className="qty-box" aria-label={`${t("purchases.arrivedNow")} ${item.name}`} unit={unit}
                              value={a.qty ?? formatQty(left)} aria-invalid={!arrivalQtyValid(a)}
                              data-invalid-reason={arrivalQtyValid(a) ? undefined : t("validation.qtyZeroOrMore")}
                              onChange={(e) => setArrival(item.id, { qty: e.target.value })} />
                            {batchesOn && item.hasBatches && (
                              <>
                                <label className="inline-field">
                                  <span>{t("purchases.batchNo")}</span>
                                  <input value={a.batchNo ?? item.batchNo}
                                    onChange={(e) => setArrival(item.id, { batchNo: e.target.value })} />
                                </label>
                                <label className="inline-field">
                                  <span>{t("purchases.expiry")}</span>
                                  <DateField optional value={a.expiryDate ?? item.expiryDate ?? ""}
                                    onChange={(v) => setArrival(item.id, { expiryDate: v })} />
                                </label>
                              </>
                            )}
                            {serialsOn && item.isSerialized && (
                              <textarea rows={2} aria-label={t("purchases.serialsFor", { name: item.name })}
                                placeholder={t("purchases.serialsPlaceholder")} value={a.serials ?? ""}
                                {...refusedSerialMark(a.serials ?? "", action.error)}
                                onChange={(e) => setArrival(item.id, { serials: e.target.value })} />
                            )}
                          </div>
                        )}
                      </td>
                    )}
                  </tr>
                );
              })}
            </tbody>
          </table>

          <div className="purchase-foot">
            <div />
            <div className="purchase-totals" data-testid="po-totals">
              <div className="total-row"><span>{t("purchases.subtotal")}</span><span>{formatMoney(view.subtotalPaisa)}</span></div>
              {view.discountPaisa > 0 && (
                <div className="total-row"><span>{t("purchases.discount")}</span><span>{formatMoney(-view.discountPaisa)}</span></div>
              )}
              {view.otherChargesPaisa > 0 && (
                <div className="total-row"><span>{t("purchases.otherCharges")}</span><span>{formatMoney(view.otherChargesPaisa)}</span></div>
              )}
              <div className="total-row"><span>{t("purchases.orderTotal")}</span><span>{formatMoney(view.totalPaisa)}</span></div>
              <div className="total-row strong"><span>{t("purchases.owed")}</span><span data-testid="po-owed">{formatMoney(view.payablePaisa)}</span></div>
              <div className="total-row"><span>{t("purchases.paid")}</span><span data-testid="po-paid">{formatMoney(view.paidPaisa)}</span></div>
              {due > 0 && (
                <div className="total-row strong"><span>{t("purchases.due")}</span><span data-testid="po-due">{formatMoney(due)}</span></div>
              )}
              {view.payments.map((p) => (
                <div key={p.id} className="muted small">
                  {[formatDate(p.businessDate), p.paymentType, formatMoney(p.amountPaisa)].join(" · ")}
                  {p.reference ? ` ${p.reference}` : ""}
                </div>
              ))}
            </div>
          </div>

          {showActions && (
            <div className="action-box" data-testid="po-actions">
              {view.supplierId !== null && (
                <label className="total-row">
                  <span>{t("purchases.payNow")}</span>
                  <MoneyField optional name="payNow" value={payNow} disabled={busy} onChange={setPayNow} />
                </label>
              )}
              {receiving ? (
                <>
                  <Check name="close" checked={close} disabled={busy} onChange={setClose} label={t("purchases.closeOrder")} />
                  {!busy && <BlockedReason reason={held} />}
                  <button type="button" className="primary" disabled={busy || held !== null} onClick={() => void receive()}>
                    {t("purchases.receive")}
                  </button>
                </>
              ) : (
                <>
                  {!busy && <BlockedReason reason={held} />}
                  <button type="button" className="primary" disabled={busy || !payNow || held !== null} onClick={() => void pay()}>
                    {t("purchases.pay")}
                  </button>
                </>
              )}
            </div>
          )}
          <ErrorAlert error={action.error} />

          {view.billImageDataUrl && <img className="bill-photo" src={view.billImageDataUrl} alt={t("purchases.billPhoto")} />}
        </div>
      )}
      <div className="modal-actions">
        <button type="button" onClick={guard.requestClose} disabled={busy}>{t("common.close")}</button>
      </div>
    </Dialog>

      {asking === "cancel" && view && (
        <DeletionDialog deletion="purchase_order" id={view.id} title={t("purchases.cancelOrder")}
          confirmLabel={t("purchases.cancelOrder")} onClose={() => setAsking(null)}
          onConfirm={async (reason) => {
            const next = await api.cancelPurchaseOrder(view.id, reason);
            client.setQueryData(queryKeys.purchase(view.id), next);
            invalidatePurchases(client, true);
          }} />
      )}
      {asking === "delete" && view && deletable && (
        <ReasonDialog title={t("purchases.deleteTitle", { no: view.poNo })} confirmLabel={t("purchases.delete")}
          notice={<PurchaseDeleteNotice view={view} fresh={!order.isFetching} />}
          refusal={{ data: view.deleteEffect.refusal, error: null }}
          onClose={() => setAsking(null)}
          onConfirm={async (reason) => {
            await api.deletePurchase(view.id, reason);
            invalidatePurchases(client, true);
            closeDialog();
          }} />
      )}
      {labels && view && (
        <LabelsDialog variantIds={labelIds} title={t("purchases.labelsFor", { count: labelIds.length, no: view.poNo })}
          onClose={() => setLabels(false)} />
      )}
    </>
  );
}
