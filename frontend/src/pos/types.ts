// The counter's records, as the command list declares them.
export type {
  FittedTyre, HeldBill, InvoicePreview, InvoiceView, MembershipRow, PartySummary, PosContext, VisitSummary,
} from "../generated/bindings";
