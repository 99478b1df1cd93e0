// The saved-invoice records as the back end sends them (the invoice view
// with its lines and payments, the invoice list row, credit notes), and the
// records of tips and payment receipts the prints and screens read. Every
// amount is a stored amount in minor units; quantities in milli-units.

export type {
  InvoiceRow, InvoiceView, LineKind, PartySummary, PaymentReceipt, RefundMethod, ReturnInput, ReturnItemView, ReturnLine, ReturnView,
  StoredInvoice, StoredItem, StoredPayment, VehicleSummary,
} from "../generated/bindings";

export interface TipRow {
  id: number;
  staff: string;
  amountPaisa: number;
  paidOutDate: string | null;
}

