// The names of the bill's lines apart from any preview: the back end's
// resolution of an item outranks what its catalogue row said, in whichever
// order they come, and a line is named by what it is, not by where it
// stands or how many there are.
import { describe, expect, it } from "vitest";
import type { ProductRow, ResolvedLine } from "../generated/bindings";
import { makeQueryClient } from "../api/queryClient";
import { lineFromProduct } from "./logic";
import { namedLines, rememberEntered, rememberResolved } from "./lineNames";

const phone = {
  id: 3, variantId: 13, kind: "stock", name: "Phone X", name2: "", code: "PHX", unitCode: "pcs", isFractional: false,
  saleUnitId: null, salePricePaisa: null, retailPricePaisa: 5_000_000, variantLabel: "128 GB",
} as ProductRow;
const resolvedPhone: ResolvedLine = {
  description: "Phone X (128 GB / Black)", name2: "", code: "PHX", unitCode: "pcs", isFractional: false, baseUnitCode: "pcs",
  baseQtyMilli: 1000, units: [], unitPricePaisa: 5_000_000, stockMilli: 3000, expiredMilli: 0, serialized: true, batched: false,
  tyre: false, unitsIn: [],
};
const sold = lineFromProduct(phone, 1000, false, null);
const boughtBack = lineFromProduct(phone, 1000, true, null);

describe("line names", () => {
  it.each([
    ["entered, then resolved", ["entered", "resolved"]],
    ["resolved, then entered again", ["resolved", "entered"]],
  ])("%s: the back end's resolution names the line", (_name, order) => {
    const client = makeQueryClient();
    for (const step of order) {
      if (step === "entered") rememberEntered(client, sold, phone);
      else rememberResolved(client, [sold], [resolvedPhone]);
    }
    expect(namedLines(client, [sold])).toEqual([resolvedPhone]);
  });

  it("names a line by its item and kind, whatever its quantity or place", () => {
    const client = makeQueryClient();
    rememberEntered(client, sold, phone);
    rememberEntered(client, boughtBack, phone);
    rememberResolved(client, [sold], [resolvedPhone]);
    const named = namedLines(client, [{ ...boughtBack, qtyMilli: -3000 }, { ...sold, qtyMilli: -1000 }, { ...sold, variantId: 14 }]);
    // The buy-back keeps the row's words until it is resolved itself: a bought-back phone takes no serials.
    expect(named[0]).toMatchObject({ description: "Phone X (128 GB)", code: "PHX", unitCode: "pcs", serialized: false });
    expect(named[1]).toEqual(resolvedPhone);
    expect(named[2]).toBeUndefined();
  });
});
