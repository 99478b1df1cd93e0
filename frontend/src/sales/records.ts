// What the sales screens read of the counter context and of the exchange
// they hand to the counter.
import type { PaymentType, StaffMember } from "../generated/bindings";
import type { ReturnLine } from "../print/invoiceRecords";

export interface PosContextLike {
  today: string;
  paymentTypes: PaymentType[];
  staff: StaffMember[];
}

/** The navigation state the counter opens with after exchange lines are chosen. */
export interface ExchangeStart {
  invoiceId: number;
  invoiceNo: string;
  customerId: number | null;
  lines: ReturnLine[];
  reason: string;
  valuePaisa: number;
}
