import { describe, expect, it } from "vitest";
import type { PaymentType, StatementEntry } from "../generated/bindings";
import {
  accountActions, actionReady, balanceTone, canDeleteEntries, deletableEntry, overLimit, paymentChoices, printableEntry,
  signedAmount,
} from "./logic";
import { accountTabFor, countText, countedCash, denominationsSent, monthStart, shortOrOver, shownLines, tipsByStaff } from "./logic";
import { readAccountDraft, readCashEntryDraft, readDayCloseDraft, readMoneyDraft, readShiftEndDraft } from "./logic";

const notes = [500000, 100000, 50000, 10000];

describe("the close's count", () => {
  it("adds the typed counts, a blank box counting 0, and ignores the typed total then", () => {
    expect(countedCash(notes, { 500000: "3", 10000: "2" }, 99)).toBe(1520000);
    expect(countedCash(notes, { 500000: "", 10000: "" }, 99)).toBe(99);
    expect(countedCash(notes, {}, null)).toBeNull();
    expect(countedCash(notes, {}, 0)).toBe(0);
  });
  it("sends every denomination with its count once any count is typed", () => {
    expect(denominationsSent(notes, { 500000: "3", 10000: "2" })).toEqual([
      { valuePaisa: 500000, count: 3 }, { valuePaisa: 100000, count: 0 },
      { valuePaisa: 50000, count: 0 }, { valuePaisa: 10000, count: 2 },
    ]);
    expect(denominationsSent(notes, {})).toBeNull();
  });
  it("keeps digits only and names the difference", () => {
    expect(countText("1a2-")).toBe("12");
    expect(shortOrOver(1000, 900)).toEqual({ label: "short", difference: -100 });
    expect(shortOrOver(1000, 1000)).toEqual({ label: "over", difference: 0 });
    expect(shortOrOver(1000, null)).toBeNull();
  });
});

describe("the screens' picks", () => {
  it("opens the cash tab for an unknown tab", () => {
    expect(accountTabFor("tips")).toBe("tips");
    expect(accountTabFor("receivables")).toBe("receivables");
    expect(accountTabFor("ledger")).toBe("cash");
    expect(accountTabFor(null)).toBe("cash");
  });
  it("shows non-zero lines and groups tips in answer order", () => {
    expect(shownLines([{ kind: "a", amountPaisa: 0 }, { kind: "b", amountPaisa: -5 }])).toEqual([{ kind: "b", amountPaisa: -5 }]);
    expect(tipsByStaff([
      { staffId: 2, staff: "Asif", amountPaisa: 100 }, { staffId: 1, staff: "Bilal", amountPaisa: 50 },
      { staffId: 2, staff: "Asif", amountPaisa: 20 },
    ])).toEqual([
      { staffId: 2, staff: "Asif", count: 2, totalPaisa: 120 }, { staffId: 1, staff: "Bilal", count: 1, totalPaisa: 50 },
    ]);
    expect(monthStart("2026-12-13")).toBe("2026-12-01");
  });
});


const entry = (kind: string): StatementEntry => ({
  date: "2026-10-09", kind, id: 1, reference: "", note: "", amountPaisa: 0, balancePaisa: 0, totalPaisa: null,
});

describe("customer account rules", () => {
  it("gives a cashier only payments and no deletions; managers and admins everything", () => {
    expect(accountActions("cashier")).toEqual(["receive"]);
    expect(accountActions(null)).toEqual(["receive"]);
    expect(accountActions("manager")).toEqual(["receive", "refund", "opening", "adjust"]);
    expect(accountActions("admin")).toEqual(["receive", "refund", "opening", "adjust"]);
    expect(canDeleteEntries("cashier")).toBe(false);
    expect(canDeleteEntries("manager")).toBe(true);
  });

  it("prints payments and paybacks, and takes back only the account's own entries", () => {
    const kinds = ["opening", "invoice", "receipt", "refund", "adjustment", "return", "exchange"];
    expect(kinds.filter((k) => deletableEntry(entry(k)))).toEqual(["opening", "receipt", "refund", "adjustment"]);
    expect(kinds.filter((k) => printableEntry(entry(k)))).toEqual(["receipt", "refund"]);
  });

  it("signs openings and adjustments by their direction, never payments", () => {
    expect(signedAmount("opening", 50000, true)).toBe(-50000);
    expect(signedAmount("adjust", 300, true)).toBe(-300);
    expect(signedAmount("adjust", 300, false)).toBe(300);
    expect(signedAmount("receive", 300, true)).toBe(300);
  });

  it("holds the submit back until the action has what it needs", () => {
    const form = { amount: 100, asOfDate: "2026-10-01", reason: "" };
    expect(actionReady("receive", form)).toBe(true);
    expect(actionReady("receive", { ...form, amount: 0 })).toBe(false);
    expect(actionReady("receive", { ...form, amount: null })).toBe(false);
    expect(actionReady("opening", { ...form, asOfDate: "" })).toBe(false);
    expect(actionReady("adjust", { ...form, reason: " ok " })).toBe(false);
    expect(actionReady("adjust", { ...form, reason: "fee" })).toBe(true);
  });

  it("reads the balance and the credit limit", () => {
    expect([balanceTone(1), balanceTone(-1), balanceTone(0)]).toEqual(["owes", "advance", "clear"]);
    expect(overLimit(1001, 1000)).toBe(true);
    expect(overLimit(1000, 1000)).toBe(false);
    expect(overLimit(5000, null)).toBe(false);
  });

  it("offers the active payment types after cash, without cash and store credit", () => {
    const t = (id: number, code: string, isActive = true): PaymentType =>
      ({ id, code, name: code, isCash: false, isSystem: false, isActive });
    expect(paymentChoices([t(1, "cash"), t(2, "card"), t(3, "store_credit"), t(4, "cheque", false)]).map((p) => p.id))
      .toEqual([2]);
  });
});

