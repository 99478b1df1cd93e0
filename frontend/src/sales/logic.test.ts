// The rules of the sales screens.
import { describe, expect, it } from "vitest";
import { invoiceView, storedItem } from "../test/invoiceFixture";
import { CommandError } from "../api/commandError";
import {
  billChanged, defaultRefund, lineRefused, linesToSend, netSales, readReturnQty, readSaleReturnDraft, readWarrantyDraft,
  reasonLongEnough, refundChoices, refusedBack, restockRefused, returnsBySerial, salesRights, serialMissed, serialScanned,
  serialsOut, unitsOf, verifyVerdict, viewActions,
} from "./logic";

const all = { correct: true, delete: true };

describe("rights", () => {
  it.each([
    ["an owner", { session: { role: "admin" }, permissions: null }, all],
    ["a cashier without flags", { session: { role: "cashier" }, permissions: { canEditInvoice: false, canDeleteInvoice: false } },
      { correct: false, delete: false }],
    ["a manager who may edit", { session: { role: "manager" }, permissions: { canEditInvoice: true, canDeleteInvoice: false } },
      { correct: true, delete: false }],
    ["no status", null, { correct: false, delete: false }],
  ])("%s", (_name, status, expected) => {
    expect(salesRights(status as never)).toEqual(expected);
  });
});

describe("viewActions", () => {
  const partlyReturned = invoiceView({ returnedPaisa: 100_000 }).items.map((i, n) => n === 1 ? { ...i, returnedMilli: 1000 } : i);
  const allReturned = invoiceView().items.map((i) => ({ ...i, returnedMilli: i.qtyMilli }));
  // A phone sold on the first line, bought back and booked in again since.
  const boughtBack = invoiceView().items.map((i, n) => n === 0
    ? { ...i, qtyMilli: 1000, serials: ["356938035643908"], offBillSerials: ["356938035643908"] } : i);
  // A phone taken in trade on a second line, sold again since.
  const tradeInGone = [...invoiceView().items, storedItem({ id: 13, lineNo: 3, kind: "buyback", qtyMilli: -1000,
    serials: ["356938035643916"], movedOnSerials: ["356938035643916"] })];
  it.each([
    ["an untouched invoice offers everything", invoiceView(), all, true, { ret: true, exchange: true, correct: true, remove: true }],
    ["exchanges need their module", invoiceView(), all, false, { ret: true, exchange: false, correct: true, remove: true }],
    ["a returned line stops correction and deletion", invoiceView({ items: partlyReturned, returnedPaisa: 100_000 }), all, true,
      { ret: true, exchange: true, correct: false, remove: false }],
    ["nothing left to return stops returns and exchanges", invoiceView({ items: allReturned, returnedPaisa: 600_000 }), all, true,
      { ret: false, exchange: false, correct: false, remove: false }],
    ["a deleted invoice offers nothing", invoiceView({}, { deletedAt: "2026-12-13T12:00:00+05:00" }), all, true,
      { ret: false, exchange: false, correct: false, remove: false }],
    ["a user without rights only prints", invoiceView(), { correct: false, delete: false }, true,
      { ret: false, exchange: false, correct: false, remove: false }],
    ["an exchange's new bill is not corrected", invoiceView({ fromExchange: true }), all, true,
      { ret: true, exchange: true, correct: false, remove: true }],
    ["a unit taken into stock again since stops correction, not the rest", invoiceView({ items: boughtBack }), all, true,
      { ret: true, exchange: true, correct: false, remove: true }],
    ["a trade-in unit that has left the shop since stops correction, not the rest", invoiceView({ items: tradeInGone }), all,
      true, { ret: true, exchange: true, correct: false, remove: true }],
    ["a bill whose only unit was taken in again has nothing to return",
      invoiceView({ items: [boughtBack[0]] }), all, true, { ret: false, exchange: false, correct: false, remove: true }],
  ])("%s", (_name, view, rights, exchangesOn, expected) => {
    expect(viewActions(view, rights, exchangesOn)).toEqual(expected);
  });
});

