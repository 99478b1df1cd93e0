// @vitest-environment jsdom
// The inventory screens on a fake command layer: what a cashier sees of the
// page and the stock list, the adjustment's enabling rules and what it sends,
// and a transfer file that was already received.
import { act, cleanup, fireEvent, screen, waitFor, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { applyRegion, regionForCountry } from "../format/region";
import type { Permissions, StockRow } from "../generated/bindings";
import type { AppStatus } from "../shell/appStatus";
import { CommandError } from "../api/commandError";
import { api } from "../test/apiMock";
import { renderScreen } from "../test/render";
import { expectTypedBack, keptFormWays, typeInEvery } from "../test/keptBoxes";
import { makeKeptDrafts } from "../ui/keptDrafts";

vi.mock("../api/commands", () => import("../test/apiMock"));
const dialogs = vi.hoisted(() => ({ open: vi.fn(), save: vi.fn() }));
vi.mock("../api/platform", () => ({ showOpenDialog: dialogs.open, showSaveDialog: dialogs.save }));

const { InventoryPage } = await import("./InventoryPage");
const { AdjustStockDialog } = await import("./AdjustStockDialog");
const { ReceiveTransferDialog, TransferDialog } = await import("./TransfersTab");
const { ExpiryTab } = await import("./ExpiryTab");

const row: StockRow = {
  variantId: 9, productId: 5, name: "Oil filter", name2: "", code: "OF-1", unitCode: "pcs", isFractional: false,
  qtyMilli: 4000, damagedMilli: 0, costPaisa: 90_000, valuePaisa: 360_000, retailPricePaisa: 120_000,
  reorderPointMilli: 4000, hasBatches: false, isSerialized: true, opensFrom: "Filter box", packQtyMilli: 12_000,
};

function status(canAddInventory: boolean, modules: string[] = []): Partial<AppStatus> {
  return { modules, permissions: { canAddInventory } as Permissions } as Partial<AppStatus>;
}

beforeEach(() => {
  applyRegion(regionForCountry("PK", "Asia/Karachi"));
  api.stockList.mockResolvedValue({ rows: [row], total: 1 });
  api.listWarehouses.mockResolvedValue([{ id: 1, name: "Main", isDefault: true, isActive: true }]);
  api.variantLots.mockResolvedValue({ batches: [], serials: [], belowZero: [], atZero: [], qtyMilli: 0, damagedMilli: 0, unbatchedMilli: 0 });
  api.productUnits.mockResolvedValue([]);
});
afterEach(() => {
  cleanup();
  vi.clearAllMocks();
});

describe("inventory page", () => {
  it("shows a cashier the stock tab without cost, value, open pack or adjust, but with the history", async () => {
    api.stockLog.mockResolvedValue({ rows: [], total: 0 });
    renderScreen(<InventoryPage />, { status: status(false, ["serials"]), route: "/inventory?tab=reorder" });
    const line = await screen.findByTestId("stock-row");
    const tabs = screen.getAllByRole("tab").map((b) => b.textContent);
    expect(tabs).toEqual(["Stock", "Serials", "Suppliers", "Warehouses"]);
    expect(screen.getByRole("tab", { name: "Stock" }).getAttribute("aria-selected")).toBe("true");
    expect(screen.queryByText("Cost")).toBeNull();
    expect(screen.queryByTestId("stock-value")).toBeNull();
    expect(within(line).queryByRole("button", { name: "Adjust" })).toBeNull();
    expect(within(line).queryByRole("button", { name: "Open pack" })).toBeNull();
    expect(line.querySelector(".level-low")?.textContent).toBe("4 pcs");
    fireEvent.click(within(line).getByRole("button", { name: "History of Oil filter" }));
    await waitFor(() => expect(api.stockLog).toHaveBeenCalledWith(9, null, 100, 0));
  });

  it("shows an owner the value of the rows on screen", async () => {
    renderScreen(<InventoryPage />, { status: status(true), route: "/inventory" });
    await screen.findByTestId("stock-row");
    expect(screen.getByTestId("stock-value").textContent).toBe("Stock value (shown): Rs. 3,600");
    expect(screen.getAllByRole("tab").map((b) => b.textContent)).toEqual(["Stock", "Purchases", "Reorder", "Transfers", "Suppliers", "Warehouses"]);
  });
});

describe("adjusting stock", () => {
  const save = () => screen.getByRole("button", { name: "Save" }) as HTMLButtonElement;
  const type = (name: string, value: string) =>
    fireEvent.change(document.querySelector(`[name="${name}"]`)!, { target: { value } });

  it("keeps Save off for part units of a whole-unit item and short reasons, and allows a count of 0", async () => {
    api.variantLots.mockResolvedValue({ batches: [], serials: [], belowZero: [], atZero: [], qtyMilli: 4000, damagedMilli: 0,
      unbatchedMilli: 4000, unbatchedDamagedMilli: 0 });
    const { unmount } = renderScreen(<AdjustStockDialog row={{ ...row, unitCode: null }} warehouseId={null} onClose={() => {}} />, {
      status: status(true),
    });
    expect(await screen.findByText("Now 4 in stock, 0 damaged.")).toBeTruthy();
    unmount();
    renderScreen(<AdjustStockDialog row={row} warehouseId={null} onClose={() => {}} />, { status: status(true) });
    expect(await screen.findByText("Now 4 pcs in stock, 0 pcs damaged.")).toBeTruthy();
    expect(screen.getByRole("textbox", { name: "Counted" }).nextElementSibling?.textContent).toBe("pcs");
    const why = () => screen.queryByTestId("save-reason")?.textContent ?? null;
    expect(why()).toBe("Type the quantity to save.");
    type("qty", "1.5");
    type("reason", "monthly count");
    expect(save().disabled).toBe(true);
    expect(why()).toBe("Not saved until these boxes are corrected: Counted (pcs: whole numbers only).");
    expect(document.querySelector('[name="qty"]')!.getAttribute("aria-invalid")).toBe("true");
    type("qty", "0");
    type("reason", "ab");
    expect(save().disabled).toBe(true);
    expect(why()).toBe("Type a reason of at least 3 characters to save.");
    type("reason", "abc");
    expect(save().disabled).toBe(false);
    expect(why()).toBeNull();
  });

  it("sends the mode, quantity, reason and serials, and keeps a refusal in the dialog", async () => {
    api.adjustStock.mockRejectedValueOnce(new CommandError("validation", "errors.serialNotInStock"));
    const onClose = vi.fn();
    renderScreen(<AdjustStockDialog row={row} warehouseId={3} onClose={onClose} />, { status: status(true, ["serials"]) });
    expect(document.querySelector('[name="serials"]')).toBeNull();
    fireEvent.click(screen.getByRole("button", { name: "Take out" }));
    expect(screen.getByTestId("mode-hint").textContent).toBe("Lost, used in the shop, or a correction downwards.");
    type("qty", "2");
    type("serials", " SN1 \nSN2,, SN3\n");
    type("reason", " lost in shop ");
    fireEvent.click(save());
    expect(await screen.findByText("That serial number is not in stock.")).toBeTruthy();
    expect(api.adjustStock).toHaveBeenCalledWith({
      variantId: 9, warehouseId: 3, batchId: null, mode: "remove", qtyMilli: 2000, reason: "lost in shop",
      serials: ["SN1", "SN2", "SN3"],
    });
    expect(onClose).not.toHaveBeenCalled();
    api.adjustStock.mockResolvedValueOnce({ qtyMilli: 2000, damagedMilli: 0, changeMilli: -2000 });
    fireEvent.click(save());
    await waitFor(() => expect(onClose).toHaveBeenCalled());
  });

  it("shows as Now the level of the batch chosen, or of the stock without a batch, never the item's total", async () => {
    // 10 strips in the warehouse: 3 (1 more damaged) in batch A, 5 in batch B, 2 without a batch.
    const batch = (batchId: number, batchNo: string, qtyMilli: number, damagedMilli: number) =>
      ({ batchId, batchNo, expiryDate: null, qtyMilli, damagedMilli, unitCode: "strip" });
    api.variantLots.mockResolvedValue({
      batches: [batch(7, "A", 3000, 1000), batch(8, "B", 5000, 0)], serials: [], belowZero: [], atZero: [],
      qtyMilli: 10_000, damagedMilli: 1000, unbatchedMilli: 2000, unbatchedDamagedMilli: 0,
    });
    renderScreen(<AdjustStockDialog row={{ ...row, unitCode: "strip", qtyMilli: 10_000, damagedMilli: 1000, hasBatches: true,
      isSerialized: false }} warehouseId={1} onClose={() => {}} />, { status: status(true, ["batches_expiry"]) });
    const now = () => screen.getByTestId("adjust-now").textContent;
    const batchBox = screen.getByRole("combobox", { name: "Batch" });
    await within(batchBox).findByRole("option", { name: "A · 3 strip" });
    for (const [chosen, shown] of [
      ["7", "Now 3 strip in stock, 1 strip damaged."],
      ["8", "Now 5 strip in stock, 0 strip damaged."],
      ["", "Now 2 strip in stock without a batch, 0 strip damaged."],
    ]) {
      fireEvent.change(batchBox, { target: { value: chosen } });
      expect(now()).toBe(shown);
    }
  });

  it("offers a batch below zero beside those in stock, so a count on it sets it right", async () => {
    api.variantLots.mockResolvedValue({
      batches: [{ batchId: 7, batchNo: "B-7", expiryDate: null, qtyMilli: 5000 }], serials: [],
      belowZero: [{ batchId: 12, batchNo: "B-12", expiryDate: "2027-06-30", qtyMilli: -181_000 }],
    });
    api.adjustStock.mockResolvedValue({ qtyMilli: 619_000, damagedMilli: 0, changeMilli: 800_000 });
    const onClose = vi.fn();
    renderScreen(<AdjustStockDialog row={{ ...row, hasBatches: true, isSerialized: false }} warehouseId={null} onClose={onClose} />,
      { status: status(true, ["batches_expiry"]) });
    const batch = screen.getByRole("combobox", { name: "Batch" }) as HTMLSelectElement;
    await within(batch).findByRole("option", { name: "B-12 · 30-06-2027 · -181 pcs · Below zero" });
    expect([...batch.options].map((o) => o.textContent)).toEqual([
      "Without a batch", "B-7 · 5 pcs", "B-12 · 30-06-2027 · -181 pcs · Below zero",
    ]);
    fireEvent.change(batch, { target: { value: "12" } });
    type("qty", "619");
    type("reason", "shelf count");
    fireEvent.click(save());
    await waitFor(() => expect(api.adjustStock).toHaveBeenCalledWith({
      variantId: 9, warehouseId: null, batchId: 12, mode: "count", qtyMilli: 619_000, reason: "shelf count", serials: [],
    }));
    await waitFor(() => expect(onClose).toHaveBeenCalled());
  });
});

describe("adjusting where the list showed several warehouses together", () => {
  const save = () => screen.getByRole("button", { name: "Save" }) as HTMLButtonElement;
  const type = (name: string, value: string) =>
    fireEvent.change(document.querySelector(`[name="${name}"]`)!, { target: { value } });
  const lots = (qtyMilli: number, over: object = {}) => ({
    batches: [], serials: [], belowZero: [], atZero: [], qtyMilli, damagedMilli: 0, unbatchedMilli: qtyMilli, ...over,
  });

  it("asks which warehouse, shows its level as Now, and sends it", async () => {
    api.listWarehouses.mockResolvedValue([
      { id: 1, name: "Main", isDefault: true, isActive: true }, { id: 2, name: "Godown", isDefault: false, isActive: true },
    ]);
    api.variantLots.mockImplementation(async (_v: number, wh: number | null) => lots(wh === 2 ? 5000 : 15_000));
    api.adjustStock.mockResolvedValue({ qtyMilli: 5000, damagedMilli: 0, changeMilli: 0 });
    const onClose = vi.fn();
    renderScreen(<AdjustStockDialog row={{ ...row, qtyMilli: 20_000, isSerialized: false }} warehouseId={null} onClose={onClose} />,
      { status: status(true, ["warehouses"]) });
    const where = await screen.findByRole("combobox", { name: "Warehouse" });
    await within(where).findByRole("option", { name: "Godown" });
    // The sum of both warehouses is never shown as the level a count is compared with.
    expect(screen.getByTestId("adjust-now").textContent).toBe(
      "Choose the warehouse you counted or adjusted in: its stock is what the change is booked to.");
    type("qty", "5");
    type("reason", "shelf count");
    expect(save().disabled).toBe(true);
    expect(screen.getByTestId("save-reason").textContent).toBe("Choose the warehouse.");
    fireEvent.change(where, { target: { value: "2" } });
    await waitFor(() => expect(screen.getByTestId("adjust-now").textContent).toBe("Now 5 pcs in stock, 0 pcs damaged."));
    expect(api.variantLots).toHaveBeenCalledWith(9, 2);
    expect(save().disabled).toBe(false);
    fireEvent.click(save());
    await waitFor(() => expect(api.adjustStock).toHaveBeenCalledWith({
      variantId: 9, warehouseId: 2, batchId: null, mode: "count", qtyMilli: 5000, reason: "shelf count", serials: [],
    }));
    await waitFor(() => expect(onClose).toHaveBeenCalled());
  });

  it("asks nothing in a shop of one warehouse", async () => {
    api.variantLots.mockResolvedValue(lots(4000));
    renderScreen(<AdjustStockDialog row={row} warehouseId={null} onClose={() => {}} />, { status: status(true) });
    await waitFor(() => expect(api.listWarehouses).toHaveBeenCalled());
    expect(screen.queryByRole("combobox", { name: "Warehouse" })).toBeNull();
    await waitFor(() => expect(screen.getByTestId("adjust-now").textContent).toBe("Now 4 pcs in stock, 0 pcs damaged."));
  });

  it("takes the serial numbers a count finds or misses", async () => {
    api.variantLots.mockResolvedValue(lots(4000, { serials: ["SN1", "SN2", "SN3", "SN4"] }));
    api.adjustStock.mockResolvedValue({ qtyMilli: 3000, damagedMilli: 0, changeMilli: -1000 });
    renderScreen(<AdjustStockDialog row={row} warehouseId={1} onClose={() => {}} />, { status: status(true, ["serials"]) });
    const box = () => document.querySelector('[name="serials"]');
    const label = () => box()?.closest("label, .field")?.textContent ?? "";
    await waitFor(() => expect(api.variantLots).toHaveBeenCalledWith(9, 1));
    type("qty", "4");
    await waitFor(() => expect(box()).toBeNull());
    type("qty", "6");
    await waitFor(() => expect(label()).toContain("Serial numbers found"));
    expect(label()).toContain("2 more on the shelf than in stock: the serial number of each, one per line.");
    type("qty", "3");
    expect(label()).toContain("Serial numbers missing");
    expect(label()).toContain("1 fewer on the shelf than in stock: the serial number of the missing one.");
    type("serials", "SN2");
    type("reason", "shelf count");
    fireEvent.click(save());
    await waitFor(() => expect(api.adjustStock).toHaveBeenCalledWith({
      variantId: 9, warehouseId: 1, batchId: null, mode: "count", qtyMilli: 3000, reason: "shelf count", serials: ["SN2"],
    }));
    // Damaged and written-off units are named too.
    for (const mode of ["Damaged", "Write off"]) {
      fireEvent.click(screen.getByRole("button", { name: mode }));
      expect(box()).not.toBeNull();
    }
    fireEvent.click(screen.getByRole("button", { name: "Throw away damaged" }));
    expect(box()).toBeNull();
  });

  it("offers a batch a deletion emptied, with its expiry, at zero", async () => {
    api.variantLots.mockResolvedValue(lots(0, {
      atZero: [{ batchId: 25, batchNo: "PX2507", expiryDate: "2027-07-31", qtyMilli: 0 }], unbatchedMilli: 0,
    }));
    renderScreen(<AdjustStockDialog row={{ ...row, hasBatches: true, isSerialized: false }} warehouseId={1} onClose={() => {}} />,
      { status: status(true, ["batches_expiry"]) });
    const batch = screen.getByRole("combobox", { name: "Batch" }) as HTMLSelectElement;
    await within(batch).findByRole("option", { name: "PX2507 · 31-07-2027 · 0 pcs" });
    expect([...batch.options].map((o) => o.textContent)).toEqual(["Without a batch", "PX2507 · 31-07-2027 · 0 pcs"]);
  });
});

describe("moving stock", () => {
  it("moves a line typed in the item's packs: two boxes are sent as two boxes, and show what they come to", async () => {
    api.listWarehouses.mockResolvedValue([
      { id: 1, name: "Main", isDefault: true, isActive: true }, { id: 2, name: "Godown", isDefault: false, isActive: true },
    ]);
    api.searchProducts.mockResolvedValue({ rows: [{ id: 5, variantId: 9, kind: "stock", name: "Panadol", code: "PN", barcode: "",
      unitCode: "tab", isFractional: false }], total: 1 });
    const choice = (unitId: number, code: string, factorMilli: number, source: string) =>
      ({ unitId, code, name: code, isFractional: false, factorMilli, source, sellable: true, pricePaisa: 0 });
    api.productUnits.mockResolvedValue([choice(1, "tab", 1000, "base"), choice(4, "box", 100_000, "product")]);
    api.transferStock.mockResolvedValue({ id: 1 });
    renderScreen(<TransferDialog kind="move" onClose={() => {}} />, { status: status(true, ["warehouses"]) });
    const to = screen.getByRole("combobox", { name: "To" });
    await within(to).findByRole("option", { name: "Godown" });
    fireEvent.change(to, { target: { value: "2" } });
    const items = screen.getByRole("textbox", { name: "Add item: name, code or barcode" });
    fireEvent.change(items, { target: { value: "PN" } });
    fireEvent.keyDown(items, { key: "Enter" });
    const unit = await screen.findByRole("combobox", { name: "Unit of Panadol" }) as HTMLSelectElement;
    expect([...unit.options].map((o) => o.textContent)).toEqual(["tab", "box of 100 tab"]);
    const qty = screen.getByRole("textbox", { name: "Quantity of Panadol" });
    fireEvent.change(qty, { target: { value: "2" } });
    fireEvent.change(unit, { target: { value: "4" } });
    expect(screen.getByTestId("base-qty").textContent).toBe("= 200 tab");
    // Part of a box is refused, and what it comes to is not shown.
    fireEvent.change(qty, { target: { value: "1.5" } });
    expect(screen.getByTestId("base-qty").textContent).toBe("—");
    expect(screen.getByTestId("save-reason").textContent)
      .toBe("Not saved until these boxes are corrected: Quantity of Panadol (box: whole numbers only).");
    fireEvent.change(qty, { target: { value: "2" } });
    fireEvent.click(screen.getByRole("button", { name: "Move" }));
    await waitFor(() => expect(api.transferStock).toHaveBeenCalledWith({
      fromWarehouseId: 1, toWarehouseId: 2, notes: "",
      lines: [{ variantId: 9, batchId: null, unitId: 4, qtyMilli: 2000, serials: [] }],
    }));
  });

  it("holds the move while a quantity does not read, says why, and asks before typed lines go", async () => {
    api.listWarehouses.mockResolvedValue([
      { id: 1, name: "Main", isDefault: true, isActive: true }, { id: 2, name: "Store", isDefault: false, isActive: true },
    ]);
    api.searchProducts.mockResolvedValue({ rows: [{ id: 5, variantId: 9, kind: "stock", name: "Oil filter", code: "OF-1", barcode: "" }], total: 1 });
    const onClose = vi.fn();
    renderScreen(<TransferDialog kind="move" onClose={onClose} />, { status: status(true, ["warehouses"]) });
    const to = screen.getByRole("combobox", { name: "To" });
    await within(to).findByRole("option", { name: "Store" });
    fireEvent.change(to, { target: { value: "2" } });
    const items = screen.getByRole("textbox", { name: "Add item: name, code or barcode" });
    fireEvent.change(items, { target: { value: "OF-1" } });
    fireEvent.keyDown(items, { key: "Enter" });
    const qty = await screen.findByRole("textbox", { name: "Quantity of Oil filter" });
    const move = screen.getByRole("button", { name: "Move" }) as HTMLButtonElement;
    expect(move.disabled).toBe(false);
    fireEvent.change(qty, { target: { value: "0" } });
    expect(screen.getByTestId("save-reason").textContent)
      .toBe("Not saved until these boxes are corrected: Quantity of Oil filter (a quantity above 0).");
    expect(move.disabled).toBe(true);
    fireEvent.click(screen.getByRole("button", { name: "Cancel" }));
    fireEvent.click(within(screen.getByTestId("discard-question")).getByRole("button", { name: "Keep editing" }));
    expect(onClose).not.toHaveBeenCalled();
    expect((qty as HTMLInputElement).value).toBe("0");
  });
});

describe("an adjustment and a transfer kept for their user", () => {
  const as = (id: number, modules: string[]) => ({ ...status(true, modules), session: { id } } as Partial<AppStatus>);
  const type = (name: string, value: string) =>
    fireEvent.change(document.querySelector(`[name="${name}"]`)!, { target: { value } });

  it("opens an adjustment again with its serials for the same user only, and a save forgets it", async () => {
    const drafts = makeKeptDrafts();
    renderScreen(<InventoryPage />, { status: as(1, ["serials"]), route: "/inventory", keptDrafts: drafts });
    fireEvent.click(within(await screen.findByTestId("stock-row")).getByRole("button", { name: "Adjust" }));
    fireEvent.click(screen.getByRole("button", { name: "Add" }));
    type("qty", "2");
    type("serials", "SN1\nSN2");
    type("reason", "found in the back");
    cleanup();

    renderScreen(<InventoryPage />, { status: as(2, ["serials"]), route: "/inventory", keptDrafts: drafts });
    await screen.findByTestId("stock-row");
    expect(screen.queryByTestId("adjust-dialog")).toBeNull();
    cleanup();

    renderScreen(<InventoryPage />, { status: as(1, ["serials"]), route: "/inventory", keptDrafts: drafts });
    const dialog = await screen.findByTestId("adjust-dialog");
    expect(within(dialog).getByRole("button", { name: "Add" }).getAttribute("aria-pressed")).toBe("true");
    expect((document.querySelector('[name="serials"]') as HTMLTextAreaElement).value).toBe("SN1\nSN2");
    api.adjustStock.mockResolvedValue({ qtyMilli: 6000, damagedMilli: 0, changeMilli: 2000 });
    fireEvent.click(within(dialog).getByRole("button", { name: "Save" }));
    await waitFor(() => expect(api.adjustStock).toHaveBeenCalledWith(expect.objectContaining({
      variantId: 9, mode: "add", qtyMilli: 2000, reason: "found in the back", serials: ["SN1", "SN2"],
    })));
    await waitFor(() => expect(screen.queryByTestId("adjust-dialog")).toBeNull());
    expect(drafts.find(1, "stockAdjust")).toBeNull();
  });

  it("opens a transfer to a branch again with its lines, and a discard forgets it", async () => {
    api.listTransfers.mockResolvedValue([]);
    api.searchProducts.mockResolvedValue({ rows: [{ id: 5, variantId: 9, kind: "stock", name: "Oil filter", code: "OF-1", barcode: "" }], total: 1 });
    const drafts = makeKeptDrafts();
    renderScreen(<InventoryPage />, { status: as(1, []), route: "/inventory?tab=transfers", keptDrafts: drafts });
    fireEvent.click(await screen.findByRole("button", { name: "Send to a branch" }));
    type("branch", "Karachi");
    const items = screen.getByRole("textbox", { name: "Add item: name, code or barcode" });
    fireEvent.change(items, { target: { value: "OF-1" } });
    fireEvent.keyDown(items, { key: "Enter" });
    fireEvent.change(await screen.findByRole("textbox", { name: "Quantity of Oil filter" }), { target: { value: "3" } });
    cleanup();

    renderScreen(<InventoryPage />, { status: as(1, []), route: "/inventory?tab=transfers", keptDrafts: drafts });
    const dialog = await screen.findByTestId("transfer-dialog");
    expect(within(dialog).getByRole("heading").textContent).toBe("Send to a branch");
    expect((document.querySelector('[name="branch"]') as HTMLInputElement).value).toBe("Karachi");
    expect((within(dialog).getByRole("textbox", { name: "Quantity of Oil filter" }) as HTMLInputElement).value).toBe("3");
    fireEvent.click(within(dialog).getByRole("button", { name: "Cancel" }));
    fireEvent.click(within(screen.getByTestId("discard-question")).getByRole("button", { name: "Discard changes" }));
    expect(screen.queryByTestId("transfer-dialog")).toBeNull();
    expect(drafts.find(1, "transferForm")).toBeNull();
  });
});

describe("an opening of packs kept for its user", () => {
  const as = (id: number) => ({ ...status(true), session: { id } } as Partial<AppStatus>);
  const stockAs = (id: number, drafts: ReturnType<typeof makeKeptDrafts>) =>
    renderScreen(<InventoryPage />, { status: as(id), route: "/inventory", keptDrafts: drafts });

  it("opens again for the same user only, after a kept adjustment, and an opening forgets it", async () => {
    const drafts = makeKeptDrafts();
    stockAs(1, drafts);
    fireEvent.click(within(await screen.findByTestId("stock-row")).getByRole("button", { name: "Open pack" }));
    fireEvent.change(document.querySelector('[name="packs"]')!, { target: { value: "3" } });
    cleanup();

    stockAs(2, drafts);
    await screen.findByTestId("stock-row");
    expect(screen.queryByTestId("open-pack-dialog")).toBeNull();
    cleanup();

    // An adjustment kept as well opens first; the opening waits for the next visit.
    drafts.keep(1, "stockAdjust", { row, warehouseId: null, fields: { mode: "count", batchId: null, qtyText: "5", serialText: "", reason: "" } });
    stockAs(1, drafts);
    const adjust = await screen.findByTestId("adjust-dialog");
    expect(screen.queryByTestId("open-pack-dialog")).toBeNull();
    fireEvent.click(within(adjust).getByRole("button", { name: "Cancel" }));
    fireEvent.click(within(screen.getByTestId("discard-question")).getByRole("button", { name: "Discard changes" }));
    expect(drafts.find(1, "openPack")).not.toBeNull();
    cleanup();

    stockAs(1, drafts);
    const dialog = await screen.findByTestId("open-pack-dialog");
    expect((document.querySelector('[name="packs"]') as HTMLInputElement).value).toBe("3");
    within(dialog).getByText("This adds 36 pcs of Oil filter.");
    api.openPack.mockResolvedValue({});
    fireEvent.click(within(dialog).getByRole("button", { name: "Open pack" }));
    await waitFor(() => expect(api.openPack).toHaveBeenCalledWith({ looseVariantId: 9, packsMilli: 3000, warehouseId: null }));
    await waitFor(() => expect(screen.queryByTestId("open-pack-dialog")).toBeNull());
    expect(drafts.find(1, "openPack")).toBeNull();
  });
});

describe("receiving a transfer file", () => {
  it("shows a file received before and keeps Receive off", async () => {
    dialogs.open.mockResolvedValue("/tmp/t.json");
    api.previewBranchTransfer.mockResolvedValue({
      fileId: "x", fromShop: "Branch A", toBranch: "Here", transferNo: "TR-1", businessDate: "2026-12-01",
      missing: 0, alreadyImported: true,
      lines: [{ line: { code: "OF-1", barcode: "", name: "Oil filter", qtyMilli: 2000, unitCostPaisa: 0, batchNo: "",
        mfgDate: null, expiryDate: null, serials: [] }, variantId: 9, localName: "Oil filter" }],
    });
    renderScreen(<ReceiveTransferDialog onClose={() => {}} />, { status: status(true) });
    fireEvent.click(screen.getByRole("button", { name: "Choose transfer file…" }));
    await screen.findByTestId("transfer-preview");
    expect(api.previewBranchTransfer).toHaveBeenCalledWith("/tmp/t.json");
    expect(screen.getByText("This transfer file has already been received.")).toBeTruthy();
    expect(screen.getByText("From Branch A · TR-1 · 01-12-2026")).toBeTruthy();
    expect((screen.getByRole("button", { name: "Receive into stock" }) as HTMLButtonElement).disabled).toBe(true);
  });
});

describe("expiry", () => {
  it("writes off a batch through the adjustment preset for that batch and warehouse", async () => {
    api.listBatches.mockResolvedValue([{
      batchId: 31, variantId: 9, name: "Syrup", code: "SY", batchNo: "B7", mfgDate: null, expiryDate: "2026-11-30",
      warehouseId: 2, warehouse: "Main", qtyMilli: 6000, costPaisa: 100, expired: true, unitCode: "btl", damagedMilli: 0,
    }]);
    api.variantLots.mockResolvedValue({
      batches: [{ batchId: 31, batchNo: "B7", expiryDate: "2026-11-30", qtyMilli: 6000 }], serials: [], belowZero: [],
    });
    api.adjustStock.mockResolvedValue({ qtyMilli: 0, damagedMilli: 0, changeMilli: -6000 });
    renderScreen(<ExpiryTab />, { status: status(true, ["batches_expiry"]) });
    const line = await screen.findByTestId("batch-row");
    expect(api.listBatches).toHaveBeenCalledWith({ variantId: null, expiringWithinDays: 60, warehouseId: null });
    expect(within(line).getByText("30-11-2026 · expired")).toBeTruthy();
    expect(within(line).getByText("6 btl")).toBeTruthy();
    fireEvent.click(within(line).getByRole("button", { name: "Write off" }));
    const dialog = await screen.findByTestId("adjust-dialog");
    expect(within(dialog).getByRole("button", { name: "Write off" }).getAttribute("aria-pressed")).toBe("true");
    expect((dialog.querySelector('[name="qty"]') as HTMLInputElement).value).toBe("6");
    await within(dialog).findByText("B7 · 30-11-2026 · 6 btl");
    fireEvent.change(dialog.querySelector('[name="reason"]')!, { target: { value: "expired" } });
    fireEvent.click(within(dialog).getByRole("button", { name: "Save" }));
    await waitFor(() => expect(api.adjustStock).toHaveBeenCalledWith({
      variantId: 9, warehouseId: 2, batchId: 31, mode: "write_off", qtyMilli: 6000, reason: "expired", serials: [],
    }));
  });
});

describe("a kept adjustment keeps what each of its boxes showed", () => {
  const signedIn = { ...status(true), session: { id: 1 } } as Partial<AppStatus>;
  const kept = keptFormWays();
  const openPage = () => renderScreen(<InventoryPage />, { status: signedIn, route: "/inventory", keptDrafts: kept.drafts() });

  it.each(kept.table)("typed with refused texts: %s, comes back as typed after %s", async (refused, _way, back) => {
    api.stockList.mockResolvedValue({ rows: [{ ...row, isSerialized: false }], total: 1 });
    kept.fresh();
    openPage();
    fireEvent.click(within(await screen.findByTestId("stock-row")).getByRole("button", { name: "Adjust" }));
    const dialog = await screen.findByTestId("adjust-dialog");
    fireEvent.change(dialog.querySelector('[name="reason"]')!, { target: { value: "monthly count" } });
    const typed = typeInEvery(dialog, refused);
    expect(typed.length).toBeGreaterThan(0);
    await act(async () => undefined);
    cleanup();
    back();
    openPage();
    const again = await screen.findByTestId("adjust-dialog");
    await expectTypedBack(again, typed, refused, () => within(again).getByRole("button", { name: "Save" }) as HTMLButtonElement);
  });
});
