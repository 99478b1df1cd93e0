// The rules of the inventory page that need no screen: which tabs show,
// how a stock level is coloured, when an adjustment may be saved, how
// serial numbers are read from a box, and the default names of saved files.
import { formatDate, formatMoney, formatQtyWithUnit, parseQty } from "../format/format";
import { lineQtyProblem, type LineUnit } from "../format/lineUnits";
import type { AdjustMode, BatchRow, StockRow, VariantLots } from "../generated/bindings";
import { isRecord, numberOrNull } from "../ui/keptDrafts";

export const PAGE_STEP = 100;
export const SEARCH_DEBOUNCE_MS = 200;

/** The page's tabs in order, with what each needs to be shown. */
export const inventoryTabs = [
  { id: "stock", needs: null },
  { id: "purchases", needs: "canAddInventory" },
  { id: "reorder", needs: "canAddInventory" },
  { id: "expiry", needs: "batches_expiry" },
  { id: "serials", needs: "serials" },
  { id: "transfers", needs: "canAddInventory" },
  { id: "suppliers", needs: null },
  { id: "warehouses", needs: null },
] as const;

export type InventoryTab = (typeof inventoryTabs)[number]["id"];

/** The tabs shown to a user with (or without) `canAddInventory` while `modules` are on. */
export function visibleInventoryTabs(canAddInventory: boolean, modules: readonly string[]): InventoryTab[] {
  return inventoryTabs
    .filter((tab) => tab.needs === null || (tab.needs === "canAddInventory" ? canAddInventory : modules.includes(tab.needs)))
    .map((tab) => tab.id);
}

/** The tab the address asks for when it is shown, else the stock tab. */
export function inventoryTabFor(requested: string | null, visible: readonly InventoryTab[]): InventoryTab {
  return visible.find((tab) => tab === requested) ?? "stock";
}

/** How a stock quantity is drawn: red below zero, the warning colour at or below a reorder point above zero. */
export function stockLevel(qtyMilli: number, reorderPointMilli: number): "negative" | "low" | "ok" {
  if (qtyMilli < 0) return "negative";
  if (reorderPointMilli > 0 && qtyMilli <= reorderPointMilli) return "low";
  return "ok";
}

/** The adjustment modes in the order of their buttons. */
export const adjustModes: readonly AdjustMode[] = ["count", "add", "remove", "damage", "dispose_damaged", "write_off"];

/**
 * The quantity of an adjustment in milli-units, or null while the text is
 * not one: not a quantity, below zero, or not whole for an item counted in
 * whole units.
 */
export function adjustQty(text: string, isFractional: boolean): number | null {
  const qty = parseQty(text);
  if (qty === null || qty < 0) return null;
  if (!isFractional && qty % 1000 !== 0) return null;
  return qty;
}

/** A reason is long enough at 3 characters (Unicode scalar values) after trimming. */
export function reasonOk(reason: string): boolean {
  return [...reason.trim()].length >= 3;
}

/** Serial numbers typed one per line or separated by commas: trimmed, blanks dropped. */
export function splitSerials(text: string): string[] {
  return text.split(/[\n\r,]+/).map((s) => s.trim()).filter((s) => s !== "");
}

/** The calendar date of `now` in UTC as YYYY-MM-DD. */
export function utcDate(now: Date): string {
  return now.toISOString().slice(0, 10);
}

/** The default name of a reorder export. */
export function reorderFileName(now: Date): string {
  return `reorder-${utcDate(now)}.csv`;
}

/** The default name of a transfer file sent to `branch`: every run of other characters than letters, digits and "_" becomes "-". */
export function transferFileName(branch: string, now: Date): string {
  return `transfer-${branch.replace(/[^\p{L}\p{N}_]+/gu, "-")}-${utcDate(now)}.json`;
}

/** A batch as the adjustment's batch choice writes it: number (or "—"), expiry when stored, quantity and its unit. */
export function batchLabel(batch: Pick<BatchRow, "batchNo" | "expiryDate" | "qtyMilli">, unit: string | null): string {
  const parts = [batch.batchNo || "—"];
  if (batch.expiryDate) parts.push(formatDate(batch.expiryDate));
  parts.push(formatQtyWithUnit(batch.qtyMilli, unit));
  return parts.join(" · ");
}

/** A batch the adjustment may name, and whether its level is below zero. */
export interface AdjustableBatch {
  batch: BatchRow;
  belowZero: boolean;
}

/**
 * The batches an adjustment may name: those holding stock, then those below
 * zero (goods sold or taken back beyond what came in), so that a count on one
 * sets it to what is on the shelf, then those at zero in the warehouse (a
 * deleted purchase took their stock, or it was sold or moved away), so that a
 * count or an addition books goods back with their batch and expiry. Nothing
 * until the lots are read.
 */
