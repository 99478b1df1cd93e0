// The figures and facts the invoice prints take from a stored invoice.
import { beforeAll, describe, expect, it } from "vitest";
import { applyRegion, regionForCountry } from "../format/region";
import { t } from "../i18n/i18n";
import { invoiceView, storedItem } from "../test/invoiceFixture";
import {
  invoiceFacts, lineDiscountOf, pickLines, priceWord, settlementRows, totalsRows, tyrePositionsText,
} from "./invoiceLogic";

beforeAll(() => applyRegion(regionForCountry("PK", "Asia/Karachi")));

const noOptions = { additionalCaption: null, showIdDoc: false };
const labelsOf = (rows: { label: string }[]) => rows.map((r) => r.label);

describe("lineDiscountOf", () => {
  it.each([
    ["no discount", 2000, 250_000, 500_000, 0],
    ["half a paisa rounds away from zero", 1500, 333, 450, 50],
    ["a discounted line", 3000, 10_000, 27_000, 3_000],
    ["a buy-back counts backwards", -1000, 5_000, -5_000, 0],
    ["a buy-back below its price", -1500, 333, -450, -50],
  ])("%s", (_name, saleQtyMilli, unitPricePaisa, lineTotalPaisa, expected) => {
    expect(lineDiscountOf({ saleQtyMilli, unitPricePaisa, lineTotalPaisa })).toBe(expected);
  });
});

describe("priceWord", () => {
  it.each([
    ["a product prints its price", { kind: "product", membershipId: null }, null],
    ["a free service", { kind: "free_service", membershipId: null }, "Free"],
    ["a wash paid for", { kind: "package", membershipId: null }, null],
    ["a wash taken from a membership", { kind: "package", membershipId: 4 }, "Membership"],
  ] as const)("%s", (_name, item, expected) => {
    expect(priceWord(item, t)).toBe(expected);
  });
});

describe("totalsRows", () => {
  it.each([
    ["only a total prints only Total", {}, {}, ["Total"]],
    ["line discounts bring the subtotal", { grossPaisa: 650_000 }, { lineDiscountPaisa: 50_000 },
      ["Amount", "Line discounts", "Subtotal", "Total"]],
    ["itemised discounts bring the subtotal", { grossPaisa: 650_000, itemizedDiscountPaisa: 50_000 }, {},
      ["Amount", "Item discounts", "Subtotal", "Total"]],
    ["an invoice discount alone keeps Amount", {}, { invoiceDiscountPaisa: 10_000, totalPaisa: 590_000 },
      ["Amount", "Discount", "Total"]],
    ["tax added on top", {}, { taxPaisa: 108_000, gstRateBp: 1800 }, ["Amount", "GST 18%", "Total"]],
    ["tax included", {}, { taxPaisa: 90_000, gstRateBp: 1750, gstMode: "inclusive" },
      ["Amount", "GST 17.5% (included)", "Total"]],
    ["every charge and reduction", {}, {
      couponDiscountPaisa: 1, loyaltyDiscountPaisa: 2, serviceChargesPaisa: 3, shippingPaisa: 4, roundOffPaisa: -5 },
      ["Amount", "Coupon", "Loyalty", "Service charges", "Delivery", "Round off", "Total"]],
  ])("%s", (_name, viewOver, invoiceOver, expected) => {
    expect(labelsOf(totalsRows(invoiceView(viewOver, invoiceOver), t))).toEqual(expected);
  });

  it("prints reductions as negative amounts and the total strong", () => {
    const rows = totalsRows(invoiceView({ grossPaisa: 650_000 }, { lineDiscountPaisa: 50_000 }), t);
    expect(rows.map((r) => [r.amount, !!r.strong])).toEqual([[650_000, false], [-50_000, false], [600_000, false], [600_000, true]]);
  });
});