describe("the kept drafts read back", () => {
  const moneyFields = { amount: 500, categoryId: 1, date: "2026-12-13", typeId: null, description: "", reference: "",
    staffId: null, recurring: "none", reason: "" };
  const moneyRow = { id: 4, businessDate: "2026-12-13", categoryId: 1, category: "Rent", amountPaisa: 20_000, paymentTypeId: 1,
    paymentType: "Cash", reference: "", description: "Tea", staffId: null, staff: null, recurring: "monthly",
    fromRecurring: false, createdBy: null };
  const action = { action: "adjust", amount: 100, less: true, typeId: null, reference: "", asOfDate: "", text: "fee" };
  const loyalty = { card: null, points: "-5", why: "gift" };
  const readers = {
    money: readMoneyDraft, entry: readCashEntryDraft, close: readDayCloseDraft, shift: readShiftEndDraft, account: readAccountDraft,
  };

  it.each([
    ["money", { row: null, fields: moneyFields }],
    ["money", { row: moneyRow, fields: { ...moneyFields, reason: "typo" } }],
    ["entry", { businessDate: "2026-12-13", kind: "opening", fields: { amount: 0, note: "" } }],
    ["close", { businessDate: "2026-12-13", fields: { counts: { 500000: "3", 10000: "" }, typed: null, note: "" } }],
    ["shift", { shiftId: 3, fields: { counted: null, handedTo: 2 } }],
    ["account", { customerId: 4, action, loyalty }],
  ] as const)("reads a whole %s draft as it was kept", (reader, stored) => {
    expect(readers[reader](stored)).toEqual(stored);
  });

  it.each([
    ["money", "a fractional amount", { row: null, fields: { ...moneyFields, amount: 5.5 } }],
    ["money", "an unknown schedule", { row: null, fields: { ...moneyFields, recurring: "hourly" } }],
    ["money", "a row without its id", { row: { ...moneyRow, id: "4" }, fields: moneyFields }],
    ["money", "no fields", { row: null }],
    ["entry", "a kind the tab does not offer", { businessDate: "2026-12-13", kind: "sales", fields: { amount: 1, note: "" } }],
    ["entry", "a text amount", { businessDate: "2026-12-13", kind: "opening", fields: { amount: "5", note: "" } }],
    ["entry", "no day", { kind: "opening", fields: { amount: 1, note: "" } }],
    ["close", "a count that is not digits", { businessDate: "2026-12-13", fields: { counts: { 500000: "3x" }, typed: null, note: "" } }],
    ["close", "a count under no denomination", { businessDate: "2026-12-13", fields: { counts: { abc: "3" }, typed: null, note: "" } }],
    ["close", "counts in a list", { businessDate: "2026-12-13", fields: { counts: ["3"], typed: null, note: "" } }],
    ["shift", "no shift", { fields: { counted: 1, handedTo: null } }],
    ["account", "no customer", { action, loyalty }],
    ["account", "neither part readable", { customerId: 4, action: { ...action, action: "steal" }, loyalty: { card: 5 } }],
    ["account", "a text", "customer 4"],
  ] as const)("answers null for a %s draft with %s", (reader, _what, stored) => {
    expect(readers[reader](stored)).toBeNull();
  });

  it("keeps the readable part of an account draft", () => {
    expect(readAccountDraft({ customerId: 4, action: { ...action, amount: "1" }, loyalty }))
      .toEqual({ customerId: 4, action: null, loyalty });
  });
});
