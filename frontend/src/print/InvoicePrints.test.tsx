// @vitest-environment jsdom
// The invoice layouts through the print host: each size gets its layout and
// paper, and each layout shows what the invoice's own data asks for.
import { cleanup } from "@testing-library/react";
import { useEffect } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { applyRegion, regionForCountry } from "../format/region";
import type { InvoiceSettings, ShopProfileView, SupplierReturnView } from "../generated/bindings";
import { api } from "../test/apiMock";
import { invoiceView, storedItem } from "../test/invoiceFixture";
import { renderScreen } from "../test/render";
import type { InvoiceView, ReturnView } from "./invoiceRecords";

vi.mock("../api/commands", () => import("../test/apiMock"));

const { PrintHost } = await import("./PrintHost");
const { usePrintLayouts } = await import("./usePrintLayouts");
type Layouts = ReturnType<typeof usePrintLayouts>;

const shop: ShopProfileView = {
  profile: {
    shopName: "Rafiq Autos", ownerName: "", branchName: "Gulberg", city: "Lahore", address: "12 Main Blvd", phone: "042-111",
    phone2: "", email: "", ntn: "7654321-0", gstNumber: "32-77-8761-234-56", tagline: "", footerText: "", bankDetails: "",
  },
  logoDataUrl: "data:image/png;base64,iVBORw0KGgo=",
  idleLockMinutes: 5,
};
const settings = {
  pageSize: "a5", additionalTextEnabled: true, additionalTextOnInvoice: true, additionalTextCaption: "Warranty note",
  cnicOnInvoice: false,
} as InvoiceSettings;

/** What the print container held each time the window printed. */
let printed: { size?: string; paper?: string; root: HTMLElement }[] = [];

beforeEach(() => {
  applyRegion(regionForCountry("PK", "Asia/Karachi"));
  printed = [];
  window.print = vi.fn(() => {
    const root = document.querySelector<HTMLElement>(".print-root")!;
    printed.push({ size: root.dataset.printSize, paper: root.dataset.paperMm, root: root.cloneNode(true) as HTMLElement });
  });
  api.shopProfile.mockResolvedValue(shop);
  api.invoiceSettings.mockResolvedValue(settings);
});
afterEach(() => {
  cleanup();
  vi.clearAllMocks();
});

function layouts(): Promise<Layouts> {
  return new Promise((resolve) => {
    function Grab() {
      const l = usePrintLayouts();
      useEffect(() => resolve(l), [l]);
      return null;
    }
    renderScreen(<PrintHost><Grab /></PrintHost>);
  });
}

async function printInvoice(view: InvoiceView, size?: Parameters<Layouts["invoice"]>[1]) {
  await (await layouts()).invoice(view, size);
  expect(printed).toHaveLength(1);
  return printed[0];
}

const headers = (root: HTMLElement) => [...root.querySelectorAll(".invoice-items th")].map((th) => th.textContent);
const discounted = () => invoiceView({}, {}).items.map((i, n) => n === 0 ? { ...i, lineTotalPaisa: 450_000 } : i);

