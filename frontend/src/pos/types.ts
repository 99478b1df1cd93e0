// The counter's records as the sales commands answer them. Those the command
// list already declares come from the generated bindings; the rest are
// written here with the same field names until their owners declare them.
import type {
  FreeService, InvoiceSettings, LineTotals, PaymentTotals, PaymentType, Permissions, ResolvedLine, StaffMember,
  Totals, Vehicle, Warning,
} from "../generated/bindings";

export interface PosContext {
  today: string;
  settings: InvoiceSettings;
  additionalTextCaption: string;
  paymentTypes: PaymentType[];
  freeServices: FreeService[];
  staff: StaffMember[];
  gstRateBp: number;
  permissions?: Permissions;
}

export interface PartySummary {
  id: number;
  name: string;
  phone: string;
  balancePaisa: number;
}

export interface MembershipRow {
  id: number;
  plan: string;
  washesLeft: number | null;
  endsOn: string | null;
}

export interface FittedTyre {
  position: string;
  name: string;
  fittedOn: string;
}

export interface VisitSummary {
  customer: PartySummary;
  vehicle: Vehicle | null;
  vehicles: Vehicle[];
  lastInvoiceNo: string | null;
  lastVisitDate: string | null;
  lastTotalPaisa: number | null;
  lastOil: string | null;
  memberships: MembershipRow[];
  tyres: FittedTyre[];
}

export interface InvoicePreview {
  lines: ResolvedLine[];
  totals: Totals;
  payments: PaymentTotals;
  previousBalancePaisa: number;
  balanceAfterPaisa: number;
  warnings: Warning[];
  nextDueKm: number | null;
  expectedVisitDate: string | null;
  loyaltyPointsEarned: number;
  loyaltyPointsAvailable: number | null;
  exchangeUsedPaisa: number;
  exchangeLeftPaisa: number;
}

/** The fields of a saved invoice that the counter reads. */
export interface SavedInvoice {
  id: number;
  invoiceNo: string;
  totalPaisa: number;
  changePaisa: number;
  creditPaisa: number;
}

export interface InvoiceView {
  invoice: SavedInvoice;
  vehicle: unknown | null;
}

export interface HeldBill {
  id: number;
  label: string;
  payloadJson: string;
  createdAt: string;
  createdByName: string | null;
}

export type { LineTotals };
