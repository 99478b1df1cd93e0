// @vitest-environment jsdom
// The product list and form on a fake command layer: what a cashier without
// the inventory right sees, the search sent after the pause, the variants a
// save sends, the pack added without a conversion, a refusal kept in the
// form, and the picture's size limit.
import { act, cleanup, fireEvent, screen, waitFor, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { applyRegion, regionForCountry } from "../format/region";
import type { Permissions, ProductDetail, ProductLookups, ProductRow } from "../generated/bindings";
import type { AppStatus } from "../shell/appStatus";
import { CommandError } from "../api/commandError";
import { api } from "../test/apiMock";
import { renderScreen } from "../test/render";
import { expectTypedBack, keptFormWays, typeInEvery } from "../test/keptBoxes";

vi.mock("../api/commands", () => import("../test/apiMock"));

const { ProductList } = await import("./ProductList");
const { ProductFormDialog } = await import("./ProductFormDialog");

const lookups: ProductLookups = {
  categories: [],
  brands: [],
  units: [
    { id: 1, code: "pcs", name: "Piece", isFractional: false },
    { id: 2, code: "carton", name: "Carton", isFractional: false },
  ],
  suppliers: [],
};

const row: ProductRow = {
  id: 5, variantId: 9, kind: "stock", name: "Oil filter", name2: "", code: "OF-1", barcode: "", categoryId: null,
  categoryName: null, brandName: null, unitCode: "pcs", isFractional: false, saleUnitId: null, salePricePaisa: null,
  retailPricePaisa: 120_000, discountedPricePaisa: null, costPaisa: 90_000, stockMilli: 2000, reorderPointMilli: 2000,
  isActive: true, oilGrade: "", tyreSize: null, partNumber: null, rackLocation: "", variantLabel: "",
  sellableMilli: 2000, expiredMilli: 0,
};

function status(canAddInventory: boolean, modules: string[] = []): Partial<AppStatus> {
  return { modules, productFields: [], industry: "", permissions: { canAddInventory } as Permissions } as Partial<AppStatus>;
}

const input = (name: string) => document.querySelector<HTMLInputElement>(`[name="${name}"]`)!;

beforeEach(() => {
  // Every deletion is let go unless a case says otherwise.
  api.deletionRefusal.mockResolvedValue(null);
  applyRegion(regionForCountry("PK", "Asia/Karachi"));
  api.productLookups.mockResolvedValue(lookups);
});
afterEach(() => {
  cleanup();
  vi.clearAllMocks();
  vi.useRealTimers();
});

describe("product list", () => {
  it("shows a cashier the rows without cost, add, edit or delete, and opens nothing on a double click", async () => {
    api.searchProducts.mockResolvedValue({ rows: [row], total: 1 });
    renderScreen(<ProductList />, { status: status(false) });
    const line = await screen.findByTestId("product-row");
    expect(screen.queryByText("Purchase cost")).toBeNull();
    expect(screen.queryByTestId("add-product")).toBeNull();
    expect(within(line).queryByRole("button", { name: "Edit" })).toBeNull();
    fireEvent.doubleClick(line);
    expect(api.getProduct).not.toHaveBeenCalled();
    // Stock at the reorder point is drawn as low.
    expect(line.querySelector(".low-stock")?.textContent).toBe("2 pcs");
    expect(screen.getByText("Showing 1 of 1")).toBeTruthy();
  });

  it.each([
    [7000, "This item still holds 7 pcs in stock."],
    [0, null],
  ])("says in the delete dialog how much stock the item holds (%i)", async (stockMilli, said) => {
    api.searchProducts.mockResolvedValue({ rows: [row], total: 1 });
    api.getProduct.mockResolvedValue({ id: 5, variantId: 9, data: { kind: "stock" }, stockMilli } as ProductDetail);
    renderScreen(<ProductList />, { status: status(true) });
    const line = await screen.findByTestId("product-row");
    fireEvent.click(within(line).getByRole("button", { name: "Delete" }));
    await waitFor(() => expect(api.getProduct).toHaveBeenCalledWith(5));
    await screen.findByText("Delete Oil filter?");
    if (said == null) {
      await act(async () => {});
      expect(screen.queryByTestId("delete-stock")).toBeNull();
    } else {
      expect((await screen.findByTestId("delete-stock")).textContent).toContain(said);
    }
  });

  it("searches 200 ms after the last key with the limit back at 100", async () => {
    api.searchProducts.mockResolvedValue({ rows: [row], total: 150 });
    renderScreen(<ProductList />, { status: status(true) });
    await screen.findByTestId("product-row");
    fireEvent.click(screen.getByTestId("show-more"));
    await waitFor(() => expect(api.searchProducts).toHaveBeenLastCalledWith(expect.objectContaining({ limit: 200 })));
    vi.useFakeTimers();
    fireEvent.change(screen.getByTestId("product-search"), { target: { value: "fil" } });
    act(() => vi.advanceTimersByTime(150));
    expect(api.searchProducts).not.toHaveBeenCalledWith(expect.objectContaining({ q: "fil" }));
    act(() => vi.advanceTimersByTime(60));
    vi.useRealTimers();
    await waitFor(() => expect(api.searchProducts).toHaveBeenLastCalledWith(expect.objectContaining({ q: "fil", limit: 100 })));
    // The rows of the last search stay while the next one runs.
    expect(screen.getByTestId("product-row")).toBeTruthy();
  });
});

describe("product form", () => {
  it("sends the variants made from the options with their codes and prices", async () => {
    api.saveProduct.mockResolvedValue({});
    const onSaved = vi.fn();
    renderScreen(<ProductFormDialog detail={null} onClose={() => {}} onSaved={onSaved} />, { status: status(true, ["variants"]) });
    await waitFor(() => expect(api.productLookups).toHaveBeenCalled());
    fireEvent.change(input("name"), { target: { value: " Tee " } });
    fireEvent.change(input("retailPrice"), { target: { value: "1500" } });
    fireEvent.change(input("option1Values"), { target: { value: "S, M, M" } });
    fireEvent.change(input("option2Values"), { target: { value: "Red" } });
    fireEvent.click(screen.getByTestId("make-variants"));
    fireEvent.change(screen.getByLabelText("Code (SKU) M / Red"), { target: { value: "TEE-M" } });
    fireEvent.change(screen.getByLabelText("Sale price M / Red"), { target: { value: "abc" } });
    const save = screen.getByRole("button", { name: "Save" }) as HTMLButtonElement;
    expect(save.disabled).toBe(true);
    fireEvent.change(screen.getByLabelText("Sale price M / Red"), { target: { value: "1800" } });
    expect(save.disabled).toBe(false);
    fireEvent.click(save);
    await waitFor(() => expect(api.saveProduct).toHaveBeenCalledTimes(1));
    const [id, sent] = api.saveProduct.mock.calls[0];
    expect(id).toBeNull();
    expect(sent.image).toEqual({ kind: "keep" });
    expect(sent.data).toMatchObject({ name: "Tee", kind: "stock", retailPricePaisa: 150_000 });
    expect(sent.data.options).toEqual([{ name: "Size", values: ["S", "M"] }, { name: "Colour", values: ["Red"] }]);
    expect(sent.data.variants.map((v: { sku: string; retailPricePaisa: number }) => [v.sku, v.retailPricePaisa]))
      .toEqual([["", 150_000], ["TEE-M", 180_000]]);
    await waitFor(() => expect(onSaved).toHaveBeenCalled());
  });

  it("adds a pack of 12 when no conversion exists, and keeps a refusal until a field changes", async () => {
    api.convertUnits.mockResolvedValue(null);
    api.saveProduct.mockRejectedValue(new CommandError("validation", "errors.packQty"));
    renderScreen(<ProductFormDialog detail={null} onClose={() => {}} onSaved={() => {}} />, { status: status(true) });
    await screen.findByRole("option", { name: "Piece" });
    fireEvent.change(input("name"), { target: { value: "Filter" } });
    expect(screen.getByText(/Choose the item's unit first/)).toBeTruthy();
    fireEvent.change(input("unitId"), { target: { value: "1" } });
    fireEvent.click(screen.getByRole("button", { name: "Add a unit or pack" }));
    const pack = await screen.findByTestId("pack-row");
    await waitFor(() => expect((within(pack).getByLabelText("How many in it") as HTMLInputElement).value).toBe("12"));
    expect(api.convertUnits).toHaveBeenCalledWith(2, 1);
    fireEvent.click(screen.getByRole("button", { name: "Save" }));
    const alert = await screen.findByRole("alert");
    expect(alert.textContent).not.toBe("");
    expect(api.saveProduct.mock.calls[0][1].data.purchaseUnits).toEqual([
      { unitId: 2, factorMilli: 12_000, sellable: false, salePricePaisa: null },
    ]);
    fireEvent.change(input("name"), { target: { value: "Filters" } });
    expect(screen.queryByRole("alert")).toBeNull();
  });

  it("adds a package's supplies with the quantity typed before the star", async () => {
    api.saveProduct.mockResolvedValue({});
    api.searchProducts.mockResolvedValue({ rows: [{ ...row, id: 8, variantId: 11, name: "Wax" }], total: 1 });
    renderScreen(<ProductFormDialog detail={null} onClose={() => {}} onSaved={() => {}} />, { status: status(true, ["wash_packages"]) });
    fireEvent.change(input("name"), { target: { value: "Full wash" } });
    fireEvent.change(input("kind"), { target: { value: "package" } });
    const supplies = screen.getByLabelText("Add a supply (shampoo, wax…)");
    fireEvent.change(supplies, { target: { value: "0.25*wa" } });
    fireEvent.keyDown(supplies, { key: "Enter" });
    await waitFor(() => expect((screen.getByLabelText("Quantity of Wax") as HTMLInputElement).value).toBe("0.25"));
    expect(api.searchProducts).toHaveBeenCalledWith(expect.objectContaining({ q: "wa" }));
    fireEvent.change(screen.getByLabelText("Quantity of Wax"), { target: { value: "0.5" } });
    fireEvent.click(screen.getByRole("button", { name: "Save" }));
    await waitFor(() => expect(api.saveProduct).toHaveBeenCalledTimes(1));
    const sent = api.saveProduct.mock.calls[0][1].data;
    expect(sent.kind).toBe("package");
    expect(sent.packagePrices).toEqual([{ vehicleType: "car", pricePaisa: 0 }]);
    expect(sent.packageSupplies).toEqual([{ variantId: 11, qtyMilli: 500, name: "Wax" }]);
  });

  it("refuses a picture over 512 KB before anything is sent", async () => {
    renderScreen(<ProductFormDialog detail={null} onClose={() => {}} onSaved={() => {}} />, { status: status(true) });
    fireEvent.change(input("image"), { target: { files: [new File([new Uint8Array(600 * 1024)], "p.png", { type: "image/png" })] } });
    expect(screen.getByText("The image is larger than 512 KB.")).toBeTruthy();
    expect(screen.queryByTestId("product-image")).toBeNull();
  });
});

describe("a kept product form keeps what each of its boxes showed", () => {
  const signedIn = { ...status(true), session: { id: 1 } } as Partial<AppStatus>;
  const kept = keptFormWays();

  it.each(kept.table)("typed with refused texts: %s, comes back as typed after %s", async (refused, _way, back) => {
    api.searchProducts.mockResolvedValue({ rows: [], total: 0 });
    kept.fresh();
    renderScreen(<ProductList />, { status: signedIn, keptDrafts: kept.drafts() });
    fireEvent.click(await screen.findByTestId("add-product"));
    const form = await screen.findByRole("dialog", { name: "Add product" });
    await screen.findByRole("option", { name: "Piece" });
    fireEvent.change(input("name"), { target: { value: "Filter" } });
    const typed = typeInEvery(form, refused);
    expect(typed.length).toBeGreaterThan(0);
    await act(async () => undefined);
    cleanup();
    back();
    renderScreen(<ProductList />, { status: signedIn, keptDrafts: kept.drafts() });
    const again = await screen.findByRole("dialog", { name: "Add product" });
    await expectTypedBack(again, typed, refused, () => within(again).getByRole("button", { name: "Save" }) as HTMLButtonElement);
  });
});
