// How the item box reads what was typed or scanned: an optional quantity
// before "*" or "x", the code, the exact match among found rows, and the
// codes that may be weighing-scale labels; and the stock a found row shows.
import type { ProductRow } from "../generated/bindings";
import { parseQty } from "../format/format";

/**
 * "3*ABC" → 3000 and "ABC" (the count may be typed in Urdu or Arabic
 * digits, "۳*ABC"); without a quantity above zero, 1000 and the whole text
 * trimmed.
 */
export function parseQtyCode(text: string): { qtyMilli: number; code: string } {
  const m = /^\s*([0-9\u0660-\u0669\u06f0-\u06f9]+(?:\.[0-9\u0660-\u0669\u06f0-\u06f9]{1,3})?)\s*[*xX]\s*(\S.*?)\s*$/.exec(text);
  if (m) {
    const qty = parseQty(m[1]);
    if (qty !== null && qty > 0) return { qtyMilli: qty, code: m[2] };
  }
  return { qtyMilli: 1000, code: text.trim() };
}

/** The first row whose barcode is the code, or whose code is it ignoring case. */
export function exactMatch(rows: readonly ProductRow[], code: string): ProductRow | undefined {
  const upper = code.toUpperCase();
  return rows.find((r) => r.barcode === code || r.code.toUpperCase() === upper);
}

/** Eight or more digits and nothing else: first asked of the scale rules. */
export function mayBeScaleLabel(code: string): boolean {
  return /^\d{8,}$/.test(code);
}

/**
 * The stock a found row shows, or null for an item that holds none. At the
 * counter (`forSale`): the stock that may be sold and, apart, the stock in
 * expired batches that may not; elsewhere all stock on hand.
 */
export function suggestionStock(row: ProductRow, forSale: boolean): { qtyMilli: number; expiredMilli: number } | null {
  if (row.kind !== "stock") return null;
  return forSale ? { qtyMilli: row.sellableMilli, expiredMilli: row.expiredMilli } : { qtyMilli: row.stockMilli, expiredMilli: 0 };
}