describe("return quantities", () => {
  const whole = storedItem({ qtyMilli: 3000, returnedMilli: 1000, isFractional: false });
  const litres = storedItem({ qtyMilli: 4000, returnedMilli: 0, isFractional: true });
  it.each([
    ["empty is nothing", whole, "", 0],
    ["a whole unit", whole, "2", 2000],
    ["more than is left", whole, "3", null],
    ["a part unit of a whole-unit line", whole, "1.5", null],
    ["a part unit of a fractional line", litres, "1.5", 1500],
    ["three decimals", litres, "0.125", 125],
    ["four decimals", litres, "0.1255", null],
    ["negative", litres, "-1", null],
    ["not a number", litres, "two", null],
  ])("%s", (_name, item, text, expected) => {
    expect(readReturnQty(text, item)).toBe(expected);
  });

  it("sends only lines with a quantity; services never go back to stock; one bad box stops all", () => {
    const items = [
      storedItem({ id: 1, qtyMilli: 2000 }),
      storedItem({ id: 2, qtyMilli: 1000 }),
      storedItem({ id: 3, kind: "service", qtyMilli: 1000, isFractional: true }),
    ];
    expect(linesToSend(items, { 1: "1", 2: "", 3: "1" }, { 1: false })).toEqual([
      { invoiceItemId: 1, qtyMilli: 1000, restock: false },
      { invoiceItemId: 3, qtyMilli: 1000, restock: false },
    ]);
    expect(linesToSend(items, { 2: "1" }, {})).toEqual([{ invoiceItemId: 2, qtyMilli: 1000, restock: true }]);
    expect(linesToSend(items, { 1: "1", 2: "5" }, {})).toBeNull();
  });
});

describe("units that come back by their serials", () => {
  // Three phones sold on one line; the newest one came back already.
  const phones = storedItem({ id: 13, description: "Phone X", qtyMilli: 3000, returnedMilli: 1000,
    serials: ["356938035643908", "356938035644005", "35693803564-0777"], returnedSerials: ["356938035640777"] });
  const oil = storedItem({ id: 11, qtyMilli: 2000 });

  it("lists the serials still out as stored, known by their search keys", () => {
    expect(serialsOut(phones)).toEqual(["356938035643908", "356938035644005"]);
    expect(returnsBySerial(phones)).toBe(true);
    // All back, or never sold by serial, or not goods: counted as before.
    expect(returnsBySerial({ ...phones, returnedSerials: phones.serials })).toBe(false);
    expect(returnsBySerial(oil)).toBe(false);
    expect(returnsBySerial({ ...phones, kind: "service" })).toBe(false);
  });

  it("leaves out a unit taken into stock again since the sale: neither out nor left to return", () => {
    const boughtBack = { ...phones, offBillSerials: ["35693803564-3908"] };
    expect(serialsOut(boughtBack)).toEqual(["356938035644005"]);
    expect(readReturnQty("2", phones)).toBe(2000);
    expect(readReturnQty("2", boughtBack)).toBeNull();
    expect(readReturnQty("1", boughtBack)).toBe(1000);
    expect(returnsBySerial({ ...boughtBack, offBillSerials: ["356938035644005", "356938035643908"] })).toBe(false);
  });

  it.each([
    ["one ticked: one unit, its serial", { 13: ["356938035643908"] }, { 11: "1" },
      [{ invoiceItemId: 11, qtyMilli: 1000, restock: true },
        { invoiceItemId: 13, qtyMilli: 1000, restock: false, serials: ["356938035643908"] }]],
    ["both ticked: in the line's order", { 13: ["356938035644005", "356938035643908"] }, {},
      [{ invoiceItemId: 13, qtyMilli: 2000, restock: false, serials: ["356938035643908", "356938035644005"] }]],
    ["a tick of a unit back already counts for nothing", { 13: ["356938035640777"] }, {}, []],
    ["a quantity typed on the line is no unit", {}, { 13: "2" }, []],
  ])("%s", (_name, ticked, typed, expected) => {
    expect(linesToSend([oil, phones], typed, { 13: false }, ticked)).toEqual(expected);
  });

  it.each([
    ["the serial as typed with spaces and dashes", " 3569-3803-5643-908 ", false, "356938035643908", false],
    ["the serial, Enter pressed", "356938035644005", true, "356938035644005", false],
    ["a unit that came back already", "356938035640777", false, null, true],
    ["part of a serial on its way", "3569380356", false, null, false],
    ["part of a serial after Enter", "3569380356", true, null, true],
    ["no serial of this line", "IMEI-1", false, null, true],
    ["nothing", "  ", true, null, false],
  ])("a box holding %s", (_name, text, entered, ticks, missed) => {
    expect(serialScanned(text, phones)).toBe(ticks);
    expect(serialMissed(text, phones, entered)).toBe(missed);
  });

  it.each([
    ["the serial it names, held by its key", new CommandError("validation", "errors.returnSerial", "errors.returnSerialBack",
      { serial: "356938035643908", item: "Phone X" }), ["3569 3803 5643 908"], true],
    ["a serial the line does not hold", new CommandError("validation", "errors.returnSerial", "errors.returnSerialNotSold",
      { serial: "356938035643908", item: "Phone X" }), ["356938035644005"], false],
    ["the count of its serials", new CommandError("validation", "errors.returnSerialsCount", "errors.returnSerialsCountOf",
      { item: "Phone X", units: "2", named: "1" }), [], true],
    ["which of its units", new CommandError("validation", "errors.returnWhichSerials", "errors.returnWhichSerialsOf",
      { item: "Phone X", units: "1", left: "2" }), [], true],
    ["another line's units", new CommandError("validation", "errors.returnWhichSerials", "errors.returnWhichSerialsOf",
      { item: "Phone Y", units: "1", left: "2" }), ["356938035643908"], false],
    ["a refusal of no serial", new CommandError("validation", "errors.returnQuantity"), ["356938035643908"], false],
    ["its item deleted since the sale", new CommandError("validation", "errors.returnRestockDeleted",
      "errors.returnRestockDeletedOf", { item: "Phone X" }), [], true],
    ["another line's item deleted", new CommandError("validation", "errors.returnRestockDeleted",
      "errors.returnRestockDeletedOf", { item: "Phone Y" }), [], false],
  ])("a refusal marks the line by %s", (_name, error, held, marked) => {
    expect(lineRefused(error, phones, held)).toBe(marked);
    expect(restockRefused(error, phones)).toBe(marked && error.messageKey === "errors.returnRestockDeleted");
  });

  // Read again after another till took the older phone back first: only the newer one is out.
  const readAgain = { ...phones, returnedMilli: 2000, returnedSerials: ["356938035640777", "356938035643908"] };
  const backFirst = new CommandError("validation", "errors.returnSerial", "errors.returnSerialBack",
    { serial: "3569-3803-5643-908", item: "Phone X" });
  it.each([
    ["the refused tick, once the bill read again has it back", backFirst, readAgain, ["356938035643908", "356938035644005"],
      "356938035643908"],
    ["nothing while the bill still has it out", backFirst, phones, ["356938035643908"], null],
    ["nothing for a unit not ticked (typed in the box)", backFirst, readAgain, ["356938035644005"], null],
    ["nothing for a serial refused as never sold", new CommandError("validation", "errors.returnSerial",
      "errors.returnSerialNotSold", { serial: "356938035643908", item: "Phone X" }), readAgain, ["356938035643908"], null],
  ])("a serial found back keeps its row: %s", (_name, error, item, ticked, shown) => {
    expect(refusedBack(error, item, ticked)).toBe(shown);
  });
});

