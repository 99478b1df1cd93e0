// An exchange's choice fitted to its invoice as it stands now, and what changed of it.
import { describe, expect, it } from "vitest";
import { storedItem } from "../test/invoiceFixture";
import { fitGoods, goodsChanges } from "./goodsBack";

const IMEI_A = "356938035643908";
const IMEI_B = "356938035643916";
const cover = storedItem({ id: 1, description: "Cover", qtyMilli: 3000 });
const phone = storedItem({ id: 2, description: "Phone", qtyMilli: 2000, serials: [IMEI_A, IMEI_B] });
const bought = storedItem({ id: 3, description: "Old phone", kind: "buyback", qtyMilli: 1000 });

describe("the goods an exchange takes back, read again", () => {
  it.each([
    ["everything: each line with something left, all of it, restocked", [], [cover, phone, bought],
      [[1, 3000, undefined, "Cover"], [2, 2000, undefined, "Phone"]]],
    ["everything, after part came back elsewhere", [], [{ ...cover, returnedMilli: 1000 }, { ...phone, returnedMilli: 1000, returnedSerials: [IMEI_A] }],
      [[1, 2000, undefined, "Cover"], [2, 1000, undefined, "Phone"]]],
    ["a line at most what is left of it", [{ invoiceItemId: 1, qtyMilli: 3000, restock: false }], [{ ...cover, returnedMilli: 2000 }],
      [[1, 1000, undefined, "Cover"]]],
    ["a serial only while it is still out", [{ invoiceItemId: 2, qtyMilli: 2000, restock: true, serials: [IMEI_A, IMEI_B] }],
      [{ ...phone, offBillSerials: [IMEI_B] }], [[2, 1000, [IMEI_A], "Phone"]]],
    ["a line whose units all came back, or no longer on the bill, is dropped",
      [{ invoiceItemId: 1, qtyMilli: 1000, restock: true }, { invoiceItemId: 9, qtyMilli: 1000, restock: true }],
      [{ ...cover, returnedMilli: 3000 }], []],
    ["a unit a correction put on another line of the bill is found there, by its serial",
      [{ invoiceItemId: 2, qtyMilli: 2000, restock: true, serials: [IMEI_A, IMEI_B] }],
      [cover, { ...phone, id: 12, qtyMilli: 1000, serials: [IMEI_B] }, { ...phone, id: 14, qtyMilli: 1000, serials: [IMEI_A] }],
      [[12, 1000, [IMEI_B], "Phone"], [14, 1000, [IMEI_A], "Phone"]]],
  ])("%s", (_name, chosen, items, expected) => {
    const fitted = fitGoods({ lines: chosen }, items);
    expect(fitted.map(({ line, name }) => [line.invoiceItemId, line.qtyMilli, line.serials, name])).toEqual(expected);
    // What the person chose of each line stays as chosen (its restock), only its quantity and serials fit.
    for (const { line } of fitted) {
      const was = chosen.find((c) => c.invoiceItemId === line.invoiceItemId);
      expect(line.restock).toBe(was?.restock ?? true);
    }
  });

  it("says each line whose quantity changed, by name, since a corrected bill numbers its lines anew", () => {
    const was = [{ line: { invoiceItemId: 1, qtyMilli: 2000, restock: true }, name: "Cover" },
      { line: { invoiceItemId: 2, qtyMilli: 1000, restock: true }, name: "Charger" }];
    const now = [{ line: { invoiceItemId: 11, qtyMilli: 2000, restock: true }, name: "Cover" }];
    expect(goodsChanges(was, now)).toEqual([{ name: "Charger", wasMilli: 1000, nowMilli: 0 }]);
    expect(goodsChanges(was, was)).toEqual([]);
  });
});
