import { describe, expect, it } from "vitest";
import { copiesText, labelPrice, labelTotal, parseCopies } from "./labels";

describe("label copies", () => {
  it.each<[string, number | null]>([
    ["1", 1], ["100", 100], ["007", 7], ["0", null], ["101", null], ["", null], ["2.5", null],
  ])("the box %j asks for %s copies", (text, copies) => {
    expect(parseCopies(text)).toBe(copies);
  });

  it("keeps only the digits typed", () => {
    expect(copiesText("1a2-.3 ")).toBe("123");
  });

  it("counts every item times the copies, and nothing while the copies are not valid", () => {
    expect(labelTotal(3, "2")).toBe(6);
    expect(labelTotal(1, "1")).toBe(1);
    expect(labelTotal(3, "0")).toBe(0);
    expect(labelTotal(3, "")).toBe(0);
  });

  it("strikes the retail price only before a lower discounted price", () => {
    expect(labelPrice({ retailPricePaisa: 1000, discountedPricePaisa: 800 })).toEqual({ struck: 1000, price: 800 });
    expect(labelPrice({ retailPricePaisa: 1000, discountedPricePaisa: 1000 })).toEqual({ struck: null, price: 1000 });
    expect(labelPrice({ retailPricePaisa: 1000, discountedPricePaisa: 1200 })).toEqual({ struck: null, price: 1000 });
    expect(labelPrice({ retailPricePaisa: 1000, discountedPricePaisa: null })).toEqual({ struck: null, price: 1000 });
  });
});
