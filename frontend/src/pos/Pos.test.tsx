// @vitest-environment jsdom
// The counter on a fake command layer: scans merged into one line, figures
// only from the preview and never from a late answer for an older bill,
// buy-back, the keyboard map, save with the last-saved strip and the print,
// hold and take back, the unfinished bill kept over a visit elsewhere, a
// reload and a lost session, an open exchange kept the same way and asked
// about before it is dropped, Esc and Clear that lose nothing, a Save held
// back by a wrong line box, the last figures kept over a refused preview,
// and the customer picker's vehicle-first choice.
import { act, cleanup, fireEvent, screen, waitFor, within } from "@testing-library/react";
import { useState, type ReactNode } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { applyRegion, regionForCountry } from "../format/region";
import type { InvoiceDraft, InvoiceSettings, ProductRow } from "../generated/bindings";
import type { AppStatus } from "../shell/appStatus";
import { CommandError } from "../api/commandError";
import { api } from "../test/apiMock";
import { renderScreen } from "../test/render";
import type { PosContext } from "./types";
import { PrintHost } from "../print/PrintHost";
import { Link, useLocation, useNavigate } from "react-router-dom";
import { invoiceView, storedItem } from "../test/invoiceFixture";

vi.mock("../api/commands", () => import("../test/apiMock"));
// The counter as it behaves once every command it reaches is served (the
// job card's bill among them).
vi.mock("../api/served", () => ({ commandServed: () => true }));

const { Pos, PosScreen } = await import("./Pos");
const { makeKeptBills } = await import("./keptBill");
const { makeKeptDrafts } = await import("../ui/keptDrafts");
const { LeaveGuardHost } = await import("../ui/LeaveGuardHost");
const { emptyDraft } = await import("./logic");

/** The running program's kept bills; a new store is a fresh start of the program. */
let keptBills = makeKeptBills();

const settings = {
  pageSize: "a5", priceEditMode: "catalogue", itemizedDiscounts: false, salesPersonEnabled: false, serviceChargesEnabled: false,
  shippingEnabled: false, shippingDefaultPaisa: 0, dockStations: 0, additionalTextEnabled: false, autoPrint: true,
} as InvoiceSettings;

const context = {
  permissions: {} as PosContext["permissions"],
  today: "2026-12-13", settings, additionalTextCaption: "", gstRateBp: 1800, freeServices: [], staff: [],
  paymentTypes: [{ id: 1, code: "cash", name: "Cash", isCash: true, isSystem: true, isActive: true }],
} satisfies PosContext;

const oil: ProductRow = {
  id: 1, variantId: 11, kind: "stock", name: "Oil 4L", name2: "", code: "OIL4", barcode: "8964000000012", categoryId: null,
  categoryName: null, brandName: null, unitCode: "pcs", isFractional: false, saleUnitId: null, salePricePaisa: null,
  retailPricePaisa: 450_000, discountedPricePaisa: null, costPaisa: null, stockMilli: 5000, reorderPointMilli: 0,
  isActive: true, oilGrade: "", tyreSize: null, partNumber: null, rackLocation: "", variantLabel: "",
  sellableMilli: 5000, expiredMilli: 0,
};

/** The fake back end's answer: a total that differs for every bill, so the screen can only have copied it. */
function previewOf(draft: InvoiceDraft, bump = 0) {
  const total = draft.lines.reduce((s, l) => s + (l.qtyMilli / 1000) * l.unitPricePaisa, 0) + bump;
  return {
    lines: draft.lines.map(() => ({
      description: "Oil 4L", name2: "", code: "OIL4", unitCode: "pcs", isFractional: false, baseUnitCode: "pcs", baseQtyMilli: 0,
      units: [], unitPricePaisa: 450_000, stockMilli: 5000, serialized: false, batched: false, tyre: false,
    })),
    totals: {
      lines: draft.lines.map(() => ({ chargedPricePaisa: 450_000, grossPaisa: 0, itemizedDiscountPaisa: 0, lineDiscountPaisa: 0, lineTotalPaisa: total, taxPaisa: 0 })),
      grossPaisa: total, itemizedDiscountPaisa: 0, lineDiscountPaisa: 0, subtotalPaisa: total, invoiceDiscountPaisa: 0,
      couponDiscountPaisa: 0, loyaltyDiscountPaisa: 0, serviceChargesPaisa: 0, serviceChargesTaxPaisa: 0, shippingPaisa: 0,
      taxablePaisa: 0, taxPaisa: 0, taxInclusive: false, roundOffPaisa: 0, totalPaisa: total, userDiscountPaisa: 0,
    },
    payments: { paidPaisa: total, creditPaisa: 0, cashPaisa: total, changePaisa: 0 },
    previousBalancePaisa: 0, balanceAfterPaisa: 0, warnings: [], nextDueKm: null, expectedVisitDate: null,
    loyaltyPointsEarned: 0, loyaltyPointsAvailable: null, exchangeUsedPaisa: 0, exchangeLeftPaisa: 0,
  };
}

function status(over: Partial<AppStatus> = {}): Partial<AppStatus> {
  return { layout: "retail", modules: [], industry: "", session: { id: 1 } as AppStatus["session"], ...over };
}

const printing = { invoice: vi.fn(async () => undefined), creditNote: vi.fn(async () => undefined) };

/** Opens the customer picker with F2 and takes the first customer found for `name`. */
async function pickWithF2(name: string) {
  fireEvent.keyDown(window, { key: "F2" });
  const picker = await screen.findByTestId("customer-search");
  fireEvent.change(picker, { target: { value: name } });
  await within(screen.getByTestId("customer-picker")).findByRole("option");
  fireEvent.keyDown(picker, { key: "Enter" });
}

function renderPos(over: Partial<AppStatus> = {}) {
  return renderScreen(<PosScreen printing={printing} />, { status: status(over), route: "/pos", keptBills });
}

const box = () => screen.getByTestId("item-search") as HTMLInputElement;
async function scan(code: string) {
  fireEvent.change(box(), { target: { value: code } });
  fireEvent.keyDown(box(), { key: "Enter" });
}
const lastPreviewDraft = (): InvoiceDraft => api.previewInvoice.mock.calls.at(-1)![0];
/** Waits until Save may go (an exchange first reads its invoice again). */
const savable = () => waitFor(() => expect((screen.getByTestId("save-bill") as HTMLButtonElement).disabled).toBe(false));
const total = () => screen.getByTestId("total-amount").textContent;

function deferred<T>() {
  let resolve!: (v: T) => void;
  const promise = new Promise<T>((r) => (resolve = r));
  return { promise, resolve };
}

/** INV-0007 as the counter reads it again for an exchange: an oil (item 3) and a phone sold by its serial (item 4), none back yet. */
const invoice7 = () => invoiceView({
  items: [storedItem({ id: 3, description: "Oil 4L", qtyMilli: 1000, saleQtyMilli: 1000 }),
    storedItem({ id: 4, lineNo: 2, description: "Phone", qtyMilli: 1000, saleQtyMilli: 1000, serials: ["356938035643908"] })],
}, { id: 7, invoiceNo: "INV-0007" });

beforeEach(() => {
  applyRegion(regionForCountry("PK", "Asia/Karachi"));
  window.location.hash = "#/pos";
  keptBills = makeKeptBills();
  window.localStorage.clear();
  api.posContext.mockResolvedValue(context);
  api.searchProducts.mockResolvedValue({ rows: [oil], total: 1 });
  api.previewInvoice.mockImplementation(async (draft: InvoiceDraft) => previewOf(draft));
  api.appStatus.mockResolvedValue({});
});
afterEach(() => {
  cleanup();
  vi.clearAllMocks();
});

describe("counter: entering items", () => {
  it("makes one line of quantity 2 from the same code scanned twice, and shows the preview's figures", async () => {
    renderPos();
    await screen.findByTestId("item-search");
    await scan("OIL4");
    await scan("OIL4");
    await waitFor(() => expect(total()).toBe("Rs. 9,000"));
    expect(screen.getAllByTestId("pos-line")).toHaveLength(1);
    expect(lastPreviewDraft().lines).toEqual([expect.objectContaining({ kind: "product", variantId: 11, qtyMilli: 2000 })]);
    // The two scans came within one pause: no preview was asked for a single one.
    expect(api.previewInvoice.mock.calls.every(([d]) => d.lines[0].qtyMilli === 2000)).toBe(true);
    expect(lastPreviewDraft()).toMatchObject({ payInFull: true, payments: [], cashTenderedPaisa: null, exchangeCreditPaisa: 0 });
  });

  it("keeps the newer figures when an older bill's answer comes late", async () => {
    const first = deferred<unknown>();
    const second = deferred<unknown>();
    api.previewInvoice.mockImplementationOnce(() => first.promise).mockImplementationOnce(() => second.promise);
    renderPos();
    await screen.findByTestId("item-search");
    await scan("OIL4");
    await waitFor(() => expect(api.previewInvoice).toHaveBeenCalledTimes(1));
    fireEvent.change(screen.getByLabelText("Quantity of line 1"), { target: { value: "3" } });
    await waitFor(() => expect(api.previewInvoice).toHaveBeenCalledTimes(2));
    expect(screen.getByTestId("total").dataset.pending).toBe("true");
    await act(async () => second.resolve(previewOf(api.previewInvoice.mock.calls[1][0])));
    await waitFor(() => expect(total()).toBe("Rs. 13,500"));
    await act(async () => first.resolve(previewOf(api.previewInvoice.mock.calls[0][0], 1)));
    expect(total()).toBe("Rs. 13,500");
    expect(screen.getByTestId("total").dataset.pending).toBe("false");
  });

  it("enters a buy-back line with a negative quantity and unticks the box", async () => {
    renderPos();
    await screen.findByTestId("item-search");
    fireEvent.click(screen.getByTestId("buyback"));
    await scan("2*OIL4");
    await waitFor(() => expect(lastPreviewDraft().lines).toEqual([expect.objectContaining({ kind: "buyback", qtyMilli: -2000, unitPricePaisa: 450_000 })]));
    expect((screen.getByTestId("buyback") as HTMLInputElement).checked).toBe(false);
  });

  it("keeps the last good quantity when a whole-unit line is given 1.5", async () => {
    renderPos();
    await screen.findByTestId("item-search");
    await scan("OIL4");
    await waitFor(() => expect(api.previewInvoice).toHaveBeenCalled());
    const qty = screen.getByLabelText("Quantity of line 1");
    fireEvent.change(qty, { target: { value: "1.5" } });
    expect(qty.getAttribute("aria-invalid")).toBe("true");
    fireEvent.change(qty, { target: { value: "0" } });
    expect(qty.getAttribute("aria-invalid")).toBe("true");
    await new Promise((r) => setTimeout(r, 200));
    expect(lastPreviewDraft().lines[0].qtyMilli).toBe(1000);
  });

  it("sends a 12.5 % bill discount as 1250 basis points", async () => {
    renderPos();
    await screen.findByTestId("item-search");
    await scan("OIL4");
    fireEvent.change(screen.getByLabelText("Bill discount"), { target: { value: "percent" } });
    fireEvent.change(screen.getByLabelText("%"), { target: { value: "12.5" } });
    await waitFor(() => expect(lastPreviewDraft()).toMatchObject({ invoiceDiscountKind: "percent", invoiceDiscountValue: 1250 }));
  });
});

