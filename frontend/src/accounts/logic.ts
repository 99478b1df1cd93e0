// The rules of the accounts screens that need no screen: which tab is open,
// the counted cash of a close, the lines a summary shows, the tips grouped by
// staff member. Every figure shown is the back end's; these only pick and add
// what the person typed. The customer-account screens' rules: who gets which
// actions, which entries can be printed or taken back, the signed amount an
// action sends, the balance line and the payment-type choice.
import type { PaymentType, Role, StatementEntry } from "../generated/bindings";

export const accountTabs = ["cash", "expenses", "revenue", "receivables", "recovery", "tips"] as const;
export type AccountTab = (typeof accountTabs)[number];

/** The tab of the address; anything else opens the cash tab. */
export function accountTabFor(param: string | null): AccountTab {
  return (accountTabs as readonly string[]).includes(param ?? "") ? (param as AccountTab) : "cash";
}

/** Counts typed per denomination ("" = blank box); digits only. */
export type NoteCounts = Record<number, string>;

/** Keeps only the digits of a typed count. */
export function countText(typed: string): string {
  return typed.replace(/[^0-9]/g, "");
}

/** True when any denomination box holds a count. */
export function anyCount(counts: NoteCounts): boolean {
  return Object.values(counts).some((c) => c !== "");
}

/**
 * The counted cash of the close: the sum of value × count when any box holds
 * a count (a blank box counts 0), else the typed total; null when neither.
 */
export function countedCash(denominations: readonly number[], counts: NoteCounts, typed: number | null): number | null {
  if (!anyCount(counts)) return typed;
  return denominations.reduce((sum, v) => sum + v * Number(counts[v] || "0"), 0);
}

/** Every denomination of the shop with its count (0 for blank boxes), or null when none was typed. */
export function denominationsSent(denominations: readonly number[], counts: NoteCounts):
  { valuePaisa: number; count: number }[] | null {
  if (!anyCount(counts)) return null;
  return denominations.map((v) => ({ valuePaisa: v, count: Number(counts[v] || "0") }));
}

/** "short" when counted is below expected, else "over"; null without a count. */
export function shortOrOver(expected: number, counted: number | null): { label: "short" | "over"; difference: number } | null {
  if (counted === null) return null;
  const difference = counted - expected;
  return { label: difference < 0 ? "short" : "over", difference };
}

/** The lines of a summary worth showing: those with a non-zero amount. */
export function shownLines<L extends { amountPaisa: number }>(lines: readonly L[]): L[] {
  return lines.filter((l) => l.amountPaisa !== 0);
}

/** The unpaid tips grouped by staff member, in the order of the answer. */
export function tipsByStaff<T extends { staffId: number; staff: string; amountPaisa: number }>(rows: readonly T[]):
  { staffId: number; staff: string; count: number; totalPaisa: number }[] {
  const groups: { staffId: number; staff: string; count: number; totalPaisa: number }[] = [];
  for (const r of rows) {
    let g = groups.find((x) => x.staffId === r.staffId);
    if (!g) {
      g = { staffId: r.staffId, staff: r.staff, count: 0, totalPaisa: 0 };
      groups.push(g);
    }
    g.count += 1;
    g.totalPaisa += r.amountPaisa;
  }
  return groups;
}

/** The first day of the month of a "YYYY-MM-DD" date. */
export function monthStart(day: string): string {
  return day.slice(0, 8) + "01";
}

/** The ageing buckets, oldest last, as the screens name them ("{{range}} days"). */
export const AGEING_RANGES = ["0–30", "31–60", "61–90", "90+"] as const;

export type AccountAction = "receive" | "refund" | "opening" | "adjust";

/** Managers and admins get every action; everybody else only takes payments. */
export function accountActions(role: Role | null | undefined): AccountAction[] {
  return role === "admin" || role === "manager" ? ["receive", "refund", "opening", "adjust"] : ["receive"];
}

/** Whether the role may take account entries back. */
export function canDeleteEntries(role: Role | null | undefined): boolean {
  return role === "admin" || role === "manager";
}

/** Statement entries a person may take back: openings, payments, paid-back advances and adjustments. */
export function deletableEntry(entry: StatementEntry): boolean {
  return ["opening", "receipt", "refund", "adjustment"].includes(entry.kind);
}

/** Statement entries that print as a payment receipt. */
export function printableEntry(entry: StatementEntry): boolean {
  return entry.kind === "receipt" || entry.kind === "refund";
}

/** The amount an action sends: openings and adjustments carry the direction's sign, payments are positive. */
export function signedAmount(action: AccountAction, amount: number, less: boolean): number {
  return (action === "opening" || action === "adjust") && less ? -amount : amount;
}

export interface ActionForm {
  amount: number | null;
  asOfDate: string;
  reason: string;
}

/** Whether the action's submit button may be pressed (besides not sending). */
export function actionReady(action: AccountAction, form: ActionForm): boolean {
  if (form.amount === null || form.amount <= 0) return false;
  if (action === "opening" && form.asOfDate === "") return false;
  if (action === "adjust" && form.reason.trim().length < 3) return false;
  return true;
}

export type BalanceTone = "owes" | "advance" | "clear";

/** How the balance line reads: owes (above 0), advance (below) or nothing owed. */
export function balanceTone(balance: number): BalanceTone {
  return balance > 0 ? "owes" : balance < 0 ? "advance" : "clear";
}

/** The money forms' payment types after "Cash": the active ones but cash and store credit. */
export function paymentChoices(types: readonly PaymentType[]): PaymentType[] {
  return types.filter((p) => p.isActive && p.code !== "cash" && p.code !== "store_credit");
}

/** A receivable row is over its own credit limit. */
export function overLimit(balance: number, limit: number | null): boolean {
  return limit !== null && balance > limit;
}
