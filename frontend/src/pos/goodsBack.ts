// What an exchange takes back, as the counter reads it from its invoice. The
// exchange names what the person chose ("everything", or lines with their
// quantities and serials); the bill may have changed since (another till took
// part of it back, another user corrected it), so the counter reads it again
// whenever the exchange opens and fits the choice to what the bill still has:
// each line at most what is left of it, each serial only while it is still
// out (on whichever line of the bill sells it now), a line no longer on the
// bill dropped. The save sends exactly the lines
// read, so it never books other goods than the panel shows.
import type { ReturnLine, StoredItem } from "../print/invoiceRecords";
import type { ExchangeStart } from "../sales/records";
import { leftMilli, returnable, serialsOut } from "../sales/logic";
import { serialKey } from "../ui/refusedSerial";

/** One line coming back, named as its invoice names it. */
export interface GoodsLine {
  line: ReturnLine;
  name: string;
}

/** The goods back as read from their invoice, and what they are worth. */
export interface GoodsBack {
  lines: GoodsLine[];
  valuePaisa: number;
}

/** The exchange's choice fitted to the invoice's items as they stand now; in the invoice's words. */
export function fitGoods(start: Pick<ExchangeStart, "lines">, items: readonly StoredItem[]): GoodsLine[] {
  const open = items.filter(returnable);
  // "Everything": every line with something left, all of it.
  if (start.lines.length === 0) {
    return open.map((item) => ({ line: { invoiceItemId: item.id, qtyMilli: leftMilli(item), restock: true }, name: item.description }));
  }
  const out: GoodsLine[] = [];
  for (const chosen of start.lines) {
    if (chosen.serials && chosen.serials.length > 0) {
      out.push(...unitsStillOut(chosen, open));
      continue;
    }
    const item = open.find((i) => i.id === chosen.invoiceItemId);
    if (!item) continue;
    const qtyMilli = Math.min(chosen.qtyMilli, leftMilli(item));
    if (qtyMilli > 0) out.push({ line: { ...chosen, qtyMilli }, name: item.description });
  }
  return out;
}

/**
 * The chosen units still out, each on the line that sells it now: its own line, or, when a correction put the
 * unit on another line of the bill, that one. A unit no longer out is dropped.
 */
function unitsStillOut(chosen: ReturnLine, open: readonly StoredItem[]): GoodsLine[] {
  const own = open.filter((i) => i.id === chosen.invoiceItemId);
  const lines = [...own, ...open.filter((i) => i.id !== chosen.invoiceItemId)];
  const left = new Set((chosen.serials ?? []).map(serialKey));
  const out: GoodsLine[] = [];
  for (const item of lines) {
    const still = new Set(serialsOut(item).map(serialKey));
    const serials = (chosen.serials ?? []).filter((s) => left.has(serialKey(s)) && still.has(serialKey(s)));
    if (serials.length === 0) continue;
    for (const s of serials) left.delete(serialKey(s));
    out.push({ line: { ...chosen, invoiceItemId: item.id, qtyMilli: 1000 * serials.length, serials }, name: item.description });
  }
  return out;
}

/** A line's quantity as it changed: by name, since a corrected bill numbers its lines anew. */
export interface GoodsChange {
  name: string;
  wasMilli: number;
  nowMilli: number;
}

function byName(lines: readonly GoodsLine[]): Map<string, number> {
  const out = new Map<string, number>();
  for (const { line, name } of lines) out.set(name, (out.get(name) ?? 0) + line.qtyMilli);
  return out;
}

/** The lines whose quantity differs between what was shown and what is read now, in the order they were shown. */
export function goodsChanges(was: readonly GoodsLine[], now: readonly GoodsLine[]): GoodsChange[] {
  const before = byName(was);
  const after = byName(now);
  const names = [...new Set([...before.keys(), ...after.keys()])];
  return names.map((name) => ({ name, wasMilli: before.get(name) ?? 0, nowMilli: after.get(name) ?? 0 }))
    .filter((c) => c.wasMilli !== c.nowMilli);
}

/** Whether what is read now differs from what the person was shown: other lines, other serials or another value. */
export function goodsDiffer(was: GoodsBack, now: GoodsBack): boolean {
  const text = (g: GoodsBack) => JSON.stringify(g.lines.map(({ line, name }) => [name, line.qtyMilli, line.serials ?? []]));
  return was.valuePaisa !== now.valuePaisa || text(was) !== text(now);
}
