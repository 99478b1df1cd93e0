// The rules of the sales screens: who may correct, return, exchange and
// delete; which lines can still come back; how typed return quantities are
// read; which units of a line sold by serial come back; the list's net
// sales; and what a return and the warranty notes keep for their user.
import type { AppStatus } from "../shell/appStatus";
import { parseQty } from "../format/format";
import { isRecord, numberOrNull } from "../ui/keptDrafts";
import { refusedSerialOf, serialKey } from "../ui/refusedSerial";
import { CommandError } from "../api/commandError";
import type { InvoiceRow, InvoiceView, RefundMethod, ReturnLine, StoredItem } from "../print/invoiceRecords";
import type { PrintSize } from "../print/sizes";

export const PAGE_STEP = 100;

export interface SalesRights {
  /** Correct, return and exchange. */
  correct: boolean;
  delete: boolean;
}

export function salesRights(status: Pick<AppStatus, "session" | "permissions"> | null): SalesRights {
  const admin = status?.session?.role === "admin";
  return {
    correct: admin || !!status?.permissions?.canEditInvoice,
    delete: admin || !!status?.permissions?.canDeleteInvoice,
  };
}

/** Sales less returns over the listed invoices that are not deleted. */
export function netSales(rows: Pick<InvoiceRow, "totalPaisa" | "returnedPaisa" | "deleted">[]): number {
  return rows.reduce((sum, r) => (r.deleted ? sum : sum + r.totalPaisa - r.returnedPaisa), 0);
}

/**
 * What is left to return of a line, in milli-units of its base unit: neither come back on a credit note nor a unit
 * the line no longer holds (taken into stock again since the sale, one unit each).
 */
export function leftMilli(item: Pick<StoredItem, "qtyMilli" | "returnedMilli" | "offBillSerials">): number {
  return item.qtyMilli - item.returnedMilli - 1000 * item.offBillSerials.length;
}

/** Whether a line can still come back: a product, service or package with something left. */
export function returnable(item: Pick<StoredItem, "kind" | "qtyMilli" | "returnedMilli" | "offBillSerials">): boolean {
  return (item.kind === "product" || item.kind === "service" || item.kind === "package") && leftMilli(item) > 0;
}

/** Lines that can still come back. */
export function returnableLines(items: StoredItem[]): StoredItem[] {
  return items.filter(returnable);
}

export interface ViewActions {
  ret: boolean;
  exchange: boolean;
  correct: boolean;
  remove: boolean;
}

/**
 * The units sold on an invoice that its lines no longer hold: another door took each into stock since the sale
 * (bought back, booked in again), so the invoice can neither give it back nor be corrected ("errors.invoiceUnitBack").
 */
export function unitsOffBill(view: Pick<InvoiceView, "items">): { serial: string; item: string }[] {
  return view.items.flatMap((i) => i.offBillSerials.map((serial) => ({ serial, item: i.description })));
}

/**
 * The units a buy-back line of an invoice took in that have left the shop's stock since (sold again, sent away,
 * moved): the bill no longer holds them, so it can be neither corrected nor deleted ("errors.serialsSold").
 */
export function unitsMovedOn(view: Pick<InvoiceView, "items">): { serial: string; item: string }[] {
  return view.items.flatMap((i) => i.movedOnSerials.map((serial) => ({ serial, item: i.description })));
}

/**
 * The buttons of an invoice's view: nothing on a deleted invoice; no correction or deletion once anything came
 * back; no correction of an exchange's new bill ("errors.exchangeLocked"), of a bill a unit has left since, nor
 * of one whose trade-in unit has moved on.
 */
