import { describe, expect, it } from "vitest";
import { accountTabFor, countText, countedCash, denominationsSent, monthStart, shortOrOver, shownLines, tipsByStaff } from "./logic";

const notes = [500000, 100000, 50000, 10000];

describe("the close's count", () => {
  it("adds the typed counts, a blank box counting 0, and ignores the typed total then", () => {
    expect(countedCash(notes, { 500000: "3", 10000: "2" }, 99)).toBe(1520000);
    expect(countedCash(notes, { 500000: "", 10000: "" }, 99)).toBe(99);
    expect(countedCash(notes, {}, null)).toBeNull();
    expect(countedCash(notes, {}, 0)).toBe(0);
  });
  it("sends every denomination with its count once any count is typed", () => {
    expect(denominationsSent(notes, { 500000: "3", 10000: "2" })).toEqual([
      { valuePaisa: 500000, count: 3 }, { valuePaisa: 100000, count: 0 },
      { valuePaisa: 50000, count: 0 }, { valuePaisa: 10000, count: 2 },
    ]);
    expect(denominationsSent(notes, {})).toBeNull();
  });
  it("keeps digits only and names the difference", () => {
    expect(countText("1a2-")).toBe("12");
    expect(shortOrOver(1000, 900)).toEqual({ label: "short", difference: -100 });
    expect(shortOrOver(1000, 1000)).toEqual({ label: "over", difference: 0 });
    expect(shortOrOver(1000, null)).toBeNull();
  });
});

describe("the screens' picks", () => {
  it("opens the cash tab for an unknown tab", () => {
    expect(accountTabFor("tips")).toBe("tips");
    expect(accountTabFor("receivables")).toBe("cash");
    expect(accountTabFor(null)).toBe("cash");
  });
  it("shows non-zero lines and groups tips in answer order", () => {
    expect(shownLines([{ kind: "a", amountPaisa: 0 }, { kind: "b", amountPaisa: -5 }])).toEqual([{ kind: "b", amountPaisa: -5 }]);
    expect(tipsByStaff([
      { staffId: 2, staff: "Asif", amountPaisa: 100 }, { staffId: 1, staff: "Bilal", amountPaisa: 50 },
      { staffId: 2, staff: "Asif", amountPaisa: 20 },
    ])).toEqual([
      { staffId: 2, staff: "Asif", count: 2, totalPaisa: 120 }, { staffId: 1, staff: "Bilal", count: 1, totalPaisa: 50 },
    ]);
    expect(monthStart("2026-12-13")).toBe("2026-12-01");
  });
});
