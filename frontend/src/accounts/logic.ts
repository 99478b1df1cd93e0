// The customer-account screens' rules that need no screen: who gets which
// actions, which entries can be printed or taken back, the signed amount an
// action sends, the balance line and the payment-type choice.
import type { PaymentType, Role, StatementEntry } from "../generated/bindings";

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
