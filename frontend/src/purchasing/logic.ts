// The rules of the purchasing screens that need no screen: the line being
// entered and what it costs, how a line is built from a product, what the
// forms send, what an order can still do, and the labels of received goods.
import { formatQty, parseQty } from "../format/format";
import { chosenUnit, lineQtyProblem, lineUnitsOf, mulDivRound, type LineUnit } from "../format/lineUnits";
import { isRecord, numberOrNull } from "../ui/keptDrafts";
import type {
  ImageChange, PaymentType, PoDeleteEffect, PoInput, PoItemView, PoStockLeaving, PoView, ProductDetail, Supplier,
  SupplierData, UnitChoice,
} from "../generated/bindings";

export const PAGE_STEP = 100;
export const SEARCH_DEBOUNCE_MS = 200;
/** Labels printed for one line at most, and for one order at most. */
export const MAX_LABELS = 500;

/** The order statuses in display order. */
export const purchaseStatuses = ["draft", "ordered", "partial", "received", "cancelled"] as const;
export type PurchaseStatus = (typeof purchaseStatuses)[number];

/** One unit a line may be bought in; unitId null is the product's own (base) unit. */
export type PurchaseUnit = LineUnit;
export { chosenUnit, lineQtyProblem, mulDivRound };

/** A purchase line as the form keeps it. */
export interface PurchaseLine {
  variantId: number;
  name: string;
  baseCode: string;
  units: PurchaseUnit[];
  unitId: number | null;
  qty: string;
  pricePaisa: number;
  retailPaisa: number | null;
  discountedPaisa: number | null;
  updatePrices: boolean;
  batchNo: string;
  expiryDate: string;
  serials: string;
  hasBatches: boolean;
  isSerialized: boolean;
}

/** What the reorder tab hands over: the supplier and the lines to order. */
export interface StartingOrder {
  supplierId: number | null;
  lines: PurchaseLine[];
}

/** The amount of a line: quantity × cost per unit, rounded (0 while the quantity is unreadable). */
export function lineAmount(line: Pick<PurchaseLine, "qty" | "pricePaisa">): number {
  return mulDivRound(parseQty(line.qty) ?? 0, line.pricePaisa, 1000);
}

/** A line's quantity is valid when it reads as a quantity other than 0, whole for a unit that is not fractional. */
export function lineQtyValid(line: Pick<PurchaseLine, "qty" | "units" | "unitId">): boolean {
  return lineQtyProblem(line) === null;
}

/** The line bought in another unit: its cost per unit follows the unit's size. */
export function withUnit(line: PurchaseLine, unitId: number | null): PurchaseLine {
  const from = chosenUnit(line);
  const to = line.units.find((u) => u.unitId === unitId);
  if (!to || to.unitId === from.unitId) return line;
  return { ...line, unitId: to.unitId, pricePaisa: mulDivRound(line.pricePaisa, to.factorMilli, from.factorMilli) };
}

/** Serial numbers typed one per line or separated by commas, trimmed, blanks dropped. */
export function splitSerials(text: string): string[] {
  return text.split(/[\n,]/).map((s) => s.trim()).filter((s) => s !== "");
}

/** Builds the purchase line of a product from its record and its unit choices. */
export function lineFromProduct(
  row: { variantId: number; name: string },
  product: ProductDetail,
  choices: readonly UnitChoice[],
  qtyMilli: number,
  unitCodes: ReadonlyMap<number, string>,
): PurchaseLine {
  const data = product.data;
  const baseCode = data.unitId != null ? unitCodes.get(data.unitId) ?? "" : "";
  const units = lineUnitsOf(choices, baseCode);
  return {
    variantId: row.variantId,
    name: row.name,
    baseCode,
    units,
    unitId: null,
    qty: formatQty(qtyMilli),
    pricePaisa: data.costPaisa,
    retailPaisa: data.retailPricePaisa,
    discountedPaisa: data.discountedPricePaisa ?? null,
    updatePrices: false,
    batchNo: "",
    expiryDate: "",
    serials: "",
    hasBatches: data.hasBatches,
    isSerialized: data.isSerialized,
  };
}

/** The commands purchaseLineFor reads. */
export interface LineSource {
  getProduct: (id: number) => Promise<ProductDetail>;
  productUnits: (productId: number) => Promise<UnitChoice[]>;
}

/**
 * The purchase line of a product row: the product and its units are fetched
 * together (units that cannot be read count as none); the line starts in the
 * base unit at the product's cost.
 */
export async function purchaseLineFor(
  source: LineSource,
  row: { id: number; variantId: number; name: string },
  qtyMilli: number,
  unitCodes: ReadonlyMap<number, string>,
): Promise<PurchaseLine> {
  const [product, choices] = await Promise.all([
    source.getProduct(row.id),
    source.productUnits(row.id).catch(() => [] as UnitChoice[]),
  ]);
  return lineFromProduct(row, product, choices, qtyMilli, unitCodes);
}