export function viewActions(view: InvoiceView, rights: SalesRights, exchangesOn: boolean): ViewActions {
  if (view.invoice.deletedAt !== null) return { ret: false, exchange: false, correct: false, remove: false };
  const returnable = returnableLines(view.items).length > 0;
  const untouched = view.returnedPaisa === 0 && view.items.every((i) => i.returnedMilli === 0);
  return {
    ret: rights.correct && returnable,
    exchange: rights.correct && returnable && exchangesOn,
    correct: rights.correct && untouched && !view.fromExchange && unitsOffBill(view).length === 0 &&
      unitsMovedOn(view).length === 0,
    remove: rights.delete && untouched,
  };
}

/** The other print sizes an invoice offers beside the shop's own. */
export function otherSizes(shopSize: PrintSize): PrintSize[] {
  return (["a4", "a5", "a6", "thermal80"] as PrintSize[]).filter((s) => s !== shopSize);
}

/**
 * A typed return quantity in milli-units of the line's base unit: 0 for an
 * empty box, null when it is not a number, negative, more than is left, or
 * a part unit of a line whose unit cannot be split.
 */
export function readReturnQty(text: string,
  item: Pick<StoredItem, "qtyMilli" | "returnedMilli" | "offBillSerials" | "isFractional">): number | null {
  if (text.trim() === "") return 0;
  const milli = parseQty(text);
  if (milli === null || milli < 0 || milli > leftMilli(item)) return null;
  if (!item.isFractional && milli % 1000 !== 0) return null;
  return milli;
}

/**
 * The serials sold on a line that are still out with its customer, as stored (compared by their search keys): not
 * come back on a credit note, nor taken into stock again since the sale.
 */
export function serialsOut(item: Pick<StoredItem, "serials" | "returnedSerials" | "offBillSerials">): string[] {
  const back = new Set([...item.returnedSerials, ...item.offBillSerials].map(serialKey));
  return item.serials.filter((s) => !back.has(serialKey(s)));
}

/**
 * Whether a line comes back by its serials: a product line with units
 * still out that were sold by serial. Which of them the customer brought
 * only the person at the counter knows, so such a line is ticked, unit by
 * unit, never counted.
 */
export function returnsBySerial(item: Pick<StoredItem, "kind" | "serials" | "returnedSerials" | "offBillSerials">): boolean {
  return item.kind === "product" && serialsOut(item).length > 0;
}

/** The ticked serials of a line that are still out, in the line's order, as stored. */
export function tickedOut(item: Pick<StoredItem, "serials" | "returnedSerials" | "offBillSerials">, ticked: readonly string[] | undefined): string[] {
  const keys = new Set((ticked ?? []).map(serialKey));
  return serialsOut(item).filter((s) => keys.has(serialKey(s)));
}

/** The serial still out on a line that a typed or scanned text names by its search key, as stored; null for none. */
export function serialScanned(text: string, item: Pick<StoredItem, "serials" | "returnedSerials" | "offBillSerials">): string | null {
  const key = serialKey(text);
  if (key === "") return null;
  return serialsOut(item).find((s) => serialKey(s) === key) ?? null;
}

/**
 * Whether a line's serial box holds a text that is no serial still out on
 * the line: one Enter could not tick (`entered`), or one that no serial
 * still out contains (it cannot be on its way to one, as a serial typed by
 * hand is).
 */
export function serialMissed(text: string, item: Pick<StoredItem, "serials" | "returnedSerials" | "offBillSerials">, entered: boolean): boolean {
  const key = serialKey(text);
  const keys = serialsOut(item).map(serialKey);
  if (key === "" || keys.includes(key)) return false;
  return entered || !keys.some((k) => k.includes(key));
}

/** The refusals of a return that name their line by its description rather than by a serial. */
const lineRefusals = ["errors.returnSerialsCount", "errors.returnWhichSerials", "errors.returnRestockDeleted"];

/**
 * Whether the back end's refusal of a return concerns this line: the line
 * holding the serial it names (ticked, or in its box), or, for a count of
 * serials that does not fit or goods that can no longer go back to stock,
 * the line it names by its description.
 */
