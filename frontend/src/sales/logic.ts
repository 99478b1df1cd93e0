// The rules of the sales screens: who may correct, return, exchange and
// delete; which lines can still come back; how typed return quantities are
// read; and the list's net sales.
import type { AppStatus } from "../shell/appStatus";
import { parseQty } from "../format/format";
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

/** What is left to return of a line, in milli-units of its base unit. */
export function leftMilli(item: Pick<StoredItem, "qtyMilli" | "returnedMilli">): number {
  return item.qtyMilli - item.returnedMilli;
}

/** Lines that can still come back: products, services and packages with something left. */
export function returnableLines(items: StoredItem[]): StoredItem[] {
  return items.filter((i) => (i.kind === "product" || i.kind === "service" || i.kind === "package") && leftMilli(i) > 0);
}

export interface ViewActions {
  ret: boolean;
  exchange: boolean;
  correct: boolean;
  remove: boolean;
}

/** The buttons of an invoice's view: nothing on a deleted invoice; no correction or deletion once anything came back. */
export function viewActions(view: InvoiceView, rights: SalesRights, exchangesOn: boolean): ViewActions {
  if (view.invoice.deletedAt !== null) return { ret: false, exchange: false, correct: false, remove: false };
  const returnable = returnableLines(view.items).length > 0;
  const untouched = view.returnedPaisa === 0 && view.items.every((i) => i.returnedMilli === 0);
  return {
    ret: rights.correct && returnable,
    exchange: rights.correct && returnable && exchangesOn,
    correct: rights.correct && untouched,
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
export function readReturnQty(text: string, item: Pick<StoredItem, "qtyMilli" | "returnedMilli" | "isFractional">): number | null {
  if (text.trim() === "") return 0;
  const milli = parseQty(text);
  if (milli === null || milli < 0 || milli > leftMilli(item)) return null;
  if (!item.isFractional && milli % 1000 !== 0) return null;
  return milli;
}

/** The lines to send: those with a quantity above zero; only product lines can go back to stock. */
export function linesToSend(items: StoredItem[], typed: Record<number, string>, restock: Record<number, boolean>): ReturnLine[] | null {
  const lines: ReturnLine[] = [];
  for (const item of items) {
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