describe("counter: keyboard, save and hold", () => {
  it("ignores Esc and Ctrl+Enter on an empty bill; with a line Esc arms, then clears", async () => {
    renderPos();
    await screen.findByTestId("item-search");
    fireEvent.keyDown(window, { key: "Escape" });
    fireEvent.keyDown(window, { key: "Enter", ctrlKey: true });
    expect(screen.queryByText("Press Esc again to clear this bill.")).toBeNull();
    expect(api.saveInvoice).not.toHaveBeenCalled();
    await scan("OIL4");
    await screen.findByTestId("pos-line");
    fireEvent.keyDown(window, { key: "Escape" });
    expect(screen.getByText("Press Esc again to clear this bill.")).toBeTruthy();
    fireEvent.keyDown(window, { key: "Escape" });
    expect(screen.queryByTestId("pos-line")).toBeNull();
    expect(screen.queryByText("Press Esc again to clear this bill.")).toBeNull();
  });

  it("saves on Ctrl+Enter, shows the number and the change, prints once and starts a new bill", async () => {
    api.saveInvoice.mockResolvedValue({ invoice: { id: 5, invoiceNo: "INV-0005", totalPaisa: 450_000, changePaisa: 50_000, creditPaisa: 0 }, vehicle: null });
    renderPos();
    await screen.findByTestId("item-search");
    await scan("OIL4");
    await screen.findByTestId("pos-line");
    fireEvent.change(screen.getByTestId("cash-received"), { target: { value: "5000" } });
    fireEvent.keyDown(window, { key: "Enter", ctrlKey: true });
    const strip = await screen.findByTestId("last-saved");
    expect(strip.textContent).toContain("Saved INV-0005 · Rs. 4,500");
    expect(strip.textContent).toContain("Give change Rs. 500");
    expect(api.saveInvoice).toHaveBeenCalledWith(expect.objectContaining({
      payInFull: true, cashTenderedPaisa: 500_000, lines: [expect.objectContaining({ variantId: 11, qtyMilli: 1000 })],
    }));
    await waitFor(() => expect(printing.invoice).toHaveBeenCalledTimes(1));
    expect(screen.queryByTestId("pos-line")).toBeNull();
    // The strip's buttons offer the other sizes than the shop's A5.
    expect(within(strip).queryByRole("button", { name: "A5" })).toBeNull();
    expect(within(strip).getByRole("button", { name: "A4" })).toBeTruthy();
  });

  it("keeps the bill and shows the refusal when the save fails", async () => {
    api.saveInvoice.mockRejectedValue(new CommandError("validation", "errors.outOfStock"));
    renderPos();
    await screen.findByTestId("item-search");
    await scan("OIL4");
    await screen.findByTestId("pos-line");
    fireEvent.click(screen.getByTestId("save-bill"));
    await screen.findByTestId("pos-error");
    expect(screen.getAllByTestId("pos-line")).toHaveLength(1);
    expect(printing.invoice).not.toHaveBeenCalled();
  });

  it("shows a refused preview above the save button, keeps the lines and holds the save with the refusal", async () => {
    api.previewInvoice.mockRejectedValue(new CommandError("validation", "errors.overpaid"));
    renderPos();
    await screen.findByTestId("item-search");
    await scan("OIL4");
    expect((await screen.findByTestId("pos-error")).textContent).toBe("The payments are more than the bill.");
    expect(screen.getAllByTestId("pos-line")).toHaveLength(1);
    const save = screen.getByTestId("save-bill") as HTMLButtonElement;
    expect(save.disabled).toBe(true);
    expect(save.getAttribute("aria-describedby")).toBe("pos-error");
    fireEvent.keyDown(window, { key: "Enter", ctrlKey: true });
    expect(api.saveInvoice).not.toHaveBeenCalled();
  });

  it("holds a walk-in bill as 'Bill with 1 items' and takes it back with its payment rows", async () => {
    api.holdBill.mockResolvedValue([]);
    renderPos();
    await screen.findByTestId("item-search");
    await scan("3*OIL4");
    await waitFor(() => expect(total()).toBe("Rs. 13,500"));
    fireEvent.click(screen.getByRole("button", { name: "Split / card" }));
    fireEvent.keyDown(window, { key: "F8" });
    await screen.findByText("“Bill with 1 items” is on hold.");
    expect(screen.queryByTestId("pos-line")).toBeNull();
    const [label, payload] = api.holdBill.mock.calls[0];
    expect(label).toBe("Bill with 1 items");
    const held = JSON.parse(payload);
    expect(held.draft.lines[0].qtyMilli).toBe(3000);
    expect(held.split).toEqual([{ paymentTypeId: 1, amountPaisa: 1_350_000, reference: "" }]);
    expect(held.totalPaisa).toBe(1_350_000);

    api.listHeld.mockResolvedValue([{ id: 4, label, payloadJson: payload, createdAt: "2026-12-13T10:00:00+05:00", createdByName: "Owner" }]);
    api.takeHeld.mockResolvedValue({ id: 4, label, payloadJson: payload, createdAt: "", createdByName: null });
    fireEvent.click(screen.getByRole("button", { name: "Held bills" }));
    expect((await screen.findByTestId("held-contents")).textContent).toBe("1 item · Rs. 13,500");
    fireEvent.click(await screen.findByRole("button", { name: /Bill with 1 items/ }));
    await screen.findByTestId("pos-line");
    expect(api.takeHeld).toHaveBeenCalledWith(4);
    expect(screen.queryByTestId("held-bills")).toBeNull();
    expect(screen.getAllByTestId("split-row")).toHaveLength(1);
  });

  it("keeps the bill over a lost session and gives it back to the same user only", async () => {
    api.saveInvoice.mockRejectedValue(new CommandError("session_expired", "errors.sessionExpired"));
    const { client } = renderPos();
    const invalidate = vi.spyOn(client, "invalidateQueries");
    await screen.findByTestId("item-search");
    await scan("2*OIL4");
    await screen.findByTestId("pos-line");
    fireEvent.keyDown(window, { key: "Enter", ctrlKey: true });
    await waitFor(() => expect(invalidate).toHaveBeenCalledWith({ queryKey: ["appStatus"] }));
    cleanup(); // the sign-in screen replaces the frame; the address stays on the counter
    renderPos();
    await screen.findByTestId("pos-line");
    expect((screen.getByLabelText("Quantity of line 1") as HTMLInputElement).value).toBe("2");
    cleanup();
    renderPos({ session: { id: 2 } as AppStatus["session"] });
    await screen.findByTestId("item-search");
    expect(screen.queryByTestId("pos-line")).toBeNull();
  });
});

describe("counter: the unfinished bill is kept", () => {
  const storedBill = (user = 1) => window.localStorage.getItem(`qalix.counterBill.${user}`);

  async function billOfTwo() {
    renderPos();
    await screen.findByTestId("item-search");
    await scan("2*OIL4");
    await screen.findByTestId("pos-line");
    fireEvent.change(screen.getByTestId("cash-received"), { target: { value: "10000" } });
  }

  it("comes back after a visit to another screen and after a reload, for the same user only", async () => {
    await billOfTwo();
    window.location.hash = "#/products";
    cleanup();
    window.location.hash = "#/pos";
    renderPos();
    await screen.findByTestId("pos-line");
    expect((screen.getByLabelText("Quantity of line 1") as HTMLInputElement).value).toBe("2");
    expect((screen.getByTestId("cash-received") as HTMLInputElement).value).toBe("10000");
    await waitFor(() => expect(total()).toBe("Rs. 9,000"));

    // A reload: the program's memory is gone, the page's storage is not.
    cleanup();
    keptBills = makeKeptBills();
    renderPos();
    await screen.findByTestId("pos-line");
    expect((screen.getByLabelText("Quantity of line 1") as HTMLInputElement).value).toBe("2");
    expect(lastPreviewDraft()).toMatchObject({ cashTenderedPaisa: 1_000_000, lines: [expect.objectContaining({ qtyMilli: 2000 })] });

    cleanup();
    renderPos({ session: { id: 2 } as AppStatus["session"] });
    await screen.findByTestId("item-search");
    expect(screen.queryByTestId("pos-line")).toBeNull();
    expect(storedBill(1)).not.toBeNull();
  });

  it.each([
    ["a save", () => fireEvent.keyDown(window, { key: "Enter", ctrlKey: true })],
    ["a hold", () => fireEvent.keyDown(window, { key: "F8" })],
    ["Esc, Esc", () => {
      fireEvent.keyDown(window, { key: "Escape" });
      fireEvent.keyDown(window, { key: "Escape" });
    }],
    ["Clear, confirmed", () => {
      fireEvent.click(screen.getByRole("button", { name: "Clear (Esc)" }));
      fireEvent.click(screen.getByRole("button", { name: "Clear the bill" }));
    }],
  ])("is forgotten after %s", async (_how, end) => {
    api.saveInvoice.mockResolvedValue({ invoice: { id: 5, invoiceNo: "INV-0005", totalPaisa: 900_000, changePaisa: 0, creditPaisa: 0 }, vehicle: null });
    api.holdBill.mockResolvedValue([]);
    await billOfTwo();
    await waitFor(() => expect(storedBill()).not.toBeNull());
    (document.activeElement as HTMLElement | null)?.blur();
    end();
    await waitFor(() => expect(screen.queryByTestId("pos-line")).toBeNull());
    expect(storedBill()).toBeNull();
    cleanup();
    renderPos();
    await screen.findByTestId("item-search");
    expect(screen.queryByTestId("pos-line")).toBeNull();
  });

  it("waits behind an exchange and comes back when the exchange is saved", async () => {
    api.exchange.mockResolvedValue({
      id: 1, differencePaisa: 0, settlement: "collected", creditNote: { id: 2, returnNo: "CN-0002" },
      invoice: { invoice: { id: 8, invoiceNo: "INV-0008", totalPaisa: 450_000, changePaisa: 0, creditPaisa: 0 }, vehicle: null },
    });
    await billOfTwo();
    cleanup();
    const start = { invoiceId: 7, invoiceNo: "INV-0007", customerId: null, reason: "wrong grade", valuePaisa: 450_000,
      lines: [{ invoiceItemId: 3, qtyMilli: 1000, restock: true }] };
    api.getInvoice.mockResolvedValue(invoice7());
    api.exchangeValue.mockResolvedValue(450_000);
    renderScreen(<PosScreen printing={printing} />, { status: status({ modules: ["exchanges"] }), route: "/pos", routeState: { exchange: start }, keptBills });
    await screen.findByRole("heading", { name: "Exchange for INV-0007" });
    expect(screen.queryByTestId("pos-line")).toBeNull();
    await scan("OIL4");
    await waitFor(() => expect(total()).toBe("Rs. 4,500"));
    await savable();
    fireEvent.keyDown(window, { key: "Enter", ctrlKey: true });
    await screen.findByTestId("last-saved");
    await waitFor(() => expect((screen.getByLabelText("Quantity of line 1") as HTMLInputElement).value).toBe("2"));
    expect(screen.getByRole("heading", { name: "Point of sale" })).toBeTruthy();
    expect(storedBill()).not.toBeNull();
  });

  it("goes on hold when a job's bill takes its place", async () => {
    api.holdBill.mockResolvedValue([]);
    await billOfTwo();
    await waitFor(() => expect(JSON.parse(storedBill()!).tendered).toBe(1_000_000));
    cleanup();
    const kept = JSON.parse(storedBill()!).draft as InvoiceDraft;
    api.jobCardDraft.mockResolvedValue({ ...kept, lines: [{ ...kept.lines[0], qtyMilli: 5000 }], notes: "JC-3" });
    renderScreen(<PosScreen printing={printing} />, { status: status(), route: "/pos?job=3", keptBills });
    await screen.findByRole("heading", { name: "Bill for job JC-3" });
    expect(screen.getByTestId("pos-message").textContent).toBe("“Bill with 1 items” is on hold.");
    const [label, payload] = api.holdBill.mock.calls[0];
    expect(label).toBe("Bill with 1 items");
    expect(JSON.parse(payload)).toMatchObject({ draft: { lines: [{ qtyMilli: 2000 }] }, tendered: 1_000_000 });
    await waitFor(() => expect(JSON.parse(storedBill()!)).toMatchObject({ jobNumber: "JC-3", draft: { lines: [{ qtyMilli: 5000 }] } }));
  });

  it("is not given back from a storage entry that is not a bill", async () => {
    window.localStorage.setItem("qalix.counterBill.1", JSON.stringify({ draft: { lines: "none" } }));
    renderPos();
    await screen.findByTestId("item-search");
    expect(screen.queryByTestId("pos-line")).toBeNull();
  });
});

describe("counter: a kept bill keeps what its boxes showed", () => {
  // Every box of the bill, as typed: a refused text comes back refused, marked, with Save held.
  const editable = { ...context, settings: { ...settings, itemizedDiscounts: true, priceEditMode: "editable" } };
  const boxes: [string, string | null, string, string, boolean][] = [
    ["the bill's Rs. discount", "amount", "Discount", "10%", false],
    ["the bill's Rs. discount", "amount", "Discount", "15oo", false],
    ["the bill's Rs. discount", "amount", "Discount", "1,0", true],
    ["the bill's % discount", "percent", "%", "1o", false],
    ["the bill's % discount", "percent", "%", "12.5%", true],
    ["a line's discount", null, "Discount of line 1", "5%", false],
    ["a line's discount", null, "Discount of line 1", "05", true],
    ["a line's price", null, "Price of line 1", "15oo", false],
    ["a line's price", null, "Price of line 1", "1,500", true],
    ["a line's quantity", null, "Quantity of line 1", "1.5", false],
    ["a line's quantity", null, "Quantity of line 1", "02", true],
  ];
  const ways: [string, () => void][] = [
    ["a lock and the PIN", () => undefined],
    ["Home and back to the Counter", () => { window.location.hash = "#/"; }],
    ["a reload", () => { keptBills = makeKeptBills(); }],
  ];
  const table = ways.flatMap(([way, back]) => boxes.map((b) => [b[0], b[3], way, b[1], b[2], b[4], back] as const));

  it.each(table)("%s typed %j comes back so after %s", async (_box, typed, _way, kind, name, reads, back) => {
    api.posContext.mockResolvedValue(editable);
    api.saveInvoice.mockResolvedValue({ invoice: { id: 5, invoiceNo: "INV-0005", totalPaisa: 450_000, changePaisa: 0, creditPaisa: 0 }, vehicle: null });
    renderPos();
    await screen.findByTestId("item-search");
    await scan("OIL4");
    await waitFor(() => expect(total()).toBe("Rs. 4,500"));
    if (kind) fireEvent.change(screen.getByLabelText("Bill discount"), { target: { value: kind } });
    const box = () => screen.getByLabelText(name) as HTMLInputElement;
    fireEvent.change(box(), { target: { value: "1" } });
    fireEvent.change(box(), { target: { value: typed } });
    await act(async () => undefined);
    cleanup();
    back();
    window.location.hash = "#/pos";
    renderPos();
    await screen.findByTestId("pos-line");
    expect(box().value).toBe(typed);
    // (A quantity is read by its line's unit, known once the line is read.)
    await waitFor(() => expect(box().getAttribute("aria-invalid")).toBe(String(!reads)));
    const save = screen.getByTestId("save-bill") as HTMLButtonElement;
    if (reads) {
      await waitFor(() => expect(save.disabled).toBe(false));
      return;
    }
    await waitFor(() => expect(screen.getByTestId("save-blocked").textContent).toContain(name));
    expect(save.disabled).toBe(true);
    expect(screen.getByTestId("total-amount").textContent).not.toMatch(/\d/);
    fireEvent.keyDown(window, { key: "Enter", ctrlKey: true });
    fireEvent.keyDown(window, { key: "F8" });
    await act(async () => undefined);
    expect(api.saveInvoice).not.toHaveBeenCalled();
    expect(api.holdBill).not.toHaveBeenCalled();
  });
});

