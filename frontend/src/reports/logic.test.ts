import { describe, expect, it } from "vitest";
import {
  datePresetRange, exportFileName, formatReportCell, percentText, personsNamed, printSizeFor, reportFilter,
} from "./logic";

describe("datePresetRange", () => {
  it.each([
    ["today", "2026-12-13", "2026-12-13", "2026-12-13"],
    ["yesterday", "2026-03-01", "2026-02-28", "2026-02-28"],
    // Sunday: the week began on Monday the 7th.
    ["week", "2026-12-13", "2026-12-07", "2026-12-13"],
    // Monday: the week is that day alone.
    ["week", "2026-12-07", "2026-12-07", "2026-12-07"],
    ["month", "2026-12-13", "2026-12-01", "2026-12-13"],
    ["lastMonth", "2026-03-01", "2026-02-01", "2026-02-28"],
    ["lastMonth", "2026-01-15", "2025-12-01", "2025-12-31"],
  ] as const)("%s on %s runs %s..%s", (preset, today, from, to) => {
    expect(datePresetRange(preset, today)).toEqual({ from, to });
  });
  it("keeps the range for custom dates", () => {
    expect(datePresetRange("custom", "2026-12-13", { from: "2026-01-01", to: "2026-02-01" }))
      .toEqual({ from: "2026-01-01", to: "2026-02-01" });
  });
});

describe("report filter", () => {
  const range = { from: "2026-12-01", to: "2026-12-13" };
  const bills = ["customer", "user", "staff"] as const;
  it("sends a choice only to a report that offers its field, and again on coming back", () => {
    const choices = { customer: 7, supplier: 3 };
    expect(reportFilter(bills, range, choices).customerId).toBe(7);
    expect(reportFilter(["supplier"], range, choices)).toEqual({
      dateFrom: "2026-12-01", dateTo: "2026-12-13", customerId: null, userId: null, staffId: null, categoryId: null,
      brandId: null, supplierId: 3,
    });
    expect(reportFilter(bills, range, choices).supplierId).toBeNull();
    expect(reportFilter([], range, choices)).toMatchObject({ customerId: null, supplierId: null });
  });
  // The figures of whole bills offer no goods filter, and a goods choice kept from another report never reaches them.
  it("sends no goods choice to a report offering the bill filters alone", () => {
    const f = reportFilter(bills, range, { customer: 7, user: 2, staff: 5, category: 4, brand: 3, supplier: 9 });
    expect(f).toMatchObject({ customerId: 7, userId: 2, staffId: 5, categoryId: null, brandId: null, supplierId: null });
  });
  it("names the persons a filter is narrowed to, in display order", () => {
    expect(personsNamed(reportFilter(bills, range, { staff: 5, customer: 7, category: 4 }))).toEqual(["customer", "staff"]);
    expect(personsNamed(reportFilter(bills, range, { category: 4 }))).toEqual([]);
  });
});

describe("cells", () => {
  it("shows numbers by their kind and dates in the shop's format", () => {
    expect(formatReportCell({ text: null, value: 1234 }, "percent")).toBe("12.34%");
    expect(percentText(-250)).toBe("-2.50%");
    expect(formatReportCell({ text: null, value: 1500 }, "qty")).toBe("1.5");
    expect(formatReportCell({ text: "2024-12-31", value: null }, "date")).toBe("31-12-2024");
    // A figure the back end could not work out (a stock value too large to hold): a dash, not an empty or 0.
    expect(formatReportCell({ text: null, value: null }, "money")).toBe("—");
    expect(formatReportCell({ text: null, value: null }, "qty")).toBe("—");
    // An empty text is no figure left out (a day not closed has no count); an empty text column stays empty.
    expect(formatReportCell({ text: "", value: null }, "money")).toBe("");
    // Sales below zero have no margin: an empty cell, neither a dash nor 0%.
    expect(formatReportCell({ text: "", value: null }, "percent")).toBe("");
    expect(formatReportCell({ text: null, value: null }, "text")).toBe("");
    expect(formatReportCell(undefined, "text")).toBe("");
  });
  it("names the file by report and dates, and prints wide reports across", () => {
    expect(exportFileName("sales", { from: "2026-12-01", to: "2026-12-13" }, "csv")).toBe("sales-2026-12-01-2026-12-13.csv");
    expect(exportFileName("cash", { from: "2026-12-13", to: "2026-12-13" }, "xlsx")).toBe("cash-2026-12-13.xlsx");
    expect(printSizeFor(7)).toBe("a4l");
    expect(printSizeFor(6)).toBe("a4");
  });
});
