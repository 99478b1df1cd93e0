import { describe, expect, it } from "vitest";
import type { BusinessProfileView, DefaultsAdded, IndustryChangePreview } from "../generated/bindings";
import { enabledModules, industryChangeInput, moduleTable, newerProfileVersion } from "./businessLogic";

const view = (profileVersion: number, latestVersion: number): BusinessProfileView => ({
  industry: "oil_change", profileVersion, latestVersion,
  modules: [
    { id: "vehicles", enabled: true, requires: [] },
    { id: "services", enabled: false, requires: [] },
    { id: "job_cards", enabled: false, requires: ["vehicles", "services"] },
  ],
  counts: { categories: 1, products: 2, services: 3, packages: 4, freeServices: 5 },
});

const preview = (defaultsToAdd: DefaultsAdded): IndustryChangePreview => ({
  from: "oil_change", to: "car_wash", modules: ["services", "wash_packages"], modulesAdded: [], modulesRemoved: [],
  defaultsToAdd,
});

describe("business profile", () => {
  it.each([
    [1, 1, null],
    [1, 2, 2],
    [3, 2, null],
    [0, 0, null],
  ])("applied version %i, built-in %i: newer notice %s", (applied, latest, shown) => {
    expect(newerProfileVersion(view(applied, latest))).toBe(shown);
  });

  it("reads the switch table and the switched-on list from the view", () => {
    expect(enabledModules(view(1, 1))).toEqual(["vehicles"]);
    expect(moduleTable(view(1, 1))[2]).toEqual({ id: "job_cards", requires: ["vehicles", "services"] });
  });

  it.each([
    ["defaults to add, box ticked", { categories: 2, services: 0, packages: 0, freeServices: 0 }, true, true],
    ["defaults to add, box unticked", { categories: 0, services: 0, packages: 1, freeServices: 0 }, false, false],
    ["nothing to add: box not shown, sends true", { categories: 0, services: 0, packages: 0, freeServices: 0 }, false, true],
  ])("change of business type with %s", (_, defaults, ticked, sent) => {
    const input = industryChangeInput(preview(defaults), ["services"], ticked);
    expect(input).toEqual({ industry: "car_wash", modules: ["services"], addDefaults: sent });
  });
});
