import { describe, expect, it } from "vitest";
import type { BatchRow } from "../generated/bindings";
import {
  adjustableBatches, adjustedLevel, adjustedStock, adjustQty, batchLabel, countSerials, modeMovesUnits, inventoryTabFor, looseFromPacks, reasonOk, reorderFileName, shownValue,
  readAdjustDraft, shownValueText, splitSerials, stockLevel, transferFileName, transferSides, valueText, visibleInventoryTabs,
} from "./logic";

describe("inventory tabs", () => {
  it.each([
    [false, [], ["stock", "suppliers", "warehouses"]],
    [false, ["batches_expiry", "serials"], ["stock", "expiry", "serials", "suppliers", "warehouses"]],
    [true, [], ["stock", "purchases", "reorder", "transfers", "suppliers", "warehouses"]],
    [true, ["serials"], ["stock", "purchases", "reorder", "serials", "transfers", "suppliers", "warehouses"]],
  ] as const)("canAddInventory %s with modules %j shows %j", (can, modules, tabs) => {
    expect(visibleInventoryTabs(can, modules)).toEqual(tabs);
  });

  it("opens the stock tab for a missing or hidden tab", () => {
    const cashier = visibleInventoryTabs(false, []);
    expect(inventoryTabFor("reorder", cashier)).toBe("stock");
    expect(inventoryTabFor("purchases", cashier)).toBe("stock");
    expect(inventoryTabFor(null, cashier)).toBe("stock");
    expect(inventoryTabFor("warehouses", cashier)).toBe("warehouses");
  });
});

describe("stock level colour", () => {
  it.each([
    [-1000, 5000, "negative"],
    [-1, 0, "negative"],
    [0, 0, "ok"],
    [3000, 0, "ok"],
    [5000, 5000, "low"],
    [5001, 5000, "ok"],
    [0, 5000, "low"],
  ] as const)("qty %i at reorder point %i is %s", (qty, point, level) => {
    expect(stockLevel(qty, point)).toBe(level);
  });
});

describe("adjustment entries", () => {
  it.each([
    ["2", false, 2000],
    ["0", false, 0],
    ["1.5", false, null],
    ["1.5", true, 1500],
    ["0.125", true, 125],
    ["-1", true, null],
    ["abc", true, null],
    ["", true, null],
    [" 3 ", false, 3000],
  ] as const)("quantity %j (fractional %s) reads %j", (text, fractional, qty) => {
    expect(adjustQty(text, fractional)).toBe(qty);
  });

  it.each([
    ["ab", false],
    ["  ab  ", false],
    ["rat", true],
    ["😀😀😀", true],
  ] as const)("reason %j is long enough: %s", (reason, ok) => {
    expect(reasonOk(reason)).toBe(ok);
  });

  it("splits serials at line breaks and commas, dropping blanks", () => {
    expect(splitSerials(" A1 \nB2, C3,,\r\n\n D4 ")).toEqual(["A1", "B2", "C3", "D4"]);
    expect(splitSerials("  \n ,")).toEqual([]);
  });
});

describe("stock value", () => {
  const valued = { costPaisa: 90_000, valuePaisa: 360_000 };
  const hidden = { costPaisa: null, valuePaisa: null };
  // A row the back end could not value: its cost is shown, its value is not.
  const unvalued = { costPaisa: 1_200_000, valuePaisa: null };

  it("shows a row's value, a dash where it could not be valued, nothing where the cost is hidden", () => {
    expect(valueText(valued)).toBe("Rs. 3,600");
    expect(valueText(unvalued)).toBe("—");
    expect(valueText(hidden)).toBe("");
  });

  it("sums the shown values, and shows no total once a row could not be valued", () => {
    expect(shownValue([valued, valued])).toBe(720_000);
    expect(shownValue([valued, hidden])).toBe(360_000);
    expect(shownValue([valued, unvalued])).toBeNull();
    expect(shownValueText([valued, unvalued])).toBe("—");
    expect(shownValueText([valued])).toBe("Rs. 3,600");
  });
});

describe("file names and labels", () => {
  const now = new Date("2026-12-13T23:30:00Z");
  it("names transfer files after the branch with other characters as dashes and the UTC date", () => {
    expect(transferFileName("Main St. #2", now)).toBe("transfer-Main-St-2-2026-12-13.json");
    expect(transferFileName("lahore_2", now)).toBe("transfer-lahore_2-2026-12-13.json");
    expect(transferFileName("Main St. #2", new Date("2026-12-14T02:00:00+05:00"))).toMatch(/-2026-12-13\.json$/);
    expect(reorderFileName(now)).toBe("reorder-2026-12-13.csv");
  });

  it("writes a batch as number, expiry in the shop's date order and quantity with its unit", () => {
    expect(batchLabel({ batchNo: "B7", expiryDate: "2027-01-31", qtyMilli: 2500 }, "l")).toBe("B7 · 31-01-2027 · 2.5 l");
    expect(batchLabel({ batchNo: "", expiryDate: null, qtyMilli: 3000 }, null)).toBe("— · 3");
  });

  it("rounds the loose quantity of opened packs", () => {
    expect(looseFromPacks(12000, 1000)).toBe(12000);
    expect(looseFromPacks(12000, 500)).toBe(6000);
    expect(looseFromPacks(333, 1500)).toBe(500);
  });

  it("names each side of a transfer by its warehouse or else the branch", () => {
    expect(transferSides({ fromWarehouse: "Main", toWarehouse: "Back", branchName: "" })).toBe("Main → Back");
    expect(transferSides({ fromWarehouse: "Main", toWarehouse: null, branchName: "Gulberg" })).toBe("Main → Gulberg");
    expect(transferSides({ fromWarehouse: null, toWarehouse: "Main", branchName: "Gulberg" })).toBe("Gulberg → Main");
  });
});

