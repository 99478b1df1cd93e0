// The counter's bill rules: how entered items become lines and merge, what
// the payment mode sends, the split's rest and the change, typed
// quantities and percentages, the service men, the held payload and what
// the held list shows of it, and the bill apart from its payment.
import { describe, expect, it } from "vitest";
import type { DraftLine, PaymentType, ProductRow } from "../generated/bindings";
import { exactMatch } from "../ui/itemEntry";
import {
  billPart, changeDue, defaultPaymentTypeId, emptyDraft, heldPayload, heldSummary, holdLabel, lineFromProduct, lineStockNotes, mergeLine, paymentsFromSplit,
  lineQtyWants, percentToBp, readHeldPayload, readLineQty, sentDraft, serviceMenAfter, splitRest, tyrePositionsFor, withPackageVehicle,
  withSerials,
} from "./logic";

const row = (over: Partial<ProductRow> = {}): ProductRow => ({
  id: 1, variantId: 11, kind: "stock", name: "Oil 4L", name2: "", code: "OIL4", barcode: "8964000000012", categoryId: null,
  categoryName: null, brandName: null, unitCode: "pcs", isFractional: false, saleUnitId: null, salePricePaisa: null,
  retailPricePaisa: 450_000, discountedPricePaisa: null, costPaisa: null, stockMilli: 5000, reorderPointMilli: 0,
  isActive: true, oilGrade: "", tyreSize: null, partNumber: null, rackLocation: "", variantLabel: "",
  sellableMilli: 5000, expiredMilli: 0, ...over,
});

const settings = { shippingEnabled: false, shippingDefaultPaisa: 0 };

describe("an entered item", () => {
  it.each<[string, Partial<ProductRow>, number, boolean, string | null, Partial<DraftLine>]>([
    ["a stock item", {}, 2000, false, null, { kind: "product", qtyMilli: 2000, unitPricePaisa: 450_000, saleUnitId: null, vehicleType: null }],
    ["a stock item with its own sale unit", { saleUnitId: 4, salePricePaisa: 5_000_000 }, 1000, false, null,
      { kind: "product", saleUnitId: 4, unitPricePaisa: 5_000_000 }],
    ["the same as a buy-back", { saleUnitId: 4, salePricePaisa: 5_000_000 }, 3000, true, null,
      { kind: "buyback", qtyMilli: -3000, saleUnitId: null, unitPricePaisa: 450_000 }],
    ["a service with a sale unit (not a stock item)", { kind: "service", saleUnitId: 4, salePricePaisa: 9 }, 1000, false, null,
      { kind: "service", saleUnitId: null, unitPricePaisa: 450_000 }],
    ["a package without a vehicle", { kind: "package" }, 1000, false, null, { kind: "package", vehicleType: "car" }],
    ["a package for a bike", { kind: "package" }, 1000, false, "bike", { kind: "package", vehicleType: "bike" }],
    ["a membership", { kind: "membership" }, 1000, false, "bike", { kind: "membership", vehicleType: null }],
  ])("%s", (_name, over, qty, buyback, vehicleType, expected) => {
    expect(lineFromProduct(row(over), qty, buyback, vehicleType)).toMatchObject({ variantId: 11, lineDiscountPaisa: 0, ...expected });
  });
});

describe("merging a new line into the bill", () => {
  const scanned = lineFromProduct(row(), 1000, false, null);
  it.each<[string, Partial<DraftLine>, number]>([
    ["the same item twice", {}, 1],
    ["a line with its own discount", { lineDiscountPaisa: 100 }, 2],
    ["a line with a set price", { discountedPricePaisa: 400_000 }, 2],
    ["a line in another sale unit", { saleUnitId: 4 }, 2],
    ["a buy-back line of the item", { kind: "buyback", qtyMilli: -1000 }, 2],
    ["another variant", { variantId: 12 }, 2],
  ])("%s", (_name, existing, count) => {
    const lines = mergeLine([{ ...scanned, ...existing }], scanned);
    expect(lines).toHaveLength(count);
    if (count === 1) expect(lines[0].qtyMilli).toBe(2000);
    else expect(lines[1]).toEqual(scanned);
  });

  it("never merges packages", () => {
    const pkg = lineFromProduct(row({ kind: "package" }), 1000, false, null);
    expect(mergeLine([pkg], pkg)).toHaveLength(2);
  });
});

