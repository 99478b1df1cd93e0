// The rules of the sales screens.
import { describe, expect, it } from "vitest";
import { invoiceView, storedItem } from "../test/invoiceFixture";
import {
  defaultRefund, linesToSend, netSales, readReturnQty, readSaleReturnDraft, readWarrantyDraft, refundChoices, salesRights,
  verifyVerdict, viewActions,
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
