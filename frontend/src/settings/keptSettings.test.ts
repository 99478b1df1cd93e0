import { describe, expect, it } from "vitest";
import { changesOver, readKeptChanges, withChanges } from "./keptSettings";
import { initialTab, visibleTabs } from "./logic";

const record = { prefix: "INV", rateBp: 1800, limit: null as number | null, notes: [500, 1000], on: false, rule: { days: 3, km: null as number | null } };

describe("settings changes kept over a stored record", () => {
  it("keeps only what differs and lays it back over the record", () => {
    const now = { ...record, prefix: "SHOP", limit: 5000, rule: { days: 3, km: 900 } };
    const changes = changesOver(record, now);
    expect(changes).toEqual({ prefix: "SHOP", limit: 5000, rule: { days: 3, km: 900 } });
    expect(withChanges({ ...record, on: true }, changes)).toEqual({ ...now, on: true });
  });

  it.each([
    ["a field the record lacks", { extra: 1 }],
    ["a text where a number is", { rateBp: "1800" }],
    ["a number that is not finite", { rateBp: Number.NaN }],
    ["a list holding a text", { notes: [500, "x"] }],
    ["a record where a text is", { prefix: { a: 1 } }],
    ["a nested field of another kind", { rule: { days: "3" } }],
    ["null where a text is", { prefix: null }],
  ])("drops %s", (_case, changes) => {
    expect(withChanges(record, changes as Record<string, unknown>)).toEqual(record);
  });

  it.each([null, 3, "x", [], { changes: [] }, { changes: "x" }])("reads %j as no draft", (stored) => {
    expect(readKeptChanges(stored)).toBeNull();
  });

  it("opens the address's tab, else the first holding kept changes, else the first", () => {
    const tabs = visibleTabs([]);
    const kept = (tab: string) => tab === "invoice" || tab === "staff";
    expect(initialTab("backup", tabs, kept)).toBe("backup");
    expect(initialTab(null, tabs, kept)).toBe("invoice");
    expect(initialTab("coupons", tabs, kept)).toBe("invoice");
    expect(initialTab(null, tabs, () => false)).toBe("shop");
  });
});
