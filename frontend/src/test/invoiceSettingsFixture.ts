// The shop's stored invoice settings for tests: an A5 shop without GST on
// its bills' extras; pass what a case changes.
import type { InvoiceSettingsRecord } from "../settings/invoiceLogic";

export function storedInvoiceSettings(over: Partial<InvoiceSettingsRecord> = {}): InvoiceSettingsRecord {
  return {
    pageSize: "a5", invoicePrefix: "INV", invoiceNumberFormat: "{PREFIX}-{YY}{MM}-{SEQ:5}", gstInvoiceNumberFormat: "",
    gstRateBp: 1800, gstMode: "inclusive", roundToRupee: true, priceEditMode: "catalog", itemizedDiscounts: false,
    productBasedDiscounts: true, salesPersonEnabled: false, cardFields: true, chequeFields: false,
    serviceChargesEnabled: false, shippingEnabled: false, shippingDefaultPaisa: 25000, dockStations: 2,
    walkinDockMen: false, cnicOnInvoice: false, additionalTextEnabled: false, additionalTextCaption: "Note",
    additionalTextOnInvoice: false, sellZeroStock: true, inventoryInlineEdit: true, autoPrint: false,
    defaultCreditLimitPaisa: null,
    ...over,
  } as InvoiceSettingsRecord;
}
