// A saved invoice for tests: a cash sale of two product lines to a walk-in,
// with its QR symbol; pass what a case changes.
import type { InvoiceView, StoredInvoice, StoredItem } from "../print/invoiceRecords";

export function storedItem(over: Partial<StoredItem> = {}): StoredItem {
  return {
    id: 11, lineNo: 1, kind: "product", productId: 1, variantId: 1, description: "Engine oil 4L", name2: "", code: "OIL-4",
    unitCode: "pcs", isFractional: false, qtyMilli: 2000, saleUnitId: null, saleUnitCode: "pcs", saleQtyMilli: 2000,
    unitFactorMilli: 1000, unitPricePaisa: 250_000, chargedPricePaisa: 250_000, lineDiscountPaisa: 0, lineTotalPaisa: 500_000,
    taxPaisa: 0, costPaisa: 200_000, vehicleType: null, reminderDueDate: null, reminderDueKm: null, staffId: null,
    rackLocation: "", tyrePositions: "", warrantyEndsOn: null, returnedMilli: 0, serials: [], batches: [], membershipId: null,
    returnedSerials: [], offBillSerials: [], movedOnSerials: [],
    ...over,
  };
}

export function storedInvoice(over: Partial<StoredInvoice> = {}): StoredInvoice {
  return {
    id: 7, uuid: "01JTESTINVOICE000000000000", invoiceNo: "INV-00007", gstInvoiceNo: null, layout: "retail",
    businessDate: "2026-12-13", createdAt: "2026-12-13T10:15:00+05:00", createdBy: 1, createdByName: "Owner",
    customerId: null, walkinName: "", walkinPhone: "", vehicleId: null, odometerKm: null, intervalKm: null, nextDueKm: null,
    expectedVisitDate: null, warehouseId: 1, isGstInvoice: false, gstMode: "exclusive", gstRateBp: 1800,
    subtotalPaisa: 600_000, lineDiscountPaisa: 0, invoiceDiscountKind: "none", invoiceDiscountValue: 0,
    invoiceDiscountPaisa: 0, couponDiscountPaisa: 0, loyaltyDiscountPaisa: 0, serviceChargesPaisa: 0, shippingPaisa: 0,
    taxPaisa: 0, roundOffPaisa: 0, totalPaisa: 600_000, paidPaisa: 600_000, creditPaisa: 0, cashTenderedPaisa: null,
    changePaisa: 0, previousBalancePaisa: 0, promissoryDate: null, dockStation: null, additionalText: "", notes: "",
    editCount: 0, deletedAt: null, deleteReason: null,
    ...over,
  };
}

export const QR_SVG = '<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 21 21"><path d="M0 0h7v7H0z"/></svg>';

export function invoiceView(over: Partial<InvoiceView> = {}, invoice: Partial<StoredInvoice> = {}): InvoiceView {
  return {
    invoice: storedInvoice(invoice),
    items: [
      storedItem(),
      storedItem({ id: 12, lineNo: 2, description: "Oil filter", code: "FLT-1", qtyMilli: 1000, saleQtyMilli: 1000,
        unitPricePaisa: 100_000, chargedPricePaisa: 100_000, lineTotalPaisa: 100_000 }),
    ],
    payments: [{ paymentTypeId: 1, name: "Cash", code: "cash", amountPaisa: 600_000, reference: "" }],
    customer: null, vehicle: null, salesPerson: null, serviceMen: [],
    grossPaisa: 600_000, itemizedDiscountPaisa: 0, returnedPaisa: 0, collectedPreviousPaisa: 0, fromExchange: false,
    qrCode: "ZUQ1|INV-00007|2026-12-13|600000|sig", qrSvg: QR_SVG,
    ...over,
  };
}
