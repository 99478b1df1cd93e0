// The product form's reducer: each action from a given form, what it leaves,
// and what the save then waits for or sends; and the form kept as a draft
// and opened again as it was left.
import { beforeEach, describe, expect, it } from "vitest";
import { applyRegion, regionForCountry } from "../format/region";
import type { ProductDetail, ProductRow } from "../generated/bindings";
import { newProductData } from "./logic";
import {
  changesProduct, initialProductForm, productDraft, productFormDirty, productFormReducer, productToSave, readProductDraft,
  reopenedProductForm, saveHeldBy, type ProductFormAction, type ProductFormState,
} from "./productForm";

const wax: ProductRow = {
  id: 8, variantId: 11, kind: "stock", name: "Wax", name2: "", code: "WX", barcode: "", categoryId: null, categoryName: null,
  brandName: null, unitCode: "pcs", isFractional: false, saleUnitId: null, salePricePaisa: null, retailPricePaisa: 50_000,
  discountedPricePaisa: null, costPaisa: null, stockMilli: 0, reorderPointMilli: 0, isActive: true, oilGrade: "", tyreSize: null,
  partNumber: null, rackLocation: "", variantLabel: "", sellableMilli: 0, expiredMilli: 0,
};

beforeEach(() => applyRegion(regionForCountry("PK", "Asia/Karachi")));

const fresh = () => initialProductForm(null);
const run = (from: ProductFormState, actions: ProductFormAction[]) => actions.reduce(productFormReducer, from);
const invalid = (s: ProductFormState) => [...s.invalid].sort();

describe("the product form's transitions", () => {
  it("opens a product with its reorder point and commission as the boxes show them", () => {
    const detail = { id: 5, data: { name: "Filter", reorderPointMilli: 2500, commissionValue: 1250 } } as ProductDetail;
    const s = initialProductForm(detail);
    expect(s.texts).toEqual({ reorder: "2.5", percent: "12.5" });
    expect(s.data).toEqual({ ...newProductData(), name: "Filter", reorderPointMilli: 2500, commissionValue: 1250 });
    expect([productFormDirty(s), s.image]).toEqual([false, { kind: "keep" }]);
  });

  it.each<[string, ProductFormState, ProductFormAction[], (s: ProductFormState) => void]>([
    ["the reorder box keeps its digits and sends milli-units", fresh(), [{ type: "reorderText", text: "1.5x" }],
      (s) => expect([s.texts.reorder, s.data.reorderPointMilli]).toEqual(["1.5", 1500])],
    ["the percentage box sends basis points", fresh(), [{ type: "percentText", text: "7.25" }],
      (s) => expect([s.texts.percent, s.data.commissionValue]).toEqual(["7.25", 725])],
    ["a new commission kind starts from nothing and forgets only the commission's unreadable box",
      fresh(), [
        { type: "percentText", text: "7" }, { type: "validity", key: "commission", valid: false },
        { type: "validity", key: "cost", valid: false }, { type: "commissionKind", kind: "fixed" },
      ],
      (s) => expect([s.data.commissionKind, s.data.commissionValue, s.texts.percent, invalid(s)]).toEqual(["fixed", 0, "0", ["cost"]])],
    ["a box read again is no longer marked", fresh(), [
      { type: "validity", key: "cost", valid: false }, { type: "validity", key: "pack:factors", valid: false },
      { type: "validity", key: "cost", valid: true },
    ], (s) => expect(invalid(s)).toEqual(["pack:factors"])],
    ["new variants forget the old variants' boxes", fresh(), [
      { type: "validity", key: "variant:1", valid: false }, { type: "validity", key: "variant:2", valid: false },
      { type: "validity", key: "retailPrice", valid: false }, { type: "dropValidity", prefix: "variant:" },
    ], (s) => expect(invalid(s)).toEqual(["retailPrice"])],
    ["a package starts with the car at the sale price", fresh(), [
      { type: "patch", fields: { retailPricePaisa: 90_000 } }, { type: "kind", kind: "package" },
      { type: "packagePrice", vehicleType: "bike", price: 40_000 },
    ], (s) => expect(s.data.packagePrices).toEqual([{ vehicleType: "bike", pricePaisa: 40_000 }, { vehicleType: "car", pricePaisa: 90_000 }])],
    ["a supply is added once, its quantity changed, then removed", fresh(), [
      { type: "addSupply", row: wax, qtyMilli: 250 }, { type: "addSupply", row: wax, qtyMilli: 900 },
      { type: "supplyQty", variantId: 11, qtyMilli: 500 },
    ], (s) => expect(s.data.packageSupplies).toEqual([{ variantId: 11, qtyMilli: 500, name: "Wax" }])],
    ["a removed supply goes", fresh(), [{ type: "addSupply", row: wax, qtyMilli: 250 }, { type: "removeSupply", variantId: 11 }],
      (s) => expect(s.data.packageSupplies).toEqual([])],
    ["a plan's washes and days change only while there is a plan", fresh(), [
      { type: "membership", fields: { washes: 9 } }, { type: "plan", plan: "count" }, { type: "membership", fields: { days: 60 } },
    ], (s) => expect(s.data.membership).toEqual({ kind: "count", washes: 5, days: 60 })],
    ["a removed picture takes back the size refusal; a chosen one keeps it", fresh(), [
      { type: "imageTooLarge", tooLarge: true }, { type: "image", image: { kind: "set", dataUrl: "data:x" } },
    ], (s) => expect([s.image.kind, s.imageTooLarge]).toEqual(["set", true])],
    ["the picture removed", fresh(), [{ type: "imageTooLarge", tooLarge: true }, { type: "image", image: { kind: "remove" } }],
      (s) => expect([s.image.kind, s.imageTooLarge]).toEqual(["remove", false])],
    ["a change made by a section applies to the product as it is then", fresh(), [
      { type: "patch", fields: { unitId: 1 } }, { type: "change", change: (d) => ({ ...d, saleUnitId: d.unitId }) },
    ], (s) => expect([s.data.unitId, s.data.saleUnitId]).toEqual([1, 1])],
  ])("%s", (_name, from, actions, check) => check(run(from, actions)));

  it("answers the very same form when a box reports what it already said", () => {
    const marked = run(fresh(), [{ type: "validity", key: "cost", valid: false }]);
    expect(productFormReducer(marked, { type: "validity", key: "cost", valid: false })).toBe(marked);
    expect(productFormReducer(fresh(), { type: "validity", key: "cost", valid: true })).toEqual(fresh());
    expect(productFormReducer(marked, { type: "dropValidity", prefix: "variant:" })).toBe(marked);
  });

  it("takes back a refusal on a change of the product, not on a box's report", () => {
    expect(changesProduct({ type: "patch", fields: { name: "x" } })).toBe(true);
    expect(changesProduct({ type: "image", image: { kind: "remove" } })).toBe(true);
    expect(changesProduct({ type: "validity", key: "cost", valid: false })).toBe(false);
    expect(changesProduct({ type: "dropValidity", prefix: "variant:" })).toBe(false);
    expect(changesProduct({ type: "imageTooLarge", tooLarge: true })).toBe(false);
  });
});

