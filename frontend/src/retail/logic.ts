// The rules of the retail programme panels that need no screen: how their
// whole-number boxes read, the scale prefix, the coupon list's discount and
// rules texts, a fresh coupon, the order of the reminder cards and the
// choice of years.
import type { CouponData, CouponView, ReminderRule } from "../generated/bindings";
import { westernDigits } from "../format/digits";
import { isRecord, numberOrNull } from "../ui/keptDrafts";

/** A box of digits read as a number; anything else is 0. */
export function wholeNumber(text: string): number {
  return wholeOrNone(text) ?? 0;
}

/** A box of digits read as a number; anything else is none (null). */
export function wholeOrNone(text: string): number | null {
  const digits = westernDigits(text);
  return /^\d+$/.test(digits) ? Number(digits) : null;
}

/** The scale label prefix as typed: digits only, at most four. */
export function scalePrefix(text: string): string {
  return westernDigits(text).replace(/\D/g, "").slice(0, 4);
}

/** The order of the reminder cards. */
export const reminderKinds = ["service_due", "rotation_due", "product_due", "dormant", "credit_due"] as const;

/** The rules sorted in card order; kinds this screen does not know go last. */
export function sortedRules(rules: readonly ReminderRule[]): ReminderRule[] {
  const rank = (kind: string) => {
    const i = (reminderKinds as readonly string[]).indexOf(kind);
    return i < 0 ? reminderKinds.length : i;
  };
  return [...rules].sort((a, b) => rank(a.kind) - rank(b.kind));
}

/** The fields a reminder card edits besides isEnabled and daysBefore. */
export function ruleFields(kind: string): ("intervalDays" | "intervalKm" | "thresholdPaisa" | "minAgeDays")[] {
  switch (kind) {
    case "service_due":
    case "dormant":
      return ["intervalDays"];
    case "rotation_due":
      return ["intervalKm"];
    case "credit_due":
      return ["thresholdPaisa", "minAgeDays"];
    default:
      return [];
  }
}

/** True when two records hold the same values (missing optional fields count as null). */
export function sameRecord<T extends object>(a: T, b: T): boolean {
  const keys = new Set([...Object.keys(a), ...Object.keys(b)]);
  for (const key of keys) {
    const x = (a as Record<string, unknown>)[key] ?? null;
    const y = (b as Record<string, unknown>)[key] ?? null;
    if (Array.isArray(x) && Array.isArray(y)) {
      if (x.length !== y.length || x.some((v, i) => v !== y[i])) return false;
    } else if (x !== y) {
      return false;
    }
  }
  return true;
}

/** A coupon as the editor starts it. */
export function newCoupon(): CouponData {
  return {
    code: "", customerId: null, discountKind: "percent", discountValue: 1000, maxDiscountPaisa: null, minBillPaisa: 0,
    startsOn: null, expiresOn: null, usageLimitTotal: null, usageLimitPerCustomer: null, categoryIds: [], isActive: true,
  };
}

/** The kept drafts' name of the coupon editor. */
export const COUPON_FORM = "couponEditor";

/** The coupon editor as its user left it: the coupon it edits (null: a new one), the fields and the percent box. */
export interface CouponDraft {
  view: CouponView | null;
  data: CouponData;
  percent: string;
}

/** A kept coupon editor read back; null for anything this page cannot open again as it was. */
export function readCouponDraft(stored: unknown): CouponDraft | null {
  if (!isRecord(stored) || typeof stored.percent !== "string") return null;
  const { view, data } = stored;
  if (view !== null && !(isRecord(view) && typeof view.id === "number" && isRecord(view.data))) return null;
  if (!isRecord(data) || typeof data.code !== "string" || (data.discountKind !== "percent" && data.discountKind !== "amount")) return null;
  if (typeof data.discountValue !== "number" || typeof data.minBillPaisa !== "number" || typeof data.isActive !== "boolean") return null;
  if (!Array.isArray(data.categoryIds) || !data.categoryIds.every((id) => typeof id === "number")) return null;
  const optional = [data.maxDiscountPaisa, data.usageLimitTotal, data.usageLimitPerCustomer, data.customerId];
  if (!optional.every((v) => v === undefined || numberOrNull(v))) return null;
  if (![data.startsOn, data.expiresOn].every((v) => v === undefined || v === null || typeof v === "string")) return null;
  return stored as unknown as CouponDraft;
}