export function adjustableBatches(
  lots: (Pick<VariantLots, "batches" | "belowZero"> & Partial<Pick<VariantLots, "atZero">>) | undefined,
): AdjustableBatch[] {
  if (!lots) return [];
  return [
    ...lots.batches.map((batch) => ({ batch, belowZero: false })),
    ...lots.belowZero.map((batch) => ({ batch, belowZero: true })),
    ...(lots.atZero ?? []).map((batch) => ({ batch, belowZero: false })),
  ];
}

/**
 * The level an adjustment works on, as the back end read it for the
 * warehouse: the named batch's (0 for a batch at zero), or the level without
 * a batch. Null until the lots are read, or for a batch they do not list.
 */
export function adjustedLevel(
  lots: Partial<Pick<VariantLots, "batches" | "belowZero" | "atZero" | "unbatchedMilli">> | undefined,
  batchId: number | null,
): number | null {
  if (!lots) return null;
  if (batchId === null) return typeof lots.unbatchedMilli === "number" ? lots.unbatchedMilli : null;
  const all = [...(lots.batches ?? []), ...(lots.belowZero ?? []), ...(lots.atZero ?? [])];
  return all.find((b) => b.batchId === batchId)?.qtyMilli ?? null;
}

/**
 * The stock and damaged count of the level an adjustment works on, as
 * adjustedLevel finds it: what the dialog shows as "Now", so that a count of
 * it books nothing. Null while it is not known.
 */
export function adjustedStock(
  lots: Partial<Pick<VariantLots, "batches" | "belowZero" | "atZero" | "unbatchedMilli" | "unbatchedDamagedMilli">> | undefined,
  batchId: number | null,
): { qtyMilli: number; damagedMilli: number } | null {
  const qtyMilli = adjustedLevel(lots, batchId);
  if (qtyMilli === null || !lots) return null;
  if (batchId === null) return { qtyMilli, damagedMilli: lots.unbatchedDamagedMilli ?? 0 };
  const batch = [...(lots.batches ?? []), ...(lots.belowZero ?? []), ...(lots.atZero ?? [])].find((b) => b.batchId === batchId);
  return { qtyMilli, damagedMilli: batch?.damagedMilli ?? 0 };
}

/**
 * The serial numbers a count of a serial-tracked item must name: one for each
 * unit found beyond the level (they come into stock) or missing from it (they
 * are written off). Null while either figure is unknown; no units when the
 * count matches.
 */
export function countSerials(countedMilli: number | null, levelMilli: number | null): { found: boolean; units: number } | null {
  if (countedMilli === null || levelMilli === null) return null;
  const change = countedMilli - levelMilli;
  return { found: change > 0, units: Math.ceil(Math.abs(change) / 1000) };
}

/** Whether an adjustment in `mode` names the serial numbers of the units it moves (all but throwing damaged goods away). */
export function modeMovesUnits(mode: AdjustMode): boolean {
  return mode !== "dispose_damaged";
}

/** The loose quantity that opening `packsMilli` packs adds: loose units per pack × packs / 1000, rounded. */
export function looseFromPacks(packQtyMilli: number, packsMilli: number): number {
  return Math.round((packQtyMilli * packsMilli) / 1000);
}

/**
 * The sum of the value column of the rows on screen (a value hidden from the user counts nothing); null when a row
 * whose cost is shown came without its value (the back end could not value it), so no total is shown for them.
 */
export function shownValue(rows: readonly Pick<StockRow, "costPaisa" | "valuePaisa">[]): number | null {
  let sum = 0;
  for (const row of rows) {
    if (row.valuePaisa != null) sum += row.valuePaisa;
    else if (row.costPaisa != null) return null;
  }
  return sum;
}

/** shownValue as the list's foot shows it: "—" where there is no total. */
export function shownValueText(rows: readonly Pick<StockRow, "costPaisa" | "valuePaisa">[]): string {
  const sum = shownValue(rows);
  return sum == null ? "—" : formatMoney(sum);
}

/** The value cell of a stock row: its value, "—" where the back end could not value it, "" where the cost is hidden. */
export function valueText(row: Pick<StockRow, "costPaisa" | "valuePaisa">): string {
  if (row.valuePaisa != null) return formatMoney(row.valuePaisa);
  return row.costPaisa != null ? "—" : "";
}

/** One side of a transfer: the warehouse or, without one, the branch name. */
export function transferSides(row: { fromWarehouse: string | null; toWarehouse: string | null; branchName: string }): string {
  return `${row.fromWarehouse ?? row.branchName} → ${row.toWarehouse ?? row.branchName}`;
}

/** The item an adjustment is for, as the stock list gave it. */
export type AdjustTarget = Pick<
  StockRow,
  "variantId" | "name" | "unitCode" | "isFractional" | "qtyMilli" | "damagedMilli" | "hasBatches" | "isSerialized"
>;

/** An adjustment's boxes as typed. */
export interface AdjustFields {
  /** The warehouse chosen in the dialog, where the list showed all of several (absent in drafts kept before it was asked). */
  warehouseId?: number | null;
  mode: AdjustMode;
  batchId: number | null;
  qtyText: string;
  serialText: string;
  reason: string;
}