describe("counter: Esc and Clear", () => {
  it("does not take the Esc that closes the customer picker as the first of two", async () => {
    renderPos();
    await screen.findByTestId("item-search");
    await scan("OIL4");
    await screen.findByTestId("pos-line");
    fireEvent.keyDown(window, { key: "F2" });
    const picker = await screen.findByTestId("customer-search");
    fireEvent.keyDown(picker, { key: "Escape" });
    await waitFor(() => expect(screen.queryByTestId("customer-picker")).toBeNull());
    expect(screen.queryByText("Press Esc again to clear this bill.")).toBeNull();
    fireEvent.keyDown(window, { key: "Escape" });
    expect(screen.getByText("Press Esc again to clear this bill.")).toBeTruthy();
    expect(screen.getAllByTestId("pos-line")).toHaveLength(1);
  });

  it("does not take the Esc that empties the item search as the first of two", async () => {
    renderPos();
    await screen.findByTestId("item-search");
    await scan("OIL4");
    await screen.findByTestId("pos-line");
    fireEvent.change(box(), { target: { value: "fil" } });
    fireEvent.keyDown(box(), { key: "Escape" });
    expect(box().value).toBe("");
    expect(screen.queryByText("Press Esc again to clear this bill.")).toBeNull();
  });

  it("asks before Clear drops lines, and puts a bill taken from Held bills back there", async () => {
    const payload = JSON.stringify({ draft: { lines: [{ kind: "product", variantId: 11, freeServiceId: null, qtyMilli: 2000,
      saleUnitId: null, unitPricePaisa: 450_000, discountedPricePaisa: null, lineDiscountPaisa: 0, vehicleType: null, serials: [], batchId: null }] },
    split: null, tendered: null });
    api.listHeld.mockResolvedValue([{ id: 4, label: "Table 4", payloadJson: payload, createdAt: "2026-12-13T10:00:00+05:00", createdByName: null }]);
    api.takeHeld.mockResolvedValue({ id: 4, label: "Table 4", payloadJson: payload, createdAt: "", createdByName: null });
    api.holdBill.mockResolvedValue([]);
    renderPos();
    await screen.findByTestId("item-search");
    fireEvent.click(screen.getByRole("button", { name: "Held bills" }));
    fireEvent.click(await screen.findByRole("button", { name: /Table 4/ }));
    await screen.findByTestId("pos-line");
    await waitFor(() => expect(total()).toBe("Rs. 9,000"));

    fireEvent.click(screen.getByRole("button", { name: "Clear (Esc)" }));
    expect(screen.getByTestId("confirm-clear").textContent).toContain("It goes back to Held bills as “Table 4”.");
    fireEvent.click(screen.getByRole("button", { name: "Keep the bill" }));
    expect(screen.getAllByTestId("pos-line")).toHaveLength(1);
    expect(api.holdBill).not.toHaveBeenCalled();

    fireEvent.change(screen.getByLabelText("Quantity of line 1"), { target: { value: "3" } });
    fireEvent.click(screen.getByRole("button", { name: "Clear (Esc)" }));
    fireEvent.click(screen.getByRole("button", { name: "Clear the bill" }));
    await screen.findByText("“Table 4” is on hold.");
    expect(screen.queryByTestId("pos-line")).toBeNull();
    const [label, back] = api.holdBill.mock.calls[0];
    expect(label).toBe("Table 4");
    expect(JSON.parse(back).draft.lines[0].qtyMilli).toBe(3000);
  });
});

describe("counter: what the bill shows while something is wrong", () => {
  it("disables Save with its reason while a line box is invalid, and Ctrl+Enter saves nothing", async () => {
    renderPos();
    await screen.findByTestId("item-search");
    await scan("OIL4");
    await waitFor(() => expect(total()).toBe("Rs. 4,500"));
    const qty = screen.getByLabelText("Quantity of line 1");
    fireEvent.change(qty, { target: { value: "0" } });
    const save = screen.getByTestId("save-bill") as HTMLButtonElement;
    await waitFor(() => expect(save.disabled).toBe(true));
    expect(screen.getByTestId("save-blocked").textContent).toBe("Not saved until these boxes are corrected: Quantity of line 1 (a quantity other than 0).");
    fireEvent.keyDown(window, { key: "Enter", ctrlKey: true });
    expect(api.saveInvoice).not.toHaveBeenCalled();
    fireEvent.change(qty, { target: { value: "2" } });
    await waitFor(() => expect(save.disabled).toBe(false));
    expect(screen.queryByTestId("save-blocked")).toBeNull();
  });

  it.each([
    ["cash short", "errors.tenderedLess", () => {
      fireEvent.change(screen.getByTestId("cash-received"), { target: { value: "4000" } });
    }, () => {
      expect(within(screen.getByTestId("payment-panel")).getByText("Not enough")).toBeTruthy();
      expect(screen.queryByTestId("change-due")).toBeNull();
      // The refusal says why the rest cannot be left unpaid, and how to allow it.
      expect(screen.getByTestId("pos-error").textContent).toBe(
        "The cash received is less than the cash payment. Walk-in bills must be paid in full (choose a customer to sell on credit).");
    }],
    ["a split paid over", "errors.overpaid", () => {
      fireEvent.click(screen.getByRole("button", { name: "Split / card" }));
      fireEvent.change(screen.getByLabelText("Amount 1"), { target: { value: "5000" } });
    }, () => {
      expect(screen.getByTestId("split-status").textContent).toBe("Rs. 500 too much");
    }],
  ])("keeps the last figures with the refusal beside them: %s", async (_n, key, pay, shown) => {
    api.previewInvoice.mockImplementation(async (draft: InvoiceDraft) => {
      const paid = (draft.cashTenderedPaisa ?? Infinity) < 450_000 || draft.payments.some((p) => p.amountPaisa > 450_000);
      if (paid) throw new CommandError("validation", key, key === "errors.tenderedLess" ? "errors.mustPayInFull" : undefined);
      return previewOf(draft);
    });
    renderPos();
    await screen.findByTestId("item-search");
    await scan("OIL4");
    await waitFor(() => expect(total()).toBe("Rs. 4,500"));
    pay();
    await screen.findByTestId("pos-error");
    expect(total()).toBe("Rs. 4,500");
    expect(screen.getByTestId("line-amount").textContent).toBe("Rs. 4,500");
    shown();
    // Nothing is saved against a refused payment.
    const save = screen.getByTestId("save-bill") as HTMLButtonElement;
    expect(save.disabled).toBe(true);
    // Paying the bill right takes the refusal away.
    if (key === "errors.tenderedLess") fireEvent.change(screen.getByTestId("cash-received"), { target: { value: "5000" } });
    else fireEvent.change(screen.getByLabelText("Amount 1"), { target: { value: "4500" } });
    await waitFor(() => expect(screen.queryByTestId("pos-error")).toBeNull());
    expect(save.disabled).toBe(false);
  });

  it.each([
    ["a promised date in the wrong order", "account", () => screen.getByLabelText("Promised payment date (optional)"), "12-20-2026",
      "Promised payment date (optional) (a date written DD-MM-YYYY)", "20-12-2026"],
    ["cash received with a letter in it", "cash", () => screen.getByTestId("cash-received"), "5o0",
      "Cash received [F4] (an amount written like 1250)", "500"],
    ["a split amount below zero", "split", () => screen.getByLabelText("Amount 1"), "-5", "Amount 1 (an amount of 0 or more)", "45"],
  ])("holds Save bill and Hold with the reason while a payment box holds %s", async (_name, mode, boxOf, typed, reason, fixed) => {
    api.previewInvoice.mockImplementation(async (draft: InvoiceDraft) => {
      const answer = previewOf(draft);
      const paid = draft.payInFull ? answer.totals.totalPaisa : draft.payments.reduce((s, p) => s + p.amountPaisa, 0);
      return { ...answer, payments: { ...answer.payments, paidPaisa: paid, creditPaisa: answer.totals.totalPaisa - paid } };
    });
    api.visitSummary.mockResolvedValue({
      customer: { id: 8, name: "Bilal", phone: "", balancePaisa: 0 }, vehicle: null, vehicles: [], lastInvoiceNo: null,
      lastVisitDate: null, lastTotalPaisa: null, lastOil: null, memberships: [], tyres: [],
    });
    window.localStorage.setItem("qalix.counterBill.1", JSON.stringify({
      draft: { customerId: 8, lines: [{ kind: "product", variantId: 11, freeServiceId: null, qtyMilli: 1000, saleUnitId: null,
        unitPricePaisa: 450_000, discountedPricePaisa: null, lineDiscountPaisa: 0, vehicleType: null, serials: [], batchId: null }] },
      split: null, tendered: null,
    }));
    renderPos({ modules: ["credit"] });
    await waitFor(() => expect(total()).toBe("Rs. 4,500"));
    if (mode === "account") fireEvent.click(screen.getByRole("button", { name: "On account" }));
    if (mode === "split") fireEvent.click(screen.getByRole("button", { name: "Split / card" }));
    const box = await waitFor(boxOf);
    fireEvent.change(box, { target: { value: typed } });
    const save = screen.getByTestId("save-bill") as HTMLButtonElement;
    const hold = screen.getByRole("button", { name: "Hold (F8)" }) as HTMLButtonElement;
    await waitFor(() => expect(save.disabled).toBe(true));
    expect(hold.disabled).toBe(true);
    expect(screen.getByTestId("save-blocked").textContent).toBe(`Not saved until these boxes are corrected: ${reason}.`);
    fireEvent.keyDown(window, { key: "Enter", ctrlKey: true });
    fireEvent.keyDown(window, { key: "F8" });
    expect(api.saveInvoice).not.toHaveBeenCalled();
    expect(api.holdBill).not.toHaveBeenCalled();
    // The bill's figures stay (the box is not part of what was priced); nothing is worked out from the box.
    expect(total()).toBe("Rs. 4,500");
    if (mode === "cash") expect(screen.getByText("Change").nextElementSibling?.textContent).toBe("—");
    if (mode === "split") expect(screen.getByTestId("split-status").textContent).toBe("—");
    expect((box as HTMLInputElement).value).toBe(typed);

    fireEvent.change(box, { target: { value: fixed } });
    await waitFor(() => expect(save.disabled).toBe(false));
    expect(hold.disabled).toBe(false);
    if (mode === "account") await waitFor(() => expect(lastPreviewDraft().promissoryDate).toBe("2026-12-20"));
    fireEvent.click(save);
    await waitFor(() => expect(api.saveInvoice).toHaveBeenCalledTimes(1));
  });

  it("shows no figure for a bill whose every preview was refused", async () => {
    api.previewInvoice.mockRejectedValue(new CommandError("validation", "errors.tenderedLess"));
    window.localStorage.setItem("qalix.counterBill.1", JSON.stringify({
      draft: { lines: [{ kind: "product", variantId: 11, freeServiceId: null, qtyMilli: 1000, saleUnitId: null, unitPricePaisa: 6_000,
        discountedPricePaisa: null, lineDiscountPaisa: 0, vehicleType: null, serials: [], batchId: null }] },
      split: null, tendered: 5_000,
    }));
    renderPos();
    await screen.findByTestId("pos-error");
    expect(total()).toBe("—");
    expect(screen.getByText("Change").nextElementSibling?.textContent).toBe("—");
    expect(screen.queryByTestId("change-due")).toBeNull();
  });

  it.each([
    ["a quantity beyond the stock", "errors.outOfStock", () => {
      fireEvent.change(screen.getByLabelText("Quantity of line 1"), { target: { value: "9" } });
    }],
    ["a quantity it cannot hold", "errors.quantity", () => {
      fireEvent.change(screen.getByLabelText("Quantity of line 1"), { target: { value: "99999999" } });
    }],
    ["a discount above the price", "errors.discountOverLimit", () => {
      fireEvent.change(screen.getByLabelText("Discount of line 1"), { target: { value: "5000" } });
    }],
  ])("shows '—' for the lines and totals of a bill refused for %s, and nothing is paid or saved against them",
    async (_name, key, refuse) => {
      const refused = (d: InvoiceDraft) => d.lines[0].qtyMilli > 1000 || d.lines[0].lineDiscountPaisa > 450_000;
      api.posContext.mockResolvedValue({ ...context, settings: { ...context.settings, itemizedDiscounts: true } });
      api.previewInvoice.mockImplementation(async (draft: InvoiceDraft) => {
        if (refused(draft)) throw new CommandError("validation", key);
        return previewOf(draft);
      });
      renderPos();
      await screen.findByTestId("item-search");
      await scan("OIL4");
      await waitFor(() => expect(total()).toBe("Rs. 4,500"));
      fireEvent.change(screen.getByTestId("cash-received"), { target: { value: "5000" } });
      await waitFor(() => expect(screen.getByTestId("change-due").textContent).toBe("Rs. 500"));
      refuse();
      await screen.findByTestId("pos-error");
      expect(total()).toBe("—");
      expect(screen.getByTestId("gross").textContent).toBe("Amount—");
      // The line keeps what names it, not a figure of the bill that was refused.
      expect(screen.getByTestId("line-description").textContent).toBe("Oil 4L");
      expect(screen.getByTestId("line-amount").textContent).toBe("—");
      expect(screen.queryByTestId("change-due")).toBeNull();
      expect(screen.getByText("Change").nextElementSibling?.textContent).toBe("—");
      expect((screen.getByTestId("save-bill") as HTMLButtonElement).disabled).toBe(true);
      // A line added while the bill is refused is named by the item entered, and has no figure either.
      api.searchProducts.mockResolvedValue({ rows: [{ ...oil, id: 2, variantId: 12, name: "Air filter", code: "FLT", barcode: "" }], total: 1 });
      await scan("FLT");
      await waitFor(() => expect(screen.getAllByTestId("pos-line")).toHaveLength(2));
      await waitFor(() => expect(screen.getAllByTestId("line-description").map((d) => d.textContent)).toEqual(["Oil 4L", "Air filter"]));
      expect(screen.getAllByTestId("line-amount").map((d) => d.textContent)).toEqual(["—", "—"]);
      expect(total()).toBe("—");
      // Corrected, the bill is priced again and can be paid.
      fireEvent.click(screen.getByLabelText("Remove line 1"));
      await waitFor(() => expect(total()).toBe("Rs. 4,500"));
      expect(screen.queryByTestId("pos-error")).toBeNull();
      expect(screen.getByTestId("change-due").textContent).toBe("Rs. 500");
      expect((screen.getByTestId("save-bill") as HTMLButtonElement).disabled).toBe(false);
    });
});

