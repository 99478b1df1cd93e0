// The job cards screens' own rules, apart from the screens: the board's
// columns, the dialog's form and what it offers, the check chips, the
// promised time and the commission box's reading. Every figure still comes
// from the back end's answer; nothing here prices a job.
import type { CheckItem, JobCardInput, JobCardView, JobRow } from "../generated/bindings";
import { formatDate, parseDate, parseQty } from "../format/format";
import { activeRegion, type RegionalSettings } from "../format/region";
import type { Reading } from "../format/useTypedBox";
import { westernDigits } from "../format/digits";

export const BOARD_COLUMNS = ["open", "in_progress", "ready", "done"] as const;
export type BoardColumn = (typeof BOARD_COLUMNS)[number];

export const FUEL_LEVELS = ["E", "1/4", "1/2", "3/4", "F"] as const;
export const DEFAULT_CHECKS = ["spare", "tools", "documents", "stereo", "scratches", "lights"] as const;
export const CHECK_STATES = ["ok", "attention", "na"] as const;
export type CheckState = (typeof CHECK_STATES)[number];

/** How long the board's search waits for typing to stop. */
export const BOARD_SEARCH_MS = 200;
export const COMPLAINTS_MAX = 1000;
export const NOTES_MAX = 500;
export const LABOUR_MAX = 120;

/** The column a job stands in: its status, or "done" once delivered or cancelled. */
export function columnOf(status: string): BoardColumn {
  if (status === "open" || status === "in_progress" || status === "ready") return status;
  return "done";
}

/** The board's rows by column, each keeping the board's order. */
export function boardColumns(rows: readonly JobRow[]): Record<BoardColumn, JobRow[]> {
  const out: Record<BoardColumn, JobRow[]> = { open: [], in_progress: [], ready: [], done: [] };
  for (const row of rows) out[columnOf(row.status)].push(row);
  return out;
}

/** A job that is delivered or cancelled: read-only. */
export function isClosed(status: string | undefined): boolean {
  return status === "delivered" || status === "cancelled";
}

/** A check chip's next state: ok → attention → na → ok. */
export function nextCheckState(state: string): CheckState {
  const at = CHECK_STATES.indexOf(state as CheckState);
  return CHECK_STATES[(at + 1) % CHECK_STATES.length];
}

/** The form of a new job: the chosen customer and vehicle (0 for none), the default checks named by `checkName`. */
export function newJobInput(customerId: number, vehicleId: number | null, checkName: (check: string) => string): JobCardInput {
  return {
    customerId, vehicleId: vehicleId ?? 0, odometerKm: null, fuelLevel: "1/2", complaints: "",
    checklist: DEFAULT_CHECKS.map((c) => ({ name: checkName(c), state: "ok" })),
    parts: [], labour: [], mechanicStaffId: null, bay: null, promisedAt: null, notes: "", version: null,
  };
}

/** The form of a saved job. */
export function jobInputFromView(v: JobCardView): JobCardInput {
  return {
    customerId: v.customerId, vehicleId: v.vehicleId, odometerKm: v.odometerKm, fuelLevel: v.fuelLevel,
    complaints: v.complaints, checklist: v.checklist.map((c: CheckItem) => ({ name: c.name, state: c.state })),
    parts: v.parts.map((p) => ({ variantId: p.variantId, qtyMilli: p.qtyMilli, pricePaisa: p.pricePaisa, notes: p.notes })),
    labour: v.labour.map((l) => ({
      description: l.description, mechanicStaffId: l.mechanicStaffId, hoursMilli: l.hoursMilli, amountPaisa: l.amountPaisa,
    })),
    mechanicStaffId: v.mechanicStaffId, bay: v.bay, promisedAt: v.promisedAt, notes: v.notes,
    // The card as it was read: a save over a card changed since is refused ("errors.jobCardSavedSince").
    version: v.version,
  };
}

/** The estimate buttons a saved open job offers, in order. */
export function estimateActions(estimate: string): ("approved" | "rejected" | "pending")[] {
  const out: ("approved" | "rejected" | "pending")[] = [];
  if (estimate !== "approved") out.push("approved");
  if (estimate === "pending" || estimate === "approved") out.push("rejected");
  if (estimate === "none") out.push("pending");
  return out;
}

