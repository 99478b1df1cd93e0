// The rules of the accounts screens that need no screen: which tab is open,
// the counted cash of a close, the lines a summary shows, the tips grouped by
// staff member. Every figure shown is the back end's; these only pick and add
// what the person typed. The customer-account screens' rules: who gets which
// actions, which entries can be printed or taken back, the signed amount an
// action sends, the balance line and the payment-type choice. The drafts
// these screens keep for their user, and their readers.
import type { CashKind, Deletion, MoneyKind, MoneyRow, PaymentType, Recurring, Role, StatementEntry } from "../generated/bindings";
import { isRecord, numberOrNull } from "../ui/keptDrafts";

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

/** The deletion that takes a statement entry back, as the back end names it. */
export function entryDeletion(entry: StatementEntry): Deletion {
  switch (entry.kind) {
    case "opening":
      return "opening_balance";
    case "refund":
      return "customer_refund";
    case "adjustment":
      return "customer_adjustment";
    default:
      return "customer_receipt";
  }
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

// ---- What the accounts screens keep while a person types (see ui/keptDrafts).

/** The repeat schedules an expense may have. */
export const recurringSchedules: readonly Recurring[] = ["none", "daily", "weekly", "monthly", "quarterly", "yearly"];

/** The manual cash entries the cash tab offers. */
export const cashEntryKinds: readonly CashKind[] = ["opening", "to_owner", "from_owner", "other_in", "other_out"];

/** A stored whole amount or id (paisa, a record's id), or null. */
const wholeOrNull = (v: unknown): v is number | null => numberOrNull(v) && (v === null || Number.isSafeInteger(v));
const isText = (v: unknown): v is string => typeof v === "string";

/** A money entry's form as typed. */
export interface MoneyFields {
  amount: number | null;
  categoryId: number | null;
  date: string;
  typeId: number | null;
  description: string;
  reference: string;
  staffId: number | null;
  recurring: Recurring;
  reason: string;
}

/** A money entry as its user left it: the entry it corrects (null for a new one) and the form. */
export interface MoneyDraft {
  row: MoneyRow | null;
  fields: MoneyFields;
}

/** Each book keeps its entry under its own name, so a draft opens again in the book it was typed in. */
export function moneyEntryForm(kind: MoneyKind): string {
  return kind === "expense" ? "expenseEntry" : "revenueEntry";
}

/** A stored money entry, or null when it does not read as one. */
export function readMoneyDraft(stored: unknown): MoneyDraft | null {
  if (!isRecord(stored) || !isRecord(stored.fields)) return null;
  const { row, fields: f } = stored;
  if (row !== null && !(isRecord(row) && Number.isSafeInteger(row.id) && Number.isSafeInteger(row.amountPaisa)
    && Number.isSafeInteger(row.categoryId) && isText(row.businessDate) && isText(row.paymentType)
    && isText(row.description) && isText(row.reference) && wholeOrNull(row.staffId)
    && recurringSchedules.includes(row.recurring as Recurring) && typeof row.fromRecurring === "boolean")) return null;
  if (!wholeOrNull(f.amount) || !wholeOrNull(f.categoryId) || !wholeOrNull(f.typeId) || !wholeOrNull(f.staffId)) return null;
  if (!isText(f.date) || !isText(f.description) || !isText(f.reference) || !isText(f.reason)) return null;
  if (!recurringSchedules.includes(f.recurring as Recurring)) return null;
  return stored as unknown as MoneyDraft;
}

export const CASH_ENTRY_FORM = "cashEntry";
export const DAY_CLOSE_FORM = "dayClose";
export const SHIFT_END_FORM = "shiftEnd";

/** A manual cash entry as its user left it, on the drawer of its business day. */
export interface CashEntryDraft {
  businessDate: string;
  kind: CashKind;
  fields: { amount: number | null; note: string };
}

/** A day's close as its user left it: the day, the counts of notes, the typed total and the note. */
export interface DayCloseDraft {
  businessDate: string;
  fields: { counts: NoteCounts; typed: number | null; note: string };
}

/** A shift's end as its user left it: the shift, the counted cash and who takes the drawer. */
export interface ShiftEndDraft {
  shiftId: number;
  fields: { counted: number | null; handedTo: number | null };
}

/** A stored cash entry, or null. */
export function readCashEntryDraft(stored: unknown): CashEntryDraft | null {
  if (!isRecord(stored) || !isText(stored.businessDate) || !cashEntryKinds.includes(stored.kind as CashKind)
    || !isRecord(stored.fields)) return null;
  const { amount, note } = stored.fields;
  return wholeOrNull(amount) && isText(note) ? stored as unknown as CashEntryDraft : null;
}

/** A stored day close, or null; a count must be digits under a whole positive denomination. */
export function readDayCloseDraft(stored: unknown): DayCloseDraft | null {
  if (!isRecord(stored) || !isText(stored.businessDate) || !isRecord(stored.fields)) return null;
  const { counts, typed, note } = stored.fields;
  if (!isRecord(counts) || !wholeOrNull(typed) || !isText(note)) return null;
  const countsRead = Object.entries(counts).every(([v, c]) => /^[1-9]\d*$/.test(v) && isText(c) && /^\d*$/.test(c));
  return countsRead ? stored as unknown as DayCloseDraft : null;
}

/** A stored shift end, or null. */
export function readShiftEndDraft(stored: unknown): ShiftEndDraft | null {
  if (!isRecord(stored) || !Number.isSafeInteger(stored.shiftId) || !isRecord(stored.fields)) return null;
  const { counted, handedTo } = stored.fields;
  return wholeOrNull(counted) && wholeOrNull(handedTo) ? stored as unknown as ShiftEndDraft : null;
}

/** The customers page and the receivables tab each keep the account dialog's typing under their own name. */
export const CUSTOMERS_ACCOUNT_FORM = "customerAccount";
export const RECEIVABLES_ACCOUNT_FORM = "receivableAccount";

/** The action form of a customer's account as typed. */
export interface ActionFields {
  action: AccountAction;
  amount: number | null;
  less: boolean;
  typeId: number | null;
  reference: string;
  asOfDate: string;
  text: string;
}

/** The loyalty box as typed: the card number (null: not touched), and the points correction with its reason. */
export interface LoyaltyFields {
  card: string | null;
  points: string;
  why: string;
}

/** A customer's account dialog as its user left it: the customer and what was typed in each part. */
export interface AccountDraft {
  customerId: number;
  action: ActionFields | null;
  loyalty: LoyaltyFields | null;
}

const accountActionNames: readonly AccountAction[] = ["receive", "refund", "opening", "adjust"];

/** A stored account draft, or null; a part that does not read is null and the other part stands. */
export function readAccountDraft(stored: unknown): AccountDraft | null {
  if (!isRecord(stored) || !Number.isSafeInteger(stored.customerId)) return null;
  const a = stored.action;
  const l = stored.loyalty;
  const action = isRecord(a) && accountActionNames.includes(a.action as AccountAction) && wholeOrNull(a.amount)
    && typeof a.less === "boolean" && wholeOrNull(a.typeId) && isText(a.reference) && isText(a.asOfDate) && isText(a.text)
    ? a as unknown as ActionFields : null;
  const loyalty = isRecord(l) && (l.card === null || isText(l.card)) && isText(l.points) && isText(l.why)
    ? l as unknown as LoyaltyFields : null;
  if (action === null && loyalty === null) return null;
  return { customerId: stored.customerId as number, action, loyalty };
}
