// Pure rules of the reports screen: the date presets, the filter sent (only
// the fields the report offers, which the back end's catalogue names), how a
// cell is shown, the export's file name and the print's paper.
import { formatDate, formatMoney, formatNumber, formatQty } from "../format/format";
import type { Cell, ColKind, ReportFilter, ReportFilterField, ReportId } from "../generated/bindings";

export type Preset = "today" | "yesterday" | "week" | "month" | "lastMonth" | "custom";
export const presets: readonly Preset[] = ["today", "yesterday", "week", "month", "lastMonth", "custom"];
export interface Range { from: string; to: string }

function parts(day: string): [number, number, number] {
  const [y, m, d] = day.split("-").map(Number);
  return [y, m, d];
}
function text(date: Date): string {
  const y = String(date.getUTCFullYear()).padStart(4, "0");
  return `${y}-${String(date.getUTCMonth() + 1).padStart(2, "0")}-${String(date.getUTCDate()).padStart(2, "0")}`;
}
function utc(y: number, m: number, d: number): Date {
  const out = new Date(0);
  out.setUTCFullYear(y, m - 1, d);
  return out;
}
/** `day` ("YYYY-MM-DD") plus `n` calendar days. */
export function addDays(day: string, n: number): string {
  const [y, m, d] = parts(day);
  return text(utc(y, m, d + n));
}

/** The range of a preset on plain calendar dates; "custom" keeps `current`. */
export function datePresetRange(preset: Preset, today: string, current?: Range): Range {
  const [y, m, d] = parts(today);
  switch (preset) {
    case "today": return { from: today, to: today };
    case "yesterday": {
      const day = addDays(today, -1);
      return { from: day, to: day };
    }
    case "week": {
      const weekday = utc(y, m, d).getUTCDay(); // Sunday = 0
      return { from: addDays(today, -((weekday + 6) % 7)), to: today };
    }
    case "month": return { from: text(utc(y, m, 1)), to: today };
    case "lastMonth": return { from: text(utc(y, m - 1, 1)), to: text(utc(y, m, 0)) };
    case "custom": return current ?? { from: today, to: today };
  }
}

/** A filter field a report may offer; the back end's catalogue says which each report takes (ReportInfo.filters). */
export type FilterField = ReportFilterField;

export type Choices = Partial<Record<FilterField, number | null>>;

/** The filter sent: the range, and each chosen id of a field the report offers (null otherwise). */
export function reportFilter(offered: readonly FilterField[], range: Range, choices: Choices): ReportFilter {
  const pick = (f: FilterField) => (offered.includes(f) ? choices[f] ?? null : null);
  return {
    dateFrom: range.from, dateTo: range.to, customerId: pick("customer"), userId: pick("user"),
    staffId: pick("staff"), categoryId: pick("category"), brandId: pick("brand"), supplierId: pick("supplier"),
  };
}

/** The person fields the filter names (a customer, a user, a staff member), in display order. */
export function personsNamed(filter: ReportFilter): FilterField[] {
  const named: [FilterField, number | null | undefined][] = [
    ["customer", filter.customerId], ["user", filter.userId], ["staff", filter.staffId],
  ];
  return named.filter(([, id]) => id != null).map(([f]) => f);
}

/** A percent in basis points: 1234 → "12.34%". */
export function percentText(bp: number): string {
  const neg = bp < 0;
  const abs = Math.abs(Math.trunc(bp));
  const out = `${Math.floor(abs / 100)}.${String(abs % 100).padStart(2, "0")}%`;
  return neg ? `-${out}` : out;
}

/**
 * How a cell is shown on the screen and in the print. A cell of a number column with neither a number nor a text is
 * a figure the back end could not work out (a stock value too large to hold, or a total over one): "—", never 0.
 * A cell holding the empty text has no figure by its rule (a day not closed has no count, sales below zero have no
 * margin): it shows empty.
 */
export function formatReportCell(cell: Cell | undefined, kind: ColKind): string {
  if (!cell) return "";
  if (alignEnd(kind) && cell.value == null && cell.text == null) return "—";
  if (cell.value !== null && cell.value !== undefined) {
    switch (kind) {
      case "money": return formatMoney(cell.value);
      case "qty": return formatQty(cell.value);
      case "percent": return percentText(cell.value);
      default: return formatNumber(cell.value, 0);
    }
  }
  if (cell.text === null || cell.text === undefined) return "";
  if (kind === "date" && /^\d{4}-\d{2}-\d{2}$/.test(cell.text)) return formatDate(cell.text);
  return cell.text;
}

/** Numbers line up at the end of their column, texts and dates at the start. */
export function alignEnd(kind: ColKind): boolean {
  return kind === "money" || kind === "qty" || kind === "int" || kind === "percent";
}

/** sales-2026-12-01-2026-12-13.csv; one date when the range is one day. */
export function exportFileName(id: ReportId, range: Range, ext: "csv" | "xlsx"): string {
  const dates = range.from === range.to ? range.from : `${range.from}-${range.to}`;
  return `${id}-${dates}.${ext}`;
}

/** A4 across for a report of more than six columns, else upright. */
export function printSizeFor(columns: number): "a4" | "a4l" {
  return columns > 6 ? "a4l" : "a4";
}

export const reportGroups = ["sales", "purchasing", "money", "staff", "modules"] as const;