/** The status buttons a saved open job offers: "Start work" when open, "Ready for pickup" when not ready. */
export function statusActions(status: string): ("in_progress" | "ready")[] {
  const out: ("in_progress" | "ready")[] = [];
  if (status === "open") out.push("in_progress");
  if (status !== "ready") out.push("ready");
  return out;
}

/** A bill needs a vehicle and at least one part or labour line. */
export function canBill(form: JobCardInput): boolean {
  return form.vehicleId > 0 && (form.parts.length > 0 || form.labour.length > 0);
}

/** The promised time on a tile: the date in the shop's format, then HH:MM when the text has a time. */
export function promisedText(promisedAt: string): string {
  const date = formatDate(promisedAt.slice(0, 10));
  const time = /^T(\d\d:\d\d)/.exec(promisedAt.slice(10))?.[1];
  return time ? `${date} ${time}` : date;
}

/** The promise time as its box shows it (the tile's writing), or "" for none. */
export function promiseBoxText(promisedAt: string | null | undefined): string {
  return promisedAt ? promisedText(promisedAt) : "";
}

/**
 * Reads the promise box: a date in the shop's date order, optionally followed
 * by a 24-hour time ("15-12-2026 14:30"), as the stored "YYYY-MM-DD" or
 * "YYYY-MM-DDTHH:MM"; an empty box is no promise (null). Anything else does
 * not read.
 */
export function readPromise(text: string, settings: RegionalSettings = activeRegion()): Reading<string | null> {
  const typed = text.trim();
  if (typed === "") return { valid: true, value: null };
  const m = /^(.*?)(?:[\sT]+(\d{1,2})[:.](\d{2}))?$/.exec(typed);
  const day = m ? parseDate(m[1], settings) : null;
  if (!m || day === null) return { valid: false };
  if (m[2] === undefined) return { valid: true, value: day };
  const hour = Number(m[2]), minute = Number(m[3]);
  if (hour > 23 || minute > 59) return { valid: false };
  return { valid: true, value: `${day}T${String(hour).padStart(2, "0")}:${m[3]}` };
}

/**
 * A typed quantity in milli-units when it reads as one of at least `min`
 * (an empty box counts as 0 when `emptyIsZero`); null otherwise, and the box
 * is then marked and the job not saved.
 */
export function readJobQty(text: string, min: number, emptyIsZero = false): number | null {
  const q = text.trim() === "" && emptyIsZero ? 0 : parseQty(text);
  return q !== null && q >= min ? q : null;
}

/**
 * What a quantity box that does not read wants, as the key of its reason:
 * null while the text reads as a quantity of at least `min` milli.
 */
export function jobQtyWants(text: string, min: number, emptyIsZero = false): string | null {
  if (readJobQty(text, min, emptyIsZero) !== null) return null;
  if (parseQty(text) === null) return "validation.qtyAs";
  return min > 0 ? "validation.qtyAboveZero" : "validation.qtyZeroOrMore";
}

/** What the commission box sends for its text: basis points for a number from 0 to 100, else null. */
export function commissionBp(text: string): number | null {
  const t = westernDigits(text).trim().replace(",", ".");
  if (!/^\d+(\.\d*)?$|^\.\d+$/.test(t)) return null;
  const pct = Number(t);
  if (!Number.isFinite(pct) || pct < 0 || pct > 100) return null;
  return Math.round(pct * 100);
}

/** The stored rate as the commission box shows it (250 → "2.5"). */
export function commissionText(bp: number): string {
  return String(bp / 100);
}

/** Digits only, else null (the odometer and bay boxes). */
export function digitsOrNull(text: string): number | null {
  const t = westernDigits(text).trim();
  return /^\d+$/.test(t) ? Number(t) : null;
}

/**
 * Whether the odometer box earns the counter's warning ("pos.odometerBack"):
 * a reading below the vehicle's last recorded one. A stored job's own
 * reading, left as it was saved, is not questioned again, as the counter
 * does not question a saved bill's while it is edited. A warning only: the
 * reading is still the person's to keep.
 */
export function odometerGoesBack(readingKm: number | null | undefined, lastKm: number | null | undefined,
  storedKm: number | null | undefined): boolean {
  if (readingKm == null || lastKm == null) return false;
  return readingKm < lastKm && readingKm !== storedKm;
}

/** The vehicle choice text: registration, make and model joined by " · ", empty parts left out. */
export function vehicleChoice(regNo: string, make: string, model: string): string {
  return [regNo, make, model].filter((s) => s.trim() !== "").join(" · ");
}