/** The stock list's adjustment as its user left it: the item, the warehouse shown and what was typed. */
export interface AdjustDraft {
  row: AdjustTarget;
  warehouseId: number | null;
  fields: AdjustFields;
}

/** The kept drafts' name of the stock list's adjustment. */
export const STOCK_ADJUST_FORM = "stockAdjust";

/** A kept adjustment read back; null for anything this page cannot open again as it was. */
export function readAdjustDraft(stored: unknown): AdjustDraft | null {
  if (!isRecord(stored) || !isRecord(stored.row) || !isRecord(stored.fields) || !numberOrNull(stored.warehouseId)) return null;
  const { row, fields } = stored;
  if (typeof row.variantId !== "number" || typeof row.name !== "string" || typeof row.qtyMilli !== "number") return null;
  if (!adjustModes.includes(fields.mode as AdjustMode) || !numberOrNull(fields.batchId)) return null;
  if (fields.warehouseId !== undefined && !numberOrNull(fields.warehouseId)) return null;
  if (typeof fields.qtyText !== "string" || typeof fields.serialText !== "string" || typeof fields.reason !== "string") return null;
  return stored as unknown as AdjustDraft;
}

/** The item a pack is opened into, as the stock list gave it. */
export type OpenPackTarget = Pick<StockRow, "variantId" | "name" | "unitCode" | "opensFrom" | "packQtyMilli">;

/** The stock list's opening of packs as its user left it: the loose item, the warehouse shown and the packs typed. */
export interface OpenPackDraft {
  row: OpenPackTarget;
  warehouseId: number | null;
  packs: string;
}

/** The kept drafts' name of the stock list's opening of packs. */
export const OPEN_PACK_FORM = "openPack";

/** A kept opening of packs read back; null for anything this page cannot open again as it was. */
export function readOpenPackDraft(stored: unknown): OpenPackDraft | null {
  if (!isRecord(stored) || !isRecord(stored.row) || !numberOrNull(stored.warehouseId) || typeof stored.packs !== "string") return null;
  const { row } = stored;
  if (typeof row.variantId !== "number" || typeof row.name !== "string" || typeof row.opensFrom !== "string") return null;
  if (typeof row.packQtyMilli !== "number" || !(row.unitCode === null || typeof row.unitCode === "string")) return null;
  return stored as unknown as OpenPackDraft;
}

/** A line of a transfer as typed: its quantity in one of the units the item comes in, as a stock-in line. */
export interface TransferLine {
  variantId: number;
  name: string;
  qty: string;
  /** The item's own unit's code, and the units it may be moved in (none in drafts kept before units were offered). */
  baseCode: string;
  units: LineUnit[];
  unitId: number | null;
  serials: string;
  serialized: boolean;
}

/** What is wrong with a transfer line's quantity: "qty" unless above 0, "whole" for part of a unit counted whole. */
export function transferQtyProblem(line: Pick<TransferLine, "qty" | "units" | "unitId">): "qty" | "whole" | null {
  return (parseQty(line.qty) ?? 0) <= 0 ? "qty" : lineQtyProblem(line);
}

/** A transfer's form as typed. */
export interface TransferFields {
  from: number | null;
  to: number | null;
  branch: string;
  notes: string;
  lines: TransferLine[];
}

/** A transfer form as its user left it: a move between warehouses or a send to a branch, and what was typed. */
export interface TransferDraft {
  kind: "move" | "send";
  fields: TransferFields;
}

/** The kept drafts' name of the transfer form. */
export const TRANSFER_FORM = "transferForm";

/** A kept transfer read back; null for anything this page cannot open again as it was. */
export function readTransferDraft(stored: unknown): TransferDraft | null {
  if (!isRecord(stored) || (stored.kind !== "move" && stored.kind !== "send") || !isRecord(stored.fields)) return null;
  const { fields } = stored;
  if (!numberOrNull(fields.from) || !numberOrNull(fields.to)) return null;
  if (typeof fields.branch !== "string" || typeof fields.notes !== "string" || !Array.isArray(fields.lines)) return null;
  const linesRead = fields.lines.every((l) => isRecord(l) && typeof l.variantId === "number" && typeof l.name === "string"
    && typeof l.qty === "string" && typeof l.serials === "string" && typeof l.serialized === "boolean"
    && (l.units === undefined || Array.isArray(l.units)) && (l.unitId === undefined || numberOrNull(l.unitId)));
  if (!linesRead) return null;
  // A line kept before it offered units counts in the item's own unit.
  const lines = (fields.lines as Record<string, unknown>[]).map((l) => ({
    ...l, baseCode: typeof l.baseCode === "string" ? l.baseCode : "", units: l.units ?? [], unitId: l.unitId ?? null,
  }));
  return { ...(stored as unknown as TransferDraft), fields: { ...(fields as unknown as TransferFields), lines: lines as unknown as TransferLine[] } };
}