/** The lines of an order being edited: each keeps only the unit it was ordered in. */
export function linesFromView(view: PoView): PurchaseLine[] {
  return view.items.map((item) => ({
    variantId: item.variantId,
    name: item.name,
    baseCode: item.baseUnitCode ?? "",
    units: [{ unitId: item.unitId, code: item.unitCode ?? item.baseUnitCode ?? "", factorMilli: item.factorMilli, isFractional: true }],
    unitId: item.unitId,
    qty: formatQty(item.qtyOrderedMilli),
    pricePaisa: item.pricePaisa,
    retailPaisa: item.retailPricePaisa,
    discountedPaisa: item.discountedPricePaisa,
    updatePrices: item.updatePrices,
    batchNo: item.batchNo,
    expiryDate: item.expiryDate ?? "",
    serials: item.serials.join("\n"),
    hasBatches: item.hasBatches,
    isSerialized: item.isSerialized,
  }));
}

/** The header of the purchase form. */
export interface PurchaseHeader {
  supplierId: number | null;
  warehouseId: number | null;
  supplierInvoiceNo: string;
  discountPaisa: number | null;
  otherChargesPaisa: number | null;
  notes: string;
  billImage: ImageChange;
  /** The version of the stored order the form was read from (its view's); absent for a new order or a stock-in. */
  version?: string | null;
}

/** Subtotal, discount, charges and total of the form (empty amounts count as 0). */
export function formTotals(lines: readonly PurchaseLine[], header: Pick<PurchaseHeader, "discountPaisa" | "otherChargesPaisa">) {
  const subtotal = lines.reduce((sum, l) => sum + lineAmount(l), 0);
  const discount = header.discountPaisa ?? 0;
  const charges = header.otherChargesPaisa ?? 0;
  return { subtotal, discount, charges, total: subtotal - discount + charges };
}

/** What the form sends: quantities as parsed (0 when unreadable), new prices only when they are to change. */
export function toPoInput(header: PurchaseHeader, lines: readonly PurchaseLine[]): PoInput {
  return {
    supplierId: header.supplierId,
    warehouseId: header.warehouseId,
    supplierInvoiceNo: header.supplierInvoiceNo,
    lines: lines.map((l) => ({
      variantId: l.variantId,
      unitId: l.unitId,
      qtyMilli: parseQty(l.qty) ?? 0,
      pricePaisa: l.pricePaisa,
      retailPricePaisa: l.updatePrices ? l.retailPaisa : null,
      discountedPricePaisa: l.updatePrices ? l.discountedPaisa : null,
      updatePrices: l.updatePrices,
      batchNo: l.batchNo,
      mfgDate: null,
      expiryDate: l.expiryDate === "" ? null : l.expiryDate,
      serials: splitSerials(l.serials),
    })),
    discountPaisa: header.discountPaisa ?? 0,
    otherChargesPaisa: header.otherChargesPaisa ?? 0,
    notes: header.notes,
    billImage: header.billImage,
    version: header.version ?? null,
  };
}

/** Payment types offered beside cash: the active ones other than cash and store credit. */
export function payableTypes(types: readonly PaymentType[]): PaymentType[] {
  return types.filter((p) => p.isActive && p.code !== "cash" && p.code !== "store_credit");
}

/** Whether an order can still take goods: draft, ordered or partly received, and not deleted. */
/** The stock levels that deleting an order takes below zero (its goods were sold or moved meanwhile). */
export function levelsGoingBelowZero(effect: Pick<PoDeleteEffect, "stock">): PoStockLeaving[] {
  return effect.stock.filter((s) => s.afterMilli < 0);
}

export function canReceive(view: Pick<PoView, "status" | "deletedAt">): boolean {
  return view.deletedAt == null && (view.status === "draft" || view.status === "ordered" || view.status === "partial");
}

/** What the list shows as an order's total: the owed amount once goods came, else the order total. */
export function listTotal(row: { status: string; totalPaisa: number; payablePaisa: number }): number {
  return row.status === "received" || row.status === "partial" ? row.payablePaisa : row.totalPaisa;
}

/** The badge tint of a status. */
export function statusTone(status: string): "ok" | "muted" | "warn" {
  if (status === "received") return "ok";
  if (status === "cancelled") return "muted";
  return "warn";
}

/** Still to come of an item, in milli-units (never below 0). */
export function stillToCome(item: Pick<PoItemView, "qtyOrderedMilli" | "qtyReceivedMilli">): number {
  return Math.max(0, item.qtyOrderedMilli - item.qtyReceivedMilli);
}