describe("refusals because the bill changed meanwhile", () => {
  it.each([
    ["a serial already back", new CommandError("validation", "errors.returnSerial", "errors.returnSerialBack",
      { serial: "356938035643908", item: "Phone X" }), true],
    ["more than is left", new CommandError("validation", "errors.returnQuantity"), true],
    ["nothing left", new CommandError("validation", "errors.nothingToReturn"), true],
    ["a unit taken into stock again since", new CommandError("validation", "errors.returnSerial", "errors.serialOffBill",
      { serial: "356938035643908", item: "Phone X" }), true],
    ["a serial never sold", new CommandError("validation", "errors.returnSerial", "errors.returnSerialNotSold",
      { serial: "356938035643908", item: "Phone X" }), false],
    ["an item deleted since", new CommandError("validation", "errors.returnRestockDeleted", "errors.returnRestockDeletedOf",
      { item: "Oil filter" }), false],
    ["no refusal of the back end", new Error("offline"), false],
  ])("%s reads the bill again: %s", (_name, error, again) => {
    expect(billChanged(error)).toBe(again);
  });
});

it.each([
  ["two phones on one line", [{ qtyMilli: 2000 }], 2000],
  ["a phone and a filter", [{ qtyMilli: 1000 }, { qtyMilli: 1000 }], 2000],
  ["a litre and a half beside a filter", [{ qtyMilli: 1500 }, { qtyMilli: 1000 }], 2500],
  ["nothing", [], 0],
])("a return of %s counts its units", (_name, lines, milli) => {
  expect(unitsOf(lines)).toBe(milli);
});