describe("settlementRows", () => {
  const customer = { id: 3, name: "Ali", companyName: "", phone: "03001234567", address: "", cnic: "", ntn: "", gstNumber: "", balancePaisa: 0 };

  it("shows the customer's balance before and after a credit sale that collected part of the old one", () => {
    const view = invoiceView({ customer, collectedPreviousPaisa: 20_000, payments: [] },
      { customerId: 3, previousBalancePaisa: 50_000, creditPaisa: 30_000, paidPaisa: 0 });
    expect(settlementRows(view, t).map((r) => [r.label, r.amount, !!r.strong])).toEqual([
      ["On account", 30_000, true],
      ["Previous balance", 50_000, false],
      ["Received towards balance", -20_000, false],
      ["Balance now", 60_000, true],
    ]);
  });

  it.each([
    ["a walk-in cash sale shows its payment only", {}, {}, ["Paid (Cash)"]],
    ["a payment's reference follows its type", {
      payments: [{ paymentTypeId: 2, name: "Card", code: "card", amountPaisa: 600_000, reference: "4242" }] }, {},
      ["Paid (Card) 4242"]],
    ["cash handed over brings the change", {}, { cashTenderedPaisa: 700_000, changePaisa: 100_000 },
      ["Paid (Cash)", "Cash received", "Change"]],
    ["a return shows below", { returnedPaisa: 100_000 }, {}, ["Paid (Cash)", "Returned"]],
    ["a customer with nothing owed shows no balance", { customer }, { customerId: 3 }, ["Paid (Cash)"]],
  ])("%s", (_name, viewOver, invoiceOver, expected) => {
    expect(labelsOf(settlementRows(invoiceView(viewOver, invoiceOver), t))).toEqual(expected);
  });
});

describe("invoiceFacts", () => {
  const facts = (view: ReturnType<typeof invoiceView>, showIdDoc = false) =>
    Object.fromEntries(invoiceFacts(view, { ...noOptions, showIdDoc }, t).map((r) => [r.label, r.value]));
  const taxCustomer = {
    id: 3, name: "Ali", companyName: "Ali Traders", phone: "03001234567", address: "Mall Road", cnic: "35202-1234567-1",
    ntn: "1234567-8", gstNumber: "17-00-1234-567-89", balancePaisa: 0,
  };

  it.each([
    ["a walk-in without a name", {}, {}, "Walk-in customer"],
    ["a walk-in with a name", {}, { walkinName: "Bilal", walkinPhone: "03111111111" }, "Bilal"],
    ["a customer with a company", { customer: taxCustomer }, { customerId: 3 }, "Ali · Ali Traders"],
  ])("names the customer of %s", (_name, viewOver, invoiceOver, expected) => {
    expect(facts(invoiceView(viewOver, invoiceOver))["Customer"]).toBe(expected);
  });

  it("lists the tax numbers and address only on a tax invoice, and the identity number only when asked", () => {
    const plain = facts(invoiceView({ customer: taxCustomer }, { customerId: 3 }));
    expect(Object.keys(plain)).toEqual(["No.", "Date", "Customer", "Phone", "Cashier"]);
    const tax = facts(invoiceView({ customer: taxCustomer }, { customerId: 3, isGstInvoice: true, gstInvoiceNo: "GST-00001" }), true);
    expect(tax).toMatchObject({ "GST invoice no.": "GST-00001", CNIC: "35202-1234567-1", NTN: "1234567-8",
      "GST no.": "17-00-1234-567-89", Address: "Mall Road" });
  });

  it("lists the vehicle and service facts in order", () => {
    const view = invoiceView({
      vehicle: { id: 1, regNo: "LEA-1234", make: "Toyota", model: "Corolla", vehicleType: "car" },
      salesPerson: "Sana", serviceMen: ["Imran", "Kashif"],
    }, { vehicleId: 1, odometerKm: 45_000, nextDueKm: 50_000, expectedVisitDate: "2027-03-01", dockStation: 2 });
    expect(invoiceFacts(view, noOptions, t).slice(3).map((r) => `${r.label}=${r.value}`)).toEqual([
      "Vehicle=LEA-1234 · Toyota · Corolla", "Odometer=45,000 km", "Next change at=50,000 km",
      "Expected visit=01-03-2027", "Sales person=Sana", "Served by=Imran, Kashif", "Bay=2", "Cashier=Owner",
    ]);
  });
});

describe("lists and texts", () => {
  it("writes tyre positions as words", () => {
    expect(tyrePositionsText("FL  FR SPARE", t)).toBe("Front left, Front right, Spare");
  });

  it("picks product lines by rack, those without a rack last, then by name", () => {
    const items = [
      storedItem({ id: 1, description: "Wiper", rackLocation: "" }),
      storedItem({ id: 2, description: "Labour", kind: "service", rackLocation: "A1" }),
      storedItem({ id: 3, description: "Filter", rackLocation: "B2" }),
      storedItem({ id: 4, description: "Bulb", rackLocation: "A1" }),
      storedItem({ id: 5, description: "Air freshener", rackLocation: "" }),
    ];
    expect(pickLines(items).map((i) => i.id)).toEqual([4, 3, 5, 1]);
  });
});