describe("counter: each refusal says its own cause, on its own box", () => {
  const warning = /credit|paid in full/i;
  it.each([
    ["a walk-in paid in part, in cash (credit off)", async () => {
      // Paid in part in a split first, the back end warned that a walk-in pays in full; in cash that is not the cause.
      fireEvent.change(screen.getByTestId("cash-received"), { target: { value: "2000" } });
      await screen.findByTestId("pos-error");
      fireEvent.click(screen.getByRole("button", { name: "Split / card" }));
      fireEvent.change(screen.getByLabelText("Amount 1"), { target: { value: "2000" } });
      await screen.findByText(warning);
      fireEvent.click(screen.getByRole("button", { name: "Cash" }));
    }, "The cash received is less than the cash payment.", null, () => {
      expect(within(screen.getByTestId("payment-panel")).getByText("Not enough")).toBeTruthy();
    }],
    ["\"2oo\" typed as the cash received", async () => {
      fireEvent.change(screen.getByTestId("cash-received"), { target: { value: "2" } });
      await screen.findByTestId("pos-error");
      fireEvent.change(screen.getByTestId("cash-received"), { target: { value: "2oo" } });
    }, null, ["cash-received", "Cash received [F4] (an amount written like 1250)"], () => {
      expect(screen.getByText("Change").nextElementSibling?.textContent).toBe("—");
    }],
    ["a quantity below zero on a line sold", async () => {
      fireEvent.change(screen.getByLabelText("Quantity of line 1"), { target: { value: "-1" } });
    }, null, ["Quantity of line 1",
      "Quantity of line 1 (a quantity above 0; goods coming back are taken back with Return on their invoice)"], () => {
      expect(screen.getByTestId("line-amount").textContent).toBe("—");
      expect(api.previewInvoice.mock.calls.every(([d]) => d.lines[0].qtyMilli > 0)).toBe(true);
    }],
  ] as const)("%s", async (_name, act1, error, box, more) => {
    api.previewInvoice.mockImplementation(async (draft: InvoiceDraft) => {
      const answer = previewOf(draft);
      const total = answer.totals.totalPaisa;
      if ((draft.cashTenderedPaisa ?? Infinity) < total) throw new CommandError("validation", "errors.tenderedLess");
      const paid = draft.payInFull ? total : draft.payments.reduce((sum, p) => sum + p.amountPaisa, 0);
      return { ...answer, warnings: paid < total ? [{ line: 0, key: "pos.mustPayInFull" }] : [],
        payments: { ...answer.payments, paidPaisa: paid, creditPaisa: total - paid } };
    });
    renderPos();
    await screen.findByTestId("item-search");
    await scan("OIL4");
    await waitFor(() => expect(total()).toBe("Rs. 4,500"));
    await act1();
    await new Promise((r) => setTimeout(r, 200));
    await waitFor(() => expect(screen.getByTestId("pos-bill").dataset.answer).toBe(screen.getByTestId("pos-bill").dataset.bill));
    expect(screen.queryByTestId("pos-error")?.textContent ?? null).toBe(error);
    expect(document.body.textContent).not.toMatch(warning);
    const marked = [...document.querySelectorAll('[aria-invalid="true"]')];
    if (box === null) {
      expect(marked).toEqual([]);
    } else {
      const [name, reason] = box;
      expect(marked).toEqual([name === "cash-received" ? screen.getByTestId(name) : screen.getByLabelText(name)]);
      expect(screen.getByTestId("save-blocked").textContent).toBe(`Not saved until these boxes are corrected: ${reason}.`);
    }
    expect((screen.getByTestId("save-bill") as HTMLButtonElement).disabled).toBe(true);
    more();
  });

  it("takes a quantity below zero on a buy-back line", async () => {
    renderPos();
    await screen.findByTestId("item-search");
    fireEvent.click(screen.getByTestId("buyback"));
    await scan("OIL4");
    await screen.findByTestId("pos-line");
    fireEvent.change(screen.getByLabelText("Quantity of line 1"), { target: { value: "-3" } });
    expect(screen.getByLabelText("Quantity of line 1").getAttribute("aria-invalid")).toBe("false");
    await waitFor(() => expect(lastPreviewDraft().lines[0]).toMatchObject({ kind: "buyback", qtyMilli: -3000 }));
  });
});

describe("counter: no figure of another bill, or of a box that does not read", () => {
  const filter: ProductRow = { ...oil, id: 2, variantId: 12, name: "Air filter", code: "FLT", barcode: "" };
  const bill = () => screen.getByTestId("pos-bill");
  const shown = () => ({
    amounts: screen.getAllByTestId("line-amount").map((a) => a.textContent),
    gross: screen.getByTestId("gross").textContent,
    total: total(),
    answer: bill().dataset.answer,
  });

  it.each([
    ["a line added to a refused bill, its answer on its way", async (release: () => void) => {
      fireEvent.change(screen.getByLabelText("Discount of line 1"), { target: { value: "5000" } });
      await screen.findByTestId("pos-error");
      api.searchProducts.mockResolvedValue({ rows: [filter], total: 1 });
      await scan("FLT");
      await waitFor(() => expect(api.previewInvoice.mock.calls.at(-1)![0].lines).toHaveLength(2));
      return release;
    }, { amounts: ["—", "—"], gross: "Amount—", total: "—", answer: "pending" }],
    ["a quantity that does not read", async () => {
      fireEvent.change(screen.getByLabelText("Quantity of line 1"), { target: { value: "1.5" } });
      return null;
    }, { amounts: ["—"], gross: "Amount—", total: "—", answer: "answered" }],
    ["a priced bill changed, its answer on its way", async (release: () => void) => {
      fireEvent.change(screen.getByLabelText("Quantity of line 1"), { target: { value: "3" } });
      await waitFor(() => expect(api.previewInvoice.mock.calls.at(-1)![0].lines[0].qtyMilli).toBe(3000));
      return release;
    }, { amounts: ["Rs. 4,500"], gross: "AmountRs. 4,500", total: "Rs. 4,500", answer: "pending" }],
  ] as const)("%s", async (_name, change, want) => {
    api.posContext.mockResolvedValue({ ...context, settings: { ...context.settings, itemizedDiscounts: true } });
    // Answers are held once the bill has been priced once; a bill with a discount above the price is refused.
    let held = false;
    const gate = deferred<void>();
    api.previewInvoice.mockImplementation(async (draft: InvoiceDraft) => {
      if (held && (draft.lines.length > 1 || draft.lines[0].qtyMilli > 1000)) await gate.promise;
      if (draft.lines[0].lineDiscountPaisa > 450_000) throw new CommandError("validation", "errors.discountOverLimit");
      return previewOf(draft);
    });
    renderPos();
    await screen.findByTestId("item-search");
    await scan("OIL4");
    await waitFor(() => expect(total()).toBe("Rs. 4,500"));
    const before = Number(bill().dataset.bill);
    expect(bill().dataset.answer).toBe(String(before));
    held = true;
    const release = await change(() => gate.resolve());
    await new Promise((r) => setTimeout(r, 200));
    const now = shown();
    expect({ ...now, answer: now.answer === bill().dataset.bill ? "answered" : now.answer }).toEqual(want);
    if (!release) return;
    // Its answer in, the figures answer the bill as it stands.
    await act(async () => release());
    await waitFor(() => expect(bill().dataset.answer).toBe(bill().dataset.bill));
    expect(Number(bill().dataset.bill)).toBeGreaterThan(before);
  });
});

describe("counter: a refused bill keeps its lines named", () => {
  const phone: ProductRow = { ...oil, id: 3, variantId: 13, name: "Phone X", code: "PHX", barcode: "", retailPricePaisa: 5_000_000 };
  const lineOf = (n: number) => screen.getAllByTestId("pos-line")[n - 1];
  const serialBox = (n: number) => within(lineOf(n)).queryByLabelText("Scan serial / IMEI");

  /** The back end: each item named its own way, a phone taking serials; `refuse` bills are refused. */
  function serve(refuse: (draft: InvoiceDraft) => boolean) {
    api.previewInvoice.mockImplementation(async (draft: InvoiceDraft) => {
      if (refuse(draft)) throw new CommandError("validation", "errors.outOfStock");
      const answer = previewOf(draft);
      return {
        ...answer,
        lines: draft.lines.map((l, i) => ({
          // The phone's price for its unit is the back end's, not the row's.
          ...answer.lines[i], serialized: l.variantId === 13, unitPricePaisa: l.variantId === 13 ? 4_900_000 : 450_000,
          description: l.variantId === 13 ? "Phone X" : l.variantId === 11 ? "Oil 4L" : l.description ?? "",
        })),
      };
    });
  }
  const beyondStock = (d: InvoiceDraft) => d.lines.some((l) => l.kind !== "buyback" && l.qtyMilli > 5000);
  async function priced() {
    await waitFor(() => {
      expect(screen.getByTestId("total").dataset.pending).toBe("false");
      expect(screen.getByTestId("line-amount").textContent).toMatch(/^Rs\. /);
    });
  }
  async function qtyOfLine1(text: string) {
    fireEvent.change(screen.getByLabelText("Quantity of line 1"), { target: { value: text } });
  }

  it.each([
    ["an item", {}, beyondStock, async () => {
      await scan("OIL4");
      await priced();
      await qtyOfLine1("9");
    }, { name: "Oil 4L", serials: false, price: "Rs. 4,500" }],
    ["a serialised item", {}, beyondStock, async () => {
      api.searchProducts.mockResolvedValue({ rows: [phone], total: 1 });
      await scan("PHX");
      await priced();
      await qtyOfLine1("9");
    }, { name: "Phone X", serials: true, price: "Rs. 49,000" }],
    ["a labour line", { layout: "service", modules: ["services"] }, beyondStock, async () => {
      fireEvent.click(screen.getByRole("button", { name: "Add labour" }));
      fireEvent.change(await screen.findByLabelText("Labour (what was done)"), { target: { value: "Tuning" } });
      fireEvent.change(screen.getByLabelText("Price of line 1"), { target: { value: "800" } });
      await priced();
      await qtyOfLine1("9");
    }, { name: null, serials: false, price: null }],
    ["a buy-back line never priced", {}, (d: InvoiceDraft) => d.lines.some((l) => l.kind === "buyback"), async () => {
      fireEvent.click(screen.getByTestId("buyback"));
      await scan("OIL4");
    }, { name: "Oil 4L", serials: false, price: "Rs. 4,500" }],
  ] as const)("%s: the name, its own boxes and figures stay, the amount is unknown", async (_kind, over, refuse, build, want) => {
    serve(refuse);
    renderPos(over as Partial<AppStatus>);
    await screen.findByTestId("item-search");
    await build();
    await screen.findByTestId("pos-error");
    await waitFor(() => expect(screen.getByTestId("line-amount").textContent).toBe("—"));
    expect(total()).toBe("—");
    const line = lineOf(1);
    if (want.name === null) {
      expect((within(line).getByLabelText("Labour (what was done)") as HTMLInputElement).value).toBe("Tuning");
      expect((within(line).getByLabelText("Price of line 1") as HTMLInputElement).value).toBe("800");
    } else {
      expect(within(line).getByTestId("line-description").textContent).toBe(want.name);
      expect(line.querySelector(".line-price")?.textContent).toBe(want.price);
    }
    expect(serialBox(1) !== null).toBe(want.serials);
    if (_kind.startsWith("a buy-back")) expect(within(line).getByText("Buy-back")).toBeTruthy();
  });

  it("a line kept over a lock comes back named though its bill is refused", async () => {
    serve(beyondStock);
    api.searchProducts.mockResolvedValue({ rows: [phone], total: 1 });
    const { client } = renderScreen(<PosScreen printing={printing} />, { status: status(), route: "/pos", keptBills });
    await screen.findByTestId("item-search");
    await scan("PHX");
    await priced();
    await qtyOfLine1("9");
    await screen.findByTestId("pos-error");
    // The lock: the counter goes, the page's result cache and the kept bill stay.
    cleanup();
    renderScreen(<PosScreen printing={printing} />, { status: status(), route: "/pos", keptBills, client });
    await screen.findByTestId("pos-error");
    expect((screen.getByLabelText("Quantity of line 1") as HTMLInputElement).value).toBe("9");
    expect(within(lineOf(1)).getByTestId("line-description").textContent).toBe("Phone X");
    expect(serialBox(1)).not.toBeNull();
    expect(screen.getByTestId("line-amount").textContent).toBe("—");
  });

  it("a line added under a refused payment is named, takes its serials and shows this very bill's figures", async () => {
    serve((d) => (d.cashTenderedPaisa ?? Infinity) < previewOf(d).totals.totalPaisa);
    renderPos();
    await screen.findByTestId("item-search");
    fireEvent.change(screen.getByTestId("cash-received"), { target: { value: "1000" } });
    api.searchProducts.mockResolvedValue({ rows: [phone], total: 1 });
    await scan("PHX");
    await screen.findByTestId("pos-error");
    await waitFor(() => expect(total()).toBe("Rs. 50,000"));
    expect(within(lineOf(1)).getByTestId("line-description").textContent).toBe("Phone X");
    expect(serialBox(1)).not.toBeNull();
    expect(screen.getByTestId("line-amount").textContent).toBe("Rs. 50,000");
    // Nothing is saved while the payment is refused.
    expect((screen.getByTestId("save-bill") as HTMLButtonElement).disabled).toBe(true);
    expect(within(screen.getByTestId("payment-panel")).getByText("Not enough")).toBeTruthy();
  });
});