describe("invoice prints", () => {
  it.each([
    [undefined, "a5", "148x210", "page-invoice"],
    ["a4", "a4", "210x297", "page-invoice"],
    ["a6", "a6", "105x148", "page-invoice"],
    ["thermal80", "thermal80", /^80x\d+$/, "receipt-invoice"],
    ["sticker", "sticker", "70x50", "service-sticker"],
  ] as const)("size %s prints at %s (%s mm) with its layout", async (asked, size, paper, layout) => {
    const p = await printInvoice(invoiceView(), asked);
    expect(p.size).toBe(size);
    expect(p.paper).toMatch(paper);
    expect(p.root.querySelector(`[data-testid=${layout}]`)).not.toBeNull();
  });

  it("shows the shop, the number, the total and the QR symbol on a receipt, without the code's text", async () => {
    const { root } = await printInvoice(invoiceView(), "thermal80");
    const text = root.textContent ?? "";
    expect(text).toContain("Rafiq Autos");
    expect(text).toContain("INV-00007");
    expect(text).toContain("Rs. 6,000");
    expect(text).toContain("2 pcs × 2,500");
    expect(root.querySelector("[data-testid=invoice-qr] svg")).not.toBeNull();
    expect(text).toContain("Scan to verify");
    expect(text).not.toContain("ZUQ1|");
    expect(root.querySelector(".shop-logo")).toBeNull();
  });

  it("adds the discount column and item codes on A4 but never on A6", async () => {
    const a4 = (await printInvoice(invoiceView({ items: discounted() }), "a4")).root;
    expect(headers(a4)).toEqual(["#", "Item", "Qty", "Rate", "Disc.", "Amount"]);
    expect(a4.textContent).toContain("(OIL-4)");
    expect(a4.querySelector(".shop-logo")).not.toBeNull();
    printed = [];
    cleanup();
    const a6 = (await printInvoice(invoiceView({ items: discounted() }), "a6")).root;
    expect(headers(a6)).toEqual(["#", "Item", "Qty", "Rate", "Amount"]);
    expect(a6.textContent).not.toContain("(OIL-4)");
    expect(a6.querySelector(".shop-logo")).toBeNull();
  });

  it("prints the tax title, tax column and the shop's tax numbers only on a tax invoice", async () => {
    const plain = (await printInvoice(invoiceView())).root;
    expect(plain.querySelector("[data-testid=invoice-title]")?.textContent).toBe("Invoice");
    expect(plain.textContent).not.toContain("7654321-0");
    printed = [];
    cleanup();
    const tax = (await printInvoice(invoiceView({}, { isGstInvoice: true, taxPaisa: 108_000 }))).root;
    expect(tax.querySelector("[data-testid=invoice-title]")?.textContent).toBe("Sales Tax Invoice");
    expect(headers(tax)).toContain("GST");
    expect(tax.textContent).toContain("NTN: 7654321-0 · GST no.: 32-77-8761-234-56");
  });

  it("marks a revised and a deleted invoice, prints buy-backs and the additional text", async () => {
    const view = invoiceView({
      items: [storedItem({ kind: "buyback", description: "Old battery", saleQtyMilli: -1000, qtyMilli: -1000,
        unitPricePaisa: 50_000, chargedPricePaisa: 50_000, lineTotalPaisa: -50_000 })],
    }, { editCount: 2, deletedAt: "2026-12-13T12:00:00+05:00", deleteReason: "wrong bill", additionalText: "6 months" });
    const { root } = await printInvoice(view);
    expect(root.querySelector("[data-testid=invoice-title]")?.textContent).toBe("Invoice · revised ×2DELETED");
    const line = root.querySelector("[data-testid=invoice-line]")!;
    expect(line.textContent).toContain("Buy-back: Old battery");
    const cells = [...line.querySelectorAll("td")].map((td) => td.textContent);
    expect(cells.slice(2)).toEqual(["-1 pcs", "500", "-500"]);
    expect(root.textContent).toContain("Warranty note: 6 months");
  });

  it.each([undefined, "thermal80"] as const)("prints a wash taken from a membership as such at size %s", async (size) => {
    const wash = storedItem({ kind: "package", description: "Full wash", code: "FW", unitCode: null, saleUnitCode: null,
      qtyMilli: 1000, saleQtyMilli: 1000, unitPricePaisa: 0, chargedPricePaisa: 0, lineTotalPaisa: 0, costPaisa: 20_000,
      membershipId: 4 });
    const { root } = await printInvoice(invoiceView({ items: [wash] }, { totalPaisa: 0, paidPaisa: 0 }), size);
    const line = root.querySelector("[data-testid=invoice-line]")!;
    expect(line.textContent).toContain("Full wash");
    expect(line.textContent).toContain("Membership");
    expect(line.textContent).not.toContain("200");
  });

  it("prints the service sticker with the vehicle and the next change", async () => {
    const view = invoiceView({ vehicle: { id: 1, regNo: "LEA-1234", make: "", model: "", vehicleType: "car" } },
      { vehicleId: 1, odometerKm: 45_000, nextDueKm: 50_000, expectedVisitDate: "2027-03-01" });
    const rows = [...(await printInvoice(view, "sticker")).root.querySelectorAll("tr")].map((tr) => tr.textContent);
    expect(rows).toEqual(["VehicleLEA-1234", "Serviced13-12-2026 · 45,000 km", "Oil / itemEngine oil 4L",
      "Next change at50,000 km", "or by01-03-2027"]);
  });
});

