import { describe, expect, it, vi } from "vitest";
import type { PoView, ProductDetail, UnitChoice } from "../generated/bindings";
import {
  arrivalQtyValid, arrivalsChanged, canReceive, levelsGoingBelowZero, formTotals, lineAmount, lineQtyProblem, lineQtyValid, linesFromView, listTotal, mulDivRound, purchaseLineFor,
  readSupplierDraft, readSupplierPaymentDraft, readSupplierReturnDraft, receivedLabels, returnCredit, returnReady, rowsToOrder,
  splitSerials, toPoInput, withUnit, type PurchaseLine, type ReturnLine,
} from "./logic";

const pieces = { unitId: null, code: "pc", factorMilli: 1000, isFractional: false };
const carton = { unitId: 7, code: "ctn", factorMilli: 12000, isFractional: false };
const litre = { unitId: null, code: "L", factorMilli: 1000, isFractional: true };

function line(patch: Partial<PurchaseLine> = {}): PurchaseLine {
  return {
    variantId: 5, name: "Filter", baseCode: "pc", units: [pieces, carton], unitId: null, qty: "1", pricePaisa: 10000,
    retailPaisa: 15000, discountedPaisa: null, updatePrices: false, batchNo: "", expiryDate: "", serials: "",
    hasBatches: false, isSerialized: false, ...patch,
  };
}

describe("amounts", () => {
  it.each([
    [5, 1, 2, 3], [-5, 1, 2, -3], [4, 1, 2, 2], [1, 1, 3, 0], [2, 1, 3, 1],
    [9_000_000_000_000, 1_000_000, 1_000_000, 9_000_000_000_000],
  ])("mulDivRound(%d, %d, %d) = %d, half away from zero and exact past 2^53", (a, b, c, want) => {
    expect(mulDivRound(a, b, c)).toBe(want);
  });

  it.each([
    ["2", 10000, 20000], ["1.5", 333, 500], ["0.333", 100, 33], ["abc", 10000, 0], ["", 10000, 0],
  ])("a line of %s at %d costs %d", (qty, price, want) => {
    expect(lineAmount({ qty, pricePaisa: price })).toBe(want);
  });

  it("totals the form: subtotal less discount plus charges, empty amounts as 0", () => {
    const lines = [line({ qty: "2" }), line({ qty: "1", pricePaisa: 550 })];
    expect(formTotals(lines, { discountPaisa: 1000, otherChargesPaisa: 250 })).toEqual({
      subtotal: 20550, discount: 1000, charges: 250, total: 19800,
    });
    expect(formTotals(lines, { discountPaisa: null, otherChargesPaisa: null }).total).toBe(20550);
  });
});

describe("quantities and units", () => {
  it.each([
    ["3", pieces, true], ["1.5", pieces, false], ["1.5", litre, true], ["0", litre, false], ["", litre, false],
    ["x", litre, false], ["-2", pieces, true],
  ])("%s in %s is valid: %s", (qty, unit, want) => {
    expect(lineQtyValid({ qty, units: [unit], unitId: null })).toBe(want);
  });

  it.each([
    ["1.5", pieces, "whole"], ["1.5", carton, "whole"], ["0", litre, "qty"], ["abc", pieces, "qty"], ["2", pieces, null],
  ])("says what is wrong with %s in %s: %s", (qty, unit, want) => {
    expect(lineQtyProblem({ qty, units: [unit], unitId: unit.unitId })).toBe(want);
  });

  it("scales the cost with the unit: pieces to a carton of 12 and back", () => {
    const inCartons = withUnit(line({ pricePaisa: 1050 }), 7);
    expect(inCartons).toMatchObject({ unitId: 7, pricePaisa: 12600 });
    expect(withUnit(inCartons, null)).toMatchObject({ unitId: null, pricePaisa: 1050 });
    const same = line();
    expect(withUnit(same, null)).toBe(same);
    expect(withUnit(same, 99)).toBe(same);
  });

  it("reads serials from lines and commas, trimmed, blanks dropped", () => {
    expect(splitSerials(" A1 \n\nB2,C3 ,, \n")).toEqual(["A1", "B2", "C3"]);
    expect(splitSerials("")).toEqual([]);
  });
});

