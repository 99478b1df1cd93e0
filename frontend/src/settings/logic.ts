// The rules of the settings page that do not need a screen: which tabs
// show, how discount limits are read from their fields, and
// how backup rows and free-service moves are worked out.
import type { BackupInfo, DiscountLimitKind, FreeService } from "../generated/bindings";
import { moneyInputText } from "../format/format";
import { readMoneyText } from "../format/MoneyField";
import type { RegionalSettings } from "../format/region";
import { westernDigits } from "../format/digits";

// The tabs this build offers, in page order; each with the module it needs.
export const settingsTabs = [
  { id: "shop", module: null },
  { id: "region", module: null },
  { id: "business", module: null },
  { id: "invoice", module: null },
  { id: "users", module: null },
  { id: "staff", module: null },
  { id: "payments", module: null },
  { id: "freeServices", module: "services" },
  { id: "reminders", module: null },
  { id: "retail", module: null },
  { id: "coupons", module: "coupons" },
  { id: "targets", module: "targets" },
  { id: "backup", module: null },
  { id: "about", module: null },
] as const;

export type SettingsTab = (typeof settingsTabs)[number]["id"];

/** The tabs shown while `modules` are on. */
export function visibleTabs(modules: readonly string[]): SettingsTab[] {
  return settingsTabs.filter((tab) => tab.module === null || modules.includes(tab.module)).map((tab) => tab.id);
}

/**
 * The tab opened on arrival: the address's "tab" when it is visible, else
 * the first that holds the user's kept changes (`kept`), else the first.
 */
export function initialTab(requested: string | null, visible: readonly SettingsTab[], kept?: (tab: SettingsTab) => boolean): SettingsTab {
  const hit = visible.find((tab) => tab === requested);
  return hit ?? (kept && visible.find(kept)) ?? visible[0];
}

/** True while a stored lock time lies after `now` (ms). */
export function lockedNow(lockedUntil: string | null, now: number): boolean {
  if (!lockedUntil) return false;
  const at = Date.parse(lockedUntil);
  return Number.isFinite(at) && at > now;
}

/** The discount limit field's starting text: the stored value in major units or percent. */
export function limitText(kind: DiscountLimitKind, value: number, region?: RegionalSettings): string {
  if (kind === "none") return "";
  return kind === "amount" ? moneyInputText(value, region) : String(value / 100);
}

/**
 * The discount limit value to send, or null while the text gives none:
 * 0 for no limit, minor units for an amount, basis points for a percentage.
 */
export function limitValue(kind: DiscountLimitKind, text: string, region?: RegionalSettings): number | null {
  if (kind === "none") return 0;
  if (kind === "amount") {
    const reading = readMoneyText(text, false, region);
    return reading.valid ? reading.value : null;
  }
  const trimmed = westernDigits(text).trim();
  if (!/^\d+(\.\d+)?$|^\.\d+$/.test(trimmed)) return null;
  const pct = Number(trimmed);
  if (!Number.isFinite(pct) || pct < 0 || pct > 100) return null;
  return Math.round(pct * 100);
}

/** The time cell of a backup row: the date part formatted, then the hour and minute; empty without a time. */
export function backupTime(takenAt: string | null, formatDate: (text: string) => string): string {
  if (!takenAt) return "";
  return `${formatDate(takenAt.slice(0, 10))} ${takenAt.slice(11)}`;
}

/** A backup's size in whole kilobytes. */
export function backupSizeText(info: Pick<BackupInfo, "sizeBytes">): string {
  return `${Math.round(info.sizeBytes / 1024)} KB`;
}

/** True when the restore confirmation reads RESTORE, ignoring case and outer spaces. */
export function restoreConfirmed(text: string): boolean {
  return text.trim().toUpperCase() === "RESTORE";
}

export interface FreeServiceSave {
  id: number;
  name: string;
  sortOrder: number;
  isActive: boolean;
}

/**
 * The saves that move row `index` one place up (-1) or down (+1): the row
 * takes its neighbour's sort order and the neighbour the row's. New services
 * are all saved with order 0 and rows of equal order are shown by id, so
 * while the orders are not all distinct every row is first given its place
 * in the list as its order (only the rows whose order changes are saved).
 */
export function moveSaves(rows: readonly FreeService[], index: number, step: -1 | 1): FreeServiceSave[] | null {
  const other = index + step;
  if (index < 0 || index >= rows.length || other < 0 || other >= rows.length) return null;
  const distinct = rows.every((row, i) => i === 0 || row.sortOrder > rows[i - 1].sortOrder);
  const orders = rows.map((row, i) => (distinct ? row.sortOrder : i));
  [orders[index], orders[other]] = [orders[other], orders[index]];
  const saves: FreeServiceSave[] = [];
  rows.forEach((row, i) => {
    if (i !== index && i !== other && orders[i] !== row.sortOrder) {
      saves.push({ id: row.id, name: row.name, sortOrder: orders[i], isActive: row.isActive });
    }
  });
  for (const i of [index, other]) {
    const row = rows[i];
    saves.push({ id: row.id, name: row.name, sortOrder: orders[i], isActive: row.isActive });
  }
  return saves;
}

/** The database size in megabytes with one decimal. */
export function dbSizeText(bytes: number): string {
  return `${(bytes / 1_048_576).toFixed(1)} MB`;
}
