// The products page's rules that need no screen: which optional fields the
// shop shows, the kinds a product may take, the empty product, the list's
// filter, the variants made from the options, and how the small number boxes
// read their text. Every rule on what may be saved is the back end's.
import { formatQtyGrouped, parseQty } from "../format/format";
import type {
  Category, Fits, MembershipPlan, PackageSupply, ProductData, ProductDetail, ProductFilter, ProductKind, ProductOption, ProductRow,
  VariantData,
} from "../generated/bindings";
import { westernDigits } from "../format/digits";

export const PAGE_STEP = 100;

// The product fields tied to a business module; other optional fields follow
// the industry profile's list, and these are always shown.
const alwaysShown = ["code", "barcode", "brand", "unit", "reorder", "supplier"];
export const productFieldModules: Readonly<Record<string, string>> = {
  tyre_size: "tyre_specs",
  part_numbers: "part_numbers",
  compatibility: "part_numbers",
  rack_location: "part_numbers",
  variants: "variants",
  expiry: "batches_expiry",
  serial: "serials",
  warranty: "serials",
  commission: "commission",
  reminder: "service_due",
};

/**
 * The stock a product about to be deleted still holds, as the back end
 * counted it over all its variants and warehouses; null when it holds none
 * (or is not a stock item), so the delete dialog says nothing of stock.
 */
export function stockStillHeld(detail: Pick<ProductDetail, "stockMilli" | "data"> | undefined): number | null {
  if (!detail || detail.data.kind !== "stock" || detail.stockMilli <= 0) return null;
  return detail.stockMilli;
}

/** Whether the product form or list shows the optional field `name` for this shop. */
export function productFieldOn(name: string, modules: readonly string[], profileFields: readonly string[]): boolean {
  if (alwaysShown.includes(name)) return true;
  const module = productFieldModules[name];
  if (module !== undefined) return modules.includes(module);
  return profileFields.includes(name);
}

/** The kinds a product may take while `modules` are on, in the Type choice's order. */
export function kindsOffered(modules: readonly string[]): ProductKind[] {
  const kinds: ProductKind[] = ["stock"];
  if (modules.includes("services")) kinds.push("service");
  if (modules.includes("wash_packages")) kinds.push("package", "membership");
  return kinds;
}

/** A new product as the form opens it. */
export function newProductData(): ProductData {
  return {
    kind: "stock", name: "", name2: "", code: "", barcode: "", details: "",
    brandId: null, categoryId: null, unitId: null, saleUnitId: null,
    retailPricePaisa: 0, discountedPricePaisa: null, costPaisa: 0, reorderPointMilli: 0, autoReorder: false,
    preferredSupplierId: null, reminderDays: null, reminderKm: null, commissionKind: "inherit", commissionValue: 0,
    parentProductId: null, isSerialized: false, hasBatches: false, warrantyMonths: 0, rackLocation: "", oilGrade: "",
    isActive: true, attributes: [], tyre: null, partNumbers: [], fitments: [], packagePrices: [], packQtyMilli: null,
    purchaseUnits: [], membership: null, packageSupplies: [], quickSale: false, options: [], variants: [],
  };
}

/** The vehicle types a package is priced for, in screen order. */
export const vehicleTypeOrder = ["bike", "car", "suv", "van", "pickup", "truck", "rickshaw", "other"] as const;

/** The product after a change of kind: a package without prices starts with the car at the sale price. */
export function changeKind(data: ProductData, kind: ProductKind): ProductData {
  const next = { ...data, kind };
  if (kind === "package" && data.packagePrices.length === 0) {
    next.packagePrices = [{ vehicleType: "car", pricePaisa: data.retailPricePaisa }];
  }
  return next;
}

/** The package prices after setting (or, with null, removing) one vehicle type's price, in screen order. */
export function setPackagePrice(data: ProductData, vehicleType: string, price: number | null): ProductData {
  const others = data.packagePrices.filter((p) => p.vehicleType !== vehicleType);
  const list = price === null ? others : [...others, { vehicleType, pricePaisa: price }];
  const rank = (type: string) => {
    const i = (vehicleTypeOrder as readonly string[]).indexOf(type);
    return i < 0 ? vehicleTypeOrder.length : i;
  };
  list.sort((a, b) => rank(a.vehicleType) - rank(b.vehicleType));
  return { ...data, packagePrices: list };
}

/** The membership plan after choosing "count", "period" or nothing ("") in the Plan choice. */
export function choosePlan(plan: MembershipPlan | null | undefined, kind: string): MembershipPlan | null {
  if (kind === "count") return { kind, washes: plan?.washes ?? 5, days: plan?.days ?? null };
  if (kind === "period") return { kind, washes: null, days: plan?.days ?? 30 };
  return null;
}

/** A box that keeps digits only: its text and its number (null when empty). */
export function digitsValue(typed: string): { text: string; value: number | null } {
  const text = westernDigits(typed).replace(/\D/g, "");
  return { text, value: text === "" ? null : Number(text) };
}

/** A decimal box: every character but digits and the point dropped. */
export function decimalText(typed: string): string {
  return westernDigits(typed).replace(/[^0-9.]/g, "");
}

/**
 * The reorder point for the reorder box's text: max(0, number) × 1000, rounded.
 * It may be as large as a stock level (10^12 units, exact in a number); one
 * past what a number holds exactly is sent as the largest that it does, which
 * the back end refuses as too large, as it does any past a level's range.
 */
