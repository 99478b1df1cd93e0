// The saved-invoice records as the back end sends them (the invoice view
// with its lines and payments, the invoice list row, credit notes and tips).
// Every amount is a stored amount in minor units; quantities in milli-units.

export type LineKind = "product" | "service" | "package" | "membership" | "free_service" | "buyback";

export interface StoredInvoice {
  id: number;
  uuid: string;
  invoiceNo: string;
  gstInvoiceNo: string | null;
  layout: string;
  businessDate: string;
  createdAt: string;
  createdBy: number | null;
  createdByName: string | null;
  customerId: number | null;
  walkinName: string;
  walkinPhone: string;
  vehicleId: number | null;
  odometerKm: number | null;
  intervalKm: number | null;
  nextDueKm: number | null;
  expectedVisitDate: string | null;
  warehouseId: number;
  isGstInvoice: boolean;
  gstMode: string;
  gstRateBp: number;
  subtotalPaisa: number;
  lineDiscountPaisa: number;
  invoiceDiscountKind: string;
  invoiceDiscountValue: number;
  invoiceDiscountPaisa: number;
  couponDiscountPaisa: number;
  loyaltyDiscountPaisa: number;
  serviceChargesPaisa: number;
  shippingPaisa: number;
  taxPaisa: number;
  roundOffPaisa: number;
  totalPaisa: number;
  paidPaisa: number;
  creditPaisa: number;
  cashTenderedPaisa: number | null;
  changePaisa: number;
  previousBalancePaisa: number;
  promissoryDate: string | null;
  dockStation: number | null;
  additionalText: string;
  notes: string;
  editCount: number;
  deletedAt: string | null;
  deleteReason: string | null;
}

export interface StoredItem {
  id: number;
  lineNo: number;
  kind: LineKind;
  productId: number | null;
  variantId: number | null;
  description: string;
  name2: string;
  code: string;
  unitCode: string | null;
  isFractional: boolean;
  qtyMilli: number;
  saleUnitId: number | null;
  saleUnitCode: string | null;
  saleQtyMilli: number;
  unitFactorMilli: number;
  unitPricePaisa: number;
  chargedPricePaisa: number;
  lineDiscountPaisa: number;
  lineTotalPaisa: number;
  taxPaisa: number;
  costPaisa: number;
  vehicleType: string | null;
  reminderDueDate: string | null;
  reminderDueKm: number | null;
  staffId: number | null;
  rackLocation: string;
  tyrePositions: string;
  warrantyEndsOn: string | null;
  returnedMilli: number;
  serials: string[];
  batches: string[];
}

export interface StoredPayment {
  paymentTypeId: number;
  name: string;
  code: string;
  amountPaisa: number;
  reference: string;
}

export interface PartySummary {
  id: number;
  name: string;
  companyName: string;
  phone: string;
  address: string;
  cnic: string;
  ntn: string;
  gstNumber: string;
  balancePaisa: number;
}

export interface VehicleSummary {
  id: number;
  regNo: string;
  make: string;
  model: string;
  vehicleType: string;
}

export interface InvoiceView {
  invoice: StoredInvoice;
  items: StoredItem[];
  payments: StoredPayment[];
  customer: PartySummary | null;
  vehicle: VehicleSummary | null;
  salesPerson: string | null;
  serviceMen: string[];
  grossPaisa: number;
  itemizedDiscountPaisa: number;
  returnedPaisa: number;
  collectedPreviousPaisa: number;
  qrCode: string;
  qrSvg: string;
}

export interface InvoiceRow {
  id: number;
  invoiceNo: string;
  businessDate: string;
  createdAt: string;
  customerName: string | null;
  customerPhone: string | null;
  regNo: string | null;
  items: number;
  totalPaisa: number;
  paidPaisa: number;
  creditPaisa: number;
  returnedPaisa: number;
  createdByName: string | null;
  deleted: boolean;
}

export type RefundMethod = "cash" | "account" | "store_credit";

export interface ReturnItemView {
  description: string;
  qtyMilli: number;
  unitCode: string | null;
  refundPaisa: number;
  restock: boolean;
}

export interface ReturnView {
  id: number;
  returnNo: string;
  businessDate: string;
  createdAt: string;
  invoiceNo: string;
  customerName: string | null;
  refundMethod: RefundMethod | "exchange";
  reason: string;
  items: ReturnItemView[];
  totalPaisa: number;
  taxPaisa: number;
}

/** One line of a return or exchange: the quantity in the invoice line's base unit. */
export interface ReturnLine {
  invoiceItemId: number;
  qtyMilli: number;
  restock: boolean;
}

export interface ReturnInput {
  invoiceId: number;
  lines: ReturnLine[];
  refundMethod: RefundMethod;
  paymentTypeId: number | null;
  reason: string;
}

export interface TipRow {
  id: number;
  staff: string;
  amountPaisa: number;
  paidOutDate: string | null;
}

/** A customer's payment or the payback of an advance, as printed. */
export interface PaymentReceipt {
  id: number;
  kind: "receipt" | "refund";
  businessDate: string;
  createdAt: string;
  customerName: string;
  customerPhone: string;
  amountPaisa: number;
  paymentType: string;
  reference: string;
  note: string;
  balanceAfterPaisa: number;
  receivedBy: string;
}