describe("batches an adjustment may name", () => {
  const batch = (batchId: number, qtyMilli: number, damagedMilli = 0): BatchRow => ({
    batchId, variantId: 9, name: "Panadol", code: "PN", batchNo: `B-${batchId}`, mfgDate: null, expiryDate: null,
    warehouseId: 1, warehouse: "Main", qtyMilli, costPaisa: null, expired: false, unitCode: "strip", damagedMilli,
  });

  it("offers those in stock, then those below zero, each once, and nothing before the lots are read", () => {
    expect(adjustableBatches(undefined)).toEqual([]);
    expect(adjustableBatches({ batches: [], belowZero: [] })).toEqual([]);
    const choices = adjustableBatches({ batches: [batch(1, 5000), batch(2, 300)], belowZero: [batch(3, -181_000)] });
    expect(choices.map((c) => [c.batch.batchId, c.belowZero])).toEqual([[1, false], [2, false], [3, true]]);
    expect(adjustableBatches({ batches: [], belowZero: [batch(3, -1)] }).map((c) => c.batch.batchId)).toEqual([3]);
  });

  it("offers the batches at zero last, so a count or an addition can fill one again", () => {
    const choices = adjustableBatches({ batches: [batch(1, 5000)], belowZero: [batch(3, -1000)], atZero: [batch(4, 0), batch(5, 0)] });
    expect(choices.map((c) => [c.batch.batchId, c.belowZero])).toEqual([[1, false], [3, true], [4, false], [5, false]]);
  });

  it("finds the level an adjustment works on: the named batch's, or the one without a batch", () => {
    const lots = { batches: [batch(1, 5000)], belowZero: [batch(3, -1000)], atZero: [batch(4, 0)], unbatchedMilli: 2000 };
    expect([null, 1, 3, 4, 99].map((id) => adjustedLevel(lots, id))).toEqual([2000, 5000, -1000, 0, null]);
    expect(adjustedLevel(undefined, null)).toBeNull();
    expect(adjustedLevel({ batches: [], belowZero: [] }, null)).toBeNull();
  });

  it("shows as Now that level's stock and damaged count, never the item's total", () => {
    const lots = {
      batches: [batch(1, 3000, 1000), batch(2, 5000)], belowZero: [], atZero: [batch(4, 0, 2000)],
      qtyMilli: 10_000, damagedMilli: 3000, unbatchedMilli: 2000, unbatchedDamagedMilli: 0,
    };
    expect([null, 1, 2, 4, 99].map((id) => adjustedStock(lots, id))).toEqual([
      { qtyMilli: 2000, damagedMilli: 0 }, { qtyMilli: 3000, damagedMilli: 1000 }, { qtyMilli: 5000, damagedMilli: 0 },
      { qtyMilli: 0, damagedMilli: 2000 }, null,
    ]);
    expect(adjustedStock(undefined, 1)).toBeNull();
  });
});

describe("serial numbers an adjustment names", () => {
  it.each([
    [3000, 5000, { found: false, units: 2 }],
    [6000, 5000, { found: true, units: 1 }],
    [1000, -2000, { found: true, units: 3 }],
    [5000, 5000, { found: false, units: 0 }],
    [null, 5000, null],
    [3000, null, null],
  ] as const)("a count of %s against a level of %s names %j", (counted, level, want) => {
    expect(countSerials(counted, level)).toEqual(want);
  });

  it("names them in every mode that moves units", () => {
    expect(["count", "add", "remove", "damage", "dispose_damaged", "write_off"].filter((m) => modeMovesUnits(m as never)))
      .toEqual(["count", "add", "remove", "damage", "write_off"]);
  });

  it("reads a kept adjustment with or without the warehouse chosen in it", () => {
    const fields = { mode: "count", batchId: null, qtyText: "20", serialText: "", reason: "shelf" };
    const kept = (f: object) => ({ row: { variantId: 9, name: "Charger", qtyMilli: 20_000 }, warehouseId: null, fields: f });
    expect(readAdjustDraft(kept(fields))?.fields.warehouseId).toBeUndefined();
    expect(readAdjustDraft(kept({ ...fields, warehouseId: 2 }))?.fields.warehouseId).toBe(2);
    expect(readAdjustDraft(kept({ ...fields, warehouseId: "2" }))).toBeNull();
  });
});