describe("purchaseLineFor", () => {
  const product = {
    id: 3, variantId: 4,
    data: { unitId: 2, costPaisa: 900, retailPricePaisa: 1500, discountedPricePaisa: 1400, hasBatches: true, isSerialized: false },
  } as unknown as ProductDetail;
  const choices = [
    { unitId: 2, code: "pc", factorMilli: 1000, isFractional: false, source: "base" },
    { unitId: 7, code: "ctn", factorMilli: 24000, isFractional: false, source: "purchase" },
  ] as UnitChoice[];
  const codes = new Map([[2, "pc"], [7, "ctn"]]);

  it("starts in the base unit at the product's cost, the other units after it", async () => {
    const source = { getProduct: vi.fn(async () => product), productUnits: vi.fn(async () => choices) };
    const got = await purchaseLineFor(source, { id: 3, variantId: 4, name: "Oil" }, 2500, codes);
    expect(source.getProduct).toHaveBeenCalledWith(3);
    expect(source.productUnits).toHaveBeenCalledWith(3);
    expect(got).toMatchObject({
      variantId: 4, name: "Oil", baseCode: "pc", unitId: null, qty: "2.5", pricePaisa: 900, retailPaisa: 1500,
      discountedPaisa: 1400, updatePrices: false, hasBatches: true, isSerialized: false,
    });
    expect(got.units).toEqual([
      { unitId: null, code: "pc", factorMilli: 1000, isFractional: false },
      { unitId: 7, code: "ctn", factorMilli: 24000, isFractional: false },
    ]);
  });

  it("takes units that cannot be read as none: the base alone, fractional", async () => {
    const source = { getProduct: async () => product, productUnits: async () => { throw new Error("gone"); } };
    const got = await purchaseLineFor(source, { id: 3, variantId: 4, name: "Oil" }, 1000, new Map());
    expect(got.units).toEqual([{ unitId: null, code: "", factorMilli: 1000, isFractional: true }]);
  });

  it("fails when the product cannot be read", async () => {
    const source = { getProduct: async () => { throw new Error("not_found"); }, productUnits: async () => choices };
    await expect(purchaseLineFor(source, { id: 3, variantId: 4, name: "Oil" }, 1000, codes)).rejects.toThrow("not_found");
  });
});

describe("what the form sends", () => {
  it("sends parsed quantities, new prices only when changing them, and empty dates as null", () => {
    const input = toPoInput(
      { supplierId: 9, warehouseId: null, supplierInvoiceNo: "B-1", discountPaisa: null, otherChargesPaisa: 300, notes: "n",
        billImage: { kind: "keep" } },
      [
        line({ qty: "2", unitId: 7, pricePaisa: 12000, updatePrices: true, retailPaisa: 1600, discountedPaisa: null,
          batchNo: "L1", expiryDate: "2027-05-01", serials: "S1\nS2" }),
        line({ qty: "two" }),
      ],
    );
    expect(input).toMatchObject({ supplierId: 9, discountPaisa: 0, otherChargesPaisa: 300, supplierInvoiceNo: "B-1" });
    expect(input.lines).toEqual([
      { variantId: 5, unitId: 7, qtyMilli: 2000, pricePaisa: 12000, retailPricePaisa: 1600, discountedPricePaisa: null,
        updatePrices: true, batchNo: "L1", mfgDate: null, expiryDate: "2027-05-01", serials: ["S1", "S2"] },
      { variantId: 5, unitId: null, qtyMilli: 0, pricePaisa: 10000, retailPricePaisa: null, discountedPricePaisa: null,
        updatePrices: false, batchNo: "", mfgDate: null, expiryDate: null, serials: [] },
    ]);
  });

  it("edits an order with one line per item in the unit it was ordered in", () => {
    const view = {
      items: [{ variantId: 5, name: "Filter", unitId: 7, unitCode: "ctn", baseUnitCode: "pc", factorMilli: 12000,
        qtyOrderedMilli: 3000, pricePaisa: 12000, retailPricePaisa: null, discountedPricePaisa: null, updatePrices: false,
        batchNo: "", expiryDate: null, serials: [], hasBatches: false, isSerialized: false }],
    } as unknown as PoView;
    const [got] = linesFromView(view);
    expect(got).toMatchObject({ unitId: 7, qty: "3", pricePaisa: 12000, expiryDate: "" });
    expect(got.units).toEqual([{ unitId: 7, code: "ctn", factorMilli: 12000, isFractional: true }]);
    expect(toPoInput({ supplierId: 1, warehouseId: 2, supplierInvoiceNo: "", discountPaisa: 0, otherChargesPaisa: 0,
      notes: "", billImage: { kind: "keep" } }, [got]).lines[0]).toMatchObject({ unitId: 7, qtyMilli: 3000 });
  });
});

