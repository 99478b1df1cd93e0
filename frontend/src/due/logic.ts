// The due list's rules that need no screen: its kinds and outcomes, the tab
// read from the address, the filter sent, the counts per tab, how the "Due"
// cell words a row's lateness, which columns a kind shows, the km-or-amount
// cell, and the export's file name and headings.
import { formatMoney, formatNumber } from "../format/format";
import type { DueFilter, DueRow, Outcome } from "../generated/bindings";

export const dueKinds = ["service_due", "rotation_due", "product_due", "dormant", "credit_due"] as const;
export type DueKind = (typeof dueKinds)[number];

/** The call outcomes in button order. */
export const outcomes: readonly Outcome[] = ["called", "will_come", "no_answer", "not_interested"];

/** The vehicle types the type filter offers. */
export const dueVehicleTypes = ["bike", "car", "suv", "van", "pickup", "truck", "rickshaw", "other"] as const;

export const FILTER_DEBOUNCE_MS = 250;
export const NOTE_MAX = 200;

/** The kind named by the address's `tab` parameter; anything else is the service list. */
export function tabKind(param: string | null): DueKind {
  return (dueKinds as readonly string[]).includes(param ?? "") ? (param as DueKind) : "service_due";
}

/** Whether a kind is about vehicles (the type filter shows only for these). */
export function isVehicleKind(kind: DueKind): boolean {
  return kind === "service_due" || kind === "rotation_due" || kind === "product_due";
}

/** Whether a kind is about the customer alone (the third column is the last visit). */
export function isCustomerKind(kind: DueKind): boolean {
  return kind === "dormant" || kind === "credit_due";
}

/** The filter sent for the screen's state. */
export function dueFilter(input: {
  kind: DueKind;
  dateTo: string;
  vehicleType: string | null;
  area: string;
  q: string;
  includeDismissed: boolean;
}): DueFilter {
  return {
    kind: input.kind,
    dateTo: input.dateTo.trim() === "" ? null : input.dateTo,
    dateFrom: null,
    vehicleType: input.vehicleType,
    area: input.area,
    q: input.q,
    includeDismissed: input.includeDismissed,
  };
}

/** A kind's number from the result's pairs; a kind missing counts 0. */
export function countOf(counts: readonly (readonly [string, number])[] | undefined, kind: DueKind): number {
  return counts?.find(([k]) => k === kind)?.[1] ?? 0;
}

/** How the "Due" cell words a row's lateness: the text key and its count. */
export function lateness(daysLate: number): { key: "due.daysLate" | "due.today" | "due.inDays"; count: number } {
  if (daysLate > 0) return { key: "due.daysLate", count: daysLate };
  if (daysLate === 0) return { key: "due.today", count: 0 };
  return { key: "due.inDays", count: -daysLate };
}

/** Registration, vehicle and product, the empty ones left out. */
export function itemText(row: Pick<DueRow, "regNo" | "vehicle" | "product">): string {
  return [row.regNo, row.vehicle, row.product].filter((s): s is string => !!s && s.trim() !== "").join(" · ");
}

/** The amount as money when there is one, else the due km grouped (with `unit` after it), else empty. */
export function kmOrAmount(row: Pick<DueRow, "amountPaisa" | "dueKm">, unit: (km: string) => string): string {
  if (row.amountPaisa != null) return formatMoney(row.amountPaisa);
  if (row.dueKm != null) return unit(formatNumber(row.dueKm, 0));
  return "";
}

/** The name the save dialog proposes for an export. */
export function exportFileName(kind: DueKind, today: string): string {
  return `due-${kind}-${today}.csv`;
}

/** The keys of the export's eight column headings, in order. */
export const exportHeadingKeys = [
  "due.cols.customer", "due.cols.phone", "due.cols.area", "due.cols.regNo", "due.cols.item", "due.cols.dueDate",
  "due.cols.dueKmOrAmount", "due.cols.lastOutcome",
] as const;