describe("the save", () => {
  it("waits for a name, then for every box to read, and sends the name trimmed", () => {
    expect(saveHeldBy(fresh())).toBe("validation.nameNeeded");
    const named = run(fresh(), [{ type: "patch", fields: { name: "  Tee " } }]);
    const marked = run(named, [{ type: "validity", key: "cost", valid: false }]);
    expect(saveHeldBy(marked)).toBe("validation.fixMarked");
    expect(saveHeldBy(run(marked, [{ type: "validity", key: "cost", valid: true }]))).toBeNull();
    expect(productToSave(named)).toEqual({ data: { ...newProductData(), name: "Tee" }, image: { kind: "keep" } });
  });

  it("counts as changed while a box is marked or a picture changes, not after a change is undone", () => {
    const undone = run(fresh(), [{ type: "patch", fields: { name: "x" } }, { type: "patch", fields: { name: "" } }]);
    expect(productFormDirty(undone)).toBe(false);
    expect(productFormDirty(run(fresh(), [{ type: "validity", key: "cost", valid: false }]))).toBe(true);
    expect(productFormDirty(run(fresh(), [{ type: "image", image: { kind: "remove" } }]))).toBe(true);
  });
});

describe("the product form kept as a draft", () => {
  const detail = { id: 5, data: { name: "Filter", retailPricePaisa: 90_000 } } as ProductDetail;
  // Through the page's storage and back, as a lock or a reload takes it.
  const stored = (value: unknown) => JSON.parse(JSON.stringify(value)) as unknown;

  it.each<[string, ProductDetail | null, ProductFormAction[]]>([
    ["a new product with its options made", null, [
      { type: "patch", fields: { name: "Lawn Kurta", options: [{ name: "Size", values: ["S", "M", "L", "XL"] }] } },
      { type: "reorderText", text: "2.5" },
      { type: "image", image: { kind: "set", dataUrl: "data:image/png;base64,AA==" } },
    ]],
    ["an edit of a saved product", detail, [{ type: "patch", fields: { retailPricePaisa: 95_000 } }, { type: "percentText", text: "5" }]],
  ])("opens again as it was left, still asking before it is thrown away: %s", (_case, opened, actions) => {
    const typed = run(initialProductForm(opened), actions);
    const draft = readProductDraft(stored(productDraft(opened, typed)));
    expect(draft).not.toBeNull();
    const again = reopenedProductForm(draft!);
    expect([again.data, again.image, again.texts]).toEqual([typed.data, typed.image, typed.texts]);
    expect(again.start).toEqual(initialProductForm(opened).start);
    expect(productFormDirty(again)).toBe(true);
  });

  it.each([
    ["nothing like a form", "Lawn Kurta"],
    ["no product data", { detail: null, image: { kind: "keep" }, texts: { reorder: "", percent: "0" } }],
    ["a picture change of no kind", { detail: null, data: { name: "T", kind: "stock" }, image: {}, texts: { reorder: "", percent: "" } }],
    ["an edit without its product's id", { detail: { data: {} }, data: { name: "T", kind: "stock" }, image: { kind: "keep" },
      texts: { reorder: "", percent: "" } }],
  ])("reads %s as no draft", (_case, value) => {
    expect(readProductDraft(value)).toBeNull();
  });
});
