// @vitest-environment jsdom
// A refusal that names a serial number is marked on the box that holds it,
// on every screen that sends serials: an adjustment, a move between
// warehouses, a send to a branch, a return to a supplier, a stock-in and an
// order's receiving (the counter marks its chip: pos/Pos.test.tsx). The
// refusal's text says which unit and where it is; the box holding that
// serial (by its search key, as the back end finds it) is marked, the
// others not, and the mark goes once the serial is taken out of the box.
// The serial boxes are also found in the sources: a new one without the
// mark fails here.
import { cleanup, fireEvent, screen, waitFor } from "@testing-library/react";
import type { Mock } from "vitest";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { CommandError } from "../api/commandError";
import { applyRegion, regionForCountry } from "../format/region";
import type { Permissions, PoItemView, PoView, StockRow } from "../generated/bindings";
import type { AppStatus } from "../shell/appStatus";
import { api } from "../test/apiMock";
import { attribute, elements, files } from "../test/pageSources";
import { renderScreen } from "../test/render";
import { holdsSerial, refusedSerialOf } from "./refusedSerial";

vi.mock("../api/commands", () => import("../test/apiMock"));
vi.mock("../api/platform", () => ({ showOpenDialog: vi.fn(), showSaveDialog: vi.fn(async () => "/tmp/to-branch.json") }));

const { AdjustStockDialog } = await import("../inventory/AdjustStockDialog");
const { TransferDialog } = await import("../inventory/TransfersTab");
const { SupplierReturnDialog } = await import("../purchasing/SupplierReturnDialog");
const { PurchaseFormDialog } = await import("../purchasing/PurchaseFormDialog");
const { PurchaseOrderDialog } = await import("../purchasing/PurchaseOrderDialog");
const { PrintHost } = await import("../print/PrintHost");

const status = (modules: string[]) =>
  ({ modules: ["serials", ...modules], permissions: { canAddInventory: true } as Permissions }) as Partial<AppStatus>;

const stockRow: StockRow = {
  variantId: 9, productId: 5, name: "Phone X", name2: "", code: "PX", unitCode: "pcs", isFractional: false,
  qtyMilli: 4000, damagedMilli: 0, costPaisa: 90_000, valuePaisa: 360_000, retailPricePaisa: 120_000,
  reorderPointMilli: 4000, hasBatches: false, isSerialized: true, opensFrom: null, packQtyMilli: null,
};
const pcs = [{ unitId: null, code: "pcs", factorMilli: 1000, isFractional: false }];

/** Two phones, each line with its own serials: the refusal names the second line's "IMEI-7". */
const transferLines = [
  { variantId: 9, name: "Phone X", qty: "1", baseCode: "pcs", units: pcs, unitId: null, serials: "IMEI-1", serialized: true },
  { variantId: 10, name: "Phone Y", qty: "2", baseCode: "pcs", units: pcs, unitId: null, serials: "IMEI-3\nimei 7", serialized: true },
];
const returnLines = [
  { variantId: 9, name: "Phone X", qty: "1", unitCode: "pcs", costPaisa: 90_000, isSerialized: true, serials: "IMEI-1" },
  { variantId: 10, name: "Phone Y", qty: "2", unitCode: "pcs", costPaisa: 90_000, isSerialized: true, serials: "IMEI-3, imei 7" },
];
const purchaseLine = (variantId: number, name: string, qty: string, serials: string) => ({
  variantId, name, baseCode: "pcs", units: pcs, unitId: null, qty, pricePaisa: 90_000, retailPaisa: 120_000,
  discountedPaisa: null, updatePrices: false, batchNo: "", expiryDate: "", serials, hasBatches: false, isSerialized: true,
});
const poItem = (id: number, name: string): PoItemView => ({
  id, lineNo: id, variantId: id, productId: id, name, code: "", unitId: null, unitCode: null, baseUnitCode: "pcs",
  factorMilli: 1000, qtyOrderedMilli: 2000, qtyReceivedMilli: 0, pricePaisa: 90_000, retailPricePaisa: null,
  discountedPricePaisa: null, oldCostPaisa: null, oldRetailPaisa: null, updatePrices: false, batchNo: "", mfgDate: null,
  expiryDate: null, hasBatches: false, isSerialized: true, lineTotalPaisa: 180_000, serials: [],
});
const order: PoView = {
  id: 7, poNo: "PO-2612-00007", status: "ordered", supplierId: 3, supplierName: "Lucky Traders", warehouseId: 1,
  warehouseName: "Main", supplierInvoiceNo: "", orderDate: "2026-12-13", receivedDate: null, subtotalPaisa: 360_000,
  discountPaisa: 0, otherChargesPaisa: 0, totalPaisa: 360_000, payablePaisa: 0, paidPaisa: 0, notes: "",
  billImageDataUrl: null, items: [poItem(31, "Phone X"), poItem(32, "Phone Y")], payments: [], createdByName: "Owner",
  deletedAt: null, deleteReason: null,
  deleteEffect: { stock: [], stockValuePaisa: 0, paymentsPaisa: 0, balanceChangePaisa: 0, refusal: null },
  version: "2026-12-13T09:00:00.000Z",
};

