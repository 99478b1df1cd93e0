// The counter's bill as the page keeps it: the empty bill, the lines the
// screen makes, how a new item joins the bill, the payment mode laid over
// the draft that leaves the page, and the held-bill payload. Nothing here
// prices anything: every figure comes from the preview.
import type {
  DraftLine, InvoiceDraft, InvoiceSettings, PaymentLine, PaymentType, PosLayout, ProductRow, ResolvedLine,
} from "../generated/bindings";
import { westernDigits } from "../format/digits";

/** The payment mode: null = cash, a list of rows = split, an empty list = on account. */
export type Split = PaymentLine[] | null;

export type PaymentMode = "cash" | "split" | "account";

/** How an exchange settles goods back worth more than the new bill: paid back in cash, or kept as store credit. */
export type Settlement = "refunded" | "store_credit";

export function paymentMode(split: Split): PaymentMode {
  if (split === null) return "cash";
  return split.length === 0 ? "account" : "split";
}

/** A new bill in `layout` with the shop's invoice settings. */
export function emptyDraft(layout: PosLayout, settings: Pick<InvoiceSettings, "shippingEnabled" | "shippingDefaultPaisa">): InvoiceDraft {
  return {
    layout,
    customerId: null,
    walkinName: "",
    walkinPhone: "",
    vehicleId: null,
    odometerKm: null,
    intervalKm: null,
    gstInvoice: false,
    gstInvoiceNo: "",
    lines: [],
    invoiceDiscountKind: "none",
    invoiceDiscountValue: 0,
    serviceChargesPaisa: 0,
    shippingPaisa: settings.shippingEnabled ? settings.shippingDefaultPaisa : 0,
    payments: [],
    cashTenderedPaisa: null,
    collectPreviousPaisa: 0,
    collectPreviousTypeId: null,
    promissoryDate: null,
    salesPersonId: null,
    serviceMen: [],
    dockStation: null,
    additionalText: "",
    notes: "",
  };
}

/** The payments, payInFull and cash received that the payment mode sends. */
export function paymentsFromSplit(split: Split, tendered: number | null): Pick<InvoiceDraft, "payments" | "payInFull" | "cashTenderedPaisa"> {
  if (split === null) return { payments: [], payInFull: true, cashTenderedPaisa: tendered };
  return { payments: split.filter((p) => p.amountPaisa > 0), payInFull: false, cashTenderedPaisa: null };
}

/** The draft that goes to the preview and the save: the bill with the payment mode and the exchange credit laid over it. */
export function sentDraft(draft: InvoiceDraft, split: Split, tendered: number | null, exchangeValuePaisa: number | null): InvoiceDraft {
  return { ...draft, ...paymentsFromSplit(split, tendered), exchangeCreditPaisa: exchangeValuePaisa ?? 0 };
}

/**
 * The bill without its payment, as text: two drafts with the same bill part
 * have the same lines and totals, whatever was paid.
 */
export function billPart(draft: InvoiceDraft): string {
  const { payments: _payments, payInFull: _inFull, cashTenderedPaisa: _tendered, promissoryDate: _promised, ...bill } = draft;
  return JSON.stringify(bill);
}

const kindOfProduct: Record<string, DraftLine["kind"]> = {
  stock: "product",
  service: "service",
  package: "package",
  membership: "membership",
};

/**
 * The line of an entered item. A buy-back takes the quantity as negative,
 * in the base unit at the retail price; a stock item with its own sale unit
 * and sale-unit price enters in that unit at that price.
 */
export function lineFromProduct(row: ProductRow, qtyMilli: number, buyback: boolean, vehicleType: string | null): DraftLine {
  const kind = buyback ? "buyback" : kindOfProduct[row.kind] ?? "product";
  const inSaleUnit = !buyback && row.kind === "stock" && row.saleUnitId !== null && row.salePricePaisa !== null;
  return {
    kind,
    variantId: row.variantId,
    freeServiceId: null,
    qtyMilli: buyback ? -Math.abs(qtyMilli) : qtyMilli,
    saleUnitId: inSaleUnit ? row.saleUnitId : null,
    unitPricePaisa: inSaleUnit ? (row.salePricePaisa as number) : row.retailPricePaisa,
    discountedPricePaisa: null,
    lineDiscountPaisa: 0,
    vehicleType: kind === "package" ? vehicleType ?? "car" : null,
    serials: [],
    batchId: null,
  };
}

