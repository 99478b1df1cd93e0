// The counter's reducer: each action from a given bill, and what it leaves.
import { describe, expect, it } from "vitest";
import type { InvoiceDraft, PaymentLine, ProductRow } from "../generated/bindings";
import type { ExchangeStart } from "../sales/records";
import { makeKeptDrafts } from "../ui/keptDrafts";
import { makeKeptBills } from "./keptBill";
import { readKeptExchange } from "./keptExchange";
import { emptyDraft, lineFromProduct } from "./logic";
import {
  counterReducer, exchangeOf, initialCounter, keptExchangePart, keptPart, worthKeeping, type CounterAction, type CounterState,
} from "./state";

const oil: ProductRow = {
  id: 1, variantId: 11, kind: "stock", name: "Oil 4L", name2: "", code: "OIL4", barcode: "8964000000012", categoryId: null,
  categoryName: null, brandName: null, unitCode: "pcs", isFractional: false, saleUnitId: null, salePricePaisa: null,
  retailPricePaisa: 450_000, discountedPricePaisa: null, costPaisa: null, stockMilli: 5000, reorderPointMilli: 0,
  isActive: true, oilGrade: "", tyreSize: null, partNumber: null, rackLocation: "", variantLabel: "",
  sellableMilli: 5000, expiredMilli: 0,
};
const filter: ProductRow = { ...oil, id: 2, variantId: 12, name: "Filter", code: "FLT", retailPricePaisa: 80_000 };

const empty = emptyDraft("retail", { shippingEnabled: false, shippingDefaultPaisa: 0 });
const scan = (row: ProductRow = oil, qtyMilli = 1000): CounterAction => ({ type: "addItem", row, qtyMilli, vehicleType: null });
const start = initialCounter(empty, null, null);
const exchangeStart: ExchangeStart = { invoiceId: 5, invoiceNo: "INV-5", customerId: 9, lines: [], reason: "size", valuePaisa: 600_000 };
const cash: PaymentLine[] = [{ paymentTypeId: 1, amountPaisa: 100, reference: "" }];

/** A counter in the middle of everything: lines, a customer, a split, a correction, a coupon typed, Esc armed. */
const busy: CounterState = {
  ...start,
  draft: { ...empty, lines: [lineFromProduct(oil, 1000, false, null)], customerId: 3, promissoryDate: "2026-12-20" },
  split: cash, tendered: 5000, mode: { kind: "correction", id: 4, no: "INV-4", loaded: { draft: empty, split: null, tendered: null } },
  buybackNext: true, escArmed: true, couponText: "EID", previewRound: 7,
};

const run = (from: CounterState, actions: CounterAction[]) => actions.reduce(counterReducer, from);
const qtys = (s: CounterState) => s.draft.lines.map((l) => [l.variantId, l.kind, l.qtyMilli]);

