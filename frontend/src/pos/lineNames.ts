// What names a line of the bill, known apart from any one preview: the
// description, code, units and what the line asks for (serials, a batch,
// tyre positions) of every item the back end has resolved, and of every item
// entered from the catalogue, remembered by what the line is (its kind, item,
// free service and sale unit). A refused preview gives no line, but a line
// is still the same item: while the bill is refused it keeps its name and its
// boxes from here. The memory lives in the page's result cache, which a lock
// does not clear, so a bill kept over a lock comes back named.
import type { QueryClient } from "@tanstack/react-query";
import type { DraftLine, ProductRow, ResolvedLine } from "../generated/bindings";

/** The cache entry of the names; never fetched, only laid down by the counter. */
const LINE_NAMES = ["lineNames"] as const;

type Names = Readonly<Record<string, ResolvedLine>>;

/** What a line is, whatever its quantity, price or discount. */
export function lineIdentity(line: Pick<DraftLine, "kind" | "variantId" | "freeServiceId" | "saleUnitId">): string {
  return JSON.stringify([line.kind, line.variantId ?? null, line.freeServiceId ?? null, line.saleUnitId ?? null]);
}

function namesIn(client: QueryClient): Names {
  return client.getQueryData<Names>(LINE_NAMES) ?? {};
}

function layDown(client: QueryClient, names: Names) {
  // Kept for the page's whole run: nothing fetches the entry again.
  client.setQueryDefaults(LINE_NAMES, { gcTime: Infinity, staleTime: Infinity });
  client.setQueryData(LINE_NAMES, names);
}

/** Remembers how the back end resolved `lines` (line i ↔ resolved line i). */
export function rememberResolved(client: QueryClient, lines: readonly DraftLine[], resolved: readonly ResolvedLine[]) {
  const names = { ...namesIn(client) };
  let changed = false;
  lines.forEach((line, i) => {
    const r = resolved[i];
    if (!r) return;
    const key = lineIdentity(line);
    if (JSON.stringify(names[key]) === JSON.stringify(r)) return;
    names[key] = r;
    changed = true;
  });
  if (changed) layDown(client, names);
}

/**
 * Remembers what the catalogue row says of the line entered from it, until
 * the back end resolves that line: its name, code and unit. Whether it takes
 * serials or a batch the row does not say; that comes with the first answer.
 */
export function rememberEntered(client: QueryClient, line: DraftLine, row: ProductRow) {
  const names = namesIn(client);
  const key = lineIdentity(line);
  if (names[key]) return;
  const inBaseUnit = line.saleUnitId == null;
  layDown(client, {
    ...names,
    [key]: {
      description: row.variantLabel ? `${row.name} (${row.variantLabel})` : row.name,
      name2: row.name2, code: row.code,
      unitCode: inBaseUnit ? row.unitCode : null,
      // A sale unit's own rule is not in the row: any quantity is taken, and the back end judges it.
      isFractional: inBaseUnit ? row.isFractional : true,
      baseUnitCode: row.unitCode, baseQtyMilli: 0, units: [], unitPricePaisa: line.unitPricePaisa,
      stockMilli: null, expiredMilli: 0, serialized: false, batched: false, tyre: false, unitsIn: [],
    },
  });
}

/** What names each of `lines` from the memory in `client`; nothing for a line it does not know. */
export function namedLines(client: QueryClient, lines: readonly DraftLine[]): (ResolvedLine | undefined)[] {
  const names = namesIn(client);
  return lines.map((line) => names[lineIdentity(line)]);
}
