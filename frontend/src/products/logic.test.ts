import { describe, expect, it } from "vitest";
import { applyRegion, regionForCountry } from "../format/region";
import type { Category, ProductData, ProductRow, VariantData } from "../generated/bindings";
import {
  categoryTree, changeKind, choosePlan, conversionText, digitsValue, factorMilli, kindsOffered, makeVariants,
  newProductData, packPricePlaceholder, percentBasisPoints, productFieldOn, productFilter, qtyAndCode, reorderMilli,
  setPackagePrice, stockStillHeld, withoutUnsoldCounterUnit, withSupply,
} from "./logic";

describe("fields and kinds the shop shows", () => {
  it.each([
    ["barcode", [], [], true],
    ["tyre_size", [], [], false],
    ["tyre_size", ["tyre_specs"], [], true],
    ["rack_location", ["part_numbers"], [], true],
    ["warranty", ["serials"], [], true],
    ["reminder", ["service_due"], ["reminder"], true],
    ["reminder", [], ["reminder"], false], // a module field ignores the profile's list
    ["oil_grade", [], ["oil_grade"], true],
    ["name_2", [], [], false],
  ] as const)("%s with modules %j and profile %j: %s", (name, modules, fields, on) => {
    expect(productFieldOn(name, modules, fields)).toBe(on);
  });

  it("offers services and packages only with their modules", () => {
    expect(kindsOffered([])).toEqual(["stock"]);
    expect(kindsOffered(["services"])).toEqual(["stock", "service"]);
    expect(kindsOffered(["wash_packages", "services"])).toEqual(["stock", "service", "package", "membership"]);
  });
});

describe("product form", () => {
  it("prices a new package for the car at the sale price, once", () => {
    const start = { ...newProductData(), retailPricePaisa: 50_000 };
    const pkg = changeKind(start, "package");
    expect(pkg.packagePrices).toEqual([{ vehicleType: "car", pricePaisa: 50_000 }]);
    const again = changeKind({ ...changeKind(pkg, "stock"), retailPricePaisa: 9 }, "package");
    expect(again.packagePrices).toEqual([{ vehicleType: "car", pricePaisa: 50_000 }]);
  });

  it("keeps package prices in vehicle order and removes a cleared one", () => {
    let d = setPackagePrice(changeKind(newProductData(), "package"), "truck", 900);
    d = setPackagePrice(d, "bike", 100);
    expect(d.packagePrices.map((p) => p.vehicleType)).toEqual(["bike", "car", "truck"]);
    expect(setPackagePrice(d, "car", null).packagePrices.map((p) => p.vehicleType)).toEqual(["bike", "truck"]);
  });

  it("switches membership plans keeping what still applies", () => {
    expect(choosePlan(null, "count")).toEqual({ kind: "count", washes: 5, days: null });
    expect(choosePlan({ kind: "count", washes: 8, days: 60 }, "period")).toEqual({ kind: "period", washes: null, days: 60 });
    expect(choosePlan(null, "period")).toEqual({ kind: "period", washes: null, days: 30 });
    expect(choosePlan({ kind: "period", washes: null, days: 30 }, "")).toBeNull();
  });

  it.each([
    ["5", 5000], ["2.5", 2500], ["0.0004", 0], ["1.2345", 1235], ["-3", 3000], ["", 0], ["abc", 0], ["1.2.3", 0],
    // As large as a stock level: 2 t in grams, five 209 L drums in ml, the level's limit and one past it.
    ["2000000", 2_000_000_000], ["1,045,000", 1_045_000_000], ["1000000000000", 1_000_000_000_000_000],
    ["1000000000000.001", 1_000_000_000_000_001], ["1000000000001", 1_000_000_000_001_000],
    // Past what a number holds exactly: still refused as too large, never sent as 1e+23.
    ["99999999999999999999", Number.MAX_SAFE_INTEGER],
  ])("reorder box %j gives %d milli-units", (text, milli) => {
    expect(reorderMilli(text)).toBe(milli);
  });

  it("reads percentages, digits-only boxes and pack factors", () => {
    expect(percentBasisPoints("12.75")).toBe(1275);
    expect(percentBasisPoints("0.005")).toBe(1);
    expect(digitsValue("1a2")).toEqual({ text: "12", value: 12 });
    expect(digitsValue("")).toEqual({ text: "", value: null });
    expect(factorMilli("24")).toBe(24_000);
    expect(factorMilli("0.125")).toBe(125);
    for (const bad of ["0", "1.2345", "-1", "", "x"]) expect(factorMilli(bad)).toBeNull();
  });

  it("prices a pack at the base price times its size, and drops a counter unit no longer sold", () => {
    expect(packPricePlaceholder(12_345, 2_500)).toBe(30_863);
    const d = { ...newProductData(), unitId: 1, saleUnitId: 2, purchaseUnits: [{ unitId: 2, factorMilli: 12_000, sellable: true }] };
    expect(withoutUnsoldCounterUnit(d).saleUnitId).toBe(2);
    expect(withoutUnsoldCounterUnit({ ...d, purchaseUnits: [{ unitId: 2, factorMilli: 12_000, sellable: false }] }).saleUnitId).toBeNull();
    expect(withoutUnsoldCounterUnit({ ...d, purchaseUnits: [] }).saleUnitId).toBeNull();
  });
});

