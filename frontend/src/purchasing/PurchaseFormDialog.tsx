// The purchase form: a direct stock-in of goods that came with their bill,
// or a purchase order (new or being edited) to send to the supplier. While
// it holds changes it keeps them as its user's draft, so that a lock or a
// reload opens it again as it was; a save, a close or a discard forgets it.
import { useQuery, useQueryClient, type QueryClient } from "@tanstack/react-query";
import { useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import { formatMoney } from "../format/format";
import { MoneyField } from "../format/MoneyField";
import { QtyBox } from "../format/QtyBox";
import { BaseQty, LineUnitChoice } from "../format/LineUnitChoice";
import type { PoView, ProductRow } from "../generated/bindings";
import { Check } from "../ui/Check";
import { api } from "../api/commands";
import { BlockedReason, Dialog } from "../ui/Dialog";
import { formChanged, useDiscardGuard } from "../ui/discardGuard";
import { ErrorAlert } from "../ui/ErrorAlert";
import { ItemSearch } from "../ui/ItemSearch";
import { Field } from "../ui/Field";
import { readImageFile } from "../ui/imageFile";
import { queryKeys } from "../api/queryClient";
import { useModuleOn } from "../shell/status";
import {
  chosenUnit, formTotals, lineAmount, lineQtyProblem, linesFromView, payableTypes, PURCHASE_FORM, purchaseLineFor,
  readPurchaseDraft, splitSerials, toPoInput, withUnit, type PurchaseDraft, type PurchaseFormMode, type PurchaseHeader,
  type PurchaseLine, type StartingOrder,
} from "./logic";
import { DateField } from "../format/DateField";
import { useSubmit } from "../ui/useSubmit";
import { useInvalidFields } from "../ui/useInvalidFields";
import { LineFigureCell } from "../ui/LineFigure";
import { refusedSerialMark } from "../ui/refusedSerial";
import { useMarkedBoxes } from "../ui/markedBoxes";
import { useKeepWhileChanged, useKeptDraft } from "../ui/keptDrafts";

/** The cache keys a purchase write changes; the order view's writes change the ledgers too. */
export function invalidatePurchases(client: QueryClient, ledgers = false): void {
  const keys: (readonly unknown[])[] = [queryKeys.purchases(), queryKeys.stock(), queryKeys.products(), queryKeys.suppliers(),
    queryKeys.reorder(), queryKeys.batches()];
  if (ledgers) keys.push(queryKeys.supplierLedger());
  for (const queryKey of keys) void client.invalidateQueries({ queryKey });
}

function headerFrom(view: PoView | undefined, start: StartingOrder | undefined): PurchaseHeader {
  return {
    supplierId: view ? view.supplierId : start?.supplierId ?? null,
    warehouseId: view ? view.warehouseId : null,
    supplierInvoiceNo: view?.supplierInvoiceNo ?? "",
    discountPaisa: view ? view.discountPaisa : null,
    otherChargesPaisa: view ? view.otherChargesPaisa : null,
    notes: view?.notes ?? "",
    billImage: { kind: "keep" },
    version: view?.version ?? null,
  };
}

export function PurchaseFormDialog(props: {
  mode: PurchaseFormMode;
  start?: StartingOrder;
  editing?: PoView;
  /** The user's kept draft of this form, opened again as it was left. */
  kept?: PurchaseDraft;
  onClose: () => void;
  onSaved: (view: PoView) => void;
}) {
  const { kept } = props;
  const { t } = useTranslation();
  const client = useQueryClient();
  const batchesOn = useModuleOn("batches_expiry");
  const serialsOn = useModuleOn("serials");
  const warehousesOn = useModuleOn("warehouses");
  const stockIn = props.mode === "stockIn";

  const lookups = useQuery({ queryKey: queryKeys.productLookups(), queryFn: () => api.productLookups() });
  const warehouses = useQuery({ queryKey: queryKeys.warehouses(), queryFn: () => api.listWarehouses(), enabled: warehousesOn });
  const paymentTypes = useQuery({ queryKey: queryKeys.paymentTypes(), queryFn: () => api.listPaymentTypes(), enabled: stockIn });

  const [startHeader] = useState<PurchaseHeader>(() => headerFrom(props.editing, props.start));
  const [startLines] = useState<PurchaseLine[]>(() =>
    props.editing ? linesFromView(props.editing) : props.start?.lines ?? []);
  const [header, setHeader] = useState<PurchaseHeader>(kept?.header ?? startHeader);
  const [lines, setLines] = useState<PurchaseLine[]>(kept?.lines ?? startLines);
  const [paidNow, setPaidNow] = useState<number | null>(kept?.paidNow ?? null);
  const [paidTyped, setPaidTyped] = useState(kept?.paidTyped ?? false);
  const [payTypeId, setPayTypeId] = useState<number | null>(kept?.payTypeId ?? null);
  const [photoChosen, setPhotoChosen] = useState(kept?.photoChosen ?? false);
  const draft = useKeptDraft(PURCHASE_FORM, readPurchaseDraft);
  const [notStock, setNotStock] = useState(false);
  // An item that could not be added; a save's refusal is the mutation's own.
  const [itemError, setItemError] = useState<unknown>(null);
  const saving = useSubmit({
    mutationFn: (ordered: boolean) => {
      const input = toPoInput(header, lines);
      return stockIn
        ? api.stockIn(input, {
          amountPaisa: header.supplierId === null ? 0 : paid, paymentTypeId: header.supplierId === null ? null : payTypeId,
          reference: "",
        })
        : api.savePurchaseOrder(props.editing?.id ?? null, input, ordered);
    },
    onSuccess: (view) => {
      draft.forget();
      invalidatePurchases(client);
      props.onSaved(view);
    },
  });
  const busy = saving.isPending;

  const set = (patch: Partial<PurchaseHeader>) => setHeader((h) => ({ ...h, ...patch }));
  const setLine = (index: number, change: (line: PurchaseLine) => PurchaseLine) =>
    setLines((all) => all.map((l, i) => (i === index ? change(l) : l)));

  const unitCodes = new Map((lookups.data?.units ?? []).map((u) => [u.id, u.code] as [number, string]));
  const addItem = async (row: ProductRow, qtyMilli: number) => {
    if (row.kind !== "stock") {
      setNotStock(true);
      return;
    }
    setNotStock(false);
    try {
      const line = await purchaseLineFor(api, row, qtyMilli, unitCodes);
      setLines((all) => [...all, line]);
    } catch (e) {
      saving.reset();
      setItemError(e);
    }
  };

  const dirty = paidTyped || payTypeId !== null || formChanged({ header: startHeader, lines: startLines }, { header, lines });
  const { mode, start, editing, onClose } = props;
  const close = useKeepWhileChanged(draft, dirty ? { mode, start, editing, header, lines, paidNow, paidTyped, payTypeId, photoChosen } : null, onClose);
  const guard = useDiscardGuard(dirty, close);
  // A box that does not read holds the save: what it shows is not what would be stored.
  const formBox = useRef<HTMLDivElement>(null);
  const held = useInvalidFields(formBox).reason;
  // A figure is shown only from boxes that read: a line's amount while its own boxes read, the subtotal
  // while every line's do, the total and what stays on credit while the charges and the payment do too.
  const linesBox = useRef<HTMLTableElement>(null);
  const linesUnread = useInvalidFields(linesBox).fields.length > 0;
  const chargeMarks = useMarkedBoxes();
  const canSave = lines.length > 0 && !busy && held === null;
  const totals = formTotals(lines, header);
  const totalUnread = linesUnread || chargeMarks.invalid.has("discount") || chargeMarks.invalid.has("charges");
  const paid = paidTyped ? paidNow ?? 0 : totals.total;
  // Untyped, the payment is the total: while the total is not known, neither is it.
  const paidShown = paidTyped ? paid : totalUnread ? null : totals.total;
  const activeWarehouses = (warehouses.data ?? []).filter((w) => w.isActive);
  const title = stockIn ? t("purchases.stockIn")
    : props.editing ? t("purchases.editTitle", { no: props.editing.poNo }) : t("purchases.newOrder");

  const qtyWants = (line: PurchaseLine): string | undefined => {
    const problem = lineQtyProblem(line);
    if (problem === null) return undefined;
    if (problem === "qty") return t("validation.qtyAboveZero");
    const unit = chosenUnit(line).code || line.baseCode;
    return unit ? t("validation.wholeUnitsOf", { unit }) : t("validation.wholeUnits");
  };

  const save = (ordered: boolean) => {
    if (!canSave) return;
    setItemError(null);
    saving.mutate(ordered);
  };

  return (
    <Dialog kept={{ texts: draft.texts, back: kept !== undefined }} title={title} busy={busy} onClose={close} testId="purchase-form" wide guard={guard}>
      <div className="purchase-form" ref={formBox}>
        <p className="note">{stockIn ? t("purchases.stockInIntro") : t("purchases.orderIntro")}</p>
        <div className="form-row">
          <Field label={t("purchases.supplier")}>
            <select name="supplier" value={header.supplierId ?? ""} disabled={busy}
              onChange={(e) => set({ supplierId: e.target.value === "" ? null : Number(e.target.value) })}>
              <option value="">{stockIn ? t("purchases.noSupplier") : "—"}</option>
              {(lookups.data?.suppliers ?? []).map((s) => <option key={s.id} value={s.id}>{s.name}</option>)}
            </select>
          </Field>
          <Field label={t("purchases.billNo")}>
            <input name="billNo" value={header.supplierInvoiceNo} disabled={busy}
              onChange={(e) => set({ supplierInvoiceNo: e.target.value })} />
          </Field>
          {warehousesOn && activeWarehouses.length > 1 && (
            <Field label={t("purchases.warehouse")}>
              <select name="warehouse" value={header.warehouseId ?? ""} disabled={busy}
                onChange={(e) => set({ warehouseId: e.target.value === "" ? null : Number(e.target.value) })}>
                {activeWarehouses.map((w) => <option key={w.id} value={w.isDefault ? "" : w.id}>{w.name}</option>)}
              </select>
            </Field>
          )}
          <Field label={t("purchases.billPhoto")}>
            <label className="file-button">
              {photoChosen ? t("purchases.photoChosen") : t("purchases.choosePhoto")}
              <input type="file" name="billPhoto" accept="image/png,image/jpeg,image/webp" hidden disabled={busy}
                onChange={(e) => {
                  const file = e.target.files?.[0];
                  if (!file) return;
                  readImageFile(file, (dataUrl) => {
                    set({ billImage: { kind: "set", dataUrl } });
                    setPhotoChosen(true);
                  });
                }} />
            </label>
          </Field>
        </div>

        <ItemSearch placeholder={t("purchases.addItem")} autoFocus onAdd={(row, qty) => void addItem(row, qty)} />
        {notStock && <div className="alert" role="status">{t("purchases.onlyStock")}</div>}

        {lines.length === 0 ? (
          <p className="note">{t("purchases.noLines")}</p>
        ) : (
          <table className="table purchase-lines" ref={linesBox}>
            <thead>
              <tr>
                <th>{t("purchases.item")}</th>
                <th className="num">{t("purchases.qty")}</th>
                <th className="num">{t("purchases.cost")}</th>
                <th className="num">{t("purchases.amount")}</th>
                <th>{t("purchases.sellingPrice")}</th>
                <th />
              </tr>
            </thead>
            <tbody>
              {lines.map((line, i) => (
                <tr key={i} data-testid="purchase-line">
                  <td>
                    <div>{line.name}</div>
                    {batchesOn && line.hasBatches && (
                      <div className="line-extras" data-figure-apart>
                        <label className="inline-field">
                          <span>{t("purchases.batchNo")}</span>
                          <input value={line.batchNo}
                            onChange={(e) => setLine(i, (l) => ({ ...l, batchNo: e.target.value }))} />
                        </label>
                        <label className="inline-field">
                          <span>{t("purchases.expiry")}</span>
                          <DateField optional value={line.expiryDate}
                            onChange={(v) => setLine(i, (l) => ({ ...l, expiryDate: v }))} />
                        </label>
                      </div>
                    )}
                    {stockIn && serialsOn && line.isSerialized && (
                      <div className="line-extras">
                        <textarea rows={2} aria-label={t("purchases.serialsFor", { name: line.name })}
                          placeholder={t("purchases.serialsPlaceholder")} value={line.serials}
                          {...refusedSerialMark(line.serials, saving.error)}
                          onChange={(e) => setLine(i, (l) => ({ ...l, serials: e.target.value }))} />
                        <span className="muted small">{t("purchases.scanned", { n: splitSerials(line.serials).length })}</span>
                      </div>
                    )}
                  </td>
                  <td className="num line-qty">
                    <QtyBox className="qty-box" aria-label={t("purchases.qty")} value={line.qty}
                      aria-invalid={lineQtyProblem(line) !== null} data-invalid-reason={qtyWants(line)}
                      onChange={(e) => setLine(i, (l) => ({ ...l, qty: e.target.value }))}
                      unit={<LineUnitChoice units={line.units} unitId={line.unitId} baseCode={line.baseCode}
                        label={t("purchases.unit")} onChange={(unitId) => setLine(i, (l) => withUnit(l, unitId))} />} />
                    <BaseQty line={line} baseCode={line.baseCode} />
                  </td>
                  <td className="num">
                    <MoneyField aria-label={t("purchases.cost")} value={line.pricePaisa}
                      onChange={(v) => setLine(i, (l) => ({ ...l, pricePaisa: v ?? 0 }))} />
                  </td>
                  <LineFigureCell className="num" testId="purchase-line-amount">{formatMoney(lineAmount(line))}</LineFigureCell>
                  <td>
                    <Check checked={line.updatePrices} label={t("purchases.changeSelling")}
                      onChange={(on) => setLine(i, (l) => ({ ...l, updatePrices: on }))} />
                    {line.updatePrices && (
                      <div className="line-extras" data-figure-apart>
                        <MoneyField optional aria-label={t("purchases.salePrice")} placeholder={t("purchases.salePrice")}
                          value={line.retailPaisa} onChange={(v) => setLine(i, (l) => ({ ...l, retailPaisa: v }))} />
                        <MoneyField optional aria-label={t("purchases.discountedPrice")}
                          placeholder={t("purchases.discountedPrice")} value={line.discountedPaisa}
                          onChange={(v) => setLine(i, (l) => ({ ...l, discountedPaisa: v }))} />
                      </div>
                    )}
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

        <div className="purchase-foot">
          <Field label={t("purchases.notes")}>
            <textarea name="notes" rows={3} value={header.notes} disabled={busy}
              onChange={(e) => set({ notes: e.target.value })} />
          </Field>
          <div className="purchase-totals">
            <div className="total-row"><span>{t("purchases.subtotal")}</span>
              <span data-testid="form-subtotal">{linesUnread ? "—" : formatMoney(totals.subtotal)}</span></div>
            <label className="total-row">
              <span>{t("purchases.discount")}</span>
              <MoneyField optional name="discount" value={header.discountPaisa} onValidity={chargeMarks.validity("discount")}
                onChange={(v) => set({ discountPaisa: v })} />
            </label>
            <label className="total-row">
              <span>{t("purchases.otherCharges")}</span>
              <MoneyField optional name="otherCharges" value={header.otherChargesPaisa} onValidity={chargeMarks.validity("charges")}
                onChange={(v) => set({ otherChargesPaisa: v })} />
            </label>
            <div className="total-row grand"><span>{t("purchases.total")}</span>
              <span data-testid="form-total">{totalUnread ? "—" : formatMoney(totals.total)}</span></div>
            {stockIn && header.supplierId !== null && (
              <>
                <label className="total-row">
                  <span>{t("purchases.paidNow")}</span>
                  <MoneyField optional name="paidNow" value={paidShown} placeholder={paidShown === null ? "—" : undefined}
                    onValidity={chargeMarks.validity("paid")}
                    onChange={(v) => { setPaidTyped(true); setPaidNow(v); }} />
                </label>
                <label className="total-row">
                  <span>{t("purchases.paymentType")}</span>
                  <select name="paymentType" value={payTypeId ?? ""}
                    onChange={(e) => setPayTypeId(e.target.value === "" ? null : Number(e.target.value))}>
                    <option value="">{t("purchases.cash")}</option>
                    {payableTypes(paymentTypes.data ?? []).map((p) => <option key={p.id} value={p.id}>{p.name}</option>)}
                  </select>
                </label>
                {!totalUnread && !chargeMarks.invalid.has("paid") && paid < totals.total && (
                  <div className="total-row on-credit" data-testid="on-credit">
                    {t("purchases.onCredit", { amount: formatMoney(totals.total - paid) })}
                  </div>
                )}
              </>
            )}
          </div>
        </div>

        <ErrorAlert error={itemError ?? saving.error} />
        <div className="modal-actions">
          {lines.length > 0 && !busy && <BlockedReason reason={held} />}
          <button type="button" onClick={guard.requestClose} disabled={busy}>{t("common.cancel")}</button>
          {stockIn ? (
            <button type="button" className="primary" disabled={!canSave} onClick={() => void save(true)}>
              {t("purchases.receiveIntoStock")}
            </button>
          ) : (
            <>
              <button type="button" disabled={!canSave} onClick={() => void save(false)}>
                {t("purchases.saveDraft")}
              </button>
              <button type="button" className="primary" disabled={!canSave} onClick={() => void save(true)}>
                {t("purchases.placeOrder")}
              </button>
            </>
          )}
        </div>
      </div>
    </Dialog>
  );
}