/** A change of the coupon's type resets its value: 10% or 100.00 in minor units. */
export function withKind(data: CouponData, kind: "percent" | "amount"): CouponData {
  return { ...data, discountKind: kind, discountValue: kind === "percent" ? 1000 : 10000 };
}

/** A percentage as typed (a decimal) in basis points, rounded; 0 when unreadable. */
export function percentBp(text: string): number {
  const trimmed = westernDigits(text).trim();
  if (!/^\d+(\.\d+)?$|^\.\d+$/.test(trimmed)) return 0;
  return Math.round(Number(trimmed) * 100);
}

/** Basis points as the percent box shows them (1250 → "12.5"). */
export function bpText(bp: number): string {
  return String(bp / 100);
}

/** The data a coupon is saved with: the code trimmed and in capitals. */
export function couponToSave(data: CouponData): CouponData {
  return { ...data, code: data.code.trim().toUpperCase() };
}

/** The discount column: a percentage ("12.5%") or the money. */
export function discountText(data: Pick<CouponData, "discountKind" | "discountValue">, money: (minor: number) => string): string {
  return data.discountKind === "percent" ? `${data.discountValue / 100}%` : money(data.discountValue);
}

type T = (key: string, values?: Record<string, unknown>) => string;

/** The rules column: minimum bill, end date, the one customer and the total limit, joined by " · ". */
export function couponRules(view: Pick<CouponView, "data" | "customer">, t: T, money: (minor: number) => string, date: (d: string) => string): string {
  const d = view.data;
  const parts: string[] = [];
  if (d.minBillPaisa > 0) parts.push(t("coupons.ruleMinBill", { amount: money(d.minBillPaisa) }));
  if (d.expiresOn) parts.push(t("coupons.ruleUntil", { date: date(d.expiresOn) }));
  if (view.customer) parts.push(t("coupons.ruleOnly", { name: view.customer }));
  if (d.usageLimitTotal != null) parts.push(t("coupons.ruleUses", { count: d.usageLimitTotal }));
  return parts.join(" · ");
}

/** The years offered around the chosen one. */
export function yearChoices(year: number): number[] {
  return [year - 1, year, year + 1];
}

/** How a month's sale stands against its target: nothing to say without a target above 0. */
export function targetMark(sold: number, target: number): "none" | "reached" | "short" {
  if (target <= 0) return "none";
  return sold >= target ? "reached" : "short";
}

/** The key of one sales person's targets for one year among the kept changes. */
export const targetKey = (year: number, staffId: number) => `${year}.${staffId}`;

/** The year a target key names. */
export const targetKeyYear = (key: string) => Number(key.slice(0, key.indexOf(".")));

/**
 * Kept target changes as they read back: by key, twelve whole amounts of
 * 0 or more; a key or a row that does not read is dropped, and nothing that
 * reads counts as no draft.
 */
export function readTargetEdits(stored: unknown): Record<string, number[]> | null {
  if (typeof stored !== "object" || stored === null || Array.isArray(stored)) return null;
  const out: Record<string, number[]> = {};
  for (const [key, row] of Object.entries(stored)) {
    if (!/^\d{4}\.\d+$/.test(key) || !Array.isArray(row) || row.length !== 12) continue;
    if (row.every((v) => Number.isSafeInteger(v) && v >= 0)) out[key] = row as number[];
  }
  return Object.keys(out).length > 0 ? out : null;
}