describe("counter: serial numbers", () => {
  const phone: ProductRow = { ...oil, id: 3, variantId: 13, name: "Phone X", code: "PHX", barcode: "", retailPricePaisa: 4_500_000 };
  const qty = () => (screen.getByLabelText("Quantity of line 1") as HTMLInputElement).value;
  async function scanSerial(serial: string) {
    const box = await within(screen.getAllByTestId("pos-line")[0]).findByLabelText("Scan serial / IMEI");
    fireEvent.change(box, { target: { value: serial } });
    fireEvent.keyDown(box, { key: "Enter" });
  }

  beforeEach(() => {
    // The back end: the phone takes serials, and asks for them while their count differs from its units.
    api.searchProducts.mockResolvedValue({ rows: [phone], total: 1 });
    api.previewInvoice.mockImplementation(async (draft: InvoiceDraft) => {
      const answer = previewOf(draft);
      return {
        ...answer,
        lines: answer.lines.map((l) => ({ ...l, description: "Phone X", serialized: true })),
        warnings: draft.lines.flatMap((l, i) =>
          (l.serials ?? []).length * 1000 !== Math.abs(l.qtyMilli) ? [{ line: i + 1, key: "pos.serialsNeeded" }] : []),
      };
    });
  });

  it("keeps a typed quantity, asks for the serials still missing and saves once they are in", async () => {
    renderPos();
    await screen.findByTestId("item-search");
    await scan("PHX");
    await screen.findByTestId("pos-line");
    fireEvent.change(screen.getByLabelText("Quantity of line 1"), { target: { value: "2" } });
    await waitFor(() => expect(total()).toBe("Rs. 90,000"));
    await scanSerial("IMEI-1");
    await waitFor(() => expect(lastPreviewDraft().lines[0]).toMatchObject({ qtyMilli: 2000, serials: ["IMEI-1"] }));
    expect(qty()).toBe("2");
    expect(await screen.findByText("Scan 1 more serial number.")).toBeTruthy();
    expect(total()).toBe("Rs. 90,000");
    const save = screen.getByTestId("save-bill") as HTMLButtonElement;
    expect(save.disabled).toBe(true);
    expect(screen.getByTestId("save-blocked").textContent).toBe("Not saved until each unit has its serial number: scan them on line 1.");
    fireEvent.keyDown(window, { key: "Enter", ctrlKey: true });
    expect(api.saveInvoice).not.toHaveBeenCalled();

    await scanSerial("IMEI-2");
    await waitFor(() => expect(save.disabled).toBe(false));
    expect(qty()).toBe("2");
    expect(screen.queryByTestId("line-warning")).toBeNull();
    expect(screen.queryByTestId("save-blocked")).toBeNull();

    // The back end finds one of them in another warehouse: said, with where, and marked on its chip.
    api.saveInvoice.mockRejectedValue(new CommandError("validation", "errors.serialNotInStock", "errors.serialInWarehouse",
      { serial: "IMEI-2", warehouse: "Godown" }));
    fireEvent.click(save);
    expect((await screen.findByTestId("pos-error")).textContent).toBe("That serial number is not in stock. IMEI-2 is in Godown.");
    expect(api.saveInvoice).toHaveBeenCalledWith(expect.objectContaining({
      lines: [expect.objectContaining({ qtyMilli: 2000, serials: ["IMEI-1", "IMEI-2"] })],
    }));
    const chips = screen.getAllByTestId("serial-chip");
    expect(chips.map((c) => [c.textContent, c.dataset.refused])).toEqual([["IMEI-1×", undefined], ["IMEI-2×", "true"]]);
  });

  it("takes a traded-in phone's IMEI on its buy-back line as a sale line does, with the same refusals", async () => {
    api.variantLots.mockResolvedValue({ serials: ["IN-STOCK-1"], batches: [] });
    renderPos();
    await screen.findByTestId("item-search");
    fireEvent.click(screen.getByTestId("buyback"));
    await scan("PHX");
    await screen.findByTestId("pos-line");
    const line = screen.getAllByTestId("pos-line")[0];
    expect(within(line).getByText("Buy-back")).toBeTruthy();
    // No IMEI: the line asks for it and Save waits.
    expect(await screen.findByText("Scan 1 more serial number.")).toBeTruthy();
    const save = screen.getByTestId("save-bill") as HTMLButtonElement;
    expect(save.disabled).toBe(true);
    expect(screen.getByTestId("save-blocked").textContent).toBe("Not saved until each unit has its serial number: scan them on line 1.");
    // A phone taken in is not one in stock: the box suggests none of those.
    const serialBox = within(line).getByLabelText("Scan serial / IMEI");
    expect(serialBox.getAttribute("list")).toBeNull();
    expect(document.querySelector("datalist")).toBeNull();
    // Two phones traded in: each IMEI scanned counts one more taken in.
    await scanSerial("IMEI-OLD-1");
    await scanSerial("IMEI-OLD-2");
    expect(qty()).toBe("-2");
    await waitFor(() => expect(lastPreviewDraft().lines[0]).toMatchObject({
      kind: "buyback", qtyMilli: -2000, serials: ["IMEI-OLD-1", "IMEI-OLD-2"],
    }));
    await waitFor(() => expect(save.disabled).toBe(false));
    expect(screen.queryByTestId("line-warning")).toBeNull();

    // The back end finds one of them in stock already: said, with where, and marked on its chip.
    api.saveInvoice.mockRejectedValue(new CommandError("validation", "errors.serialInStock", "errors.serialInWarehouse",
      { serial: "IMEI-OLD-2", warehouse: "Main" }));
    fireEvent.click(save);
    expect((await screen.findByTestId("pos-error")).textContent).toBe("That serial number is already in stock. IMEI-OLD-2 is in Main.");
    expect(api.saveInvoice).toHaveBeenCalledWith(expect.objectContaining({
      lines: [expect.objectContaining({ kind: "buyback", qtyMilli: -2000, serials: ["IMEI-OLD-1", "IMEI-OLD-2"] })],
    }));
    expect(screen.getAllByTestId("serial-chip").map((c) => [c.textContent, c.dataset.refused]))
      .toEqual([["IMEI-OLD-1×", undefined], ["IMEI-OLD-2×", "true"]]);
  });

  it("raises an untyped quantity with the serials scanned, and lowers none when one is taken off", async () => {
    renderPos();
    await screen.findByTestId("item-search");
    await scan("PHX");
    await screen.findByTestId("pos-line");
    for (const serial of ["A1", "B2", "C3"]) await scanSerial(serial);
    expect(qty()).toBe("3");
    fireEvent.click(screen.getByLabelText("Remove C3"));
    expect(qty()).toBe("3");
    await waitFor(() => expect(lastPreviewDraft().lines[0]).toMatchObject({ qtyMilli: 3000, serials: ["A1", "B2"] }));
    expect(await screen.findByText("Scan 1 more serial number.")).toBeTruthy();
  });
});

