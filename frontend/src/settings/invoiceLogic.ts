// The rules of the Invoice settings tab that need no screen: how the typed
// texts become the record's values and which fields show. Every rule on what
// may be saved is the back end's; these only read what the person typed.
import type { InvoiceSettings, PageSize } from "../generated/bindings";
import { rateBasisPoints } from "../setup/logic";
import { westernDigits } from "../format/digits";

/** The invoice and print settings record, as `invoice_settings` gives it and `save_invoice_settings` takes it. */
export type InvoiceSettingsRecord = InvoiceSettings;

/** The eleven switches of the Options group, in screen order. */
export const invoiceFlags = [
  "roundToRupee", "autoPrint", "sellZeroStock", "itemizedDiscounts", "salesPersonEnabled", "serviceChargesEnabled",
  "shippingEnabled", "additionalTextEnabled", "additionalTextOnInvoice", "cnicOnInvoice", "walkinDockMen",
] as const satisfies readonly (keyof InvoiceSettingsRecord)[];

export const pageSizes: PageSize[] = ["a4", "a5", "a6", "thermal80"];

/** The tax rate field's text for a rate in basis points: 1800 → "18", 1750 → "17.5". */
export function gstRateText(bp: number): string {
  return String(bp / 100);
}

/**
 * The rate after a keystroke: the typed percent × 100, rounded, when the
 * text reads as a number (empty counts as 0); otherwise the rate stays.
 */
export function readGstRate(text: string, previousBp: number): number {
  const trimmed = westernDigits(text).trim();
  if (trimmed !== "" && !/^-?(\d+\.?\d*|\.\d+)$/.test(trimmed)) return previousBp;
  return rateBasisPoints(trimmed);
}

/** What a digits-only field keeps of typed text. */
export function digitsOnly(text: string): string {
  return westernDigits(text).replace(/\D/g, "");
}

/** A digits-only text as a number; empty is 0. */
export function countValue(text: string): number {
  return text === "" ? 0 : Number(text);
}

/** The fields that show only under a condition: the tax fields, delivery charge, credit limit and caption. */
export function shownFields(record: InvoiceSettingsRecord, modules: readonly string[]) {
  return {
    gst: modules.includes("gst"),
    shipping: record.shippingEnabled,
    creditLimit: modules.includes("credit"),
    caption: record.additionalTextEnabled,
  };
}