describe("the payment mode in the sent draft", () => {
  const draft = { ...emptyDraft("retail", settings), payments: [{ paymentTypeId: 9, amountPaisa: 1, reference: "" }] };
  it.each([
    ["cash", null, 50_000, { payments: [], payInFull: true, cashTenderedPaisa: 50_000 }],
    ["split, the zero row left out", [
      { paymentTypeId: 1, amountPaisa: 60_000, reference: "" },
      { paymentTypeId: 2, amountPaisa: 30_000, reference: "4242" },
      { paymentTypeId: 2, amountPaisa: 0, reference: "" },
    ], 50_000, {
      payments: [{ paymentTypeId: 1, amountPaisa: 60_000, reference: "" }, { paymentTypeId: 2, amountPaisa: 30_000, reference: "4242" }],
      payInFull: false, cashTenderedPaisa: null,
    }],
    ["on account", [], 50_000, { payments: [], payInFull: false, cashTenderedPaisa: null }],
  ] as const)("%s", (_name, split, tendered, expected) => {
    expect(paymentsFromSplit(split === null ? null : [...split], tendered)).toEqual(expected);
    expect(sentDraft(draft, split === null ? null : [...split], tendered, null)).toMatchObject({ ...expected, exchangeCreditPaisa: 0 });
  });

  it("carries the exchange value", () => {
    expect(sentDraft(draft, null, null, 70_000).exchangeCreditPaisa).toBe(70_000);
  });
});

describe("the bill apart from its payment", () => {
  it("is the same whatever is paid, and differs when a line or a charge does", () => {
    const bill = sentDraft({ ...emptyDraft("retail", settings), lines: [lineFromProduct(row(), 1000, false, null)] }, null, null, null);
    const paid = [
      sentDraft(bill, null, 500_000, null),
      sentDraft(bill, [{ paymentTypeId: 2, amountPaisa: 1, reference: "" }], null, null),
      { ...bill, promissoryDate: "2026-12-20" },
    ];
    for (const other of paid) expect(billPart(other)).toBe(billPart(bill));
    expect(billPart({ ...bill, lines: [{ ...bill.lines[0], qtyMilli: 2000 }] })).not.toBe(billPart(bill));
    expect(billPart({ ...bill, shippingPaisa: 100 })).not.toBe(billPart(bill));
  });
});

describe("a serialised line's quantity and its serials", () => {
  // The quantity rises with the serials while it says what they say; a quantity typed otherwise is the person's,
  // and no quantity goes down when a serial is taken off.
  it.each<[string, number, string[], string[], number]>([
    ["the first serial of a line entered as one", 1000, [], ["A"], 1000],
    ["a second serial scanned", 1000, ["A"], ["A", "B"], 2000],
    ["a third serial removed", 3000, ["A", "B", "C"], ["A", "B"], 3000],
    ["the last serial removed", 1000, ["A"], [], 1000],
    ["one serial of a typed 2", 2000, [], ["A"], 2000],
    ["a serial removed from a typed 3", 3000, ["A"], [], 3000],
    ["a serial of a buy-back", -1000, [], ["A"], -1000],
    ["a second serial of a buy-back", -1000, ["A"], ["A", "B"], -2000],
    ["a serial removed from a buy-back of two", -2000, ["A", "B"], ["A"], -2000],
    ["a serial of a buy-back typed -3", -3000, ["A"], ["A", "B"], -3000],
    ["a third serial of a typed 2 filled", 2000, ["A", "B"], ["A", "B", "C"], 3000],
    ["a serial of a typed 1 holding two", 1000, ["A", "B"], ["A", "B", "C"], 1000],
  ])("%s", (_name, qtyMilli, before, after, wantQty) => {
    const patch = withSerials({ qtyMilli, serials: before }, after);
    expect({ qtyMilli, ...patch }).toEqual({ qtyMilli: wantQty, serials: after });
  });
});

describe("payment sums", () => {
  it("the rest of a split of 1000 as 600 and 300 is 100; over the bill it is negative", () => {
    const split = [{ paymentTypeId: 1, amountPaisa: 60_000, reference: "" }, { paymentTypeId: 2, amountPaisa: 30_000, reference: "" }];
    expect(splitRest(100_000, split)).toBe(10_000);
    expect(splitRest(80_000, split)).toBe(-10_000);
  });

  it.each([[null, 100, null], [99, 100, null], [100, 100, 0], [500, 120, 380]])(
    "cash %s on %s gives change %s", (tendered, amount, change) => {
      expect(changeDue(tendered, amount)).toBe(change);
    });

  it("takes the cash type, else the first active one", () => {
    const type = (id: number, code: string, isActive = true) => ({ id, code, name: code, isCash: false, isSystem: false, isActive }) as PaymentType;
    expect(defaultPaymentTypeId([type(1, "card"), type(2, "cash")])).toBe(2);
    expect(defaultPaymentTypeId([type(2, "cash", false), type(3, "card")])).toBe(3);
    expect(defaultPaymentTypeId([])).toBe(0);
  });
});

describe("typed entries", () => {
  it.each([
    ["2", false, 2000, null], ["1.5", false, null, "whole"], ["1.5", true, 1500, null], ["0", true, null, "notZero"],
    ["-2", false, -2000, null], ["0.001", true, 1, null], ["1.2345", true, null, "number"], ["abc", true, null, "number"],
    ["", true, null, "number"], ["۲", false, 2000, null], ["۱.۵", false, null, "whole"], ["-0", false, null, "notZero"],
  ] as const)("quantity %j (fractional %s) reads %s, else says it wants %s", (text, fractional, expected, wants) => {
    expect(readLineQty(text, fractional)).toBe(expected);
    expect(lineQtyWants(text, fractional)).toBe(wants);
  });

  it.each([["12.5", 1250], ["10", 1000], ["0.125", 13], ["-5", null], ["x", null], ["", null]] as const)(
    "percentage %j is %s basis points", (text, bp) => {
      expect(percentToBp(text)).toBe(bp);
    });
});

