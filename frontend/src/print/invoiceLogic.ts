// What the invoice prints show, worked out from the stored invoice alone:
// the facts block, the totals block, each line's discount and description.
// Nothing here prices anything; every amount is a stored one or a plain
// difference of stored ones.
import type { TFunction } from "i18next";
import type { InvoiceSettings } from "../generated/bindings";
import { formatDate, formatDateTime, formatNumber } from "../format/format";
import type { InvoiceView, ReturnView, StoredItem } from "./invoiceRecords";
import type { PrintSize } from "./sizes";

/** The print choices taken from the invoice settings. */
export interface InvoicePrintOptions {
  /** The caption of the additional text; null when it is not printed. */
  additionalCaption: string | null;
  /** Whether the customer's identity number is printed. */
  showIdDoc: boolean;
}

export function printOptions(settings: Pick<InvoiceSettings,
  "additionalTextEnabled" | "additionalTextOnInvoice" | "additionalTextCaption" | "cnicOnInvoice">): InvoicePrintOptions {
  return {
    additionalCaption: settings.additionalTextEnabled && settings.additionalTextOnInvoice ? settings.additionalTextCaption : null,
    showIdDoc: settings.cnicOnInvoice,
  };
}

/** The layout that draws an invoice at a size. */
export type InvoiceLayout = "sticker" | "receipt" | "page";

export function invoiceLayout(size: PrintSize): InvoiceLayout {
  if (size === "sticker") return "sticker";
  if (size === "thermal80") return "receipt";
  return "page";
}

/** Half away from zero of a / b for integers (b > 0). */
function divRound(a: bigint, b: bigint): bigint {
  const q = a / b;
  const r = a % b;
  if (r * 2n >= b) return q + 1n;
  if (r * 2n <= -b) return q - 1n;
  return q;
}

/**
 * The discount given on a line: the sale quantity at the unit price less the
 * line total, with the sign of the quantity (a buy-back counts backwards).
 */
export function lineDiscountOf(item: Pick<StoredItem, "saleQtyMilli" | "unitPricePaisa" | "lineTotalPaisa">): number {
  const qty = BigInt(item.saleQtyMilli);
  const abs = qty < 0n ? -qty : qty;
  const sign = qty < 0n ? -1n : qty > 0n ? 1n : 0n;
  const gross = sign * divRound(abs * BigInt(item.unitPricePaisa), 1000n);
  return Number(gross - BigInt(item.lineTotalPaisa));
}

/** An item's description as printed: buy-backs say so. */
export function itemDescription(item: Pick<StoredItem, "kind" | "description">, t: TFunction): string {
  return item.kind === "buyback" ? `${t("print.buyback")}: ${item.description}` : item.description;
}

/**
 * The word printed in place of a line's price: "Free" for a free service,
 * "Membership" for a wash the customer's membership paid; null for a line
 * whose price prints as an amount.
 */
export function priceWord(item: Pick<StoredItem, "kind" | "membershipId">, t: TFunction): string | null {
  if (item.kind === "free_service") return t("print.free");
  if (item.membershipId !== null) return t("print.membership");
  return null;
}

/** The tax rate of basis points as a plain number: 1800 reads 18, 1750 reads 17.5. */
export function rateText(bp: number): string {
  return String(bp / 100);
}

export function isDeleted(view: InvoiceView): boolean {
  return view.invoice.deletedAt !== null;
}

/** The customer's name as printed: the customer (with company), the walk-in name, or "Walk-in customer". */
export function customerText(view: InvoiceView, t: TFunction): string {
  if (view.customer) return [view.customer.name, view.customer.companyName].filter((s) => s).join(" · ");
  return view.invoice.walkinName || t("print.walkIn");
}

/**
 * How a credit note's money went back, as printed after "Refund": into the
 * new bill of an exchange; by the payment type that paid it out, when that
 * was not drawer cash (a card, a wallet); else the method's own word.
 */
export function refundMethodText(note: Pick<ReturnView, "refundMethod" | "paymentTypeName">, t: TFunction): string {
  if (note.refundMethod === "cash" && note.paymentTypeName) return note.paymentTypeName;
  return t(`print.refundMethods.${note.refundMethod}`);
}

export interface FactRow {
  label: string;
  value: string;
}