/** An empty labour line for the first chosen service man. */
export function labourLine(serviceMen: readonly number[]): DraftLine {
  return {
    kind: "service", variantId: null, freeServiceId: null, qtyMilli: 1000, unitPricePaisa: 0, discountedPricePaisa: null,
    lineDiscountPaisa: 0, vehicleType: null, serials: [], batchId: null, description: "", staffId: serviceMen[0] ?? null,
    tyrePositions: [], membershipId: null,
  };
}

export function freeServiceLine(freeServiceId: number): DraftLine {
  return {
    kind: "free_service", variantId: null, freeServiceId, qtyMilli: 1000, unitPricePaisa: 0, discountedPricePaisa: null,
    lineDiscountPaisa: 0, vehicleType: null,
  };
}

/** A service line without a variant and without a free service: typed-in work. */
export function isLabourLine(line: DraftLine): boolean {
  return line.kind === "service" && line.variantId == null && line.freeServiceId == null;
}

/**
 * Adds `line` to the bill: onto an existing line of the same variant, kind
 * and sale unit that is not a package and carries no discount of its own,
 * else at the end.
 */
export function mergeLine(lines: readonly DraftLine[], line: DraftLine): DraftLine[] {
  const i = lines.findIndex((l) =>
    l.variantId != null && l.variantId === line.variantId && l.kind === line.kind && l.kind !== "package" &&
    (l.saleUnitId ?? null) === (line.saleUnitId ?? null) && l.lineDiscountPaisa === 0 && l.discountedPricePaisa == null);
  if (i < 0) return [...lines, line];
  const next = lines.slice();
  next[i] = { ...lines[i], qtyMilli: lines[i].qtyMilli + line.qtyMilli };
  return next;
}

/** The active type with code "cash", else the first active type; 0 when there is none. */
export function defaultPaymentTypeId(types: readonly PaymentType[]): number {
  const active = types.filter((p) => p.isActive);
  return (active.find((p) => p.code === "cash") ?? active[0])?.id ?? 0;
}

/** What is left of `amountToPay` after the split rows (negative: too much). */
export function splitRest(amountToPay: number, split: readonly PaymentLine[]): number {
  return amountToPay - split.reduce((sum, p) => sum + p.amountPaisa, 0);
}

/** The change to give: cash received less the amount, or null when nothing was typed or it is not enough. */
export function changeDue(tendered: number | null, amountToPay: number): number | null {
  if (tendered === null || tendered < amountToPay) return null;
  return tendered - amountToPay;
}

/** The label of a held bill: the customer's name, else the walk-in name, else null (the count text). */
export function holdLabel(customerName: string | null, walkinName: string): string | null {
  if (customerName) return customerName;
  return walkinName.trim() !== "" ? walkinName.trim() : null;
}

export interface HeldPayload {
  draft: InvoiceDraft;
  split: Split;
  tendered: number | null;
}

/**
 * The held bill's payload: the bill as edited, the payment mode and the cash
 * received, in that order; then the bill's total as the last preview gave
 * it, when there was one, for the held list to show.
 */
export function heldPayload(draft: InvoiceDraft, split: Split, tendered: number | null, totalPaisa: number | null = null): string {
  return JSON.stringify(totalPaisa === null ? { draft, split, tendered } : { draft, split, tendered, totalPaisa });
}

/** What the held list shows of a payload besides its label: the number of lines and the total when it was known. */
export function heldSummary(json: string): { lines: number; totalPaisa: number | null } | null {
  try {
    const parsed = JSON.parse(json) as { draft?: { lines?: unknown }; totalPaisa?: unknown };
    if (!Array.isArray(parsed.draft?.lines)) return null;
    const total = parsed.totalPaisa;
    return { lines: parsed.draft.lines.length, totalPaisa: typeof total === "number" && Number.isSafeInteger(total) ? total : null };
  } catch {
    return null;
  }
}

/** Reads a held payload back over an empty bill of the screen's layout. */
export function readHeldPayload(json: string, empty: InvoiceDraft): HeldPayload {
  const parsed = JSON.parse(json) as Partial<HeldPayload>;
  const draft = { ...empty, ...(parsed.draft ?? {}), layout: empty.layout };
  const split = Array.isArray(parsed.split) ? parsed.split : null;
  const tendered = typeof parsed.tendered === "number" ? parsed.tendered : null;
  return { draft, split, tendered };
}

