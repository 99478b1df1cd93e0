import { describe, expect, it } from "vitest";
import { regionalDefaults, regionForCountry } from "../format/region";
import {
  backupSizeText, backupTime, dbSizeText, initialTab, limitText, limitValue, lockedNow, moveSaves,
  restoreConfirmed, visibleTabs,
} from "./logic";

describe("settings tabs", () => {
  it("shows module tabs only with their module and opens the address's tab when visible", () => {
    expect(visibleTabs([])).toEqual([
      "shop", "region", "business", "invoice", "users", "staff", "payments", "reminders", "retail", "backup", "about",
    ]);
    expect(visibleTabs(["services"])).toContain("freeServices");
    expect(visibleTabs(["coupons", "targets"])).toEqual(expect.arrayContaining(["coupons", "targets"]));
    expect(initialTab("coupons", visibleTabs([]))).toBe("shop");
    expect(initialTab("backup", visibleTabs([]))).toBe("backup");
    expect(initialTab("freeServices", visibleTabs([]))).toBe("shop");
    expect(initialTab(null, visibleTabs([]))).toBe("shop");
  });
});

describe("user rows and limits", () => {
  it("shows a lock only while it lies ahead", () => {
    const now = Date.parse("2026-10-09T08:15:00.000Z");
    expect(lockedNow("2026-10-09T08:14:00.000Z", now)).toBe(false);
    expect(lockedNow("2026-10-09T08:16:00.000Z", now)).toBe(true);
    expect(lockedNow(null, now)).toBe(false);
  });

  it.each([
    ["none", "", 0],
    ["percent", "12.75", 1275],
    ["percent", "101", null],
    ["percent", "", null],
    ["percent", "-1", null],
    ["amount", "", null],
    ["amount", "250.50", 25050],
    ["amount", "abc", null],
    ["amount", "10%", null],
    ["amount", "Rs 45,000", 4500000],
  ] as const)("%s limit %j sends %j", (kind, text, value) => {
    expect(limitValue(kind, text, regionalDefaults)).toBe(value);
  });

  it("starts the field from the stored value in the region's style", () => {
    expect(limitText("percent", 1275)).toBe("12.75");
    const comma = regionForCountry("DE");
    expect(limitText("amount", 25050, comma)).toBe("250,50");
    expect(limitValue("amount", "250,50", comma)).toBe(25050);
    expect(limitText("none", 500)).toBe("");
  });
});

describe("backup rows and restore", () => {
  it("writes the time cell and the size in kilobytes", () => {
    expect(backupTime(null, (d) => d)).toBe("");
    expect(backupTime("", (d) => d)).toBe("");
    expect(backupTime("2026-10-09 08:15", (d) => d.split("-").reverse().join("-"))).toBe("09-10-2026 08:15");
    expect(backupSizeText({ sizeBytes: 1536 })).toBe("2 KB");
    expect(backupSizeText({ sizeBytes: 400 })).toBe("0 KB");
    expect(dbSizeText(10_485_760)).toBe("10.0 MB");
  });

  it("accepts RESTORE in any case with outer spaces only", () => {
    expect(restoreConfirmed(" restore ")).toBe(true);
    expect(restoreConfirmed("RESTORED")).toBe(false);
  });
});

describe("moving free services", () => {
  const row = (id: number, sortOrder: number) => ({ id, name: `s${id}`, sortOrder, isActive: true });
  // The order the back end shows: sort order, then id.
  const apply = (rows: ReturnType<typeof row>[], saves: NonNullable<ReturnType<typeof moveSaves>>) =>
    rows
      .map((r) => ({ ...r, sortOrder: saves.find((s) => s.id === r.id)?.sortOrder ?? r.sortOrder }))
      .sort((a, b) => a.sortOrder - b.sortOrder || a.id - b.id)
      .map((r) => r.id);

  it("exchanges the orders of distinct rows with two saves", () => {
    const rows = [row(1, 10), row(2, 20), row(3, 30)];
    const saves = moveSaves(rows, 2, -1)!;
    expect(saves).toHaveLength(2);
    expect(apply(rows, saves)).toEqual([1, 3, 2]);
  });

  it.each([
    [0, 1, [2, 1, 3, 4]],
    [1, 1, [1, 3, 2, 4]],
    [3, -1, [1, 2, 4, 3]],
    [2, -1, [1, 3, 2, 4]],
  ] as const)("moves row %i by %i one place when the orders are shared", (index, step, expected) => {
    const rows = [row(1, 0), row(2, 0), row(3, 0), row(4, 0)];
    expect(apply(rows, moveSaves(rows, index, step)!)).toEqual(expected);
  });

  it("refuses a move past either end", () => {
    const rows = [row(1, 0), row(2, 1)];
    expect(moveSaves(rows, 0, -1)).toBeNull();
    expect(moveSaves(rows, 1, 1)).toBeNull();
  });
});
