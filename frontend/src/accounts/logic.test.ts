import { describe, expect, it } from "vitest";
import type { PaymentType, StatementEntry } from "../generated/bindings";
import {
  accountActions, actionReady, balanceTone, canDeleteEntries, deletableEntry, overLimit, paymentChoices, printableEntry,
  signedAmount,
} from "./logic";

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