describe("the counter's transitions", () => {
  it.each<[string, CounterState, CounterAction[], (s: CounterState) => void]>([
    ["a scan twice is one line of 2", start, [scan(), scan()], (s) => expect(qtys(s)).toEqual([[11, "product", 2000]])],
    ["another item is a line of its own", start, [scan(), scan(filter), scan()],
      (s) => expect(qtys(s)).toEqual([[11, "product", 2000], [12, "product", 1000]])],
    ["the buy-back mark takes the next item only", { ...start, buybackNext: true }, [scan(), scan()],
      (s) => expect([qtys(s), s.buybackNext]).toEqual([[[11, "buyback", -1000], [11, "product", 1000]], false])],
    ["a change of a line takes back the first Esc", { ...busy }, [{ type: "changeLine", index: 0, fields: { qtyMilli: 3000 } }],
      (s) => expect([qtys(s), s.escArmed]).toEqual([[[11, "product", 3000]], false])],
    ["a removed line goes; the others stay in order", start, [scan(), scan(filter), { type: "removeLine", index: 0 }],
      (s) => expect(qtys(s)).toEqual([[12, "product", 1000]])],
    ["the cash received is not a change of the bill", busy, [{ type: "setTendered", tendered: 9000 }],
      (s) => expect([s.tendered, s.escArmed]).toEqual([9000, true])],
    ["a new payment mode drops the promised date", busy, [{ type: "setSplit", split: [] }],
      (s) => expect([s.split, s.draft.promissoryDate, s.escArmed]).toEqual([[], null, false])],
    ["a coupon taken off empties its box", { ...busy, draft: { ...busy.draft, couponCode: "EID" } }, [{ type: "removeCoupon" }],
      (s) => expect(["couponCode" in s.draft, s.couponText]).toEqual([false, ""])],
    ["a vehicle's interval fills an empty box only", start,
      [{ type: "vehicleInterval", intervalKm: 3000 }, { type: "vehicleInterval", intervalKm: 5000 }],
      (s) => expect(s.draft.intervalKm).toBe(3000)],
    ["a typed interval stays", { ...start, draft: { ...empty, intervalKm: 1000 } }, [{ type: "vehicleInterval", intervalKm: 3000 }],
      (s) => expect(s.draft.intervalKm).toBe(1000)],
    ["a held bill comes with its payment and its label", { ...start, escArmed: true },
      [{ type: "loadHeld", bill: { draft: { ...empty, walkinName: "Ali", lines: busy.draft.lines }, split: cash, tendered: null }, label: "Ali" }],
      (s) => expect([s.draft.walkinName, qtys(s), s.split, s.tendered, s.mode, s.escArmed])
        .toEqual(["Ali", [[11, "product", 1000]], cash, null, { kind: "held", label: "Ali" }, false])],
    ["a correction is the invoice's bill, with no cash received, and remembers it as loaded", { ...start, tendered: 5000 },
      [{ type: "loadEdit", draft: { ...empty, customerId: 2 }, split: null, id: 4, no: "INV-4" }],
      (s) => expect([s.draft.customerId, s.mode, s.tendered]).toEqual([2, {
        kind: "correction", id: 4, no: "INV-4", loaded: { draft: { ...empty, customerId: 2 }, split: null, tendered: null },
      }, null])],
    ["a job's bill starts with no payment and no held label", { ...start, split: cash, tendered: 10, mode: { kind: "held", label: "Ali" } },
      [{ type: "loadJob", draft: { ...empty, notes: "J-7" }, jobNumber: "J-7" }],
      (s) => expect([s.mode, s.split, s.tendered]).toEqual([{ kind: "job", jobNumber: "J-7" }, null, null])],
    ["a start that fails leaves an empty bill", busy, [{ type: "loadFailed", empty }], (s) => expect(s.draft).toBe(empty)],
    ["an exchange takes its customer onto a bill without one", start, [{ type: "exchange", start: exchangeStart }],
      (s) => expect([exchangeOf(s.mode)?.start, s.draft.customerId]).toEqual([exchangeStart, 9])],
    ["an exchange leaves the bill's own customer", { ...start, draft: { ...empty, customerId: 3 } },
      [{ type: "exchange", start: exchangeStart }], (s) => expect(s.draft.customerId).toBe(3)],
  ])("%s", (_name, from, actions, check) => {
    check(run(from, actions));
  });
});

describe("ending a bill", () => {
  it("keeps nothing but the count of bills begun", () => {
    expect(counterReducer(busy, { type: "reset", empty, back: null })).toEqual({ ...start, previewRound: 8 });
  });

  it("brings back the kept bill after a correction or an exchange, and nothing else", () => {
    const back = { draft: { ...empty, walkinName: "Ali" }, split: cash, tendered: 100, jobNumber: null, heldLabel: "Ali" };
    const after = counterReducer(busy, { type: "reset", empty, back });
    expect(after).toEqual({ ...start, draft: back.draft, split: cash, tendered: 100, mode: { kind: "held", label: "Ali" }, previewRound: 8 });
    expect(keptPart(after)).toEqual(back);
  });
});

describe("the counter as it opens", () => {
  it.each<[string, InvoiceDraft | null, ExchangeStart | null, Partial<CounterState>]>([
    ["a new bill", null, null, { draft: empty, mode: { kind: "bill" } }],
    ["the kept bill", { ...empty, walkinPhone: "0300" }, null, { draft: { ...empty, walkinPhone: "0300" }, split: cash }],
    ["an exchange on a new bill", null, exchangeStart, {
      draft: { ...empty, customerId: 9 },
      mode: { kind: "exchange", start: exchangeStart, settlement: "refunded", goods: null, was: null, reading: true },
    }],
  ])("%s", (_name, keptDraft, exchange, expected) => {
    const kept = keptDraft && { draft: keptDraft, split: cash, tendered: null, jobNumber: null, heldLabel: null };
    expect(initialCounter(empty, kept, exchange)).toMatchObject({ previewRound: 0, escArmed: false, ...expected });
  });

  it.each<[string, Partial<InvoiceDraft>, boolean]>([
    ["an empty bill", {}, false],
    ["a walk-in name of spaces", { walkinName: "  " }, false],
    ["a line", { lines: busy.draft.lines }, true],
    ["a customer", { customerId: 1 }, true],
    ["a walk-in phone", { walkinPhone: "0300" }, true],
  ])("%s is worth keeping: %s", (_name, over, worth) => {
    expect(worthKeeping({ ...empty, ...over })).toBe(worth);
  });
});

