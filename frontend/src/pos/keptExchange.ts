// An exchange begun at the counter, kept for its user (ui/keptDrafts) from
// the moment it opens until it is saved or dropped: the invoice the goods
// come back from, the lines (with their serials), the reason and the credit
// they carry, the settlement chosen, and the new bill with its payment. A
// lock, a lost session, a reload or a look at another screen finds it as it
// was left. It is kept apart from the counter's own bill, which waits behind
// it and comes back when the exchange ends. It keeps the goods back as the
// counter last read them from their invoice (goodsBack), so that when it
// comes back and reads the bill again, what changed meanwhile is said.
//
// It names its invoice and its lines, so it comes back only as that very
// exchange: one begun afresh (from another invoice, or with other lines)
// takes its place, and a saved exchange forgets it.
import type { InvoiceDraft } from "../generated/bindings";
import type { ReturnLine } from "../print/invoiceRecords";
import type { ExchangeStart } from "../sales/records";
import { formChanged } from "../ui/discardGuard";
import type { GoodsBack, GoodsLine } from "./goodsBack";
import { isRecord, numberOrNull } from "../ui/keptDrafts";
import { readHeldPayload, type HeldPayload, type Settlement } from "./logic";

// The form name the exchange is kept under ("qalix.counterExchange.<user>" in the page's storage).
export const COUNTER_EXCHANGE = "counterExchange";

export interface KeptExchange extends HeldPayload {
  /** What comes back, from which invoice, and what it is worth. */
  exchange: ExchangeStart;
  /** How a surplus of the goods back is settled. */
  settlement: Settlement;
  /** The goods back as last read from the invoice, and what the person was shown before a change not yet taken. */
  goods: GoodsBack | null;
  was: GoodsBack | null;
}

const isTexts = (v: unknown): v is string[] => Array.isArray(v) && v.every((s) => typeof s === "string");

function isReturnLine(v: unknown): v is ReturnLine {
  return isRecord(v) && typeof v.invoiceItemId === "number" && typeof v.qtyMilli === "number" &&
    typeof v.restock === "boolean" && (v.serials === undefined || isTexts(v.serials));
}

/** A stored exchange start read back; null for anything that is not one whole. */
function readExchangeStart(v: unknown): ExchangeStart | null {
  if (!isRecord(v) || typeof v.invoiceId !== "number" || typeof v.invoiceNo !== "string") return null;
  if (!numberOrNull(v.customerId) || typeof v.reason !== "string" || typeof v.valuePaisa !== "number") return null;
  if (!Array.isArray(v.lines) || !v.lines.every(isReturnLine)) return null;
  return v as unknown as ExchangeStart;
}

const isGoodsLine = (v: unknown): v is GoodsLine => isRecord(v) && typeof v.name === "string" && isReturnLine(v.line);

/** Goods back as stored; null for anything that is not one whole. */
function readGoods(v: unknown): GoodsBack | null {
  if (!isRecord(v) || typeof v.valuePaisa !== "number" || !Array.isArray(v.lines) || !v.lines.every(isGoodsLine)) return null;
  return { lines: v.lines, valuePaisa: v.valuePaisa };
}

/**
 * The kept exchange laid over `empty` (the counter's new bill); null when
 * what was kept does not read as one, or when `start` (an exchange the
 * counter was just opened for) is another exchange.
 */
export function readKeptExchange(stored: unknown, empty: InvoiceDraft, start: ExchangeStart | null): KeptExchange | null {
  if (!isRecord(stored) || !isRecord(stored.draft) || !Array.isArray(stored.draft.lines)) return null;
  const exchange = readExchangeStart(stored.exchange);
  if (exchange === null || (start !== null && formChanged(exchange, start))) return null;
  const { draft, split, tendered } = readHeldPayload(JSON.stringify(stored), empty);
  return {
    exchange, settlement: stored.settlement === "store_credit" ? "store_credit" : "refunded",
    goods: readGoods(stored.goods), was: readGoods(stored.was), draft, split, tendered,
  };
}