describe("service men", () => {
  it.each([
    [[], 0, 5, [5]],
    [[5], 1, 7, [5, 7]],
    [[5, 7], 0, null, [7]],
    [[5, 7], 1, 5, [5]],
    [[5], 1, null, [5]],
  ] as const)("%j with choice %d = %s gives %j", (current, index, id, expected) => {
    expect(serviceMenAfter([...current], index, id)).toEqual(expected);
  });
});

describe("held bills and repeated lines", () => {
  it("labels by customer, then walk-in name, else leaves the count text to the screen", () => {
    expect(holdLabel("Ali", "Bilal")).toBe("Ali");
    expect(holdLabel(null, "  Bilal ")).toBe("Bilal");
    expect(holdLabel(null, "  ")).toBeNull();
  });

  it("gives back the bill, the split and the cash received, in the screen's layout", () => {
    const draft = {
      ...emptyDraft("service", settings), customerId: 4, invoiceDiscountKind: "amount" as const, invoiceDiscountValue: 500,
      lines: [lineFromProduct(row(), 2000, false, null)],
    };
    const split = [{ paymentTypeId: 2, amountPaisa: 30_000, reference: "77" }];
    const json = heldPayload(draft, split, null);
    expect(Object.keys(JSON.parse(json))).toEqual(["draft", "split", "tendered"]);
    const back = readHeldPayload(json, emptyDraft("retail", settings));
    expect(back).toEqual({ draft: { ...draft, layout: "retail" }, split, tendered: null });
    expect(readHeldPayload(heldPayload(draft, null, 90_000), emptyDraft("retail", settings))).toMatchObject({ split: null, tendered: 90_000 });
  });

  it.each([
    ["a bill with its total", heldPayload({ ...emptyDraft("retail", settings), lines: [lineFromProduct(row(), 1000, false, null)] }, null, null, 450_000),
      { lines: 1, totalPaisa: 450_000 }],
    ["a bill held without a total", JSON.stringify({ draft: { lines: [{}, {}] }, split: null, tendered: null }), { lines: 2, totalPaisa: null }],
    ["a total that is not a whole amount", JSON.stringify({ draft: { lines: [] }, totalPaisa: 1.5 }), { lines: 0, totalPaisa: null }],
    ["a payload without lines", JSON.stringify({ draft: {} }), null],
    ["text that is not JSON", "{", null],
  ])("shows of %s what it holds", (_name, json, seen) => {
    expect(heldSummary(json)).toEqual(seen);
  });

  it("repeats a car's package for the bike now chosen", () => {
    const pkg = lineFromProduct(row({ kind: "package" }), 1000, false, "car");
    expect(withPackageVehicle([pkg], "bike")[0].vehicleType).toBe("bike");
    expect(withPackageVehicle([pkg], null)[0].vehicleType).toBe("car");
  });

  it("offers two tyre positions for a bike and five otherwise", () => {
    expect(tyrePositionsFor("bike")).toEqual(["F", "R"]);
    expect(tyrePositionsFor(null)).toEqual(["FL", "FR", "RL", "RR", "SPARE"]);
  });
});

describe("the exact match of a code", () => {
  const rows = [row({ variantId: 1, code: "ABCD", barcode: "" }), row({ variantId: 2, code: "abc", barcode: "" }), row({ variantId: 3, code: "X", barcode: "ABC" })];
  it("prefers the first barcode or case-blind code that is the code itself", () => {
    expect(exactMatch(rows, "ABC")?.variantId).toBe(2);
    expect(exactMatch(rows, "zzz")).toBeUndefined();
  });
});

describe("the stock notes under a line", () => {
  it.each([
    ["no stock figure (a service)", { stockMilli: null, expiredMilli: 0 }, []],
    ["stock to sell", { stockMilli: 4000, expiredMilli: 0 }, [{ key: "pos.inStock", qtyMilli: 4000 }]],
    ["only expired stock: nothing in stock, the expired shown apart", { stockMilli: 0, expiredMilli: 4000 },
      [{ key: "pos.inStock", qtyMilli: 0 }, { key: "pos.expiredStock", qtyMilli: 4000 }]],
    ["some of each", { stockMilli: 2000, expiredMilli: 1000 },
      [{ key: "pos.inStock", qtyMilli: 2000 }, { key: "pos.expiredStock", qtyMilli: 1000 }]],
  ])("%s", (_name, resolved, notes) => {
    expect(lineStockNotes(resolved)).toEqual(notes);
  });
});
