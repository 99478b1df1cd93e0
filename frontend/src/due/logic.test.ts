import { beforeEach, describe, expect, it } from "vitest";
import { applyRegion, regionForCountry } from "../format/region";
import { countOf, dueFilter, exportFileName, itemText, kmOrAmount, lateness, tabKind } from "./logic";

beforeEach(() => applyRegion(regionForCountry("PK", "Asia/Karachi")));

describe("due list rules", () => {
  it.each([
    [5, "due.daysLate", 5],
    [1, "due.daysLate", 1],
    [0, "due.today", 0],
    [-3, "due.inDays", 3],
  ])("a row %i days late reads %s with %i", (daysLate, key, count) => {
    expect(lateness(daysLate)).toEqual({ key, count });
  });

  it.each([
    [null, "service_due"],
    ["credit_due", "credit_due"],
    ["dormant", "dormant"],
    ["nonsense", "service_due"],
    ["", "service_due"],
  ])("the tab %j is the list %s", (param, kind) => {
    expect(tabKind(param)).toBe(kind);
  });

  it("counts a kind missing from the result as 0", () => {
    const counts: [string, number][] = [["service_due", 4], ["credit_due", 2]];
    expect(countOf(counts, "credit_due")).toBe(2);
    expect(countOf(counts, "dormant")).toBe(0);
    expect(countOf(undefined, "service_due")).toBe(0);
  });

  it("sends null for an empty due-by date and never a from date", () => {
    const base = { kind: "service_due" as const, vehicleType: "car", area: "Gulberg", q: "ali", includeDismissed: true };
    expect(dueFilter({ ...base, dateTo: "" })).toEqual({ ...base, dateTo: null, dateFrom: null });
    expect(dueFilter({ ...base, dateTo: "2026-12-20" }).dateTo).toBe("2026-12-20");
  });

  it("shows money before km, km grouped, and leaves out empty item parts", () => {
    const unit = (km: string) => `${km} km`;
    expect(kmOrAmount({ amountPaisa: 250_000, dueKm: 46000 }, unit)).toBe("Rs. 2,500");
    expect(kmOrAmount({ amountPaisa: null, dueKm: 46000 }, unit)).toBe("46,000 km");
    expect(kmOrAmount({ amountPaisa: null, dueKm: null }, unit)).toBe("");
    expect(itemText({ regNo: "LEA-1234", vehicle: "Toyota Corolla", product: null })).toBe("LEA-1234 · Toyota Corolla");
    expect(itemText({ regNo: null, vehicle: "", product: "Engine oil" })).toBe("Engine oil");
    expect(exportFileName("service_due", "2026-12-12")).toBe("due-service_due-2026-12-12.csv");
  });
});