describe("deleting a product", () => {
  const held = (kind: ProductData["kind"], stockMilli: number) => ({ stockMilli, data: { kind } as ProductData });
  it.each([
    ["a stock item holding 7", held("stock", 7000), 7000],
    ["a stock item holding nothing", held("stock", 0), null],
    ["a stock item sold below zero", held("stock", -2000), null],
    ["a service", held("service", 3000), null],
    ["a detail not yet read", undefined, null],
  ])("names the stock still held: %s", (_name, detail, expected) => {
    expect(stockStillHeld(detail)).toBe(expected);
  });
});

describe("variants", () => {
  const rows = (a: string, b: string) => [{ name: "Size", values: a }, { name: "Colour", values: b }];

  it("makes every combination in order, dropping blanks and repeats", () => {
    const { options, variants } = makeVariants(rows("S, M, M, L", " Red ,Blue,, "), [], 1500);
    expect(options).toEqual([{ name: "Size", values: ["S", "M", "L"] }, { name: "Colour", values: ["Red", "Blue"] }]);
    expect(variants.map((v) => `${v.option1}/${v.option2}`)).toEqual(["S/Red", "S/Blue", "M/Red", "M/Blue", "L/Red", "L/Blue"]);
    expect(variants[0]).toMatchObject({ id: null, sku: "", barcode: "", retailPricePaisa: 1500, isActive: true, stockMilli: 0 });
  });

  it("keeps the records of combinations that exist and takes the first option alone", () => {
    const kept: VariantData = { id: 7, option1: "M", option2: "", sku: "TS-M", barcode: "123", retailPricePaisa: 999, isActive: true };
    const { variants } = makeVariants([{ name: "Size", values: "S, M" }, { name: "", values: "Red" }], [kept], 1500);
    expect(variants).toHaveLength(2);
    expect(variants[1]).toBe(kept);
    expect(variants[0].option2).toBe("");
  });

  it("makes nothing without a first option", () => {
    expect(makeVariants(rows("", "Red"), [], 1)).toEqual({
      options: [{ name: "Colour", values: ["Red"] }],
      variants: [{ id: null, option1: "Red", option2: "", sku: "", barcode: "", retailPricePaisa: 1, discountedPricePaisa: null, isActive: true, stockMilli: 0 }],
    });
    expect(makeVariants([{ name: "Size", values: " , " }], [], 1)).toEqual({ options: [], variants: [] });
  });
});

describe("list", () => {
  const base = { q: "oil", categoryId: null, includeInactive: false, lowStock: true, limit: 200, make: "", model: "", year: "" };

  it("sets the fit only for a make, and the year only for four digits", () => {
    expect(productFilter(base)).toMatchObject({ q: "oil", kind: null, lowStock: true, limit: 200, offset: 0, fits: null });
    expect(productFilter({ ...base, make: " Toyota ", model: " Corolla ", year: "2014" }).fits)
      .toEqual({ make: "Toyota", model: "Corolla", year: 2014 });
    expect(productFilter({ ...base, make: "Toyota", year: "14" }).fits).toEqual({ make: "Toyota", model: "", year: null });
    expect(productFilter({ ...base, model: "Corolla", year: "2014" }).fits).toBeNull();
  });

  it("lists each top-level category followed by its own sub-categories", () => {
    const cat = (id: number, parentId: number | null, name: string) => ({ id, parentId, name } as Category);
    const tree = categoryTree([cat(1, null, "Oils"), cat(2, 3, "Pads"), cat(3, null, "Brakes"), cat(4, 1, "Engine oil")]);
    expect(tree.map((n) => `${n.depth}:${n.category.name}`)).toEqual(["0:Oils", "1:Engine oil", "0:Brakes", "1:Pads"]);
  });

  it("writes a conversion in the shop's number format", () => {
    applyRegion(regionForCountry("PK", "Asia/Karachi"));
    expect(conversionText("kg", 1_000_000, "g")).toBe("1 kg = 1,000 g");
    expect(conversionText("L", 1_500, "ml")).toBe("1 L = 1.5 ml");
  });
});

describe("item text with a quantity", () => {
  it.each([
    ["3*ABC", 3000, "ABC"],
    ["2.5x 8964", 2500, "8964"],
    [" 2 X wax  ", 2000, "wax"],
    ["0*ABC", 1000, "0*ABC"],
    ["1.2345*ABC", 1000, "1.2345*ABC"],
    ["  shampoo ", 1000, "shampoo"],
  ])("%j gives %d of %j", (text, qty, code) => {
    expect(qtyAndCode(text)).toEqual({ qtyMilli: qty, code });
  });
});

describe("a package's supplies", () => {
  const item = (variantId: number, kind: string, variantLabel = "") =>
    ({ id: variantId, variantId, kind, name: "Wax", variantLabel }) as ProductRow;
  const wax = { variantId: 11, qtyMilli: 250, name: "Wax" };
  it.each([
    ["a stock item is added with the quantity entered", [], item(11, "stock"), [wax]],
    ["a variant carries its label", [], item(12, "stock", "1 L"), [{ variantId: 12, qtyMilli: 250, name: "Wax (1 L)" }]],
    ["an item already listed is not added again", [wax], item(11, "stock"), [wax]],
    ["a service is no supply", [], item(13, "service"), []],
  ] as const)("%s", (_what, before, row, after) => {
    expect(withSupply(before, row, 250)).toEqual(after);
  });
});