it.each([
  ["empty", "", false],
  ["two letters in blanks", "  ok  ", false],
  ["three letters", "bad", true],
  ["two characters beyond the basic plane", "\u{1F4F1}\u{1F4A5}", false],
  ["three characters, one beyond the basic plane", "ok\u{1F4F1}", true],
])("a reason %s is long enough: %s", (_name, reason, ok) => {
  expect(reasonLongEnough(reason)).toBe(ok);
});

describe("refunds", () => {
  it.each([
    ["a walk-in", {}, ["cash"], "cash"],
    ["a customer who paid", { customerId: 3 }, ["cash", "account", "store_credit"], "cash"],
    ["a customer's credit sale", { customerId: 3, creditPaisa: 10_000 }, ["cash", "account", "store_credit"], "account"],
  ])("%s", (_name, invoice, choices, start) => {
    const view = invoiceView({}, invoice);
    expect(refundChoices(view)).toEqual(choices);
    expect(defaultRefund(view)).toBe(start);
  });
});

it("net sales leave deleted invoices out and take returns off", () => {
  expect(netSales([
    { totalPaisa: 100_000, returnedPaisa: 0, deleted: false },
    { totalPaisa: 50_000, returnedPaisa: 20_000, deleted: false },
    { totalPaisa: 70_000, returnedPaisa: 0, deleted: true },
  ])).toBe(130_000);
});

it.each([
  [{ genuine: true, matchesRecords: true }, "genuine"],
  [{ genuine: true, matchesRecords: false }, "unmatched"],
  [{ genuine: false, matchesRecords: false }, "forged"],
] as const)("a receipt check %j reads %s", (result, verdict) => {
  expect(verifyVerdict(result)).toBe(verdict);
});

describe("kept drafts read back", () => {
  const fields = { typed: { 12: "1" }, restock: { 12: false }, refund: "account", paymentTypeId: null, reason: "faulty" };
  const kept = { invoiceId: 7, mode: "exchange", fields };

  it("reads a kept return and warranty notes as they were stored", () => {
    expect(readSaleReturnDraft(JSON.parse(JSON.stringify(kept)))).toEqual(kept);
    // A return with units ticked by serial and a scan left in its box; one kept before serials were ticked reads as above.
    const ticking = { ...kept, fields: { ...fields, ticked: { 13: ["356938035643908"] }, scans: { 13: "3569" } } };
    expect(readSaleReturnDraft(JSON.parse(JSON.stringify(ticking)))).toEqual(ticking);
    expect(readWarrantyDraft({ q: "3569", notes: { 4: "screen swapped" } })).toEqual({ q: "3569", notes: { 4: "screen swapped" } });
  });

  it.each([
    ["no invoice", { ...kept, invoiceId: "7" }],
    ["another kind of form", { ...kept, mode: "delete" }],
    ["a quantity that is no text", { ...kept, fields: { ...fields, typed: { 12: 1 } } }],
    ["a line that is no id", { ...kept, fields: { ...fields, typed: { oil: "1" } } }],
    ["a restock that is no tick", { ...kept, fields: { ...fields, restock: { 12: "no" } } }],
    ["an unknown refund", { ...kept, fields: { ...fields, refund: "cheque" } }],
    ["a payment type that is no id", { ...kept, fields: { ...fields, paymentTypeId: "2" } }],
    ["no reason", { ...kept, fields: { ...fields, reason: undefined } }],
    ["ticks that are no list", { ...kept, fields: { ...fields, ticked: { 13: "356938035643908" } } }],
    ["a tick that is no text", { ...kept, fields: { ...fields, ticked: { 13: [356938035643908] } } }],
    ["a scan that is no text", { ...kept, fields: { ...fields, scans: { 13: ["3569"] } } }],
  ])("drops a kept return with %s", (_name, stored) => {
    expect(readSaleReturnDraft(stored)).toBeNull();
  });

  it.each([
    ["no search", { notes: {} }],
    ["notes as a list", { q: "", notes: ["x"] }],
    ["a note that is no text", { q: "", notes: { 4: 5 } }],
  ])("drops kept warranty notes with %s", (_name, stored) => {
    expect(readWarrantyDraft(stored)).toBeNull();
  });
});