describe("credit note", () => {
  const note: ReturnView = {
    id: 1, returnNo: "CN-00001", businessDate: "2026-12-13", createdAt: "2026-12-13T11:00:00+05:00", invoiceNo: "INV-00007",
    customerName: null, refundMethod: "cash", paymentTypeName: null, reason: "wrong size",
    items: [{ description: "Oil filter", qtyMilli: 1000, unitCode: "pcs", refundPaisa: 100_000, restock: false, serials: [] }],
    totalPaisa: 100_000, taxPaisa: 0,
  };

  it.each([["a5", "a5", "invoice-items"], ["thermal80", "thermal80", "receipt invoice-items"]] as const)(
    "prints at the shop's page size %s", async (pageSize, size, tableClass) => {
      api.invoiceSettings.mockResolvedValue({ ...settings, pageSize });
      await (await layouts()).creditNote(note);
      const { root } = printed[0];
      expect(printed[0].size).toBe(size);
      expect(root.querySelector("table.invoice-items")?.className).toBe(tableClass);
      expect(root.textContent).toContain("Walk-in customer");
      expect(root.textContent).toContain("Oil filter (not restocked)");
      expect(root.textContent).toContain("Refund (Cash back)Rs. 1,000");
    });

  it.each([
    ["an exchange", { refundMethod: "exchange" }, "Refund (Exchange)", "Walk-in customer"],
    ["a refund by card to a named walk-in", { paymentTypeName: "Card", customerName: "Bilal" }, "Refund (Card)", "Bilal"],
    ["a refund from the drawer", {}, "Refund (Cash back)", "Walk-in customer"],
    ["a refund off the account", { refundMethod: "account", customerName: "Ali" }, "Refund (Off the account)", "Ali"],
    ["store credit", { refundMethod: "store_credit", customerName: "Ali" }, "Refund (Store credit)", "Ali"],
  ] as const)("says what happened on %s", async (_name, over, refund, customer) => {
    api.invoiceSettings.mockResolvedValue({ ...settings, pageSize: "thermal80" });
    await (await layouts()).creditNote({ ...note, ...over });
    const root = printed[0].root;
    expect(root.querySelector(".credit-totals tr.strong td")?.textContent).toBe(refund);
    const rows = [...root.querySelectorAll(".facts tr")].map((tr) => [...tr.querySelectorAll("td")].map((td) => td.textContent));
    expect(rows.find(([label]) => label === "Customer")).toEqual(["Customer", customer]);
  });

  it("lists under a returned line the serials it took back", async () => {
    api.invoiceSettings.mockResolvedValue({ ...settings, pageSize: "a5" });
    await (await layouts()).creditNote({ ...note, items: [...note.items,
      { description: "Phone X", qtyMilli: 2000, unitCode: "pcs", refundPaisa: 240_000, restock: true,
        serials: ["356938035643908", "356938035644005"] }] });
    const cells = [...printed[0].root.querySelectorAll("table.invoice-items tbody tr")].map((tr) => tr.querySelector("td")?.textContent);
    expect(cells).toEqual(["Oil filter (not restocked)", "Phone XS/N: 356938035643908, 356938035644005"]);
  });
});

describe("payment receipt", () => {
  const receipt = {
    id: 42, kind: "refund" as const, businessDate: "2026-12-13", createdAt: "2026-12-13T11:00:00+05:00", customerName: "Ali",
    customerPhone: "03001234567", amountPaisa: 50_000, paymentType: "Cash", reference: "", note: "", balanceAfterPaisa: -10_000,
    receivedBy: "Owner",
  };
  it.each([["a5", "a5"], ["a4", "a5"], ["thermal80", "thermal80"]] as const)("the shop's %s prints it on %s", async (pageSize, size) => {
    api.invoiceSettings.mockResolvedValue({ ...settings, pageSize });
    await (await layouts()).paymentReceipt(receipt);
    expect(printed[0].size).toBe(size);
    const rows = [...printed[0].root.querySelectorAll(".print-rows tr")].map((tr) => tr.textContent);
    expect(rows).toEqual(["Receipt no.R-42", "Date13-12-2026 11:00", "CustomerAli", "Phone03001234567", "AmountRs. 500",
      "Payment typeCash", "Balance nowRs. -100", "Received byOwner"]);
    expect(printed[0].root.querySelector(".print-title")?.textContent).toBe("Refund receipt");
  });
});

describe("debit note", () => {
  const note = {
    id: 1, returnNo: "SR-2612-00001", supplier: "Lucky Traders", businessDate: "2026-12-13", reason: "damaged in transit",
    totalPaisa: 55_000,
    items: [
      { name: "Oil filter", batchNo: "B-7", serial: null, qtyMilli: 2000, unitCostPaisa: 25_000, totalPaisa: 50_000 },
      { name: "Phone", batchNo: null, serial: "IMEI-1", qtyMilli: 1000, unitCostPaisa: 5_000, totalPaisa: 5_000 },
    ],
  } as unknown as SupplierReturnView;
  it.each([["a4", "a5"], ["thermal80", "thermal80"]] as const)("the shop's %s prints it on %s", async (pageSize, size) => {
    api.invoiceSettings.mockResolvedValue({ ...settings, pageSize });
    await (await layouts()).debitNote(note);
    expect(printed[0].size).toBe(size);
    const root = printed[0].root;
    expect(root.querySelector(".print-title")?.textContent).toBe("Debit note");
    const rows = [...root.querySelectorAll(".print-rows tr")].map((tr) => tr.textContent);
    expect(rows).toEqual(["No.SR-2612-00001", "Date13-12-2026", "SupplierLucky Traders", "Reasondamaged in transit",
      "TotalRs. 550"]);
    const items = [...root.querySelectorAll(".debit-items tbody tr")].map((tr) => tr.textContent);
    expect(items).toEqual(["Oil filter (B-7)2Rs. 250Rs. 500", "PhoneIMEI-11Rs. 50Rs. 50"]);
  });
});
