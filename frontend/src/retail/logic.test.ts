import { describe, expect, it } from "vitest";
import type { ReminderRule } from "../generated/bindings";
import { en } from "../i18n/en";
import { t } from "../i18n/i18n";
import {
  bpText, couponRules, couponToSave, discountText, newCoupon, percentBp, readCouponDraft, readTargetEdits, ruleFields,
  sameRecord, scalePrefix, sortedRules, targetMark, wholeNumber, wholeOrNone, withKind, yearChoices,
} from "./logic";

describe("whole-number boxes", () => {
  it.each([
    ["12", 12, 12],
    ["0", 0, 0],
    ["12a", 0, null],
    ["", 0, null],
    [" 5", 0, null],
    ["-3", 0, null],
  ] as const)("%j reads %j where a number is needed and %j where it may be none", (text, need, optional) => {
    expect(wholeNumber(text)).toBe(need);
    expect(wholeOrNone(text)).toBe(optional);
  });

  it("keeps only four digits of the scale prefix", () => {
    expect(scalePrefix("2a1")).toBe("21");
    expect(scalePrefix("21345")).toBe("2134");
    expect(scalePrefix("x")).toBe("");
  });
});

describe("reminder cards", () => {
  it("sorts the rules in card order and gives each kind its fields", () => {
    const kinds = ["credit_due", "dormant", "service_due", "product_due", "rotation_due"];
    const rules = kinds.map((kind) => ({ kind, isEnabled: true, daysBefore: 0 }));
    expect(sortedRules(rules).map((r) => r.kind)).toEqual(["service_due", "rotation_due", "product_due", "dormant", "credit_due"]);
    expect(ruleFields("service_due")).toEqual(["intervalDays"]);
    expect(ruleFields("rotation_due")).toEqual(["intervalKm"]);
    expect(ruleFields("product_due")).toEqual([]);
    expect(ruleFields("credit_due")).toEqual(["thresholdPaisa", "minAgeDays"]);
    for (const kind of kinds) {
      expect(en.due.kinds).toHaveProperty(kind);
      expect(en.reminders.about).toHaveProperty(kind);
    }
  });

  it("compares copies with missing optional fields as none", () => {
    const stored: ReminderRule = { kind: "dormant", isEnabled: true, daysBefore: 0, intervalDays: 90 };
    expect(sameRecord({ ...stored }, stored)).toBe(true);
    expect(sameRecord({ ...stored, intervalKm: null }, stored)).toBe(true);
    expect(sameRecord({ ...stored, intervalDays: null }, stored)).toBe(false);
    expect(sameRecord({ v: [1, 2] }, { v: [1, 2] })).toBe(true);
    expect(sameRecord({ v: [1, 2] }, { v: [1, 3] })).toBe(false);
  });
});

describe("coupons", () => {
  it("starts a new coupon at 10% and resets the value when the type changes", () => {
    const fresh = newCoupon();
    expect(discountText(fresh, String)).toBe("10%");
    const amount = withKind(fresh, "amount");
    expect(amount.discountValue).toBe(10000);
    expect(withKind(amount, "percent").discountValue).toBe(1000);
  });

  it.each([
    ["12.5", 1250],
    ["10", 1000],
    [".5", 50],
    ["0.333", 33],
    ["abc", 0],
    ["", 0],
  ] as const)("reads percent %j as %i basis points", (text, bp) => {
    expect(percentBp(text)).toBe(bp);
  });

  it("shows basis points as percent and saves the code trimmed in capitals", () => {
    expect(bpText(1250)).toBe("12.5");
    expect(discountText({ discountKind: "percent", discountValue: 1250 }, String)).toBe("12.5%");
    expect(discountText({ discountKind: "amount", discountValue: 5000 }, (m) => `Rs. ${m / 100}`)).toBe("Rs. 50");
    expect(couponToSave({ ...newCoupon(), code: "  eid-25 " }).code).toBe("EID-25");
  });

  it("lists the coupon's rules", () => {
    const money = (m: number) => `Rs. ${m / 100}`;
    const date = (d: string) => `on ${d}`;
    const plain = { data: newCoupon(), customer: null };
    expect(couponRules(plain, t, money, date)).toBe("");
    const full = {
      data: { ...newCoupon(), minBillPaisa: 100000, expiresOn: "2027-01-31", usageLimitTotal: 1 },
      customer: "Ali",
    };
    expect(couponRules(full, t, money, date)).toBe("bill ≥ Rs. 1000 · until on 2027-01-31 · only Ali · 1 use");
    expect(couponRules({ ...full, data: { ...full.data, usageLimitTotal: 5 } }, t, money, date)).toMatch(/5 uses$/);
  });
});

describe("targets", () => {
  it("walks the year choices around the chosen year", () => {
    expect(yearChoices(2026)).toEqual([2025, 2026, 2027]);
    expect(yearChoices(yearChoices(2026)[0])).toEqual([2024, 2025, 2026]);
  });

  it.each([
    [5000, 0, "none"],
    [5000, 5000, "reached"],
    [4999, 5000, "short"],
    [0, 1, "short"],
  ] as const)("sold %i against target %i is %s", (sold, target, mark) => {
    expect(targetMark(sold, target)).toBe(mark);
  });
});

describe("kept sales targets", () => {
  const row = [0,0,0,0,0,0,0,0,0,0,0,5000];
  it.each([
    ["rows as kept", { "2026.3": row }, { "2026.3": row }],
    ["a broken key or row dropped", { "2026.3": row, "26.3": row, "2026.x": row, "2026.4": row.slice(1), "2026.5": [...row.slice(1), -1] }, { "2026.3": row }],
    ["a fraction refused", { "2026.3": [...row.slice(1), 0.5] }, null],
    ["nothing left", {}, null],
    ["not a record", [row], null],
  ])("%s", (_case, stored, read) => {
    expect(readTargetEdits(stored)).toEqual(read);
  });
});

describe("a kept coupon editor", () => {
  it("reads back what it kept and refuses what no longer reads", () => {
    const data = { ...newCoupon(), code: "EID", usageLimitTotal: 50, expiresOn: "2026-12-31" };
    const kept = { view: { id: 6, data: newCoupon(), customer: null, used: 0, discountGivenPaisa: 0, createdAt: "" }, data, percent: "10" };
    expect(readCouponDraft(JSON.parse(JSON.stringify(kept)))).toEqual(kept);
    for (const broken of [
      { ...kept, view: { id: "6" } }, { ...kept, percent: 10 }, { ...kept, data: { ...data, discountKind: "half" } },
      { ...kept, data: { ...data, categoryIds: ["3"] } }, { ...kept, data: { ...data, usageLimitTotal: "50" } },
      { ...kept, data: { ...data, expiresOn: 20261231 } },
    ]) expect(readCouponDraft(broken)).toBeNull();
  });
});