describe("counter: a correction", () => {
  const oilLine = {
    kind: "product", variantId: 11, freeServiceId: null, qtyMilli: 5000, saleUnitId: null, unitPricePaisa: 450_000,
    discountedPricePaisa: null, lineDiscountPaisa: 0, vehicleType: null, serials: [], batchId: null,
  } as const;

  /**
   * The counter correcting INV-9 (five oils), under the page's one watch over moves, with a menu link; the
   * counter drawn by `counter` (the counter alone by default).
   */
  async function correcting(counter: ReactNode = <PosScreen printing={printing} />) {
    api.invoiceDraft.mockResolvedValue({ ...emptyDraft("retail", settings), lines: [oilLine] });
    api.getInvoice.mockResolvedValue(invoiceView({}, { id: 9, invoiceNo: "INV-9" }));
    api.editInvoice.mockResolvedValue(invoiceView({}, { id: 9, invoiceNo: "INV-9" }));
    renderScreen(<LeaveGuardHost><nav><Link to="/">Home</Link></nav>{counter}</LeaveGuardHost>,
      { status: status(), route: "/pos?edit=9", keptBills });
    await screen.findByRole("heading", { name: "Correcting INV-9" });
    await waitFor(() => expect(total()).toBe("Rs. 22,500"));
    fireEvent.change(screen.getByLabelText("Quantity of line 1"), { target: { value: "6" } });
    await waitFor(() => expect(total()).toBe("Rs. 27,000"));
  }

  it("asks before a changed correction is left; staying keeps it, leaving ends it unsaved", async () => {
    await correcting();
    fireEvent.click(screen.getByRole("link", { name: "Home" }));
    const question = await screen.findByTestId("discard-question");
    expect(within(question).getByRole("heading").textContent).toBe("Discard the correction to INV-9?");
    fireEvent.click(within(question).getByRole("button", { name: "Keep editing" }));
    await waitFor(() => expect(screen.queryByTestId("discard-question")).toBeNull());
    expect(screen.getByRole("heading", { name: "Correcting INV-9" })).toBeTruthy();
    expect((screen.getByLabelText("Quantity of line 1") as HTMLInputElement).value).toBe("6");

    fireEvent.click(screen.getByRole("link", { name: "Home" }));
    fireEvent.click(within(await screen.findByTestId("discard-question")).getByRole("button", { name: "Discard correction" }));
    await screen.findByRole("heading", { name: "Point of sale" });
    expect(screen.getByTestId("no-items")).toBeTruthy();
    expect(api.editInvoice).not.toHaveBeenCalled();
  });

  it("a lock under its leave question takes the question away unanswered; its person finds the correction as left", async () => {
    let locked: (yes: boolean) => void = () => {};
    /** The signed-in frame around the counter: a lock takes it away, the sign-in brings it back. */
    function Frame() {
      const [isLocked, setLocked] = useState(false);
      locked = setLocked;
      const at = useLocation();
      return isLocked ? <p data-testid="signed-out">{at.pathname + at.search}</p> : <PosScreen printing={printing} />;
    }
    await correcting(<Frame />);
    fireEvent.click(screen.getByRole("link", { name: "Home" }));
    await screen.findByTestId("discard-question");

    act(() => locked(true));
    expect(screen.queryByTestId("discard-question")).toBeNull();
    expect(screen.getByTestId("signed-out").textContent).toBe("/pos?edit=9");
    expect(window.localStorage.getItem("qalix.counterCorrection.1")).not.toBeNull();

    act(() => locked(false));
    await screen.findByRole("heading", { name: "Correcting INV-9" });
    await waitFor(() => expect(total()).toBe("Rs. 27,000"));
    expect((screen.getByLabelText("Quantity of line 1") as HTMLInputElement).value).toBe("6");
    expect(screen.queryByTestId("discard-question")).toBeNull();
    expect(api.editInvoice).not.toHaveBeenCalled();
  });

  it("while its question is open, the counter's keys are the question's alone", async () => {
    api.repeatLast.mockResolvedValue([]);
    await correcting();
    fireEvent.click(screen.getByRole("link", { name: "Home" }));
    const question = await screen.findByTestId("discard-question");
    for (const key of [{ key: "Enter", ctrlKey: true }, { key: "F2" }, { key: "F3" }, { key: "F4" }, { key: "F8" }, { key: "F9" }]) {
      fireEvent.keyDown(window, key);
    }
    await act(async () => undefined);
    // No Save correction dialog under the question, no picker, nothing repeated; the focus stays on the question.
    expect(screen.queryByRole("dialog")).toBeNull();
    expect(screen.getAllByRole("alertdialog")).toEqual([question]);
    expect(question.contains(document.activeElement)).toBe(true);
    expect(api.repeatLast).not.toHaveBeenCalled();
    expect(api.editInvoice).not.toHaveBeenCalled();
    // Esc answers the question (keep editing) and is not the first Esc of a clear.
    fireEvent.keyDown(document.activeElement!, { key: "Escape" });
    await waitFor(() => expect(screen.queryByTestId("discard-question")).toBeNull());
    expect(screen.queryByText("Press Esc again to clear this bill.")).toBeNull();
    expect((screen.getByLabelText("Quantity of line 1") as HTMLInputElement).value).toBe("6");
  });

  it.each([
    ["comes back as typed", 5000, "6", "Rs. 27,000"],
    ["gives way to the invoice corrected elsewhere meanwhile", 4000, "4", "Rs. 18,000"],
  ])("a changed correction left by a lock or a reload %s", async (_name, storedQty, qty, shown) => {
    await correcting();
    expect(window.localStorage.getItem("qalix.counterCorrection.1")).not.toBeNull();
    // The counter goes (a lock, a reload) with the address it was on.
    cleanup();
    api.invoiceDraft.mockResolvedValue({ ...emptyDraft("retail", settings), lines: [{ ...oilLine, qtyMilli: storedQty }] });
    renderScreen(<LeaveGuardHost><nav><Link to="/">Home</Link></nav><PosScreen printing={printing} /></LeaveGuardHost>,
      { status: status(), route: "/pos?edit=9", keptBills });
    await screen.findByRole("heading", { name: "Correcting INV-9" });
    await waitFor(() => expect(total()).toBe(shown));
    expect((screen.getByLabelText("Quantity of line 1") as HTMLInputElement).value).toBe(qty);
    // Changes that go because the invoice was saved by someone else meanwhile do not go without a word.
    expect(screen.queryByTestId("pos-message")?.textContent ?? null).toBe(qty === "6" ? null
      : "INV-9 was saved by someone else since your correction began: it opens as it now stands, and your unsaved changes to it are gone.");
    fireEvent.click(screen.getByRole("link", { name: "Home" }));
    if (qty === "6") {
      fireEvent.click(within(await screen.findByTestId("discard-question")).getByRole("button", { name: "Discard correction" }));
      await screen.findByRole("heading", { name: "Point of sale" });
    } else {
      expect(screen.queryByTestId("discard-question")).toBeNull();
    }
    await waitFor(() => expect(window.localStorage.getItem("qalix.counterCorrection.1")).toBeNull());
  });

  it("a refused box of a changed correction comes back refused after a lock, and nothing is saved", async () => {
    await correcting();
    fireEvent.change(screen.getByLabelText("Bill discount"), { target: { value: "amount" } });
    fireEvent.change(screen.getByLabelText("Discount"), { target: { value: "10%" } });
    await act(async () => undefined);
    cleanup();
    renderScreen(<LeaveGuardHost><nav><Link to="/">Home</Link></nav><PosScreen printing={printing} /></LeaveGuardHost>,
      { status: status(), route: "/pos?edit=9", keptBills });
    await screen.findByRole("heading", { name: "Correcting INV-9" });
    const box = () => screen.getByLabelText("Discount") as HTMLInputElement;
    await waitFor(() => expect(box().value).toBe("10%"));
    expect((screen.getByLabelText("Quantity of line 1") as HTMLInputElement).value).toBe("6");
    await waitFor(() => expect(box().getAttribute("aria-invalid")).toBe("true"));
    await waitFor(() => expect(screen.getByTestId("save-blocked").textContent).toContain("Discount"));
    fireEvent.keyDown(window, { key: "Enter", ctrlKey: true });
    await act(async () => undefined);
    expect(api.editInvoice).not.toHaveBeenCalled();
  });

  it.each([
    ["an exchange's new bill", invoiceView({ fromExchange: true }, { id: 8, invoiceNo: "INV-8" }),
      "This bill came from an exchange and cannot be corrected or deleted."],
    ["a bill whose phone was bought back since", invoiceView({
      items: [storedItem({ id: 21, description: "Phone X", serials: ["356938035643908"], offBillSerials: ["356938035643908"] })],
    }, { id: 8, invoiceNo: "INV-8" }),
    "A unit sold on this invoice came back into stock since, so the invoice can no longer be corrected. " +
      "356938035643908 of Phone X came back into stock after this sale (bought back or booked in again), so it is no longer on this bill."],
  ])("does not open %s: it says why and leaves a plain bill, saved as a new sale", async (_name, view, said) => {
    api.invoiceDraft.mockResolvedValue({ ...emptyDraft("retail", settings), lines: [oilLine] });
    api.getInvoice.mockResolvedValue(view);
    api.saveInvoice.mockResolvedValue(invoiceView({}, { id: 30, invoiceNo: "INV-30" }));
    renderScreen(<PosScreen printing={printing} />, { status: status(), route: "/pos?edit=8", keptBills });
    expect((await screen.findByTestId("pos-message")).textContent).toBe(said);
    expect(screen.getByRole("heading", { name: "Point of sale" })).toBeTruthy();
    expect(screen.getByTestId("no-items")).toBeTruthy();
    // No correction is left behind: a bill made here is a sale of its own.
    await scan("OIL4");
    await waitFor(() => expect(total()).toBe("Rs. 4,500"));
    fireEvent.keyDown(window, { key: "Enter", ctrlKey: true });
    await waitFor(() => expect(api.saveInvoice).toHaveBeenCalledTimes(1));
    expect(api.editInvoice).not.toHaveBeenCalled();
    expect(screen.queryByRole("heading", { name: /^Correcting/ })).toBeNull();
  });

  it("a saved correction moves on to a new bill without asking", async () => {
    await correcting();
    fireEvent.keyDown(window, { key: "Enter", ctrlKey: true });
    fireEvent.change(await screen.findByLabelText("Reason"), { target: { value: "one more oil" } });
    fireEvent.click(within(screen.getByRole("dialog")).getByRole("button", { name: "Save correction" }));
    expect((await screen.findByTestId("pos-message")).textContent).toBe("Invoice INV-9 corrected.");
    await screen.findByRole("heading", { name: "Point of sale" });
    expect(screen.queryByTestId("discard-question")).toBeNull();
    expect(api.editInvoice).toHaveBeenCalledWith(9, expect.objectContaining({ lines: [expect.objectContaining({ qtyMilli: 6000 })] }), "one more oil");
  });

  it("a correction refused as saved elsewhere since reads the bill again and says so", async () => {
    await correcting();
    api.editInvoice.mockRejectedValue(new CommandError("validation", "errors.invoiceSavedSince"));
    // As another till left it: seven oils.
    api.invoiceDraft.mockResolvedValue({ ...emptyDraft("retail", settings), lines: [{ ...oilLine, qtyMilli: 7000 }] });
    fireEvent.keyDown(window, { key: "Enter", ctrlKey: true });
    fireEvent.change(await screen.findByLabelText("Reason"), { target: { value: "one more oil" } });
    fireEvent.click(within(screen.getByRole("dialog")).getByRole("button", { name: "Save correction" }));
    expect((await screen.findByTestId("pos-message")).textContent).toBe(
      "INV-9 was saved by someone else since your correction began: it opens as it now stands, and your unsaved changes to it are gone.");
    await waitFor(() => expect(total()).toBe("Rs. 31,500"));
    expect(screen.getByRole("heading", { name: "Correcting INV-9" })).toBeTruthy();
    expect(screen.queryByRole("dialog")).toBeNull();
    expect(api.editInvoice).toHaveBeenCalledTimes(1);
  });
});

describe("counter: exchange", () => {
  // A line counted and a phone named by its serial: both go to the exchange as the return chose them.
  const start = {
    invoiceId: 7, invoiceNo: "INV-0007", customerId: null, reason: "wrong grade", valuePaisa: 300_000,
    lines: [{ invoiceItemId: 3, qtyMilli: 1000, restock: true },
      { invoiceItemId: 4, qtyMilli: 1000, restock: true, serials: ["356938035643908"] }],
  };
  beforeEach(() => {
    api.getInvoice.mockResolvedValue(invoice7());
    api.exchangeValue.mockResolvedValue(start.valuePaisa);
  });

  it("sells the replacement against the goods back, then prints the credit note before the new bill", async () => {
    api.previewInvoice.mockImplementation(async (draft: InvoiceDraft) => {
      const answer = previewOf(draft);
      const used = Math.min(answer.totals.totalPaisa, draft.exchangeCreditPaisa ?? 0);
      return { ...answer, exchangeUsedPaisa: used, exchangeLeftPaisa: (draft.exchangeCreditPaisa ?? 0) - used };
    });
    api.exchange.mockResolvedValue({
      id: 1, differencePaisa: 150_000, settlement: "collected",
      creditNote: { id: 2, returnNo: "CN-0002" },
      invoice: { invoice: { id: 8, invoiceNo: "INV-0008", totalPaisa: 450_000, changePaisa: 0, creditPaisa: 0 }, vehicle: null },
    });
    renderScreen(<PosScreen printing={printing} />, { status: status({ modules: ["exchanges"] }), route: "/pos", routeState: { exchange: start }, keptBills });
    await screen.findByRole("heading", { name: "Exchange for INV-0007" });
    expect(screen.getByText("Goods back from INV-0007").closest(".total-row")?.textContent).toContain("Rs. -3,000");
    await scan("OIL4");
    await waitFor(() => expect(total()).toBe("Rs. 4,500"));
    expect(lastPreviewDraft().exchangeCreditPaisa).toBe(300_000);
    // The payment panel asks only for what the goods back do not cover.
    expect(screen.getByText("To pay").parentElement?.textContent).toBe("To payRs. 1,500");

    await savable();
    fireEvent.keyDown(window, { key: "Enter", ctrlKey: true });
    const strip = await screen.findByTestId("last-saved");
    expect(strip.textContent).toContain("Saved INV-0008 · Rs. 4,500");
    expect(api.saveInvoice).not.toHaveBeenCalled();
    expect(api.exchange).toHaveBeenCalledWith({
      invoiceId: 7, lines: start.lines, reason: "wrong grade", settlement: "refunded",
      draft: expect.objectContaining({ exchangeCreditPaisa: 300_000, payInFull: true, lines: [expect.objectContaining({ variantId: 11 })] }),
    });
    await waitFor(() => expect(printing.invoice).toHaveBeenCalledTimes(1));
    expect(printing.creditNote).toHaveBeenCalledWith(expect.objectContaining({ returnNo: "CN-0002" }));
    expect(printing.creditNote.mock.invocationCallOrder[0]).toBeLessThan(printing.invoice.mock.invocationCallOrder[0]);
    // The exchange ends with the save: the next bill is an ordinary one.
    expect(screen.getByRole("heading", { name: "Point of sale" })).toBeTruthy();
    expect(screen.queryByText("Goods back from INV-0007")).toBeNull();
  });

  it("offers the surplus back in cash to a walk-in and keeps the bill when the exchange is refused", async () => {
    api.previewInvoice.mockImplementation(async (draft: InvoiceDraft) => {
      const answer = previewOf(draft);
      return { ...answer, exchangeUsedPaisa: answer.totals.totalPaisa, exchangeLeftPaisa: 600_000 - answer.totals.totalPaisa };
    });
    api.exchange.mockRejectedValue(new CommandError("validation", "errors.exchangeLocked"));
    api.exchangeValue.mockResolvedValue(600_000);
    renderScreen(<PosScreen printing={printing} />,
      { status: status({ modules: ["exchanges"] }), route: "/pos", routeState: { exchange: { ...start, valuePaisa: 600_000 } } });
    await screen.findByTestId("item-search");
    await scan("OIL4");
    await waitFor(() => expect(screen.getByText("To give back").parentElement?.textContent).toBe("To give backRs. 1,500"));
    const settle = screen.getByRole("combobox", { name: "Settle the difference" }) as HTMLSelectElement;
    expect([...settle.options].map((o) => o.textContent)).toEqual(["Give back in cash"]);
    await savable();
    fireEvent.click(screen.getByTestId("save-bill"));
    await screen.findByTestId("pos-error");
    expect(screen.getAllByTestId("pos-line")).toHaveLength(1);
    expect(screen.getByRole("heading", { name: "Exchange for INV-0007" })).toBeTruthy();
    expect(printing.creditNote).not.toHaveBeenCalled();
  });
});

