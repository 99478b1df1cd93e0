// The exchange the sales screens hand to the counter.
import type { ReturnLine } from "../print/invoiceRecords";

/** The navigation state the counter opens with after exchange lines are chosen. */
export interface ExchangeStart {
  invoiceId: number;
  invoiceNo: string;
  customerId: number | null;
  lines: ReturnLine[];
  reason: string;
  valuePaisa: number;
}
