import { describe, expect, it } from "vitest";
import { canImport, exportFileName } from "./logic";

describe("exportFileName", () => {
  it("takes the date in UTC, so shortly after midnight east of UTC it is still yesterday", () => {
    // 00:30 in Karachi (UTC+5) on 13 December is 19:30 UTC on 12 December.
    expect(exportFileName("customers", new Date("2026-12-13T00:30:00+05:00"))).toBe("customers-2026-12-12.csv");
    expect(exportFileName("products", new Date("2026-01-05T10:00:00Z"))).toBe("products-2026-01-05.csv");
  });
});

describe("canImport", () => {
  it("needs rows, no issues and no import running", () => {
    expect(canImport({ rows: 3, issues: [] }, false)).toBe(true);
    expect(canImport({ rows: 0, issues: [] }, false)).toBe(false);
    expect(canImport({ rows: 3, issues: [{}] }, false)).toBe(false);
    expect(canImport({ rows: 3, issues: [] }, true)).toBe(false);
  });
});