/**
 * The line's fields once its serials are `serials`. A serial scanned onto a line whose quantity says what its
 * serials say (one unit a serial, one unit before the first) raises the quantity with it, so scanning three
 * phones makes 3 (and three phones taken in on a buy-back line, -3); a quantity typed otherwise stays, and so
 * does every quantity when a serial is removed (the line then asks for the serials still missing): a quantity
 * never goes down behind the person's back.
 */
export function withSerials(line: Pick<DraftLine, "qtyMilli" | "serials">, serials: string[]): Partial<DraftLine> {
  const before = line.serials?.length ?? 0;
  const sign = line.qtyMilli < 0 ? -1 : 1;
  const inStep = line.qtyMilli === sign * Math.max(before, 1) * 1000;
  return inStep && serials.length > before ? { serials, qtyMilli: sign * serials.length * 1000 } : { serials };
}

/** The tyre positions of a vehicle type: front and rear for a bike, four wheels and the spare otherwise. */
export function tyrePositionsFor(vehicleType: string | null | undefined): string[] {
  return vehicleType === "bike" ? ["F", "R"] : ["FL", "FR", "RL", "RR", "SPARE"];
}

/**
 * Reads a typed line quantity: a number with up to three decimals, a minus
 * allowed, not zero, and whole unless the unit is fractional; null otherwise.
 */
export function readLineQty(text: string, fractional: boolean): number | null {
  const m = /^\s*(-)?(\d+)(?:\.(\d{1,3}))?\s*$/.exec(westernDigits(text));
  if (!m) return null;
  const value = Number(m[2]) * 1000 + Number((m[3] ?? "").padEnd(3, "0") || "0");
  if (!Number.isSafeInteger(value) || value === 0) return null;
  if (!fractional && value % 1000 !== 0) return null;
  return m[1] ? -value : value;
}

/**
 * Why a typed line quantity does not read: "whole" for part of a unit
 * counted whole, "notZero" for 0, "number" for a text that is no number;
 * null when it reads.
 */
export function lineQtyWants(text: string, fractional: boolean): "whole" | "notZero" | "number" | null {
  if (readLineQty(text, fractional) !== null) return null;
  if (readLineQty(text, true) !== null) return "whole";
  return /^\s*-?0+(\.0{1,3})?\s*$/.test(westernDigits(text)) ? "notZero" : "number";
}

/** A typed percentage as basis points (× 100, rounded); null for text that is not a number or is negative. */
export function percentToBp(text: string): number | null {
  const s = westernDigits(text).trim();
  if (!/^\d+(\.\d*)?$|^\.\d+$/.test(s)) return null;
  return Math.round(Number(s) * 100);
}

/** Digits only as a number; anything else is null. */
export function digitsOrNull(text: string): number | null {
  const s = westernDigits(text).trim();
  if (!/^\d+$/.test(s)) return null;
  const n = Number(s);
  return Number.isSafeInteger(n) ? n : null;
}

/**
 * The service men after the choice at `index` (0 or 1) became `id` (null
 * for "—"): the person goes at that position, empty entries and repeats go.
 */
export function serviceMenAfter(current: readonly number[], index: number, id: number | null): number[] {
  const slots: (number | null)[] = [current[0] ?? null, current[1] ?? null];
  slots[index] = id;
  const out: number[] = [];
  for (const s of slots) if (s !== null && !out.includes(s)) out.push(s);
  return out;
}

/** The lines with each package line taking `vehicleType` (when one is given). */
export function withPackageVehicle(lines: readonly DraftLine[], vehicleType: string | null): DraftLine[] {
  if (!vehicleType) return lines.slice();
  return lines.map((l) => (l.kind === "package" ? { ...l, vehicleType } : l));
}

/**
 * The stock notes under a bill line, as message keys with the quantity each
 * shows: the stock that may be sold, then the expired stock that is there but
 * may not be. A line whose only stock is expired reads "in stock 0" beside it.
 */
export function lineStockNotes(resolved: Pick<ResolvedLine, "stockMilli" | "expiredMilli">): { key: string; qtyMilli: number }[] {
  if (resolved.stockMilli === null) return [];
  const notes = [{ key: "pos.inStock", qtyMilli: resolved.stockMilli }];
  if (resolved.expiredMilli > 0) notes.push({ key: "pos.expiredStock", qtyMilli: resolved.expiredMilli });
  return notes;
}
