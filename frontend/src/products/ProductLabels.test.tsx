// @vitest-environment jsdom
// The label buttons of the product list: a cashier without the inventory
// right still prints labels; the list's button takes the stock rows on
// screen, a row's button that row alone.
import { cleanup, fireEvent, screen, waitFor, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { applyRegion, regionForCountry } from "../format/region";
import type { Permissions, ProductRow } from "../generated/bindings";
import type { AppStatus } from "../shell/appStatus";
import { api } from "../test/apiMock";
import { renderScreen } from "../test/render";

vi.mock("../api/commands", () => import("../test/apiMock"));

const { ProductList } = await import("./ProductList");
const { PrintHost } = await import("../print/PrintHost");

const base: ProductRow = {
  id: 5, variantId: 9, kind: "stock", name: "Oil filter", name2: "", code: "OF-1", barcode: "", categoryId: null,
  categoryName: null, brandName: null, unitCode: "pcs", isFractional: false, saleUnitId: null, salePricePaisa: null,
  retailPricePaisa: 120_000, discountedPricePaisa: null, costPaisa: 90_000, stockMilli: 2000, reorderPointMilli: 0,
  isActive: true, oilGrade: "", tyreSize: null, partNumber: null, rackLocation: "", variantLabel: "",
  sellableMilli: 2000, expiredMilli: 0,
};
const rows: ProductRow[] = [
  base,
  { ...base, id: 6, variantId: 11, kind: "service", name: "Oil change" },
  { ...base, id: 7, variantId: 12, name: "Air filter" },
];
const cashier = { modules: [], productFields: [], industry: "", permissions: { canAddInventory: false } as Permissions };

beforeEach(() => {
  applyRegion(regionForCountry("PK", "Asia/Karachi"));
  api.productLookups.mockResolvedValue({ categories: [], brands: [], units: [], suppliers: [] });
  api.searchProducts.mockResolvedValue({ rows, total: 3 });
  api.productLabels.mockResolvedValue([]);
  window.print = vi.fn();
});
afterEach(() => {
  cleanup();
  vi.clearAllMocks();
});

describe("product labels", () => {
  it("gives stock rows a label button and prints the stock rows on screen from the list's button", async () => {
    renderScreen(<PrintHost><ProductList /></PrintHost>, { status: cashier as Partial<AppStatus> });
    const lines = await screen.findAllByTestId("product-row");
    expect(lines.map((l) => within(l).queryByTestId("row-labels") !== null)).toEqual([true, false, true]);

    fireEvent.click(screen.getByTestId("list-labels"));
    const dialog = await screen.findByTestId("labels-dialog");
    expect(within(dialog).getByText("2 items on screen")).toBeTruthy();
    fireEvent.click(within(dialog).getByRole("button", { name: "Print labels" }));
    await waitFor(() => expect(screen.queryByTestId("labels-dialog")).toBeNull());
    expect(api.productLabels).toHaveBeenCalledWith([9, 12], 1);
    expect(window.print).toHaveBeenCalledTimes(1);
  });

  it("prints one row's labels under the product's name", async () => {
    renderScreen(<PrintHost><ProductList /></PrintHost>, { status: cashier as Partial<AppStatus> });
    const lines = await screen.findAllByTestId("product-row");
    fireEvent.click(within(lines[2]).getByTestId("row-labels"));
    const dialog = await screen.findByTestId("labels-dialog");
    expect(within(dialog).getByText("Air filter")).toBeTruthy();
    fireEvent.change(within(dialog).getByLabelText("Copies of each"), { target: { value: "4" } });
    expect(within(dialog).getByText("4 labels")).toBeTruthy();
    fireEvent.click(within(dialog).getByRole("button", { name: "Print labels" }));
    await waitFor(() => expect(api.productLabels).toHaveBeenCalledWith([12], 4));
  });
});