const typeIn = (box: Element, value: string) => fireEvent.change(box, { target: { value } });
const serialsBox = (name: string) => screen.getByRole("textbox", { name });

interface Screen {
  /** The command the screen sends its serials with. */
  command: Mock;
  /** Opens the screen with its serials typed and sends them. */
  send: () => Promise<void>;
  /** The screen's serial boxes, in order; the last holds the serial refused. */
  boxes: () => HTMLElement[];
}

const notInStock = new CommandError("validation", "errors.serialNotInStock", "errors.serialInWarehouse",
  { serial: "imei 7", warehouse: "Godown" });
// Coming in, the refusal names the unit as it was stored.
const inStock = new CommandError("validation", "errors.serialInStock", "errors.serialInWarehouse",
  { serial: "IMEI-7", warehouse: "Godown" });

const screens: [string, CommandError, string, () => Screen][] = [
  ["an adjustment taking units out", notInStock, "That serial number is not in stock. imei 7 is in Godown.", () => ({
    command: api.adjustStock,
    send: async () => {
      api.variantLots.mockResolvedValue({ batches: [], serials: [], belowZero: [], atZero: [], qtyMilli: 4000, damagedMilli: 0,
        unbatchedMilli: 4000, unbatchedDamagedMilli: 0 });
      renderScreen(<AdjustStockDialog row={stockRow} warehouseId={1} onClose={() => {}} />, { status: status([]) });
      fireEvent.click(screen.getByRole("button", { name: "Take out" }));
      typeIn(document.querySelector('[name="qty"]')!, "2");
      typeIn(document.querySelector('[name="serials"]')!, "IMEI-3\nimei 7");
      typeIn(document.querySelector('[name="reason"]')!, "lost in shop");
      fireEvent.click(await screen.findByRole("button", { name: "Save" }));
    },
    boxes: () => [document.querySelector<HTMLElement>('[name="serials"]')!],
  })],
  ["a move between warehouses", notInStock, "That serial number is not in stock. imei 7 is in Godown.", () => ({
    command: api.transferStock,
    send: async () => {
      api.listWarehouses.mockResolvedValue([
        { id: 1, name: "Main", isDefault: true, isActive: true }, { id: 2, name: "Godown", isDefault: false, isActive: true },
      ]);
      renderScreen(<TransferDialog kind="move" onClose={() => {}}
        kept={{ kind: "move", fields: { from: 1, to: 2, branch: "", notes: "", lines: transferLines } }} />,
      { status: status(["warehouses"]) });
      const move = await screen.findByRole("button", { name: "Move" }) as HTMLButtonElement;
      await waitFor(() => expect(move.disabled).toBe(false));
      fireEvent.click(move);
    },
    boxes: () => [serialsBox("Serial numbers for Phone X"), serialsBox("Serial numbers for Phone Y")],
  })],
  ["a send to a branch", notInStock, "That serial number is not in stock. imei 7 is in Godown.", () => ({
    command: api.exportBranchTransfer,
    send: async () => {
      api.listWarehouses.mockResolvedValue([{ id: 1, name: "Main", isDefault: true, isActive: true }]);
      renderScreen(<TransferDialog kind="send" onClose={() => {}}
        kept={{ kind: "send", fields: { from: 1, to: null, branch: "Lahore", notes: "", lines: transferLines } }} />,
      { status: status([]) });
      const take = await screen.findByRole("button", { name: "Take out and save file" }) as HTMLButtonElement;
      await waitFor(() => expect(take.disabled).toBe(false));
      fireEvent.click(take);
    },
    boxes: () => [serialsBox("Serial numbers for Phone X"), serialsBox("Serial numbers for Phone Y")],
  })],
  ["a return to a supplier", notInStock, "That serial number is not in stock. imei 7 is in Godown.", () => ({
    command: api.returnToSupplier,
    send: async () => {
      api.productLookups.mockResolvedValue({ categories: [], brands: [], units: [], suppliers: [{ id: 3, name: "Lucky Traders" }] });
      renderScreen(<PrintHost><SupplierReturnDialog onClose={() => {}}
        kept={{ supplierId: 3, lines: returnLines, reason: "faulty" }} /></PrintHost>, { status: status([]) });
      await screen.findByRole("option", { name: "Lucky Traders" });
      fireEvent.click(screen.getByRole("button", { name: "Send back and print debit note" }));
    },
    boxes: () => [serialsBox("Serial numbers for Phone X"), serialsBox("Serial numbers for Phone Y")],
  })],
  ["a stock-in", inStock, "That serial number is already in stock. IMEI-7 is in Godown.", () => ({
    command: api.stockIn,
    send: async () => {
      api.productLookups.mockResolvedValue({ categories: [], brands: [], units: [], suppliers: [{ id: 3, name: "Lucky Traders" }] });
      api.listPaymentTypes.mockResolvedValue([]);
      renderScreen(<PurchaseFormDialog mode="stockIn" onClose={() => {}} onSaved={() => {}} start={{
        supplierId: 3, lines: [purchaseLine(9, "Phone X", "1", "IMEI-1"), purchaseLine(10, "Phone Y", "2", "IMEI-3\nimei 7")],
      }} />, { status: status(["purchase_orders"]) });
      await screen.findByRole("option", { name: "Lucky Traders" });
      fireEvent.click(screen.getByRole("button", { name: "Receive into stock" }));
    },
    boxes: () => [serialsBox("Serial numbers for Phone X"), serialsBox("Serial numbers for Phone Y")],
  })],
  ["an order's receiving", inStock, "That serial number is already in stock. IMEI-7 is in Godown.", () => ({
    command: api.receivePurchaseOrder,
    send: async () => {
      api.getPurchaseOrder.mockResolvedValue(order);
      renderScreen(<PurchaseOrderDialog id={7} onClose={() => {}} onEdit={() => {}} />, { status: status(["purchase_orders"]) });
      typeIn(await screen.findByRole("textbox", { name: "Serial numbers for Phone X" }), "IMEI-1\nIMEI-2");
      typeIn(serialsBox("Serial numbers for Phone Y"), "IMEI-3, imei 7");
      fireEvent.click(screen.getByRole("button", { name: "Receive" }));
    },
    boxes: () => [serialsBox("Serial numbers for Phone X"), serialsBox("Serial numbers for Phone Y")],
  })],
];