describe("counter: an exchange is kept", () => {
  const start = {
    invoiceId: 7, invoiceNo: "INV-0007", customerId: null, reason: "wrong grade", valuePaisa: 300_000,
    lines: [{ invoiceItemId: 4, qtyMilli: 1000, restock: true, serials: ["356938035643908"] }],
  };
  const storedExchange = () => window.localStorage.getItem("qalix.counterExchange.1");
  beforeEach(() => {
    api.getInvoice.mockResolvedValue(invoice7());
    api.exchangeValue.mockResolvedValue(start.valuePaisa);
  });
  /** The counter as the address opens it: with the exchange's start (the return dialog's move, kept over a lock or a reload) or without. */
  const openCounter = (routeState: unknown, over: Partial<AppStatus> = {}) =>
    renderScreen(<PosScreen printing={printing} />, { status: status({ modules: ["exchanges"], ...over }), route: "/pos", routeState, keptBills });
  const line1 = () => (screen.getByLabelText("Quantity of line 1") as HTMLInputElement).value;

  it("comes back with its new bill over a lock, a reload and a visit elsewhere, for its user only, until it is saved", async () => {
    api.exchange.mockResolvedValue({
      id: 1, differencePaisa: 600_000, settlement: "collected", creditNote: { id: 2, returnNo: "CN-0002" },
      invoice: { invoice: { id: 8, invoiceNo: "INV-0008", totalPaisa: 900_000, changePaisa: 0, creditPaisa: 0 }, vehicle: null },
    });
    openCounter({ exchange: start });
    await screen.findByRole("heading", { name: "Exchange for INV-0007" });
    await scan("2*OIL4");
    await screen.findByTestId("pos-line");
    fireEvent.change(screen.getByTestId("cash-received"), { target: { value: "10000" } });
    await waitFor(() => expect(storedExchange()).toContain("\"tendered\":1000000"));

    for (const [how, state, fresh] of [["a lock", { exchange: start }, false], ["a reload", { exchange: start }, true],
      ["a visit elsewhere", null, false]] as const) {
      cleanup();
      if (fresh) keptBills = makeKeptBills();
      openCounter(state);
      await screen.findByRole("heading", { name: "Exchange for INV-0007" });
      expect(screen.getByText("Goods back from INV-0007").closest(".total-row")?.textContent, how).toContain("Rs. -3,000");
      expect(line1(), how).toBe("2");
      expect((screen.getByTestId("cash-received") as HTMLInputElement).value, how).toBe("10000");
    }
    // Another user at the same counter neither finds it nor ends it.
    cleanup();
    openCounter(null, { session: { id: 2 } as AppStatus["session"] });
    await screen.findByRole("heading", { name: "Point of sale" });
    expect(screen.queryByTestId("exchange-panel")).toBeNull();
    expect(storedExchange()).not.toBeNull();

    cleanup();
    openCounter({ exchange: start });
    await screen.findByTestId("pos-line");
    await savable();
    fireEvent.keyDown(window, { key: "Enter", ctrlKey: true });
    await screen.findByTestId("last-saved");
    expect(api.exchange).toHaveBeenCalledWith(expect.objectContaining({
      invoiceId: 7, lines: start.lines, reason: "wrong grade",
      draft: expect.objectContaining({ exchangeCreditPaisa: 300_000, cashTenderedPaisa: 1_000_000, lines: [expect.objectContaining({ qtyMilli: 2000 })] }),
    }));
    // Saved: it is not found again, with its start or without.
    expect(storedExchange()).toBeNull();
    for (const state of [{ exchange: { ...start } }, null]) {
      cleanup();
      openCounter(state);
      await screen.findByTestId("item-search");
      expect(screen.queryByTestId("pos-line")).toBeNull();
    }
  });

  it("asks before Clear or Esc, Esc drops it, and is not held; Keep editing leaves it as it was, dropping brings back the bill kept before", async () => {
    window.localStorage.setItem("qalix.counterBill.1", JSON.stringify({ draft: { walkinName: "Ali", lines: [] }, split: null, tendered: null }));
    openCounter({ exchange: start });
    await screen.findByRole("heading", { name: "Exchange for INV-0007" });
    const question = async () => {
      const asked = await screen.findByTestId("confirm-clear");
      expect(within(asked).getByRole("heading").textContent).toBe("Drop the exchange for INV-0007?");
      return asked;
    };
    const keepEditing = async () => {
      fireEvent.click(within(await question()).getByRole("button", { name: "Keep editing" }));
      await waitFor(() => expect(screen.queryByTestId("confirm-clear")).toBeNull());
      expect(screen.getByRole("heading", { name: "Exchange for INV-0007" })).toBeTruthy();
      expect(screen.getByTestId("exchange-panel")).toBeTruthy();
    };
    // Begun, with nothing on its new bill yet.
    fireEvent.click(screen.getByRole("button", { name: "Clear (Esc)" }));
    await keepEditing();
    await scan("OIL4");
    await screen.findByTestId("pos-line");
    // Nor does a hold take it away: a held bill keeps no exchange.
    expect((screen.getByRole("button", { name: "Hold (F8)" }) as HTMLButtonElement).disabled).toBe(true);
    fireEvent.keyDown(window, { key: "F8" });
    (document.activeElement as HTMLElement | null)?.blur();
    fireEvent.keyDown(window, { key: "Escape" });
    fireEvent.keyDown(window, { key: "Escape" });
    await keepEditing();
    expect(screen.getAllByTestId("pos-line")).toHaveLength(1);
    expect(storedExchange()).not.toBeNull();

    fireEvent.click(screen.getByRole("button", { name: "Clear (Esc)" }));
    fireEvent.click(within(await question()).getByRole("button", { name: "Drop the exchange" }));
    await screen.findByRole("heading", { name: "Point of sale" });
    expect((screen.getByLabelText("Name (optional)") as HTMLInputElement).value).toBe("Ali");
    expect(screen.queryByTestId("pos-line")).toBeNull();
    expect(storedExchange()).toBeNull();
    expect(api.exchange).not.toHaveBeenCalled();
    expect(api.holdBill).not.toHaveBeenCalled();
  });

  it.each([
    ["from another invoice", { ...start, invoiceId: 6, invoiceNo: "INV-0006", customerId: 9 }],
    ["with other lines of the same invoice", { ...start, lines: [{ invoiceItemId: 5, qtyMilli: 1000, restock: true }] }],
  ])("asks before an exchange begun %s takes the open one's place, as Clear does", async (_how, other) => {
    openCounter({ exchange: start });
    await screen.findByRole("heading", { name: "Exchange for INV-0007" });
    await scan("OIL4");
    await screen.findByTestId("pos-line");
    await waitFor(() => expect(storedExchange()).toContain("\"variantId\":11"));
    const kept = storedExchange();
    const asked = async () => {
      const question = await screen.findByTestId("confirm-replace-exchange");
      expect(within(question).getByRole("heading").textContent).toBe("Drop the exchange for INV-0007?");
      // Behind the question, the open exchange as it was.
      expect(screen.getByRole("heading", { name: "Exchange for INV-0007" })).toBeTruthy();
      expect(screen.getAllByTestId("pos-line")).toHaveLength(1);
      return question;
    };

    // Keep editing: the open exchange stays, untouched, and the other is not asked for again.
    cleanup();
    openCounter({ exchange: other });
    fireEvent.click(within(await asked()).getByRole("button", { name: "Keep editing" }));
    await waitFor(() => expect(screen.queryByTestId("confirm-replace-exchange")).toBeNull());
    expect(screen.getByTestId("exchange-panel").textContent).toContain("Goods back from INV-0007");
    expect(screen.getAllByTestId("pos-line")).toHaveLength(1);
    expect(storedExchange()).toBe(kept);

    // The same exchange again asks nothing.
    cleanup();
    openCounter({ exchange: start });
    await screen.findByTestId("pos-line");
    expect(screen.queryByTestId("confirm-replace-exchange")).toBeNull();

    // Dropped: the other begins on a new bill, and is the one kept.
    cleanup();
    openCounter({ exchange: other });
    fireEvent.click(within(await asked()).getByRole("button", { name: "Drop the exchange" }));
    await screen.findByRole("heading", { name: `Exchange for ${other.invoiceNo}` });
    await waitFor(() => expect(screen.queryByTestId("pos-line")).toBeNull());
    await waitFor(() => expect(JSON.parse(storedExchange() ?? "null")?.exchange).toEqual(other));
    expect(api.exchange).not.toHaveBeenCalled();
  });
});

describe("counter: customers", () => {
  const vehicle = (id: number, regNo: string) => ({
    id, data: { customerId: 8, regNo, vehicleType: "car", make: "Suzuki", model: "Alto", modelYear: 2019, color: "", lastOdometerKm: 41000, intervalKm: 5000, notes: "", isActive: true },
    dailyKm: null, nextDueKm: null, expectedVisitDate: null, lastVisitDate: null,
  });
  const summary = (vehicles: ReturnType<typeof vehicle>[]) => ({
    customer: { id: 8, name: "Bilal", phone: "0300-1234567", balancePaisa: 25_000 }, vehicle: null, vehicles,
    lastInvoiceNo: null, lastVisitDate: null, lastTotalPaisa: null, lastOil: null, memberships: [], tyres: [],
  });
  const customerRow = { id: 8, kind: "individual", name: "Bilal", companyName: "", phone: "0300-1234567", area: "", city: "", balancePaisa: 25_000, lastVisitDate: null, vehicles: ["LEA-123"], salesPerson: null, isActive: true };

  it("lists a registration's vehicle first and its owner once; Enter picks the owner with that vehicle", async () => {
    api.searchCustomers.mockResolvedValue({ rows: [customerRow, { ...customerRow, id: 9, name: "Other" }], total: 2 });
    api.findVehicle.mockResolvedValue({ vehicle: vehicle(31, "LEA-123"), ownerName: "Bilal" });
    api.visitSummary.mockResolvedValue(summary([vehicle(31, "LEA-123")]));
    renderPos({ modules: ["vehicles"], layout: "service" });
    await screen.findByTestId("item-search");
    fireEvent.keyDown(window, { key: "F2" });
    const picker = await screen.findByTestId("customer-search");
    fireEvent.change(picker, { target: { value: "LEA123" } });
    const dialog = screen.getByTestId("customer-picker");
    await waitFor(() => expect(within(dialog).getAllByRole("option")).toHaveLength(2));
    const options = within(dialog).getAllByRole("option").map((o) => o.textContent);
    expect(options[0]).toBe("LEA-123 Suzuki Alto · Bilal");
    expect(options[1]).toContain("Other");
    fireEvent.keyDown(picker, { key: "Enter" });
    await waitFor(() => expect(api.visitSummary).toHaveBeenCalledWith(8, 31));
    await waitFor(() => expect(document.activeElement?.getAttribute("placeholder")).toBe("41000"));
    expect(screen.getByTestId("customer-button").textContent).toContain("Bilal");
  });

  it.each([
    ["one vehicle chooses it and focuses the odometer", [vehicle(31, "LEA-123")], 31, "odometer"],
    ["two vehicles choose none and focus the item box", [vehicle(31, "LEA-123"), vehicle(32, "LEB-456")], null, "item-search"],
  ])("a customer with %s", async (_n, vehicles, chosen, focus) => {
    api.searchCustomers.mockResolvedValue({ rows: [customerRow], total: 1 });
    api.findVehicle.mockResolvedValue(null);
    api.visitSummary.mockResolvedValue(summary(vehicles));
    renderPos({ modules: ["vehicles"], layout: "service" });
    // The service counter opens the picker for a new bill only after a save; F2 opens it here.
    await screen.findByTestId("item-search");
    await pickWithF2("Bilal");
    await waitFor(() => expect((screen.getByLabelText("Vehicle") as HTMLSelectElement).value).toBe(chosen === null ? "" : String(chosen)));
    if (focus === "odometer") await waitFor(() => expect(document.activeElement?.getAttribute("placeholder")).toBe("41000"));
    else await waitFor(() => expect(document.activeElement).toBe(screen.getByTestId("item-search")));
  });

  it("picks a customer made in the picker's form with its first vehicle; closing the form unsaved returns to the picker", async () => {
    const detail = { id: 8, data: { name: "Bilal" }, vehicles: [vehicle(31, "LEA-123")] };
    api.saveCustomer.mockResolvedValue(detail);
    api.visitSummary.mockResolvedValue(summary([vehicle(31, "LEA-123")]));
    renderScreen(<PrintHost><Pos /></PrintHost>, { status: status({ customerFields: [] }), route: "/pos", keptBills });
    await screen.findByTestId("item-search");
    fireEvent.click(screen.getByTestId("customer-button"));
    fireEvent.click(await screen.findByRole("button", { name: "New Customer" }));
    fireEvent.click(screen.getByRole("button", { name: "Close" }));
    await screen.findByTestId("customer-search");
    fireEvent.click(screen.getByRole("button", { name: "New Customer" }));
    fireEvent.change(document.querySelector('[name="name"]')!, { target: { value: "Bilal" } });
    fireEvent.click(screen.getByRole("button", { name: "Save" }));
    await waitFor(() => expect(api.visitSummary).toHaveBeenCalledWith(8, 31));
    expect(screen.queryByRole("dialog")).toBeNull();
  });

  it("a vehicle typed at the counter opens again there for the same user only, and its save forgets it", async () => {
    api.searchCustomers.mockResolvedValue({ rows: [customerRow], total: 1 });
    api.findVehicle.mockResolvedValue(null);
    api.visitSummary.mockResolvedValue(summary([]));
    api.saveVehicle.mockResolvedValue({ id: 8, data: { name: "Bilal" }, vehicles: [vehicle(33, "LEC-9")] });
    const drafts = makeKeptDrafts();
    keptBills = makeKeptBills(drafts);
    const counterAs = (id: number) => renderScreen(<PrintHost><Pos /></PrintHost>, {
      status: status({ modules: ["vehicles"], layout: "service", session: { id } as AppStatus["session"] }),
      route: "/pos", keptBills, keptDrafts: drafts,
    });
    counterAs(1);
    await screen.findByTestId("item-search");
    await pickWithF2("Bilal");
    fireEvent.click(await screen.findByRole("button", { name: "Add vehicle" }));
    fireEvent.change(document.querySelector('[name="regNo"]')!, { target: { value: "LEC-9" } });
    cleanup();

    counterAs(2);
    await screen.findByTestId("item-search");
    expect(screen.queryByTestId("vehicle-form")).toBeNull();
    cleanup();

    counterAs(1);
    const form = await screen.findByTestId("vehicle-form");
    expect((document.querySelector('[name="regNo"]') as HTMLInputElement).value).toBe("LEC-9");
    fireEvent.click(within(form).getByRole("button", { name: "Save" }));
    await waitFor(() => expect(api.saveVehicle).toHaveBeenCalledWith(null, expect.objectContaining({ customerId: 8, regNo: "LEC-9" })));
    await waitFor(() => expect(screen.queryByTestId("vehicle-form")).toBeNull());
    expect(drafts.find(1, "counterVehicleForm")).toBeNull();
  });

  it("asks for a customer before repeating the last bill", async () => {
    renderPos();
    await screen.findByTestId("item-search");
    fireEvent.keyDown(window, { key: "F9" });
    expect(screen.getByTestId("pos-message").textContent).toBe("Choose the customer first (F2), then F9 repeats their last bill.");
    expect(api.repeatLast).not.toHaveBeenCalled();
  });
});