export function reorderMilli(text: string): number {
  const n = Number(decimalText(text));
  if (!Number.isFinite(n) || n <= 0) return 0;
  return Math.min(Math.round(n * 1000), Number.MAX_SAFE_INTEGER);
}

/** A percentage box's text as basis points (the number × 100, rounded; 0 when unreadable). */
export function percentBasisPoints(text: string): number {
  const n = Number(decimalText(text));
  return Number.isFinite(n) ? Math.round(n * 100) : 0;
}

/** Basis points as the percentage box shows them. */
export function basisPointsText(bp: number): string {
  return String(bp / 100);
}

/** A pack size or conversion factor typed: milli-units above 0 with at most three decimals, else null. */
export function factorMilli(text: string): number | null {
  const value = parseQty(text);
  return value !== null && value > 0 ? value : null;
}

/** The filter the list sends. `fits` is set only when the make is not blank. */
export function productFilter(input: {
  q: string;
  categoryId: number | null;
  includeInactive: boolean;
  lowStock: boolean;
  limit: number;
  make: string;
  model: string;
  year: string;
}): ProductFilter {
  const make = input.make.trim();
  const year = westernDigits(input.year).trim();
  const fits: Fits | null = make === ""
    ? null
    : { make, model: input.model.trim(), year: /^\d{4}$/.test(year) ? Number(year) : null };
  return {
    q: input.q, categoryId: input.categoryId, kind: null, includeInactive: input.includeInactive,
    lowStock: input.lowStock, limit: input.limit, offset: 0, fits,
  };
}

/** Categories in list order: each top-level one followed by its sub-categories. */
export function categoryTree(list: readonly Category[]): { category: Category; depth: 0 | 1 }[] {
  const tops = list.filter((c) => c.parentId == null || !list.some((p) => p.id === c.parentId));
  const out: { category: Category; depth: 0 | 1 }[] = [];
  for (const top of tops) {
    out.push({ category: top, depth: 0 });
    for (const sub of list.filter((c) => c.parentId === top.id)) out.push({ category: sub, depth: 1 });
  }
  return out;
}

/** The option rows the editor starts with: the saved names, else "Size" and "Colour". */
export function optionRows(options: readonly ProductOption[] | undefined, defaults: [string, string]): { name: string; values: string }[] {
  return [0, 1].map((i) => ({
    name: options?.[i]?.name ?? defaults[i],
    values: (options?.[i]?.values ?? []).join(", "),
  }));
}

/**
 * The options and variants made from the two option rows: rows with a name
 * and at least one value, values trimmed with blanks and repeats dropped; the
 * variants every combination of the first option's values with the second's,
 * in that order. A combination that exists keeps its record; a new one starts
 * at the product's sale price.
 */
export function makeVariants(
  rows: readonly { name: string; values: string }[],
  existing: readonly VariantData[],
  salePrice: number,
): { options: ProductOption[]; variants: VariantData[] } {
  const options: ProductOption[] = [];
  for (const row of rows) {
    const name = row.name.trim();
    const values: string[] = [];
    for (const v of row.values.split(",")) {
      const value = v.trim();
      if (value !== "" && !values.includes(value)) values.push(value);
    }
    if (name !== "" && values.length > 0) options.push({ name, values });
  }
  if (options.length === 0) return { options, variants: [] };
  const seconds = options.length > 1 ? options[1].values : [""];
  const variants: VariantData[] = [];
  for (const first of options[0].values) {
    for (const second of seconds) {
      const kept = existing.find((v) => v.option1 === first && v.option2 === second);
      variants.push(kept ?? {
        id: null, option1: first, option2: second, sku: "", barcode: "", retailPricePaisa: salePrice,
        discountedPricePaisa: null, isActive: true, stockMilli: 0,
      });
    }
  }
  return { options, variants };
}

/** A variant's label: its option values joined by " / ". */
export function variantLabel(v: Pick<VariantData, "option1" | "option2">): string {
  return [v.option1, v.option2].filter((s) => s !== "").join(" / ");
}

/** One conversion as a line: "1 kg = 1,000 g" in the shop's number format. */
export function conversionText(fromCode: string, factor: number, toCode: string): string {
  return `1 ${fromCode} = ${formatQtyGrouped(factor)} ${toCode}`;
}

/** The price a pack would have at the base sale price: price × factor / 1000, rounded. */
export function packPricePlaceholder(salePrice: number, factor: number): number {
  return Math.round((salePrice * factor) / 1000);
}

/** The product with its counter unit back on the base unit when no sellable pack of that unit is left. */
export function withoutUnsoldCounterUnit(data: ProductData): ProductData {
  if (data.saleUnitId == null) return data;
  const kept = (data.purchaseUnits ?? []).some((p) => p.unitId === data.saleUnitId && p.sellable);
  return kept ? data : { ...data, saleUnitId: null };
}

/** The quantity before "*" and the code (shared with the item box). */
export { parseQtyCode as qtyAndCode } from "../ui/itemEntry";

/** A package's supplies with an entered item added: stock items only, each once. */
export function withSupply(supplies: readonly PackageSupply[], row: ProductRow, qtyMilli: number): PackageSupply[] {
  if (row.kind !== "stock" || supplies.some((s) => s.variantId === row.variantId)) return supplies.slice();
  const name = row.variantLabel ? `${row.name} (${row.variantLabel})` : row.name;
  return [...supplies, { variantId: row.variantId, qtyMilli, name }];
}