describe("an open exchange, kept and found again", () => {
  // Goods back from INV-5: a counted line and a phone by its serial; a new bill of one oil, paid part in cash.
  const begun: ExchangeStart = { ...exchangeStart, lines: [{ invoiceItemId: 3, qtyMilli: 2000, restock: false },
    { invoiceItemId: 4, qtyMilli: 1000, restock: true, serials: ["356938035643908"] }] };
  const open = run(initialCounter(empty, null, begun), [scan(), { type: "setSplit", split: cash }, { type: "setSettlement", settlement: "store_credit" }]);
  // As a reload reads it back from the page's storage.
  const stored = JSON.parse(JSON.stringify(keptExchangePart(open))) as unknown;

  it.each<[string, unknown, ExchangeStart | null, boolean]>([
    ["on a counter opened without an exchange", stored, null, true],
    ["over the same exchange (the address kept its start)", stored, begun, true],
    ["not over an exchange of another invoice", stored, { ...begun, invoiceId: 6 }, false],
    ["not over other lines of the same invoice", stored, { ...begun, lines: begun.lines.slice(0, 1) }, false],
    ["not from a kept counter bill (no exchange in it)", { draft: open.draft, split: null, tendered: null }, null, false],
    ["not from an exchange missing its lines", { ...(stored as object), exchange: { ...begun, lines: undefined } }, null, false],
    ["not from a bill without lines", { ...(stored as object), draft: { lines: "none" } }, null, false],
  ])("comes back %s: %s", (_name, kept, start, comesBack) => {
    const found = readKeptExchange(kept, empty, start);
    expect(found !== null).toBe(comesBack);
    if (!found) return;
    const again = initialCounter(empty, null, start, found);
    expect([exchangeOf(again.mode)?.start, exchangeOf(again.mode)?.settlement, qtys(again), again.split, again.draft.customerId])
      .toEqual([begun, "store_credit", [[11, "product", 1000]], cash, 9]);
  });

  it("is nothing to keep once the exchange ends; a settlement not kept reads as cash back", () => {
    expect(keptExchangePart(counterReducer(open, { type: "reset", empty, back: null }))).toBeNull();
    const { settlement: _gone, ...older } = stored as Record<string, unknown>;
    expect(readKeptExchange(older, empty, null)?.settlement).toBe("refunded");
  });

  it("leaves an older kept bill (without a job, a held label or an exchange) to open as a plain bill", () => {
    const drafts = makeKeptDrafts(() => null);
    drafts.keep(1, "counterBill", { draft: { lines: open.draft.lines, walkinName: "Ali" }, split: cash, tendered: 500 });
    const kept = makeKeptBills(drafts).find(1, empty);
    const opened = initialCounter(empty, kept, null, readKeptExchange(drafts.find(1, "counterExchange"), empty, null));
    expect([opened.mode, opened.draft.walkinName, qtys(opened), opened.split, opened.tendered])
      .toEqual([{ kind: "bill" }, "Ali", [[11, "product", 1000]], cash, 500]);
  });
});