describe("orders", () => {
  it.each([
    ["draft", null, true], ["ordered", null, true], ["partial", null, true], ["received", null, false],
    ["cancelled", null, false], ["partial", "2026-12-01T10:00:00+05:00", false],
  ])("%s (deleted %s) can receive: %s", (status, deletedAt, want) => {
    expect(canReceive({ status, deletedAt })).toBe(want);
  });

  it.each([
    ["received", 900], ["partial", 900], ["ordered", 1200], ["draft", 1200], ["cancelled", 1200],
  ])("a %s order lists %d as its total", (status, want) => {
    expect(listTotal({ status, totalPaisa: 1200, payablePaisa: 900 })).toBe(want);
  });

  it.each([
    ["600 base units give 500 labels", [{ variantId: 1, qtyReceivedMilli: 600_000, factorMilli: 1000 }], 500, { 1: 500 }],
    ["2 cartons of 12 give 24", [{ variantId: 1, qtyReceivedMilli: 2000, factorMilli: 12000 }], 24, { 1: 24 }],
    ["1.5 kg gives 2, nothing received gives none", [
      { variantId: 1, qtyReceivedMilli: 1500, factorMilli: 1000 }, { variantId: 2, qtyReceivedMilli: 0, factorMilli: 1000 },
    ], 2, { 1: 2 }],
    ["at most 500 in all, in line order", [
      { variantId: 1, qtyReceivedMilli: 300_000, factorMilli: 1000 }, { variantId: 2, qtyReceivedMilli: 300_000, factorMilli: 1000 },
    ], 500, { 1: 300, 2: 200 }],
  ])("labels: %s", (_name, items, count, byVariant) => {
    const ids = receivedLabels(items);
    expect(ids.length).toBe(count);
    const counted: Record<number, number> = {};
    for (const id of ids) counted[id] = (counted[id] ?? 0) + 1;
    expect(counted).toEqual(byVariant);
    expect(ids).toEqual([...ids].sort((a, b) => a - b));
  });
});

describe("returns to a supplier", () => {
  const ret = (qty: string, costPaisa: number | null): ReturnLine => ({
    variantId: 1, name: "x", qty, costPaisa, isSerialized: false, serials: "",
  });

  it("credits quantity × cost per line, each rounded", () => {
    expect(returnCredit([ret("1.5", 333), ret("2", 1000), ret("bad", 500), ret("1", null)])).toBe(500 + 2000);
  });

  it.each([
    [1, [ret("1", 1)], "bad", false, true],
    [null, [ret("1", 1)], "bad", false, false],
    [1, [], "bad", false, false],
    [1, [ret("1", 1)], "  ab  ", false, false],
    [1, [ret("1", 1)], "bad", true, false],
  ])("supplier %s, %j, reason %j, busy %s: ready %s", (supplier, lines, reason, busy, want) => {
    expect(returnReady(supplier, lines, reason, busy)).toBe(want);
  });
});

describe("ordering from the reorder list", () => {
  const rows = [{ id: 1, supplierId: 4 }, { id: 2, supplierId: 5 }, { id: 3, supplierId: 4 }, { id: 4, supplierId: null }];
  it.each([
    ["the first row's supplier only, without a chosen supplier", rows, false, [1, 3]],
    ["rows without a supplier together", [rows[3], rows[0], { id: 5, supplierId: null }], false, [4, 5]],
    ["every row with a supplier chosen", rows, true, [1, 2, 3, 4]],
    ["nothing from nothing", [], false, []],
  ] as const)("takes %s", (_name, given, chosen, ids) => {
    expect(rowsToOrder(given, chosen).map((r) => r.id)).toEqual(ids);
  });
});