/** The facts block of an invoice: number, dates, customer, vehicle and staff, each only when set. */
export function invoiceFacts(view: InvoiceView, options: InvoicePrintOptions, t: TFunction): FactRow[] {
  const inv = view.invoice;
  const c = view.customer;
  const rows: FactRow[] = [];
  const add = (label: string, value: string | null | undefined) => {
    if (value) rows.push({ label, value });
  };
  add(t("print.no"), inv.invoiceNo);
  add(t("print.taxInvoiceNo"), inv.gstInvoiceNo);
  add(t("print.date"), formatDateTime(inv.createdAt));
  rows.push({ label: t("print.customer"), value: customerText(view, t) });
  add(t("print.phone"), c ? c.phone : inv.walkinPhone);
  if (options.showIdDoc) add(t("print.idDoc"), c?.cnic);
  if (inv.isGstInvoice && c) {
    add(t("print.taxId"), c.ntn);
    add(t("print.taxReg"), c.gstNumber);
    add(t("print.address"), c.address);
  }
  const v = view.vehicle;
  if (v) add(t("print.vehicle"), [v.regNo, v.make, v.model].filter((s) => s).join(" · "));
  if (inv.odometerKm !== null) add(t("print.odometer"), t("print.km", { km: formatNumber(inv.odometerKm, 0) }));
  if (inv.nextDueKm !== null) add(t("print.nextChange"), t("print.km", { km: formatNumber(inv.nextDueKm, 0) }));
  if (inv.expectedVisitDate) add(t("print.expectedVisit"), formatDate(inv.expectedVisitDate));
  add(t("print.salesPerson"), view.salesPerson);
  add(t("print.servedBy"), view.serviceMen.join(", "));
  if (inv.dockStation !== null) add(t("print.bay"), String(inv.dockStation));
  add(t("print.cashier"), inv.createdByName);
  return rows;
}

export interface AmountRow {
  label: string;
  amount: number;
  strong?: boolean;
}

/** The totals of an invoice: each row only when it is not zero, "Amount" dropped when only "Total" is left beside it. */
export function totalsRows(view: InvoiceView, t: TFunction): AmountRow[] {
  const inv = view.invoice;
  const rows: AmountRow[] = [{ label: t("print.amount"), amount: view.grossPaisa }];
  const add = (label: string, amount: number) => {
    if (amount !== 0) rows.push({ label, amount });
  };
  add(t("print.itemDiscounts"), -view.itemizedDiscountPaisa);
  add(t("print.lineDiscounts"), -inv.lineDiscountPaisa);
  if (view.itemizedDiscountPaisa !== 0 || inv.lineDiscountPaisa !== 0) {
    rows.push({ label: t("print.subtotal"), amount: inv.subtotalPaisa });
  }
  add(t("print.discount"), -inv.invoiceDiscountPaisa);
  add(t("print.coupon"), -inv.couponDiscountPaisa);
  add(t("print.loyalty"), -inv.loyaltyDiscountPaisa);
  add(t("print.serviceCharges"), inv.serviceChargesPaisa);
  add(t("print.delivery"), inv.shippingPaisa);
  const rate = rateText(inv.gstRateBp);
  add(inv.gstMode === "inclusive" ? t("print.taxIncluded", { rate }) : t("print.taxAt", { rate }), inv.taxPaisa);
  add(t("print.roundOff"), inv.roundOffPaisa);
  rows.push({ label: t("print.total"), amount: inv.totalPaisa, strong: true });
  return rows.length === 2 ? rows.slice(1) : rows;
}

/** The rows under the totals: payments, cash and change, credit, the customer's balance, returns. */
export function settlementRows(view: InvoiceView, t: TFunction): AmountRow[] {
  const inv = view.invoice;
  const rows: AmountRow[] = [];
  for (const p of view.payments) {
    const label = `${t("print.paid")} (${p.name})${p.reference ? ` ${p.reference}` : ""}`;
    rows.push({ label, amount: p.amountPaisa });
  }
  if (inv.cashTenderedPaisa !== null) {
    rows.push({ label: t("print.cashReceived"), amount: inv.cashTenderedPaisa });
    rows.push({ label: t("print.change"), amount: inv.changePaisa });
  }
  if (inv.creditPaisa > 0) rows.push({ label: t("print.onAccount"), amount: inv.creditPaisa, strong: true });
  const collected = view.collectedPreviousPaisa;
  if (view.customer && (inv.previousBalancePaisa !== 0 || inv.creditPaisa > 0 || collected > 0)) {
    rows.push({ label: t("print.previousBalance"), amount: inv.previousBalancePaisa });
    if (collected > 0) rows.push({ label: t("print.receivedTowards"), amount: -collected });
    rows.push({
      label: t("print.balanceNow"),
      amount: inv.previousBalancePaisa + inv.creditPaisa - collected,
      strong: true,
    });
  }
  if (view.returnedPaisa > 0) rows.push({ label: t("print.returned"), amount: -view.returnedPaisa });
  return rows;
}

/** The stored tyre positions ("FL FR") as their texts, joined by ", ". */
export function tyrePositionsText(stored: string, t: TFunction): string {
  return stored
    .split(/\s+/)
    .filter((p) => p)
    .map((p) => t(`print.tyrePositions.${p}`, { defaultValue: p }))
    .join(", ");
}

/** Whether any line of the invoice carries a line discount (the "Disc." column). */
export function anyLineDiscount(items: StoredItem[]): boolean {
  return items.some((i) => lineDiscountOf(i) !== 0);
}

/** The lines of a pick list: product lines, by rack (lines without one last), then by description. */
export function pickLines(items: StoredItem[]): StoredItem[] {
  return items
    .filter((i) => i.kind === "product")
    .sort((a, b) => {
      if (!a.rackLocation !== !b.rackLocation) return a.rackLocation ? -1 : 1;
      return a.rackLocation.localeCompare(b.rackLocation) || a.description.localeCompare(b.description);
    });
}