beforeEach(() => {
  applyRegion(regionForCountry("PK", "Asia/Karachi"));
  api.deletionRefusal.mockResolvedValue(null);
  api.productUnits.mockResolvedValue([]);
  api.listWarehouses.mockResolvedValue([]);
});
afterEach(() => {
  cleanup();
  vi.clearAllMocks();
});

describe("a refused serial number", () => {
  it.each(screens)("is marked on its own box in %s", async (_name, refusal, said, open) => {
    const { command, send, boxes } = open();
    command.mockRejectedValue(refusal);
    await send();
    expect((await screen.findByText(said)).textContent).toBe(said);
    expect(command).toHaveBeenCalledTimes(1);
    const marks = () => boxes().map((b) => b.dataset.refused ?? "");
    expect(marks()).toEqual([...boxes().slice(1).map(() => ""), "true"]);
    // Taken out of its box, the serial is no longer marked there.
    const last = boxes()[boxes().length - 1] as HTMLTextAreaElement;
    typeIn(last, last.value.replace(/imei 7/i, "IMEI-8"));
    expect(marks().every((m) => m === "")).toBe(true);
  });

  it("is known in a box by its search key, as the back end finds it", () => {
    for (const [box, named, held] of [
      ["IMEI-1\n imei 7 ", "IMEI7", true], ["a, IMEI-77", "IMEI-7", false], ["", "IMEI-7", false], ["IMEI-7", "--", false],
    ] as const) expect(holdsSerial(box, refusedSerialOf(new CommandError("validation", "errors.serialInStock",
      "errors.serialInWarehouse", { serial: named, warehouse: "Godown" }))), `${box} ${named}`).toBe(held);
    expect(refusedSerialOf(new CommandError("validation", "errors.serialInStock"))).toBeNull();
  });

  it("is marked by every box of the sources that holds serials to send", () => {
    const boxes = [...files].flatMap(([file, text]) => ["textarea", "input"].flatMap((tag) => elements(text, tag))
      .filter((tag) => /serial/i.test(attribute(tag, "value")))
      .map((tag) => ({ file, tag, marked: tag.includes("refusedSerialMark(") || text.includes("holdsSerial(") })));
    // The finder would pass vacuously on none: the adjustment's, the transfer's and the purchasing screens' boxes.
    expect(new Set(boxes.map((b) => b.file)).size).toBeGreaterThanOrEqual(5);
    expect(boxes.filter((b) => !b.marked).map((b) => `${b.file}: ${b.tag.replace(/\s+/g, " ").slice(0, 100)}`),
      "a serial box without the refusal's mark: spread refusedSerialMark(its text, the send's error)").toEqual([]);
  });
});