export function lineRefused(error: unknown, item: Pick<StoredItem, "description">, held: readonly string[]): boolean {
  if (!(error instanceof CommandError)) return false;
  if (error.messageKey === "errors.returnSerial") {
    const serial = refusedSerialOf(error);
    return serial !== null && held.some((s) => serialKey(s) === serialKey(serial));
  }
  return lineRefusals.includes(error.messageKey ?? "") && error.detailValues.item === item.description;
}

/** Whether a refusal is of this line's going back to stock: its item was deleted since the sale. */
export function restockRefused(error: unknown, item: Pick<StoredItem, "description">): boolean {
  return error instanceof CommandError && error.messageKey === "errors.returnRestockDeleted"
    && error.detailValues.item === item.description;
}

/**
 * Whether a refusal means the bill changed since the dialog read it: another
 * till took back a serial ticked here, or some of what is left. The bill is
 * read again, so that what can come back is shown as it now is.
 */
export function billChanged(error: unknown): boolean {
  return error instanceof CommandError && (error.detailKey === "errors.returnSerialBack"
    || error.detailKey === "errors.serialOffBill"
    || error.messageKey === "errors.returnQuantity" || error.messageKey === "errors.nothingToReturn");
}

/**
 * The serial ticked on a line that a refusal names as come back already, or
 * as taken into stock again since the sale, once the bill read again no
 * longer has it out (as stored); null otherwise.
 * Its tick counts for nothing now, but stays in sight, marked, beside the
 * rest of what was chosen.
 */
export function refusedBack(error: unknown, item: Pick<StoredItem, "serials" | "returnedSerials" | "offBillSerials">,
  ticked: readonly string[] | undefined): string | null {
  if (!(error instanceof CommandError)) return null;
  if (error.detailKey !== "errors.returnSerialBack" && error.detailKey !== "errors.serialOffBill") return null;
  const serial = refusedSerialOf(error);
  if (serial === null) return null;
  const key = serialKey(serial);
  if (!(ticked ?? []).some((s) => serialKey(s) === key) || serialsOut(item).some((s) => serialKey(s) === key)) return null;
  return item.serials.find((s) => serialKey(s) === key) ?? null;
}

/** The units the lines send, in milli-units: what a line shows as its quantity, summed over the lines. */
export function unitsOf(lines: readonly Pick<ReturnLine, "qtyMilli">[]): number {
  return lines.reduce((sum, line) => sum + line.qtyMilli, 0);
}

/** A reason the back end takes: at least 3 characters (Unicode scalar values) after trimming. */
export function reasonLongEnough(reason: string): boolean {
  return [...reason.trim()].length >= 3;
}

/**
 * The lines to send: those with a quantity above zero; only product lines
 * can go back to stock. A line sold by serial sends the serials ticked
 * (still out, as stored), one unit each; any other line its typed quantity
 * and no serials.
 */
export function linesToSend(items: StoredItem[], typed: Record<number, string>, restock: Record<number, boolean>,
  ticked: Record<number, string[]> = {}): ReturnLine[] | null {
  const lines: ReturnLine[] = [];
  for (const item of items) {
    if (returnsBySerial(item)) {
      const serials = tickedOut(item, ticked[item.id]);
      if (serials.length > 0) lines.push({ invoiceItemId: item.id, qtyMilli: serials.length * 1000, restock: restock[item.id] ?? true, serials });
      continue;
    }
    const qty = readReturnQty(typed[item.id] ?? "", item);
    if (qty === null) return null;
    if (qty > 0) lines.push({ invoiceItemId: item.id, qtyMilli: qty, restock: item.kind === "product" ? restock[item.id] ?? true : false });
  }
  return lines;
}

/** The refunds a return may choose: a walk-in is refunded in cash. */
export function refundChoices(view: InvoiceView): RefundMethod[] {
  return view.invoice.customerId === null ? ["cash"] : ["cash", "account", "store_credit"];
}