describe("one mode at a time", () => {
  const oilLines = busy.draft.lines;
  const loaded = { draft: { ...empty, lines: oilLines }, split: null, tendered: null };
  const goods = { lines: [{ line: { invoiceItemId: 3, qtyMilli: 1000, restock: true }, name: "Oil 4L" }], valuePaisa: 450_000 };
  // The counter in each of its modes, with a bill of its own on screen.
  const modes: [string, CounterState][] = [
    ["a plain bill", { ...start, draft: loaded.draft }],
    ["a held bill", { ...start, draft: loaded.draft, mode: { kind: "held", label: "Ali" } }],
    ["a job's bill", { ...start, draft: loaded.draft, mode: { kind: "job", jobNumber: "J-1" } }],
    ["a correction", { ...start, draft: loaded.draft, mode: { kind: "correction", id: 4, no: "INV-4", loaded } }],
    ["an exchange", { ...start, draft: loaded.draft, mode: { kind: "exchange", start: exchangeStart, settlement: "store_credit", goods, was: goods, reading: false } }],
  ];
  const kept = { exchange: exchangeStart, settlement: "refunded" as const, goods, was: null, draft: empty, split: null, tendered: null };
  // Every start, and the one mode it leaves (a failed load leaves none but a plain bill).
  const starts: [string, CounterAction, CounterState["mode"]][] = [
    ["a held bill taken back", { type: "loadHeld", bill: loaded, label: "Zara" }, { kind: "held", label: "Zara" }],
    ["a held bill without a label", { type: "loadHeld", bill: loaded, label: null }, { kind: "bill" }],
    ["the address's correction", { type: "loadEdit", draft: empty, split: null, id: 9, no: "INV-9" },
      { kind: "correction", id: 9, no: "INV-9", loaded: { draft: empty, split: null, tendered: null } }],
    ["the address's job", { type: "loadJob", draft: empty, jobNumber: "J-7" }, { kind: "job", jobNumber: "J-7" }],
    ["a failed load", { type: "loadFailed", empty }, { kind: "bill" }],
    ["the navigation state's exchange", { type: "exchange", start: exchangeStart },
      { kind: "exchange", start: exchangeStart, settlement: "refunded", goods: null, was: null, reading: true }],
    ["the kept exchange", { type: "resumeExchange", kept },
      { kind: "exchange", start: exchangeStart, settlement: "refunded", goods, was: null, reading: true }],
    ["a reset to the kept job's bill", { type: "reset", empty, back: { ...loaded, jobNumber: "J-2", heldLabel: null } }, { kind: "job", jobNumber: "J-2" }],
    ["a reset to nothing kept", { type: "reset", empty, back: null }, { kind: "bill" }],
  ];
  it.each(modes.flatMap(([from, state]) => starts.map(([how, action, mode]) => [from, how, state, action, mode] as const)))(
    "from %s, %s leaves its own mode whole", (_from, _how, state, action, mode) => {
      const after = counterReducer(state, action);
      expect(after.mode).toEqual(mode);
      // What is kept as the user's bill carries no mode but the one on screen.
      expect(keptPart(after)).toMatchObject({
        jobNumber: mode.kind === "job" ? mode.jobNumber : null, heldLabel: mode.kind === "held" ? mode.label : null,
      });
      expect(keptExchangePart(after) !== null).toBe(mode.kind === "exchange");
    });

  it("a failed load leaves an empty plain bill with no figures of the one before", () => {
    for (const [, state] of modes) {
      const after = counterReducer(state, { type: "loadFailed", empty });
      expect(after).toEqual({ ...start, previewRound: state.previewRound + 1 });
    }
  });

  it("an exchange's goods read again say what changed until the person takes them; other modes ignore it", () => {
    const open = counterReducer(start, { type: "exchange", start: exchangeStart });
    const same = { lines: goods.lines, valuePaisa: exchangeStart.valuePaisa };
    expect(exchangeOf(counterReducer(open, { type: "goodsRead", goods: same }).mode)).toMatchObject({ goods: same, was: null, reading: false });
    // Another value than the exchange began with: what was shown is kept beside it.
    const read = counterReducer(open, { type: "goodsRead", goods });
    expect(exchangeOf(read.mode)).toMatchObject({ goods, was: same, reading: false });
    // Read again, with yet another change: the first thing shown stays what is compared.
    const less = { lines: [], valuePaisa: 0 };
    const again = counterReducer(counterReducer(read, { type: "readGoodsAgain" }), { type: "goodsRead", goods: less });
    expect(exchangeOf(again.mode)).toMatchObject({ goods: less, was: same });
    expect(exchangeOf(counterReducer(read, { type: "goodsTaken" }).mode)?.was).toBeNull();
    for (const [, state] of modes.slice(0, 4)) {
      for (const action of [{ type: "goodsRead", goods }, { type: "goodsTaken" }, { type: "setSettlement", settlement: "store_credit" }] as const) {
        expect(counterReducer(state, action).mode).toBe(state.mode);
      }
    }
  });
});