describe("counter: one mode at a time, whatever the start", () => {
  const oilLine = {
    kind: "product", variantId: 11, freeServiceId: null, qtyMilli: 5000, saleUnitId: null, unitPricePaisa: 450_000,
    discountedPricePaisa: null, lineDiscountPaisa: 0, vehicleType: null, serials: [], batchId: null,
  } as const;
  const exchangeStart = {
    invoiceId: 7, invoiceNo: "INV-0007", customerId: null, reason: "wrong grade", valuePaisa: 300_000,
    lines: [{ invoiceItemId: 3, qtyMilli: 1000, restock: true }],
  };
  const notFound = new CommandError("not_found", "errors.notFound");
  let move: ReturnType<typeof useNavigate>;
  function Mover() {
    move = useNavigate();
    return null;
  }
  const open = (route: string, routeState: unknown = null) => renderScreen(
    <LeaveGuardHost><Mover /><PosScreen printing={printing} /></LeaveGuardHost>,
    { status: status({ modules: ["exchanges", "job_cards"] }), route, routeState, keptBills });
  const go = (to: string | number) => act(async () => {
    await (typeof to === "number" ? move(to) : move(to));
  });
  const heading = () => screen.getByRole("heading", { level: 1 }).textContent;

  beforeEach(() => {
    api.invoiceDraft.mockImplementation(async (id: number) => {
      if (id !== 9) throw notFound;
      return { ...emptyDraft("retail", settings), lines: [oilLine] };
    });
    api.getInvoice.mockImplementation(async (id: number) => (id === 9 ? invoiceView({}, { id: 9, invoiceNo: "INV-9" }) : invoice7()));
    api.exchangeValue.mockResolvedValue(300_000);
    api.jobCardDraft.mockImplementation(async (id: number) => {
      if (id !== 1) throw notFound;
      return { ...emptyDraft("retail", settings), lines: [oilLine], notes: "J-1" };
    });
    api.saveInvoice.mockResolvedValue(invoiceView({}, { id: 10, invoiceNo: "INV-10" }));
  });

  // Each mode, as the counter reaches it.
  const modes: [string, () => Promise<void>, string][] = [
    ["a plain bill", async () => {
      open("/pos");
      await screen.findByTestId("item-search");
      await scan("OIL4");
      await screen.findByTestId("pos-line");
    }, "Point of sale"],
    ["a job's bill", async () => {
      open("/pos?job=1");
      await screen.findByRole("heading", { name: "Bill for job J-1" });
    }, "Bill for job J-1"],
    ["a correction", async () => {
      open("/pos?edit=9");
      await screen.findByRole("heading", { name: "Correcting INV-9" });
    }, "Correcting INV-9"],
    ["an exchange", async () => {
      open("/pos", { exchange: exchangeStart });
      await screen.findByRole("heading", { name: "Exchange for INV-0007" });
    }, "Exchange for INV-0007"],
  ];
  // Each start from the address, and the mode it leaves (by the mode the counter was in).
  const starts: [string, string | number, (from: string) => string, string | null][] = [
    ["a job's bill that fails to load", "/pos?job=2", () => "Point of sale", "Not found."],
    ["a correction that fails to load", "/pos?edit=5", () => "Point of sale", "Not found."],
    ["a job's bill", "/pos?job=1", () => "Bill for job J-1", null],
    ["a correction", "/pos?edit=9", () => "Correcting INV-9", null],
    // The plain address: a correction ends; a job's bill and an exchange are the user's kept ones.
    ["the counter's plain address", "/pos", (from) => (from === "Correcting INV-9" ? "Point of sale" : from), null],
  ];

  it.each(modes.flatMap(([from, reach, title]) => starts.map(([how, to, after, said]) => [from, how, reach, title, to, after, said] as const)))(
    "from %s, %s leaves one mode, and a save carries only it", async (_from, _how, reach, title, to, after, said) => {
      await reach();
      await go(to);
      const expected = after(title);
      await waitFor(() => expect(heading()).toBe(expected));
      if (said) expect((await screen.findByTestId("pos-message")).textContent).toBe(said);
      await act(async () => new Promise((r) => setTimeout(r, 50)));
      expect(heading()).toBe(expected);
      // A failed load leaves an empty bill; a cover added and saved is a new bill, never the mode before.
      if (said) expect(screen.queryByTestId("pos-line")).toBeNull();
      if (expected === "Exchange for INV-0007") return;
      if (screen.queryByTestId("pos-line") === null) {
        await scan("OIL4");
        await screen.findByTestId("pos-line");
      }
      await savable();
      fireEvent.keyDown(window, { key: "Enter", ctrlKey: true });
      if (expected === "Correcting INV-9") {
        await screen.findByLabelText("Reason");
        expect(api.saveInvoice).not.toHaveBeenCalled();
      } else {
        await waitFor(() => expect(api.saveInvoice).toHaveBeenCalledTimes(1));
        expect(screen.queryByLabelText("Reason")).toBeNull();
      }
      expect(api.editInvoice).not.toHaveBeenCalled();
      expect(api.exchange).not.toHaveBeenCalled();
    });

  it.each([
    ["a correction", "/pos?edit=9", "Correcting INV-9"],
    ["a job's bill", "/pos?job=1", "Bill for job J-1"],
  ])("Back from a failed load to %s loads it again; Forward fails again and leaves no mode", async (_name, at, title) => {
    open(at);
    await screen.findByRole("heading", { name: title });
    await go("/pos?job=2");
    await waitFor(() => expect(heading()).toBe("Point of sale"));
    await go(-1);
    await waitFor(() => expect(heading()).toBe(title));
    api.jobCardDraft.mockClear();
    await go(1);
    await waitFor(() => expect(api.jobCardDraft).toHaveBeenCalledWith(2));
    await waitFor(() => expect(heading()).toBe("Point of sale"));
    expect(screen.queryByTestId("pos-line")).toBeNull();
  });

  it("a job's bill reached by Back from a correction is the job's, and its failure leaves no correction", async () => {
    open("/pos?job=1");
    await screen.findByRole("heading", { name: "Bill for job J-1" });
    await go("/pos?edit=9");
    await screen.findByRole("heading", { name: "Correcting INV-9" });
    api.jobCardDraft.mockRejectedValue(notFound);
    await go(-1);
    await waitFor(() => expect(heading()).toBe("Point of sale"));
    expect((await screen.findByTestId("pos-message")).textContent).toBe("Not found.");
    expect(window.localStorage.getItem("qalix.counterCorrection.1")).toBeNull();
  });

  it("after a correction is saved, the open exchange comes back as the counter's first opening brings it", async () => {
    api.editInvoice.mockResolvedValue(invoiceView({}, { id: 9, invoiceNo: "INV-9" }));
    open("/pos", { exchange: exchangeStart });
    await screen.findByRole("heading", { name: "Exchange for INV-0007" });
    await scan("OIL4");
    await screen.findByTestId("pos-line");
    await go("/pos?edit=9");
    await screen.findByRole("heading", { name: "Correcting INV-9" });
    fireEvent.keyDown(window, { key: "Enter", ctrlKey: true });
    fireEvent.change(await screen.findByLabelText("Reason"), { target: { value: "price fixed" } });
    fireEvent.click(within(screen.getByRole("dialog")).getByRole("button", { name: "Save correction" }));
    expect((await screen.findByTestId("pos-message")).textContent).toBe("Invoice INV-9 corrected.");
    await screen.findByRole("heading", { name: "Exchange for INV-0007" });
    expect(screen.getByTestId("exchange-panel").textContent).toContain("Goods back from INV-0007");
    expect(screen.getAllByTestId("pos-line")).toHaveLength(1);
    // Its boxes are its own, not the correction's: the one oil, and nothing holds its save.
    expect((screen.getByLabelText("Quantity of line 1") as HTMLInputElement).value).toBe("1");
    await savable();
  });
});

describe("counter: a kept exchange reads its bill again", () => {
  // INV-0007: two covers (Rs 800 each) and a charger (Rs 2,500); the exchange takes everything back.
  const cover = storedItem({ id: 21, description: "Cover", qtyMilli: 2000, saleQtyMilli: 2000 });
  const charger = storedItem({ id: 22, lineNo: 2, description: "Charger", qtyMilli: 1000, saleQtyMilli: 1000 });
  const everything = { invoiceId: 7, invoiceNo: "INV-0007", customerId: null, reason: "wrong model", valuePaisa: 410_000, lines: [] };
  const bill = (items: typeof cover[]) => invoiceView({ items }, { id: 7, invoiceNo: "INV-0007" });
  const worth = (lines: { invoiceItemId: number; qtyMilli: number }[]) =>
    lines.reduce((sum, l) => sum + (l.invoiceItemId === 22 || l.invoiceItemId === 32 ? 250_000 : 80_000) * l.qtyMilli / 1000, 0);
  const openCounter = (routeState: unknown) => renderScreen(<PosScreen printing={printing} />,
    { status: status({ modules: ["exchanges"] }), route: "/pos", routeState, keptBills });
  const goodsBack = () => screen.getByText("Goods back from INV-0007").closest(".total-row")?.textContent;

  beforeEach(() => {
    api.exchangeValue.mockImplementation(async (_id: number, lines: { invoiceItemId: number; qtyMilli: number }[]) => worth(lines));
    api.exchange.mockResolvedValue({
      id: 1, differencePaisa: 0, settlement: "refunded", creditNote: { id: 2, returnNo: "CN-0002" },
      invoice: { invoice: { id: 8, invoiceNo: "INV-0008", totalPaisa: 450_000, changePaisa: 0, creditPaisa: 0 }, vehicle: null },
    });
  });

  /** The owner's exchange of everything on INV-0007, with a new bill, kept as a lock leaves it. */
  async function keptExchange() {
    api.getInvoice.mockResolvedValue(bill([cover, charger]));
    openCounter({ exchange: everything });
    await screen.findByRole("heading", { name: "Exchange for INV-0007" });
    await scan("OIL4");
    await screen.findByTestId("pos-line");
    await savable();
    expect(goodsBack()).toContain("Rs. -4,100");
    cleanup();
  }

  it.each([
    ["another till refunded the charger", bill([cover, { ...charger, returnedMilli: 1000 }]), ["Charger: 1 → 0", "Worth Rs. 4,100 → Rs. 1,600"],
      [{ invoiceItemId: 21, qtyMilli: 2000, restock: true }], "Rs. -1,600"],
    ["another user corrected the bill to one cover", bill([{ ...cover, id: 31, qtyMilli: 1000, saleQtyMilli: 1000 }, { ...charger, id: 32 }]),
      ["Cover: 2 → 1", "Worth Rs. 4,100 → Rs. 3,300"], [{ invoiceItemId: 31, qtyMilli: 1000, restock: true }, { invoiceItemId: 32, qtyMilli: 1000, restock: true }],
      "Rs. -3,300"],
  ])("when %s: says what changed, holds the save until taken, and books only the goods shown", async (_how, now, said, lines, shown) => {
    await keptExchange();
    api.getInvoice.mockResolvedValue(now);
    openCounter(null);
    const changed = await screen.findByTestId("exchange-changed");
    expect([...changed.querySelectorAll("li")].map((li) => li.textContent)).toEqual(said);
    expect(goodsBack()).toContain(shown);
    expect(screen.getByTestId("save-blocked").textContent).toBe("Not saved until you go on with the goods back as INV-0007 now stands.");
    fireEvent.keyDown(window, { key: "Enter", ctrlKey: true });
    await act(async () => undefined);
    expect(api.exchange).not.toHaveBeenCalled();
    fireEvent.click(screen.getByTestId("take-goods"));
    await savable();
    fireEvent.keyDown(window, { key: "Enter", ctrlKey: true });
    await screen.findByTestId("last-saved");
    expect(api.exchange).toHaveBeenCalledWith(expect.objectContaining({
      invoiceId: 7, lines, draft: expect.objectContaining({ exchangeCreditPaisa: worth(lines) }),
    }));
  });

  it("nothing left to come back: says so, and nothing is saved", async () => {
    await keptExchange();
    api.getInvoice.mockResolvedValue(bill([{ ...cover, returnedMilli: 2000 }, { ...charger, returnedMilli: 1000 }]));
    openCounter(null);
    await screen.findByTestId("exchange-changed");
    expect(screen.getByTestId("save-blocked").textContent).toBe("Nothing of INV-0007 is left to come back: drop this exchange.");
    expect(screen.queryByTestId("take-goods")).toBeNull();
    expect((screen.getByTestId("save-bill") as HTMLButtonElement).disabled).toBe(true);
  });

  it("a bill changed between the reading and the save: nothing is booked, and the change is said", async () => {
    await keptExchange();
    api.getInvoice.mockResolvedValue(bill([cover, charger]));
    openCounter(null);
    await screen.findByTestId("pos-line");
    await savable();
    expect(screen.queryByTestId("exchange-changed")).toBeNull();
    // Another till takes the charger back while the owner presses Save.
    api.getInvoice.mockResolvedValue(bill([cover, { ...charger, returnedMilli: 1000 }]));
    api.exchangeValue.mockRejectedValueOnce(new CommandError("validation", "errors.returnQuantity"));
    fireEvent.keyDown(window, { key: "Enter", ctrlKey: true });
    expect((await screen.findByTestId("pos-error")).textContent)
      .toBe("The invoice changed just now and has been read again: check the goods back, then save.");
    const changed = await screen.findByTestId("exchange-changed");
    expect([...changed.querySelectorAll("li")].map((li) => li.textContent)).toEqual(["Charger: 1 → 0", "Worth Rs. 4,100 → Rs. 1,600"]);
    expect(api.exchange).not.toHaveBeenCalled();
  });
});