/** What was typed for one order line in the receiving form; a field left untouched is absent. */
export interface Arrival {
  qty?: string;
  batchNo?: string;
  expiryDate?: string;
  serials?: string;
}

/** Whether a typed arrival quantity reads: a quantity of 0 or more (left untouched, it is what is still to come). */
export function arrivalQtyValid(a: Arrival): boolean {
  if (a.qty === undefined) return true;
  const qty = parseQty(a.qty);
  return qty !== null && qty >= 0;
}

/** Whether the receiving form holds anything other than what it starts with. */
export function arrivalsChanged(
  items: readonly Pick<PoItemView, "id" | "qtyOrderedMilli" | "qtyReceivedMilli" | "batchNo" | "expiryDate">[],
  arrivals: Readonly<Record<number, Arrival>>,
): boolean {
  return items.some((item) => {
    const a = arrivals[item.id];
    if (!a) return false;
    return (a.qty !== undefined && a.qty !== formatQty(stillToCome(item)))
      || (a.batchNo !== undefined && a.batchNo !== item.batchNo)
      || (a.expiryDate !== undefined && a.expiryDate !== (item.expiryDate ?? ""))
      || (a.serials ?? "").trim() !== "";
  });
}

/**
 * The variants to label for received goods: one label per base unit received
 * of each line (received × unit factor / 1,000,000, rounded), at most
 * MAX_LABELS per line and in all, in line order.
 */
export function receivedLabels(items: readonly Pick<PoItemView, "variantId" | "qtyReceivedMilli" | "factorMilli">[]): number[] {
  const out: number[] = [];
  for (const item of items) {
    const count = Math.min(MAX_LABELS, mulDivRound(item.qtyReceivedMilli, item.factorMilli, 1_000_000));
    for (let i = 0; i < count && out.length < MAX_LABELS; i++) out.push(item.variantId);
  }
  return out;
}

/** A line of a return to a supplier as the dialog keeps it. */
export interface ReturnLine {
  variantId: number;
  name: string;
  qty: string;
  /** The item's own unit, which the quantity counts (absent in drafts kept before it was shown). */
  unitCode?: string | null;
  costPaisa: number | null;
  isSerialized: boolean;
  serials: string;
}

/** The credit a return gives: the sum of quantity × cost / 1000, each rounded. */
export function returnCredit(lines: readonly ReturnLine[]): number {
  return lines.reduce((sum, l) => sum + mulDivRound(parseQty(l.qty) ?? 0, l.costPaisa ?? 0, 1000), 0);
}

/** A return may be sent with a supplier, at least one line and a reason of 3 characters or more. */
export function returnReady(supplierId: number | null, lines: readonly ReturnLine[], reason: string, busy: boolean): boolean {
  return supplierId !== null && lines.length > 0 && [...reason.trim()].length >= 3 && !busy;
}

/**
 * The reorder rows to order: with a supplier chosen all of them, else the
 * rows of the first row's supplier (rows without a supplier go together).
 */
export function rowsToOrder<T extends { supplierId: number | null }>(rows: readonly T[], supplierChosen: boolean): T[] {
  if (supplierChosen || rows.length === 0) return [...rows];
  const first = rows[0].supplierId;
  return rows.filter((r) => r.supplierId === first);
}

/** The purchase form's two kinds: a stock-in of goods that came with their bill, or a purchase order. */
export type PurchaseFormMode = "order" | "stockIn";

/** What the purchase form keeps for its user while it holds changes: how it was opened, and what was typed. */
export interface PurchaseDraft {
  mode: PurchaseFormMode;
  start?: StartingOrder;
  editing?: PoView;
  header: PurchaseHeader;
  lines: PurchaseLine[];
  paidNow: number | null;
  paidTyped: boolean;
  payTypeId: number | null;
  photoChosen: boolean;
}

/** The kept drafts' name of the purchase form. */
export const PURCHASE_FORM = "purchaseForm";

function readsAsLine(v: unknown): boolean {
  return isRecord(v) && typeof v.variantId === "number" && typeof v.name === "string" && typeof v.qty === "string" &&
    Array.isArray(v.units) && typeof v.serials === "string" && typeof v.pricePaisa === "number";
}