describe("the receiving form's entries", () => {
  const ordered = { id: 4, qtyOrderedMilli: 10_000, qtyReceivedMilli: 4000, batchNo: "B1", expiryDate: "2027-01-31" };

  it.each([
    ["nothing typed", {}, false],
    ["what it starts with, typed again", { 4: { qty: "6", batchNo: "B1", expiryDate: "2027-01-31", serials: " " } }, false],
    ["another quantity", { 4: { qty: "5" } }, true],
    ["another batch", { 4: { batchNo: "B2" } }, true],
    ["another expiry", { 4: { expiryDate: "2027-02-01" } }, true],
    ["a serial", { 4: { serials: "SN1" } }, true],
    ["an entry for a line not shown", { 5: { qty: "1" } }, false],
  ])("%s: changed %s", (_name, arrivals, want) => {
    expect(arrivalsChanged([ordered], arrivals)).toBe(want);
  });

  it.each([[undefined, true], ["0", true], ["2.5", true], ["-1", false], ["", false], ["two", false]])(
    "an arrived quantity of %s reads: %s", (qty, want) => {
      expect(arrivalQtyValid({ qty })).toBe(want);
    });
});

describe("kept supplier drafts read back", () => {
  const back = { variantId: 9, name: "Oil filter", qty: "2", costPaisa: null, isSerialized: false, serials: "" };
  const ret = { supplierId: null, lines: [back], reason: "damaged" };
  const data = { companyName: "Lucky", contactPerson: "", phone: "", phone2: "", email: "", address: "", city: "", ntn: "",
    notes: "", isActive: true };
  const form = { supplier: { id: 3, data, balancePaisa: 0, products: 0 }, data };
  const payment = { supplierId: 3, amount: 20_000, typeId: 2, reference: "1234" };

  it("reads each as it was stored", () => {
    expect(readSupplierReturnDraft(ret)).toEqual(ret);
    expect(readSupplierDraft(form)).toEqual(form);
    expect(readSupplierDraft({ supplier: null, data })).toEqual({ supplier: null, data });
    expect(readSupplierPaymentDraft(payment)).toEqual(payment);
  });

  it.each([
    ["a return without lines", readSupplierReturnDraft, { ...ret, lines: undefined }],
    ["a return line without a quantity", readSupplierReturnDraft, { ...ret, lines: [{ ...back, qty: 2 }] }],
    ["a return line with a cost as text", readSupplierReturnDraft, { ...ret, lines: [{ ...back, costPaisa: "250" }] }],
    ["a return to a supplier named, not numbered", readSupplierReturnDraft, { ...ret, supplierId: "Lucky" }],
    ["a supplier form missing a box", readSupplierDraft, { ...form, data: { ...data, city: undefined } }],
    ["a supplier form with no active tick", readSupplierDraft, { ...form, data: { ...data, isActive: "yes" } }],
    ["a supplier form on a record without id", readSupplierDraft, { ...form, supplier: { data } }],
    ["a payment to no supplier", readSupplierPaymentDraft, { ...payment, supplierId: null }],
    ["a payment of an amount as text", readSupplierPaymentDraft, { ...payment, amount: "200" }],
    ["a payment without a reference", readSupplierPaymentDraft, { ...payment, reference: null }],
  ])("drops %s", (_name, read: (v: unknown) => unknown, stored) => {
    expect(read(stored)).toBeNull();
  });
});

describe("what a deletion takes", () => {
  const level = (afterMilli: number) => ({
    variantId: 9, name: "Panadol", code: "PN", warehouse: "Main", batchNo: null, expiryDate: null, qtyMilli: 800_000,
    levelMilli: afterMilli + 800_000, afterMilli, valuePaisa: 40_000, unitCode: "tab",
  });

  it("names the levels the deletion takes below zero, and only those", () => {
    expect(levelsGoingBelowZero({ stock: [] })).toEqual([]);
    expect(levelsGoingBelowZero({ stock: [level(0), level(5000)] })).toEqual([]);
    expect(levelsGoingBelowZero({ stock: [level(0), level(-181_000), level(-1)] }).map((l) => l.afterMilli))
      .toEqual([-181_000, -1]);
  });
});