/** A customer's credit sale is refunded off the account; everything else in cash. */
export function defaultRefund(view: InvoiceView): RefundMethod {
  return view.invoice.customerId !== null && view.invoice.creditPaisa > 0 ? "account" : "cash";
}

/** Where a receipt check lands: genuine and on record, signed but not on record, or not genuine. */
export type VerifyVerdict = "genuine" | "unmatched" | "forged";

export function verifyVerdict(r: { genuine: boolean; matchesRecords: boolean }): VerifyVerdict {
  if (!r.genuine) return "forged";
  return r.matchesRecords ? "genuine" : "unmatched";
}

/** A return's boxes as typed: quantities and restock ticks by invoice line (blank and ticked are left out). */
export interface ReturnFields {
  typed: Record<number, string>;
  restock: Record<number, boolean>;
  /** The serials ticked on the lines sold by serial, as stored (lines with none are left out); absent in older drafts. */
  ticked?: Record<number, string[]>;
  /** The text left in each such line's serial box (empty ones are left out); absent in older drafts. */
  scans?: Record<number, string>;
  refund: RefundMethod;
  paymentTypeId: number | null;
  reason: string;
}

/** A return or an exchange as its user left it: the invoice, which of the two, and what was typed. */
export interface SaleReturnDraft {
  invoiceId: number;
  mode: "return" | "exchange";
  fields: ReturnFields;
}

/** The kept drafts' name of a return from an invoice. */
export const SALE_RETURN_FORM = "saleReturn";

const refundMethods: readonly RefundMethod[] = ["cash", "account", "store_credit"];

/** A stored map keyed by line ids whose values all pass `ok`. */
function byLine<T>(v: unknown, ok: (x: unknown) => x is T): v is Record<number, T> {
  return isRecord(v) && Object.entries(v).every(([id, x]) => /^\d+$/.test(id) && ok(x));
}
const isText = (x: unknown): x is string => typeof x === "string";
const isFlag = (x: unknown): x is boolean => typeof x === "boolean";
const isTexts = (x: unknown): x is string[] => Array.isArray(x) && x.every(isText);

/** A kept return read back; null for anything this page cannot open again as it was. */
export function readSaleReturnDraft(stored: unknown): SaleReturnDraft | null {
  if (!isRecord(stored) || typeof stored.invoiceId !== "number" || !isRecord(stored.fields)) return null;
  if (stored.mode !== "return" && stored.mode !== "exchange") return null;
  const { fields } = stored;
  if (!byLine(fields.typed, isText) || !byLine(fields.restock, isFlag)) return null;
  if (fields.ticked !== undefined && !byLine(fields.ticked, isTexts)) return null;
  if (fields.scans !== undefined && !byLine(fields.scans, isText)) return null;
  if (!refundMethods.includes(fields.refund as RefundMethod) || !numberOrNull(fields.paymentTypeId)) return null;
  if (typeof fields.reason !== "string") return null;
  return stored as unknown as SaleReturnDraft;
}

/** The warranty look-up as its user left it: the search, and the notes typed on the warranties it found. */
export interface WarrantyDraft {
  q: string;
  notes: Record<number, string>;
}

/** The kept drafts' name of the warranty look-up's notes. */
export const WARRANTY_FORM = "warrantyNotes";

/** A kept warranty look-up read back; null for anything this page cannot open again as it was. */
export function readWarrantyDraft(stored: unknown): WarrantyDraft | null {
  if (!isRecord(stored) || typeof stored.q !== "string" || !byLine(stored.notes, isText)) return null;
  return stored as unknown as WarrantyDraft;
}

/** The map with `key` set to `value`, or without it where `value` is what an absent key reads as. */
export function withEntry<T>(map: Record<number, T>, key: number, value: T, absent: T): Record<number, T> {
  const next = { ...map };
  if (value === absent) delete next[key];
  else next[key] = value;
  return next;
}