/** A kept purchase form read back; null for anything this page cannot open again as it was. */
export function readPurchaseDraft(stored: unknown): PurchaseDraft | null {
  if (!isRecord(stored) || (stored.mode !== "order" && stored.mode !== "stockIn")) return null;
  const { header, lines } = stored;
  if (!isRecord(header) || !isRecord(header.billImage) || typeof header.notes !== "string" ||
    typeof header.supplierInvoiceNo !== "string" || !numberOrNull(header.supplierId)) return null;
  if (!Array.isArray(lines) || !lines.every(readsAsLine)) return null;
  if (!numberOrNull(stored.paidNow) || !numberOrNull(stored.payTypeId)) return null;
  if (stored.editing !== undefined && !(isRecord(stored.editing) && typeof stored.editing.id === "number")) return null;
  if (stored.start !== undefined && !(isRecord(stored.start) && Array.isArray(stored.start.lines))) return null;
  return {
    mode: stored.mode,
    start: stored.start as StartingOrder | undefined,
    editing: stored.editing as PoView | undefined,
    header: header as unknown as PurchaseHeader,
    lines: lines as PurchaseLine[],
    paidNow: stored.paidNow as number | null,
    paidTyped: stored.paidTyped === true,
    payTypeId: stored.payTypeId as number | null,
    photoChosen: stored.photoChosen === true,
  };
}

/** What an order's receiving keeps for its user while it holds changes: the order, the arrivals typed, the payment and the close. */
export interface ReceiveDraft {
  orderId: number;
  arrivals: Record<number, Arrival>;
  payNow: number | null;
  close: boolean;
}

/** The kept drafts' name of an order's receiving. */
export const RECEIVE_FORM = "receiveForm";

const textOrAbsent = (v: unknown) => v === undefined || typeof v === "string";

/** A kept receiving read back; null for anything this page cannot open again as it was. */
export function readReceiveDraft(stored: unknown): ReceiveDraft | null {
  if (!isRecord(stored) || typeof stored.orderId !== "number" || !isRecord(stored.arrivals)) return null;
  if (!numberOrNull(stored.payNow) || typeof stored.close !== "boolean") return null;
  const arrivals: Record<number, Arrival> = {};
  for (const [id, a] of Object.entries(stored.arrivals)) {
    if (!/^\d+$/.test(id) || !isRecord(a) || !textOrAbsent(a.qty) || !textOrAbsent(a.batchNo) || !textOrAbsent(a.expiryDate)
      || !textOrAbsent(a.serials)) return null;
    arrivals[Number(id)] = a as Arrival;
  }
  return { orderId: stored.orderId, arrivals, payNow: stored.payNow as number | null, close: stored.close };
}

/** A return to a supplier's boxes as typed. */
export interface SupplierReturnFields {
  supplierId: number | null;
  lines: ReturnLine[];
  reason: string;
}

/** The kept drafts' name of a return to a supplier. */
export const SUPPLIER_RETURN_FORM = "supplierReturn";

/** A kept return to a supplier read back; null for anything this page cannot open again as it was. */
export function readSupplierReturnDraft(stored: unknown): SupplierReturnFields | null {
  if (!isRecord(stored) || !numberOrNull(stored.supplierId) || typeof stored.reason !== "string") return null;
  const linesRead = Array.isArray(stored.lines) && stored.lines.every((l) => isRecord(l) && typeof l.variantId === "number"
    && typeof l.name === "string" && typeof l.qty === "string" && numberOrNull(l.costPaisa)
    && typeof l.isSerialized === "boolean" && typeof l.serials === "string");
  return linesRead ? (stored as unknown as SupplierReturnFields) : null;
}

/** The supplier form as its user left it: the supplier it edits (null: a new one) and what was typed. */
export interface SupplierDraft {
  supplier: Supplier | null;
  data: SupplierData;
}

/** The kept drafts' name of the supplier form. */
export const SUPPLIER_FORM = "supplierForm";

const supplierTexts = ["companyName", "contactPerson", "phone", "phone2", "email", "address", "city", "ntn", "notes"] as const;

/** A kept supplier form read back; null for anything this page cannot open again as it was. */
export function readSupplierDraft(stored: unknown): SupplierDraft | null {
  if (!isRecord(stored) || !isRecord(stored.data)) return null;
  const { data, supplier } = stored;
  if (!supplierTexts.every((key) => typeof data[key] === "string") || typeof data.isActive !== "boolean") return null;
  if (supplier !== null && !(isRecord(supplier) && typeof supplier.id === "number" && isRecord(supplier.data))) return null;
  return stored as unknown as SupplierDraft;
}

/** A payment typed in a supplier's account and not yet made. */
export interface SupplierPaymentDraft {
  supplierId: number;
  amount: number | null;
  typeId: number | null;
  reference: string;
}

/** The kept drafts' name of the payment in a supplier's account. */
export const SUPPLIER_PAYMENT_FORM = "supplierPayment";

/** A kept supplier payment read back; null for anything this page cannot open again as it was. */
export function readSupplierPaymentDraft(stored: unknown): SupplierPaymentDraft | null {
  if (!isRecord(stored) || typeof stored.supplierId !== "number" || !numberOrNull(stored.amount)) return null;
  if (!numberOrNull(stored.typeId) || typeof stored.reference !== "string") return null;
  return stored as unknown as SupplierPaymentDraft;
}
