// @vitest-environment jsdom
// The purchasing screens on a fake command layer: the stock-in's payment
// section with and without a supplier, receiving with "close" and what the
// view shows after it, the return's enabling rule and its debit note, the
// supplier actions by permission, paying from the ledger, the order
// handed over by the reorder tab, and the stock-in, an order's receiving,
// a return to a supplier, the supplier form and a supplier payment kept for
// their user.
import { act, cleanup, fireEvent, screen, waitFor, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { applyRegion, regionForCountry } from "../format/region";
import type { Permissions, PoItemView, PoView, ProductDetail, ProductRow, Supplier, SupplierLedger } from "../generated/bindings";
import type { AppStatus } from "../shell/appStatus";
import { CommandError } from "../api/commandError";
import { api } from "../test/apiMock";
import { renderScreen } from "../test/render";
import type { PurchaseLine } from "./logic";
import { makeKeptDrafts } from "../ui/keptDrafts";
import { boxesShown, typeInEvery } from "../test/keptBoxes";

vi.mock("../api/commands", () => import("../test/apiMock"));

const { PurchaseFormDialog } = await import("./PurchaseFormDialog");
const { PurchaseOrderDialog } = await import("./PurchaseOrderDialog");
const { SupplierReturnDialog } = await import("./SupplierReturnDialog");
const { SuppliersTab } = await import("./SuppliersTab");
const { SupplierLedgerDialog } = await import("./SupplierLedgerDialog");
const { PurchasesTab } = await import("./PurchasesTab");
const { PrintHost } = await import("../print/PrintHost");
const { InventoryPage } = await import("../inventory/InventoryPage");

function status(perms: Partial<Permissions>, modules: string[] = []): Partial<AppStatus> {
  return { modules, permissions: perms as Permissions } as Partial<AppStatus>;
}
const owner = status({ canAddInventory: true, canDeleteSupplier: true }, ["purchase_orders"]);

const line: PurchaseLine = {
  variantId: 9, name: "Oil filter", baseCode: "pc", units: [{ unitId: null, code: "pc", factorMilli: 1000, isFractional: false }],
  unitId: null, qty: "4", pricePaisa: 25_000, retailPaisa: 40_000, discountedPaisa: null, updatePrices: false, batchNo: "",
  expiryDate: "", serials: "", hasBatches: false, isSerialized: false,
};

const item: PoItemView = {
  id: 31, lineNo: 1, variantId: 9, productId: 5, name: "Oil filter", code: "OF-1", unitId: null, unitCode: null,
  baseUnitCode: "pc", factorMilli: 1000, qtyOrderedMilli: 10_000, qtyReceivedMilli: 0, pricePaisa: 25_000,
  retailPricePaisa: null, discountedPricePaisa: null, oldCostPaisa: 24_000, oldRetailPaisa: null, updatePrices: false,
  batchNo: "", mfgDate: null, expiryDate: null, hasBatches: false, isSerialized: false, lineTotalPaisa: 250_000, serials: [],
};

function order(over: Partial<PoView> = {}): PoView {
  return {
    id: 7, poNo: "PO-2612-00007", status: "ordered", supplierId: 3, supplierName: "Lucky Traders", warehouseId: 1,
    warehouseName: "Main", supplierInvoiceNo: "", orderDate: "2026-12-13", receivedDate: null, subtotalPaisa: 250_000,
    discountPaisa: 0, otherChargesPaisa: 0, totalPaisa: 250_000, payablePaisa: 0, paidPaisa: 0, notes: "",
    billImageDataUrl: null, items: [item], payments: [], createdByName: "Owner", deletedAt: null, deleteReason: null,
    deleteEffect: { stock: [], stockValuePaisa: 0, paymentsPaisa: 0, balanceChangePaisa: 0, refusal: null },
    version: "2026-12-13T09:00:00.000Z", ...over,
  };
}

beforeEach(() => {
  // Every deletion is let go unless a case says otherwise.
  api.deletionRefusal.mockResolvedValue(null);
  applyRegion(regionForCountry("PK", "Asia/Karachi"));
  api.productLookups.mockResolvedValue({ categories: [], brands: [], units: [], suppliers: [{ id: 3, name: "Lucky Traders" }] });
  api.listPaymentTypes.mockResolvedValue([]);
  api.listWarehouses.mockResolvedValue([]);
  api.listPurchaseOrders.mockResolvedValue({ rows: [], total: 0 });
});
afterEach(() => {
  cleanup();
  vi.clearAllMocks();
});

// In an open return to a supplier: picks Lucky Traders and adds two of the
// searched item (the tests' oil filter) as the return's line.
async function returnTwoOilFilters() {
  await screen.findByRole("option", { name: "Lucky Traders" });
  fireEvent.change(screen.getByRole("combobox", { name: "Supplier" }), { target: { value: "3" } });
  const items = screen.getByRole("textbox", { name: "Add item: name, code or barcode" });
  fireEvent.change(items, { target: { value: "2*oil" } });
  fireEvent.keyDown(items, { key: "Enter" });
  await screen.findByTestId("return-line");
}

describe("stock-in form", () => {
  it("pays the whole total by default, shows what stays on credit, and sends a payment of 0 without a supplier", async () => {
    api.stockIn.mockResolvedValue(order({ status: "received" }));
    const onSaved = vi.fn();
    renderScreen(<PurchaseFormDialog mode="stockIn" start={{ supplierId: 3, lines: [line] }} onClose={() => {}} onSaved={onSaved} />,
      { status: owner });
    await screen.findByRole("option", { name: "Lucky Traders" });
    expect(screen.getByTestId("form-total").textContent).toContain("1,000");
    const paid = screen.getByRole("textbox", { name: "Paid now" }) as HTMLInputElement;
    expect(paid.value).toBe("1000");
    expect(screen.queryByTestId("on-credit")).toBeNull();
    fireEvent.change(paid, { target: { value: "0" } });
    expect(screen.getByTestId("on-credit").textContent).toMatch(/1,000.*on credit/);

    fireEvent.change(screen.getByRole("combobox", { name: "Supplier" }), { target: { value: "" } });
    expect(screen.queryByRole("textbox", { name: "Paid now" })).toBeNull();
    fireEvent.click(screen.getByRole("button", { name: "Receive into stock" }));
    await waitFor(() => expect(onSaved).toHaveBeenCalled());
    const [input, pay] = api.stockIn.mock.calls[0];
    expect(pay).toEqual({ amountPaisa: 0, paymentTypeId: null, reference: "" });
    expect(input).toMatchObject({ supplierId: null, lines: [{ variantId: 9, qtyMilli: 4000, pricePaisa: 25_000 }] });
  });

  it("refuses a non-stock item, keeps the form on a refusal, and needs a line to save", async () => {
    const service = { id: 2, variantId: 2, kind: "service", name: "Wash", code: "WASH", barcode: "" } as ProductRow;
    api.searchProducts.mockResolvedValue({ rows: [service], total: 1 });
    api.savePurchaseOrder.mockRejectedValue(new CommandError("validation", "errors.supplierRequired"));
    const onSaved = vi.fn();
    renderScreen(<PurchaseFormDialog mode="order" start={{ supplierId: null, lines: [line] }} onClose={() => {}} onSaved={onSaved} />,
      { status: owner });
    const items = screen.getByRole("textbox", { name: "Add item: name, code or barcode" });
    fireEvent.change(items, { target: { value: "wa" } });
    fireEvent.keyDown(items, { key: "Enter" });
    expect(await screen.findByText("Only stock items can be bought in.")).toBeTruthy();
    expect(screen.getAllByTestId("purchase-line")).toHaveLength(1);
    fireEvent.click(screen.getByRole("button", { name: "Place order" }));
    expect((await screen.findByRole("alert")).textContent).toBe("Choose the supplier.");
    expect(api.savePurchaseOrder).toHaveBeenCalledWith(null, expect.objectContaining({ supplierId: null }), true);
    expect(onSaved).not.toHaveBeenCalled();
    fireEvent.click(screen.getByRole("button", { name: "Remove line 1" }));
    expect(screen.getByText("No items yet.")).toBeTruthy();
    expect((screen.getByRole("button", { name: "Place order" }) as HTMLButtonElement).disabled).toBe(true);
    expect((screen.getByRole("button", { name: "Save draft" }) as HTMLButtonElement).disabled).toBe(true);
  });
});

describe("stock-in form entries", () => {
  it("labels the batch and expiry boxes, reads the expiry in the shop's date order, and asks before changes go", async () => {
    api.stockIn.mockResolvedValue(order({ status: "received" }));
    const onClose = vi.fn();
    const onSaved = vi.fn();
    renderScreen(<PurchaseFormDialog mode="stockIn" start={{ supplierId: null, lines: [{ ...line, hasBatches: true }] }}
      onClose={onClose} onSaved={onSaved} />, { status: status({ canAddInventory: true }, ["batches_expiry"]) });
    const form = await screen.findByTestId("purchase-form");
    // Opened with its starting lines and nothing typed: Escape closes at once.
    fireEvent.keyDown(form, { key: "Escape" });
    expect(onClose).toHaveBeenCalledTimes(1);

    fireEvent.change(screen.getByLabelText("Batch no."), { target: { value: "B-12" } });
    const expiry = screen.getByLabelText("Expiry date") as HTMLInputElement;
    expect(expiry.placeholder).toBe("DD-MM-YYYY");
    fireEvent.change(expiry, { target: { value: "31-02-2027" } });
    expect(expiry.getAttribute("aria-invalid")).toBe("true");
    // The unreadable date holds the save and says why, rather than saving no expiry.
    const receive = screen.getByRole("button", { name: "Receive into stock" }) as HTMLButtonElement;
    expect((await screen.findByTestId("save-reason")).textContent)
      .toBe("Not saved until these boxes are corrected: Expiry date (a date written DD-MM-YYYY).");
    expect(receive.disabled).toBe(true);
    fireEvent.click(receive);
    expect(api.stockIn).not.toHaveBeenCalled();
    fireEvent.change(expiry, { target: { value: "31-12-2027" } });
    await waitFor(() => expect(screen.queryByTestId("save-reason")).toBeNull());
    // With changes, a reload or close of the page asks too.
    const unload = new Event("beforeunload", { cancelable: true });
    window.dispatchEvent(unload);
    expect(unload.defaultPrevented).toBe(true);
    fireEvent.keyDown(form, { key: "Escape" });
    fireEvent.click(within(screen.getByTestId("discard-question")).getByRole("button", { name: "Keep editing" }));
    fireEvent.click(screen.getByRole("button", { name: "Cancel" }));
    expect(screen.getByTestId("discard-question")).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Keep editing" }));
    expect(onClose).toHaveBeenCalledTimes(1);
    fireEvent.click(screen.getByRole("button", { name: "Receive into stock" }));
    await waitFor(() => expect(onSaved).toHaveBeenCalled());
    expect(api.stockIn.mock.calls[0][0].lines[0]).toMatchObject({ batchNo: "B-12", expiryDate: "2027-12-31" });
  });
});

describe("held saves", () => {
  it.each([
    ["part of a piece", "1.5", "Qty (pc: whole numbers only)"],
    ["no quantity", "0", "Qty (a quantity above 0)"],
    ["a typed word", "two", "Qty (a quantity above 0)"],
  ])("an order with %s in a line is held with the reason", async (_name, qty, why) => {
    renderScreen(<PurchaseFormDialog mode="order" start={{ supplierId: 3, lines: [line] }} onClose={() => {}} onSaved={() => {}} />,
      { status: owner });
    fireEvent.change(screen.getByRole("textbox", { name: "Qty" }), { target: { value: qty } });
    expect(screen.getByTestId("save-reason").textContent).toBe(`Not saved until these boxes are corrected: ${why}.`);
    for (const name of ["Place order", "Save draft"]) {
      expect((screen.getByRole("button", { name }) as HTMLButtonElement).disabled).toBe(true);
    }
  });

  it.each([
    ["a cost with a letter", "Cost price", "16o"],
    ["a cost as a percentage", "Cost price", "10%"],
    ["a quantity that is a word", "Qty", "two"],
  ])("a stock-in line with %s shows no amount, subtotal or total, and is not saved", async (_name, box, text) => {
    renderScreen(<PurchaseFormDialog mode="stockIn" start={{ supplierId: 3, lines: [line, { ...line, variantId: 10, name: "Air filter" }] }}
      onClose={() => {}} onSaved={() => {}} />, { status: owner });
    await screen.findByRole("option", { name: "Lucky Traders" });
    const amounts = () => screen.getAllByTestId("purchase-line-amount").map((c) => c.textContent);
    expect(amounts()).toEqual(["Rs. 1,000", "Rs. 1,000"]);
    fireEvent.change(within(screen.getAllByTestId("purchase-line")[0]).getByRole("textbox", { name: box }), { target: { value: text } });
    await waitFor(() => expect(amounts()).toEqual(["—", "Rs. 1,000"]));
    expect(screen.getByTestId("form-subtotal").textContent).toBe("—");
    expect(screen.getByTestId("form-total").textContent).toBe("—");
    expect(screen.queryByTestId("on-credit")).toBeNull();
    expect((screen.getByRole("button", { name: "Receive into stock" }) as HTMLButtonElement).disabled).toBe(true);
  });

  it.each([
    ["an expiry", "Expiry date", "31-02-2027"],
    ["a new sale price", "Sale price", "10%"],
  ])("an order line with %s refused, and nothing else, keeps its amount and is not saved", async (_name, box, text) => {
    renderScreen(<PurchaseFormDialog mode="order"
      start={{ supplierId: 3, lines: [{ ...line, qty: "5", pricePaisa: 22_000, hasBatches: true, updatePrices: true }] }}
      onClose={() => {}} onSaved={() => {}} />, { status: status({ canAddInventory: true }, ["purchase_orders", "batches_expiry"]) });
    const amount = () => screen.getByTestId("purchase-line-amount").textContent;
    expect(amount()).toBe("Rs. 1,100");
    const typed = screen.getByLabelText(box);
    fireEvent.change(typed, { target: { value: text } });
    expect(typed.getAttribute("aria-invalid")).toBe("true");
    await waitFor(() => expect(screen.getByTestId("save-reason").textContent).toMatch(new RegExp(`^Not saved until these boxes are corrected: ${box} \\(`)));
    expect(amount()).toBe("Rs. 1,100");
    for (const name of ["Place order", "Save draft"]) {
      expect((screen.getByRole("button", { name }) as HTMLButtonElement).disabled).toBe(true);
    }
    // The quantity is what the amount is worked out from: refused, the amount is not shown.
    fireEvent.change(screen.getByRole("textbox", { name: "Qty" }), { target: { value: "five" } });
    await waitFor(() => expect(amount()).toBe("—"));
  });

  it.each([
    ["the cost", "Cost price", "38O", { paid: "—", tablets: "= 20 tab" }],
    ["the quantity", "Qty", "1.5", { paid: "—", tablets: "—" }],
  ])("a stock-in of strips with %s refused shows no figure worked out from it", async (_name, box, text, refused) => {
    const strips: PurchaseLine = {
      ...line, name: "Panadol", baseCode: "tab", qty: "2", pricePaisa: 38_000, unitId: 4,
      units: [{ unitId: null, code: "tab", factorMilli: 1000, isFractional: false }, { unitId: 4, code: "strip", factorMilli: 10_000, isFractional: false }],
    };
    renderScreen(<PurchaseFormDialog mode="stockIn" start={{ supplierId: 3, lines: [strips] }} onClose={() => {}} onSaved={() => {}} />,
      { status: owner });
    await screen.findByRole("option", { name: "Lucky Traders" });
    const paid = screen.getByRole("textbox", { name: "Paid now" }) as HTMLInputElement;
    // What a person reads: the box's text, or the mark it shows while empty.
    const figures = () => ({ paid: paid.value || paid.placeholder, tablets: screen.getByTestId("base-qty").textContent });
    expect(figures()).toEqual({ paid: "760", tablets: "= 20 tab" });
    fireEvent.change(screen.getByRole("textbox", { name: box }), { target: { value: text } });
    await waitFor(() => expect(figures()).toEqual(refused));
    expect(screen.getByTestId("form-total").textContent).toBe("—");
  });

  it("shows no total while the discount does not read", async () => {
    renderScreen(<PurchaseFormDialog mode="order" start={{ supplierId: 3, lines: [line] }} onClose={() => {}} onSaved={() => {}} />,
      { status: owner });
    const discount = document.querySelector<HTMLInputElement>('input[name="discount"]')!;
    fireEvent.change(discount, { target: { value: "10%" } });
    await waitFor(() => expect(screen.getByTestId("form-total").textContent).toBe("—"));
    expect(screen.getByTestId("form-subtotal").textContent).toBe("Rs. 1,000");
    expect(screen.getByTestId("purchase-line-amount").textContent).toBe("Rs. 1,000");
    fireEvent.change(discount, { target: { value: "100" } });
    await waitFor(() => expect(screen.getByTestId("form-total").textContent).toBe("Rs. 900"));
  });

  it("holds a return to a supplier, and shows no credit, while a line's cost or quantity does not read", async () => {
    api.searchProducts.mockResolvedValue({ rows: [{ id: 5, variantId: 9, kind: "stock", name: "Oil filter", code: "OF-1", barcode: "" } as ProductRow], total: 1 });
    api.getProduct.mockResolvedValue({ id: 5, variantId: 9, data: { costPaisa: 25_000, isSerialized: false } } as ProductDetail);
    renderScreen(<PrintHost><SupplierReturnDialog onClose={() => {}} /></PrintHost>, { status: owner });
    await returnTwoOilFilters();
    fireEvent.change(screen.getByRole("textbox", { name: "Reason" }), { target: { value: "damaged" } });
    const send = screen.getByRole("button", { name: "Send back and print debit note" }) as HTMLButtonElement;
    expect(send.disabled).toBe(false);
    for (const [box, text, why, good] of [["Cost price", "1,5o0", "Cost price (an amount written like 1250)", "250"],
      ["Qty", "two", "Qty (a quantity above 0)", "2"]]) {
      const typed = screen.getByRole("textbox", { name: box });
      fireEvent.change(typed, { target: { value: text } });
      await waitFor(() => expect(screen.getByTestId("save-reason").textContent).toBe(`Not saved until these boxes are corrected: ${why}.`));
      expect(screen.getByTestId("return-credit").textContent).toContain("—");
      expect(send.disabled).toBe(true);
      fireEvent.change(typed, { target: { value: good } });
      await waitFor(() => expect(send.disabled).toBe(false));
      expect(screen.getByTestId("return-credit").textContent).toContain("500");
    }
  });

  it("holds receiving while an expiry or a quantity does not read, and asks before typed arrivals go", async () => {
    api.getPurchaseOrder.mockResolvedValue(order({ items: [{ ...item, hasBatches: true }] }));
    api.receivePurchaseOrder.mockResolvedValue(order({ status: "received", items: [{ ...item, hasBatches: true, qtyReceivedMilli: 10_000 }] }));
    const onClose = vi.fn();
    renderScreen(<PurchaseOrderDialog id={7} onClose={onClose} onEdit={() => {}} />,
      { status: status({ canAddInventory: true }, ["purchase_orders", "batches_expiry"]) });
    const expiry = await screen.findByLabelText("Expiry date") as HTMLInputElement;
    const receive = screen.getByRole("button", { name: "Receive" }) as HTMLButtonElement;
    // Nothing typed: Close closes at once.
    fireEvent.click(screen.getByRole("button", { name: "Close" }));
    expect(onClose).toHaveBeenCalledTimes(1);

    fireEvent.change(expiry, { target: { value: "30/9/28" } });
    expect((await screen.findByTestId("save-reason")).textContent)
      .toBe("Not saved until these boxes are corrected: Expiry date (a date written DD-MM-YYYY).");
    expect(receive.disabled).toBe(true);
    fireEvent.change(screen.getByRole("textbox", { name: "Arrived now Oil filter" }), { target: { value: "-1" } });
    await waitFor(() => expect(screen.getByTestId("save-reason").textContent).toBe("Not saved until these boxes are corrected: "
      + "Arrived now Oil filter (a quantity of 0 or more), Expiry date (a date written DD-MM-YYYY)."));
    fireEvent.click(screen.getByRole("button", { name: "Close" }));
    fireEvent.click(within(screen.getByTestId("discard-question")).getByRole("button", { name: "Keep editing" }));
    expect(onClose).toHaveBeenCalledTimes(1);

    fireEvent.change(screen.getByRole("textbox", { name: "Arrived now Oil filter" }), { target: { value: "10" } });
    fireEvent.change(expiry, { target: { value: "30-09-2028" } });
    await waitFor(() => expect(receive.disabled).toBe(false));
    fireEvent.click(receive);
    await waitFor(() => expect(api.receivePurchaseOrder).toHaveBeenCalled());
    expect(api.receivePurchaseOrder.mock.calls[0][1].lines[0]).toMatchObject({ qtyMilli: 10_000, expiryDate: "2028-09-30" });
  });
});

describe("order view", () => {
  it("receives with close ticked even when goods are missing, then shows the closed order without Arrived now", async () => {
    api.getPurchaseOrder.mockResolvedValue(order());
    api.receivePurchaseOrder.mockResolvedValue(order({
      status: "received", payablePaisa: 100_000, paidPaisa: 50_000,
      items: [{ ...item, qtyReceivedMilli: 4000 }],
    }));
    renderScreen(<PurchaseOrderDialog id={7} onClose={() => {}} onEdit={() => {}} />, { status: owner });
    const qty = await screen.findByRole("textbox", { name: "Arrived now Oil filter" }) as HTMLInputElement;
    expect(qty.value).toBe("10");
    expect(screen.getByText(/was/).textContent).toContain("240");
    fireEvent.change(qty, { target: { value: "4" } });
    fireEvent.change(screen.getByRole("textbox", { name: "Pay now" }), { target: { value: "500" } });
    fireEvent.click(screen.getByRole("checkbox", { name: "Close the order (nothing more will come)" }));
    fireEvent.click(screen.getByRole("button", { name: "Receive" }));
    await screen.findByRole("dialog", { name: "PO-2612-00007 · Received" });
    expect(api.receivePurchaseOrder).toHaveBeenCalledWith(7, {
      lines: [{ poItemId: 31, qtyMilli: 4000, batchNo: "", mfgDate: null, expiryDate: null, serials: [] }],
      close: true, pay: { amountPaisa: 50_000, paymentTypeId: null, reference: "" },
    });
    expect(screen.queryByText("Arrived now")).toBeNull();
    expect(screen.getByTestId("po-due").textContent).toContain("500");
    expect(screen.getByRole("button", { name: "Pay" })).toBeTruthy();
    expect(screen.getByRole("button", { name: "Delete" })).toBeTruthy();
    expect(screen.queryByRole("button", { name: "Cancel order" })).toBeNull();
  });

  it("shows a refusal of receiving in the view and keeps the entries", async () => {
    api.getPurchaseOrder.mockResolvedValue(order());
    api.receivePurchaseOrder.mockRejectedValue(new CommandError("validation", "errors.receiveQuantity"));
    renderScreen(<PurchaseOrderDialog id={7} onClose={() => {}} onEdit={() => {}} />, { status: owner });
    const qty = await screen.findByRole("textbox", { name: "Arrived now Oil filter" }) as HTMLInputElement;
    fireEvent.change(qty, { target: { value: "12" } });
    fireEvent.click(screen.getByRole("button", { name: "Receive" }));
    expect((await screen.findByRole("alert")).textContent).toBe("You cannot receive more than was ordered.");
    expect(qty.value).toBe("12");
  });
});

describe("deleting a purchase", () => {
  it("reads the order again and says what stock and money leave before it asks the reason", async () => {
    const received = order({ status: "received", payablePaisa: 40_000, paidPaisa: 10_000, items: [{ ...item, qtyReceivedMilli: 10_000 }] });
    api.getPurchaseOrder.mockResolvedValueOnce(received).mockResolvedValue(order({
      ...received,
      deleteEffect: {
        stock: [{
          variantId: 9, name: "Panadol", code: "PN", warehouse: "Main", batchNo: "B-12", expiryDate: "2027-06-30",
          qtyMilli: 800_000, levelMilli: 619_000, afterMilli: -181_000, valuePaisa: 40_000, unitCode: "tab",
        }],
        stockValuePaisa: 40_000, paymentsPaisa: 10_000, balanceChangePaisa: -30_000, refusal: null,
      },
    }));
    api.deletePurchase.mockResolvedValue(null);
    const onClose = vi.fn();
    renderScreen(<PurchaseOrderDialog id={7} onClose={onClose} onEdit={() => {}} />, { status: owner });
    fireEvent.click(await screen.findByRole("button", { name: "Delete" }));
    const effect = await screen.findByTestId("delete-effect");
    expect(api.getPurchaseOrder).toHaveBeenCalledTimes(2);
    const cells = [...within(effect).getByTestId("leaving-stock").querySelectorAll("td")].map((td) => td.textContent);
    expect(cells).toEqual(["PanadolPN", "B-12 · 30-06-2027", "800 tab", "619 tab", "-181 tab", "Rs. 400"]);
    expect(within(effect).getByTestId("delete-stock-value").textContent).toBe("Rs. 400");
    expect(within(effect).getByTestId("delete-payments").textContent).toBe("Rs. 100");
    expect(within(effect).getByTestId("delete-balance").textContent).toBe("Rs. -300");
    expect(within(effect).getByTestId("delete-below-zero").textContent).toBe(
      "1 stock level goes below zero: goods of this purchase were sold. Count it afterwards (Stock, Adjust, Counted).");
    const asking = screen.getByRole("dialog", { name: "Delete PO-2612-00007" });
    fireEvent.change(within(asking).getByRole("textbox"), { target: { value: "wrong bill" } });
    fireEvent.click(within(asking).getByRole("button", { name: "Delete" }));
    await waitFor(() => expect(api.deletePurchase).toHaveBeenCalledWith(7, "wrong bill"));
    await waitFor(() => expect(onClose).toHaveBeenCalled());
  });
});

describe("a purchase the back end would not delete", () => {
  it.each([
    ["errors.serialsSold", "Some of the serial numbers it brought in have left it since (sold, moved, or taken out and booked in again by another record), so it can no longer be deleted or corrected. Use a stock adjustment."],
    ["errors.dayClosed", "This day is closed. The owner can reopen it to make changes."],
  ])("says %s at once and offers no delete to ask a reason for", async (key, text) => {
    api.getPurchaseOrder.mockResolvedValue(order({
      status: "received", items: [{ ...item, qtyReceivedMilli: 10_000 }],
      deleteEffect: { stock: [], stockValuePaisa: 123_000_00, paymentsPaisa: 0, balanceChangePaisa: 0, refusal: key },
    }));
    renderScreen(<PurchaseOrderDialog id={7} onClose={() => {}} onEdit={() => {}} />, { status: owner });
    expect((await screen.findByTestId("delete-refused")).textContent).toBe(text);
    expect(screen.queryByRole("button", { name: "Delete" })).toBeNull();
    expect(screen.queryByRole("dialog", { name: "Delete PO-2612-00007" })).toBeNull();
    expect(api.deletePurchase).not.toHaveBeenCalled();
  });
});

describe("return to supplier", () => {
  it("stays disabled until a supplier, a line and a reason are given, then prints the debit note on A5", async () => {
    const stock = { id: 5, variantId: 9, kind: "stock", name: "Oil filter", code: "OF-1", barcode: "" } as ProductRow;
    api.searchProducts.mockResolvedValue({ rows: [stock], total: 1 });
    api.getProduct.mockResolvedValue({ id: 5, variantId: 9, data: { costPaisa: 25_000, isSerialized: false } } as ProductDetail);
    api.shopProfile.mockResolvedValue({ profile: { shopName: "Qalix Motors", address: "", city: "Lahore", phone: "" }, logoDataUrl: null });
    api.invoiceSettings.mockResolvedValue({ pageSize: "a4" });
    api.returnToSupplier.mockResolvedValue({
      id: 1, returnNo: "SR-2612-00001", supplier: "Lucky Traders", businessDate: "2026-12-13", totalPaisa: 50_000,
      reason: "damaged", items: [{ name: "Oil filter", qtyMilli: 2000, unitCostPaisa: 25_000, totalPaisa: 50_000, batchNo: "B7", serial: null }],
    });
    let printed = "";
    let size: string | undefined;
    window.print = vi.fn(() => {
      const root = document.querySelector<HTMLElement>(".print-root");
      size = root?.dataset.printSize;
      printed = root?.textContent ?? "";
    });
    const onClose = vi.fn();
    renderScreen(<PrintHost><SupplierReturnDialog onClose={onClose} /></PrintHost>, { status: owner });
    const send = screen.getByRole("button", { name: "Send back and print debit note" }) as HTMLButtonElement;
    await returnTwoOilFilters();
    expect(screen.getByTestId("return-credit").textContent).toContain("500");
    fireEvent.change(screen.getByRole("textbox", { name: "Reason" }), { target: { value: " da " } });
    expect(send.disabled).toBe(true);
    fireEvent.change(screen.getByRole("textbox", { name: "Reason" }), { target: { value: "damaged" } });
    expect(send.disabled).toBe(false);
    fireEvent.click(send);
    await waitFor(() => expect(onClose).toHaveBeenCalled());
    expect(api.returnToSupplier).toHaveBeenCalledWith({
      supplierId: 3, warehouseId: null, reason: "damaged",
      lines: [{ variantId: 9, batchId: null, qtyMilli: 2000, unitCostPaisa: 25_000, serials: [] }],
    });
    expect(size).toBe("a5");
    expect(printed).toContain("Debit note");
    expect(printed).toContain("SR-2612-00001");
    expect(printed).toContain("Oil filter (B7)");
  });
});

describe("suppliers", () => {
  const supplier: Supplier = {
    id: 3, balancePaisa: 120_000, products: 4,
    data: { companyName: "Lucky Traders", contactPerson: "Asif", phone: "03001234567", phone2: "", email: "", address: "",
      city: "Lahore", ntn: "", notes: "", isActive: true },
  };

  it.each([
    ["a cashier who may delete suppliers", { canAddInventory: false, canDeleteSupplier: true }, ["Delete"]],
    ["a user who may add stock", { canAddInventory: true, canDeleteSupplier: false }, ["Ledger", "Edit"]],
    ["an owner", { canAddInventory: true, canDeleteSupplier: true }, ["Ledger", "Edit", "Delete"]],
  ])("shows %s only their actions", async (_who, perms, buttons) => {
    api.listSuppliers.mockResolvedValue([supplier]);
    renderScreen(<SuppliersTab />, { status: status(perms) });
    const row = await screen.findByTestId("supplier-row");
    expect(within(row).getAllByRole("button").map((b) => b.textContent)).toEqual(buttons);
    expect(screen.queryByRole("button", { name: "Add supplier" }) !== null).toBe(perms.canAddInventory);
  });

  it("says why the supplier form cannot save, and asks before an edit is thrown away", async () => {
    api.listSuppliers.mockResolvedValue([supplier]);
    renderScreen(<SuppliersTab />, { status: status({ canAddInventory: true }) });
    fireEvent.click(within(await screen.findByTestId("supplier-row")).getByRole("button", { name: "Edit" }));
    const form = await screen.findByTestId("supplier-form");
    const company = within(form).getByLabelText("Company") as HTMLInputElement;
    fireEvent.change(company, { target: { value: " " } });
    expect(within(form).getByTestId("save-reason").textContent).toBe("Type the company name to save.");
    fireEvent.keyDown(company, { key: "Escape" });
    fireEvent.click(within(screen.getByTestId("discard-question")).getByRole("button", { name: "Discard changes" }));
    expect(screen.queryByTestId("supplier-form")).toBeNull();
    expect(api.saveSupplier).not.toHaveBeenCalled();
  });

  it("pays from the ledger with the type and reference, shows the returned balance, and takes a payment back", async () => {
    const before: SupplierLedger = {
      supplierId: 3, name: "Lucky Traders", balancePaisa: 120_000, payments: [],
      entries: [{ date: "2026-12-13", kind: "purchase", reference: "PO-1", poId: 1, paymentId: null, amountPaisa: 120_000, balancePaisa: 120_000 }],
    };
    const after: SupplierLedger = {
      ...before, balancePaisa: 100_000,
      entries: [...before.entries, { date: "2026-12-13", kind: "payment", reference: "Bank 1234", poId: null, paymentId: 8, amountPaisa: -20_000, balancePaisa: 100_000 }],
    };
    api.supplierLedger.mockResolvedValue(before);
    api.listPaymentTypes.mockResolvedValue([
      { id: 1, code: "cash", name: "Cash", isCash: true, isSystem: true, isActive: true },
      { id: 2, code: "bank", name: "Bank", isCash: false, isSystem: false, isActive: true },
      { id: 3, code: "store_credit", name: "Store credit", isCash: false, isSystem: true, isActive: true },
    ]);
    api.paySupplier.mockResolvedValue(after);
    api.deleteSupplierPayment.mockResolvedValue(before);
    renderScreen(<SupplierLedgerDialog supplierId={3} onClose={() => {}} />, { status: owner });
    expect((await screen.findByTestId("ledger-owe")).textContent).toContain("1,200");
    const types = screen.getByRole("combobox", { name: "Payment type" });
    await within(types).findByRole("option", { name: "Bank" });
    expect(within(types).getAllByRole("option").map((o) => o.textContent)).toEqual(["Cash", "Bank"]);
    expect((screen.getByRole("button", { name: "Pay" }) as HTMLButtonElement).disabled).toBe(true);
    fireEvent.change(screen.getByRole("textbox", { name: "Amount" }), { target: { value: "200" } });
    fireEvent.change(types, { target: { value: "2" } });
    fireEvent.change(screen.getByRole("textbox", { name: "Ref / last digits" }), { target: { value: "1234" } });
    fireEvent.click(screen.getByRole("button", { name: "Pay" }));
    await waitFor(() => expect(screen.getByTestId("ledger-owe").textContent).toContain("1,000"));
    expect(api.paySupplier).toHaveBeenCalledWith({
      supplierId: 3, poId: null, pay: { amountPaisa: 20_000, paymentTypeId: 2, reference: "1234" }, note: "",
    });
    // The money box shows its emptied value once its own effect has run, which may be a render after the figure.
    await waitFor(() => expect((screen.getByRole("textbox", { name: "Amount" }) as HTMLInputElement).value).toBe(""));
    fireEvent.click(screen.getByRole("button", { name: "Delete this payment" }));
    fireEvent.change(await screen.findByRole("textbox", { name: /reason/i }), { target: { value: "wrong amount" } });
    fireEvent.click(within(screen.getByRole("dialog", { name: "Delete this payment" })).getByRole("button", { name: "Delete" }));
    await waitFor(() => expect(screen.getByTestId("ledger-owe").textContent).toContain("1,200"));
    expect(api.deleteSupplierPayment).toHaveBeenCalledWith(8, "wrong amount");
  });
});

describe("purchases tab", () => {
  it.each([
    ["with purchase orders on, an order form", ["purchase_orders"], "New purchase order"],
    ["without them, a stock-in", [], "Stock in"],
  ])("opens a starting order from the reorder tab at once: %s", async (_name, modules, title) => {
    const used = vi.fn();
    renderScreen(<PurchasesTab start={{ supplierId: 3, lines: [line] }} onStartUsed={used} />,
      { status: status({ canAddInventory: true }, modules) });
    const form = await screen.findByRole("dialog", { name: title });
    expect(within(form).getAllByTestId("purchase-line")).toHaveLength(1);
    expect(used).toHaveBeenCalledTimes(1);
    expect(screen.queryByRole("button", { name: "New purchase order" }) !== null).toBe(modules.length > 0);
  });
});

describe("a kept purchasing form keeps what each of its boxes showed", () => {
  const supplier: Supplier = {
    id: 3, balancePaisa: 120_000, products: 4,
    data: { companyName: "Lucky Traders", contactPerson: "", phone: "", phone2: "", email: "", address: "",
      city: "", ntn: "", notes: "", isActive: true },
  };
  const signedIn = { ...status({ canAddInventory: true }), session: { id: 1 } } as Partial<AppStatus>;
  // Each form: how it is first opened, how its screen opens again, and the form found there.
  const forms: [string, () => void, () => void, () => Promise<HTMLElement>][] = [
    ["a stock-in",
      () => renderScreen(<PurchasesTab start={{ supplierId: 3, lines: [{ ...line, hasBatches: true }] }} />, { status: signedIn, keptDrafts: drafts }),
      () => renderScreen(<PurchasesTab />, { status: signedIn, keptDrafts: drafts }),
      () => screen.findByRole("dialog", { name: "Stock in" })],
    ["a supplier payment",
      async () => {
        renderScreen(<SuppliersTab />, { status: signedIn, keptDrafts: drafts });
        fireEvent.click(within(await screen.findByTestId("supplier-row")).getByRole("button", { name: "Ledger" }));
      },
      () => renderScreen(<SuppliersTab />, { status: signedIn, keptDrafts: drafts }),
      () => screen.findByTestId("supplier-ledger")],
  ];
  const ways: [string, () => void][] = [
    ["a lock and the PIN", () => undefined],
    ["leaving and coming back", () => undefined],
    ["a reload", () => { drafts = makeKeptDrafts(); }],
  ];
  let drafts = makeKeptDrafts();
  const table = forms.flatMap((f) => [true, false].flatMap((refused) => ways.map((w) => [f[0], refused, w[0], f, w[1]] as const)));

  it.each(table)("%s typed with refused texts: %s, comes back as typed after %s", async (_form, refused, _way, form, back) => {
    const [, open, openAgain, dialog] = form;
    api.listSuppliers.mockResolvedValue([supplier]);
    api.supplierLedger.mockResolvedValue({ supplierId: 3, name: "Lucky Traders", balancePaisa: 120_000, payments: [], entries: [] });
    drafts = makeKeptDrafts();
    window.localStorage.clear();
    await open();
    const typed = typeInEvery(await dialog(), refused);
    expect(typed.length).toBeGreaterThan(0);
    await act(async () => undefined);
    cleanup();
    back();
    openAgain();
    const again = await dialog();
    await waitFor(() => expect(boxesShown(again).shown).toEqual(expect.arrayContaining(typed)));
    const { marked } = boxesShown(again);
    expect(marked).toEqual(refused ? expect.arrayContaining(typed) : []);
    if (refused) {
      for (const button of again.querySelectorAll<HTMLButtonElement>("button.primary")) expect(button.disabled, button.textContent ?? "").toBe(true);
    }
  });
});

describe("a changed stock-in kept for its user", () => {
  const phone: PurchaseLine = { ...line, variantId: 12, name: "Phone", qty: "3", isSerialized: true };
  const as = (id: number) => ({ ...status({ canAddInventory: true }, ["serials"]), session: { id } } as Partial<AppStatus>);
  const imeis = "356938035643809, 356938035643810, 356938035643811";

  it("opens again as it was for the same user only, and is forgotten once discarded", async () => {
    const drafts = makeKeptDrafts();
    renderScreen(<PurchasesTab start={{ supplierId: 3, lines: [phone] }} />, { status: as(1), keptDrafts: drafts });
    const form = await screen.findByRole("dialog", { name: "Stock in" });
    fireEvent.change(within(form).getByRole("textbox", { name: "Serial numbers for Phone" }), { target: { value: imeis } });
    fireEvent.change(form.querySelector('input[name="billNo"]') as Element, { target: { value: "B-77" } });
    cleanup();

    // Another user: no form.
    renderScreen(<PurchasesTab />, { status: as(2), keptDrafts: drafts });
    await screen.findByRole("button", { name: "Stock in" });
    expect(screen.queryByRole("dialog")).toBeNull();
    cleanup();

    renderScreen(<PurchasesTab />, { status: as(1), keptDrafts: drafts });
    const again = await screen.findByRole("dialog", { name: "Stock in" });
    expect((within(again).getByRole("textbox", { name: "Serial numbers for Phone" }) as HTMLTextAreaElement).value).toBe(imeis);
    expect((again.querySelector('input[name="billNo"]') as HTMLInputElement).value).toBe("B-77");
    expect(within(again).getAllByTestId("purchase-line")).toHaveLength(1);
    // Still a change: Cancel asks, and discarding forgets the draft.
    fireEvent.click(within(again).getByRole("button", { name: "Cancel" }));
    fireEvent.click(screen.getByRole("button", { name: "Discard changes" }));
    expect(screen.queryByRole("dialog", { name: "Stock in" })).toBeNull();
    expect(drafts.find(1, "purchaseForm")).toBeNull();
  });
});

describe("an order's receiving kept for its user", () => {
  const as = (id: number) => ({ ...owner, session: { id } } as Partial<AppStatus>);
  const phones: PoItemView = { ...item, name: "Phone", isSerialized: true };
  const imeis = "356938035643809, 356938035643810";

  it("opens the order again with what was typed for the same user only, and a receipt forgets it", async () => {
    api.listPurchaseOrders.mockResolvedValue({ rows: [], total: 0 });
    api.getPurchaseOrder.mockResolvedValue(order({ items: [phones] }));
    const drafts = makeKeptDrafts();
    renderScreen(<PurchaseOrderDialog id={7} onClose={() => {}} onEdit={() => {}} />,
      { status: { ...as(1), modules: ["purchase_orders", "serials"] }, keptDrafts: drafts });
    fireEvent.change(await screen.findByRole("textbox", { name: "Arrived now Phone" }), { target: { value: "2" } });
    fireEvent.change(screen.getByRole("textbox", { name: "Serial numbers for Phone" }), { target: { value: imeis } });
    fireEvent.change(screen.getByRole("textbox", { name: "Pay now" }), { target: { value: "500" } });
    cleanup();

    renderScreen(<PurchasesTab />, { status: { ...as(2), modules: ["purchase_orders", "serials"] }, keptDrafts: drafts });
    await screen.findByRole("button", { name: "Stock in" });
    expect(screen.queryByTestId("purchase-order")).toBeNull();
    cleanup();

    api.receivePurchaseOrder.mockResolvedValue(order({ status: "received", items: [{ ...phones, qtyReceivedMilli: 2000 }] }));
    renderScreen(<PurchasesTab />, { status: { ...as(1), modules: ["purchase_orders", "serials"] }, keptDrafts: drafts });
    const qty = await screen.findByRole("textbox", { name: "Arrived now Phone" }) as HTMLInputElement;
    expect(qty.value).toBe("2");
    expect((screen.getByRole("textbox", { name: "Serial numbers for Phone" }) as HTMLTextAreaElement).value).toBe(imeis);
    expect((screen.getByRole("textbox", { name: "Pay now" }) as HTMLInputElement).value).toBe("500");
    fireEvent.click(screen.getByRole("button", { name: "Receive" }));
    await waitFor(() => expect(api.receivePurchaseOrder).toHaveBeenCalledWith(7, expect.objectContaining({
      lines: [expect.objectContaining({ qtyMilli: 2000, serials: ["356938035643809", "356938035643810"] })],
      pay: expect.objectContaining({ amountPaisa: 50_000 }),
    })));
    await waitFor(() => expect(drafts.find(1, "receiveForm")).toBeNull());
  });
});

describe("a return to a supplier kept for its user", () => {
  const as = (id: number) => ({ ...owner, session: { id } } as Partial<AppStatus>);
  const returned = { supplierId: 3, reason: "damaged", lines: [{ variantId: 9, name: "Oil filter", qty: "2", costPaisa: 25_000,
    isSerialized: false, serials: "" }] };

  it("opens again as it was for the same user only, and a close forgets it", async () => {
    const stock = { id: 5, variantId: 9, kind: "stock", name: "Oil filter", code: "OF-1", barcode: "" } as ProductRow;
    api.searchProducts.mockResolvedValue({ rows: [stock], total: 1 });
    api.getProduct.mockResolvedValue({ id: 5, variantId: 9, data: { costPaisa: 25_000, isSerialized: false } } as ProductDetail);
    const drafts = makeKeptDrafts();
    renderScreen(<PrintHost><PurchasesTab /></PrintHost>, { status: as(1), keptDrafts: drafts });
    fireEvent.click(await screen.findByRole("button", { name: "Return to supplier" }));
    await returnTwoOilFilters();
    fireEvent.change(screen.getByRole("textbox", { name: "Reason" }), { target: { value: "damaged" } });
    cleanup();

    renderScreen(<PurchasesTab />, { status: as(2), keptDrafts: drafts });
    await screen.findByRole("button", { name: "Stock in" });
    expect(screen.queryByTestId("supplier-return")).toBeNull();
    cleanup();

    renderScreen(<PrintHost><PurchasesTab /></PrintHost>, { status: as(1), keptDrafts: drafts });
    const form = await screen.findByTestId("supplier-return");
    expect(within(form).getAllByTestId("return-line")).toHaveLength(1);
    expect(within(form).getByTestId("return-credit").textContent).toContain("500");
    await within(form).findByRole("option", { name: "Lucky Traders" });
    expect((within(form).getByRole("combobox", { name: "Supplier" }) as HTMLSelectElement).value).toBe("3");
    expect((within(form).getByRole("textbox", { name: "Reason" }) as HTMLInputElement).value).toBe("damaged");
    // Still a change: Cancel asks, and discarding forgets the draft.
    fireEvent.click(within(form).getByRole("button", { name: "Cancel" }));
    fireEvent.click(within(screen.getByTestId("discard-question")).getByRole("button", { name: "Discard changes" }));
    expect(screen.queryByTestId("supplier-return")).toBeNull();
    expect(drafts.find(1, "supplierReturn")).toBeNull();
  });

  it("waits behind a kept order's receiving, and does not send to a supplier no longer offered", async () => {
    api.getPurchaseOrder.mockResolvedValue(order());
    const drafts = makeKeptDrafts();
    drafts.keep(1, "receiveForm", { orderId: 7, arrivals: { 31: { qty: "3" } }, payNow: null, close: false });
    drafts.keep(1, "supplierReturn", { ...returned, supplierId: 4 });
    renderScreen(<PurchasesTab />, { status: as(1), keptDrafts: drafts });
    await screen.findByTestId("purchase-order");
    expect(screen.queryByTestId("supplier-return")).toBeNull();
    cleanup();

    drafts.forget(1, "receiveForm");
    renderScreen(<PrintHost><PurchasesTab /></PrintHost>, { status: as(1), keptDrafts: drafts });
    const form = await screen.findByTestId("supplier-return");
    await within(form).findByRole("option", { name: "Lucky Traders" });
    expect((within(form).getByRole("combobox", { name: "Supplier" }) as HTMLSelectElement).value).toBe("");
    expect((within(form).getByRole("button", { name: "Send back and print debit note" }) as HTMLButtonElement).disabled).toBe(true);
  });
});

describe("the supplier form and a supplier payment kept for their user", () => {
  const supplier: Supplier = {
    id: 3, balancePaisa: 120_000, products: 4,
    data: { companyName: "Lucky Traders", contactPerson: "Asif", phone: "03001234567", phone2: "", email: "", address: "",
      city: "Lahore", ntn: "", notes: "", isActive: true },
  };
  const ledger: SupplierLedger = { supplierId: 3, name: "Lucky Traders", balancePaisa: 120_000, payments: [], entries: [] };
  const as = (id: number, perms: Partial<Permissions> = { canAddInventory: true }) =>
    ({ ...status(perms), session: { id } } as Partial<AppStatus>);
  beforeEach(() => {
    api.listSuppliers.mockResolvedValue([supplier]);
    api.supplierLedger.mockResolvedValue(ledger);
  });

  it("opens an edit again for the same user only, and a save forgets it", async () => {
    const drafts = makeKeptDrafts();
    renderScreen(<SuppliersTab />, { status: as(1), keptDrafts: drafts });
    fireEvent.click(within(await screen.findByTestId("supplier-row")).getByRole("button", { name: "Edit" }));
    fireEvent.change(within(await screen.findByTestId("supplier-form")).getByLabelText("Phone"), { target: { value: "03111111111" } });
    cleanup();

    renderScreen(<SuppliersTab />, { status: as(2), keptDrafts: drafts });
    await screen.findByTestId("supplier-row");
    expect(screen.queryByTestId("supplier-form")).toBeNull();
    cleanup();

    api.saveSupplier.mockResolvedValue(supplier);
    renderScreen(<SuppliersTab />, { status: as(1), keptDrafts: drafts });
    const form = await screen.findByTestId("supplier-form");
    expect((within(form).getByLabelText("Phone") as HTMLInputElement).value).toBe("03111111111");
    expect((within(form).getByLabelText("Company") as HTMLInputElement).value).toBe("Lucky Traders");
    fireEvent.click(within(form).getByRole("button", { name: "Save" }));
    await waitFor(() => expect(api.saveSupplier).toHaveBeenCalledWith(3, { ...supplier.data, phone: "03111111111" }));
    await waitFor(() => expect(screen.queryByTestId("supplier-form")).toBeNull());
    expect(drafts.find(1, "supplierForm")).toBeNull();
  });

  it("opens a payment being typed again in its account, and a close forgets it", async () => {
    const drafts = makeKeptDrafts();
    renderScreen(<SuppliersTab />, { status: as(1), keptDrafts: drafts });
    fireEvent.click(within(await screen.findByTestId("supplier-row")).getByRole("button", { name: "Ledger" }));
    fireEvent.change(await screen.findByRole("textbox", { name: "Amount" }), { target: { value: "200" } });
    fireEvent.change(screen.getByRole("textbox", { name: "Ref / last digits" }), { target: { value: "1234" } });
    cleanup();

    renderScreen(<SuppliersTab />, { status: as(1), keptDrafts: drafts });
    const account = await screen.findByTestId("supplier-ledger");
    expect((within(account).getByRole("textbox", { name: "Amount" }) as HTMLInputElement).value).toBe("200");
    expect((within(account).getByRole("textbox", { name: "Ref / last digits" }) as HTMLInputElement).value).toBe("1234");
    fireEvent.click(within(account).getByRole("button", { name: "Close" }));
    fireEvent.click(within(screen.getByTestId("discard-question")).getByRole("button", { name: "Discard changes" }));
    expect(screen.queryByTestId("supplier-ledger")).toBeNull();
    expect(drafts.find(1, "supplierPayment")).toBeNull();
  });

  it.each([
    ["an edit of a supplier no longer listed", "supplierForm", { supplier: { ...supplier, id: 8 }, data: supplier.data },
      { canAddInventory: true }, null],
    ["a payment to a supplier no longer listed", "supplierPayment", { supplierId: 8, amount: 100, typeId: null, reference: "" },
      { canAddInventory: true }, null],
    ["a new supplier for a user who may no longer add one", "supplierForm", { supplier: null, data: supplier.data },
      { canAddInventory: false }, "kept"],
  ])("opens nothing for %s", async (_name, form, value, perms, left) => {
    const drafts = makeKeptDrafts();
    drafts.keep(1, form, value);
    renderScreen(<SuppliersTab />, { status: as(1, perms), keptDrafts: drafts });
    await screen.findByTestId("supplier-row");
    await waitFor(() => expect(drafts.find(1, form) === null ? null : "kept").toBe(left));
    expect(screen.queryByRole("dialog")).toBeNull();
  });
});

describe("reorder tab", () => {
  it("orders the first row's supplier's items: the purchases tab opens the form with their lines", async () => {
    const reorderRow = (variantId: number, name: string, supplierId: number | null) => ({
      variantId, productId: variantId + 100, name, code: "", unitCode: "pcs", stockMilli: 0, reorderPointMilli: 5000,
      suggestedMilli: 12_000, costPaisa: 1000, supplierId, supplier: supplierId ? "Lucky Traders" : null,
    });
    api.reorderList.mockResolvedValue([reorderRow(1, "Belt", 3), reorderRow(2, "Hose", 4), reorderRow(3, "Clamp", 3)]);
    api.productLookups.mockResolvedValue({ categories: [], brands: [], units: [{ id: 2, code: "pcs" }], suppliers: [{ id: 3, name: "Lucky Traders" }] });
    api.getProduct.mockImplementation(async (id: number) => ({
      id, variantId: id - 100, data: { unitId: 2, costPaisa: 1000, retailPricePaisa: 2000, hasBatches: false, isSerialized: false },
    }));
    api.productUnits.mockResolvedValue([]);
    api.stockList.mockResolvedValue({ rows: [], total: 0 });
    renderScreen(<InventoryPage />, { status: owner, route: "/inventory?tab=reorder" });
    await screen.findAllByTestId("reorder-row");
    fireEvent.click(screen.getByRole("button", { name: "Order (first supplier)" }));
    const form = await screen.findByRole("dialog", { name: "New purchase order" });
    expect(screen.getByRole("tab", { name: "Purchases" }).getAttribute("aria-selected")).toBe("true");
    expect(within(form).getAllByTestId("purchase-line").map((r) => r.textContent)).toEqual([
      expect.stringContaining("Belt"), expect.stringContaining("Clamp"),
    ]);
    expect((within(form).getByRole("combobox", { name: "Supplier" }) as HTMLSelectElement).value).toBe("3");
    expect(within(form).getAllByRole("textbox", { name: "Qty" }).map((i) => (i as HTMLInputElement).value)).toEqual(["12", "12"]);
    expect(api.getProduct.mock.calls.map((c) => c[0]).sort()).toEqual([101, 103]);
  });
});
