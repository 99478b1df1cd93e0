// @vitest-environment jsdom
// The categories, brands and units tabs on a fake command layer: the parent
// choice, the module-dependent fields, a brand switched off, a unit loaded
// into the one-line form and a conversion factor refused before sending.
import { cleanup, fireEvent, screen, waitFor, within } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import type { Brand, Category, Permissions } from "../generated/bindings";
import type { AppStatus } from "../shell/appStatus";
import { queryKeys } from "../api/queryClient";
import { api } from "../test/apiMock";
import { renderScreen } from "../test/render";
import { makeKeptDrafts, type KeptDrafts } from "../ui/keptDrafts";

vi.mock("../api/commands", () => import("../test/apiMock"));

const { CategoriesTab } = await import("./CategoriesTab");
const { BrandsTab } = await import("./BrandsTab");
const { UnitsTab } = await import("./UnitsTab");
const { ProductsPage } = await import("./Products");

const owner = (modules: string[] = []) =>
  ({ modules, permissions: { canAddInventory: true } as Permissions }) as Partial<AppStatus>;

const category = (id: number, parentId: number | null, name: string): Category => ({
  id, parentId, code: "", name, name2: "", color: "#1F2A66", allowPurchase: false, commissionKind: "none",
  commissionValue: 0, loyaltyPointsPer100Rupees: 1, sortOrder: 0, isActive: true, products: 0,
});

afterEach(() => {
  cleanup();
  vi.clearAllMocks();
});

describe("categories", () => {
  it("lists sub-categories under their parent and offers only other top-level ones as parent", async () => {
    api.listCategories.mockResolvedValue([category(1, null, "Oils"), category(2, null, "Brakes"), category(3, 1, "Engine oil")]);
    renderScreen(<CategoriesTab />, { status: owner() });
    await screen.findAllByTestId("category-row");
    expect(screen.getAllByTestId("category-row").map((r) => (r as HTMLTableRowElement).cells[0].textContent)).toEqual(["Oils", "Engine oil", "Brakes"]);
    fireEvent.click(within(screen.getAllByTestId("category-row")[0]).getByRole("button", { name: "Edit" }));
    const dialog = screen.getByTestId("category-dialog");
    const choices = [...dialog.querySelectorAll('select[name="parentId"] option')].map((o) => o.textContent);
    expect(choices).toEqual(["Top level", "Brakes"]);
    expect(dialog.querySelector('[name="commissionKind"]')).toBeNull();
    expect(dialog.querySelector('[name="loyalty"]')).toBeNull();
  });

  it("sends a new category with the commission in basis points and stores the answered list", async () => {
    api.listCategories.mockResolvedValue([]);
    const answer = [category(4, null, "Filters")];
    api.saveCategory.mockResolvedValue(answer);
    const { client } = renderScreen(<CategoriesTab />, { status: owner(["commission", "loyalty"]) });
    fireEvent.click(await screen.findByRole("button", { name: "Add category" }));
    const dialog = screen.getByTestId("category-dialog");
    fireEvent.change(dialog.querySelector('[name="name"]')!, { target: { value: "Filters" } });
    fireEvent.change(dialog.querySelector('[name="commissionKind"]')!, { target: { value: "percent" } });
    fireEvent.change(dialog.querySelector('[name="commissionPercent"]')!, { target: { value: "2.5" } });
    fireEvent.change(dialog.querySelector('[name="loyalty"]')!, { target: { value: "3x" } });
    fireEvent.click(within(dialog).getByRole("button", { name: "Save" }));
    await waitFor(() => expect(screen.queryByTestId("category-dialog")).toBeNull());
    expect(api.saveCategory).toHaveBeenCalledWith(null, expect.objectContaining({
      name: "Filters", parentId: null, color: "#1F2A66", commissionKind: "percent", commissionValue: 250, loyaltyPointsPer100Rupees: 3,
    }));
    expect(client.getQueryData(queryKeys.categories())).toEqual(answer);
  });

  it("lets Save go again when an unreadable fixed amount comes back as 0", async () => {
    api.listCategories.mockResolvedValue([]);
    renderScreen(<CategoriesTab />, { status: owner(["commission"]) });
    fireEvent.click(await screen.findByRole("button", { name: "Add category" }));
    const dialog = screen.getByTestId("category-dialog");
    const kind = dialog.querySelector('[name="commissionKind"]')!;
    fireEvent.change(dialog.querySelector('[name="name"]')!, { target: { value: "Filters" } });
    fireEvent.change(kind, { target: { value: "fixed" } });
    fireEvent.change(dialog.querySelector('[name="commissionValue"]')!, { target: { value: "5x" } });
    const save = within(dialog).getByRole("button", { name: "Save" }) as HTMLButtonElement;
    expect(save.disabled).toBe(true);
    fireEvent.change(kind, { target: { value: "percent" } });
    fireEvent.change(kind, { target: { value: "fixed" } });
    expect(save.disabled).toBe(false);
  });
});

describe("brands", () => {
  it("switches an active brand off with its name", async () => {
    const shell: Brand = { id: 3, name: "Shell", isActive: true, products: 2 };
    api.listBrands.mockResolvedValue([shell]);
    api.saveBrand.mockResolvedValue([{ ...shell, isActive: false }]);
    renderScreen(<BrandsTab />, { status: owner() });
    fireEvent.click(await screen.findByRole("button", { name: "Inactive" }));
    await screen.findByRole("button", { name: "Active" });
    expect(api.saveBrand).toHaveBeenCalledWith(3, "Shell", false);
    expect(screen.getByTestId("brand-row").className).toBe("muted");
  });
});

describe("units", () => {
  it("loads a unit into the form for editing and refuses a factor with four decimals", async () => {
    api.listAllUnits.mockResolvedValue([
      { id: 1, code: "kg", name: "Kilogram", isFractional: true, isActive: true, products: 0 },
      { id: 2, code: "g", name: "Gram", isFractional: false, isActive: true, products: 0 },
    ]);
    api.listUnitConversions.mockResolvedValue([{ id: 1, fromUnitId: 1, fromCode: "kg", toUnitId: 2, toCode: "g", factorMilli: 1_000_000 }]);
    renderScreen(<UnitsTab />, { status: owner() });
    expect(await screen.findByText("1 kg = 1,000 g")).toBeTruthy();
    fireEvent.click(within(screen.getAllByTestId("unit-row")[0]).getByRole("button", { name: "Edit" }));
    const form = screen.getByTestId("unit-form");
    expect((form.querySelector('[name="code"]') as HTMLInputElement).value).toBe("kg");
    expect(within(form).getByRole("button", { name: "Save" })).toBeTruthy();
    fireEvent.click(within(form).getByRole("button", { name: "Cancel" }));
    expect(within(form).getByRole("button", { name: "Add unit" })).toBeTruthy();

    const conv = screen.getByTestId("conversion-form");
    fireEvent.change(within(conv).getByLabelText("From unit"), { target: { value: "1" } });
    fireEvent.change(within(conv).getByLabelText("To unit"), { target: { value: "2" } });
    fireEvent.change(conv.querySelector('[name="factor"]')!, { target: { value: "1.2345" } });
    expect(conv.querySelector('[name="factor"]')!.getAttribute("aria-invalid")).toBe("true");
    expect((within(conv).getByRole("button", { name: "Add conversion" }) as HTMLButtonElement).disabled).toBe(true);
  });
});

describe("catalogue forms kept for their user", () => {
  const as = (id: number) => ({ ...owner(), session: { id } } as Partial<AppStatus>);
  const box = (within: ParentNode, name: string) => within.querySelector<HTMLInputElement>(`[name="${name}"]`)!;
  const type = (el: Element, value: string) => fireEvent.change(el, { target: { value } });
  afterEach(() => window.localStorage.clear());

  it("opens a category edit again for the same user only, not once the category is gone, and a save forgets it", async () => {
    const brakes = category(2, null, "Brakes");
    api.listCategories.mockResolvedValue([category(1, null, "Oils"), brakes]);
    api.saveCategory.mockResolvedValue([brakes]);
    const drafts = makeKeptDrafts();
    const typeName = async () => {
      renderScreen(<CategoriesTab />, { status: as(1), keptDrafts: drafts });
      fireEvent.click(within((await screen.findAllByTestId("category-row"))[1]).getByRole("button", { name: "Edit" }));
      type(box(screen.getByTestId("category-dialog"), "name"), "Brake parts");
      type(box(screen.getByTestId("category-dialog"), "parentId"), "1");
      cleanup();
    };
    await typeName();
    renderScreen(<CategoriesTab />, { status: as(2), keptDrafts: drafts });
    await screen.findAllByTestId("category-row");
    expect(screen.queryByTestId("category-dialog")).toBeNull();
    cleanup();

    renderScreen(<CategoriesTab />, { status: as(1), keptDrafts: drafts });
    const dialog = await screen.findByTestId("category-dialog");
    within(dialog).getByRole("heading", { name: "Edit category" });
    expect(box(dialog, "name").value).toBe("Brake parts");
    fireEvent.click(within(dialog).getByRole("button", { name: "Save" }));
    await waitFor(() => expect(api.saveCategory).toHaveBeenCalledWith(2, expect.objectContaining({ name: "Brake parts", parentId: 1 })));
    await waitFor(() => expect(screen.queryByTestId("category-dialog")).toBeNull());
    expect(drafts.find(1, "categoryForm")).toBeNull();
    cleanup();

    await typeName();
    api.listCategories.mockResolvedValue([category(1, null, "Oils")]);
    renderScreen(<CategoriesTab />, { status: as(1), keptDrafts: drafts });
    await screen.findAllByTestId("category-row");
    await waitFor(() => expect(drafts.find(1, "categoryForm")).toBeNull());
    expect(screen.queryByTestId("category-dialog")).toBeNull();
  });

  it("keeps the unit and conversion lines and a new brand's name for the same user only until they are saved", async () => {
    api.listAllUnits.mockResolvedValue([
      { id: 1, code: "kg", name: "Kilogram", isFractional: true, isActive: true, products: 0 },
      { id: 2, code: "g", name: "Gram", isFractional: false, isActive: true, products: 0 },
    ]);
    api.listUnitConversions.mockResolvedValue([{ id: 5, fromUnitId: 1, fromCode: "kg", toUnitId: 2, toCode: "g", factorMilli: 1_000_000 }]);
    api.listBrands.mockResolvedValue([]);
    const drafts = makeKeptDrafts();
    const tabs = (id: number, store: KeptDrafts) => renderScreen(<><UnitsTab /><BrandsTab /></>, { status: as(id), keptDrafts: store });
    tabs(1, drafts);
    await screen.findByText("1 kg = 1,000 g");
    fireEvent.click(within(screen.getAllByTestId("unit-row")[1]).getByRole("button", { name: "Edit" }));
    type(box(screen.getByTestId("unit-form"), "name"), "Grams");
    fireEvent.click(within(screen.getByTestId("conversion-row")).getByRole("button", { name: "Edit" }));
    type(box(screen.getByTestId("conversion-form"), "factor"), "1000.5");
    type(screen.getByLabelText("Brand name"), "Castrol");
    cleanup();

    tabs(2, drafts);
    await screen.findByText("1 kg = 1,000 g");
    expect(box(screen.getByTestId("unit-form"), "name").value).toBe("");
    expect(box(screen.getByTestId("conversion-form"), "factor").value).toBe("");
    expect((screen.getByLabelText("Brand name") as HTMLInputElement).value).toBe("");
    cleanup();

    api.saveUnit.mockResolvedValue([]);
    api.saveUnitConversion.mockResolvedValue([]);
    api.saveBrand.mockResolvedValue([]);
    tabs(1, drafts);
    const units = screen.getByTestId("unit-form");
    const conv = screen.getByTestId("conversion-form");
    expect(box(units, "name").value).toBe("Grams");
    await waitFor(() => expect(box(conv, "factor").value).toBe("1000.5"));
    expect((screen.getByLabelText("Brand name") as HTMLInputElement).value).toBe("Castrol");
    fireEvent.click(within(units).getByRole("button", { name: "Save" }));
    fireEvent.click(within(conv).getByRole("button", { name: "Save" }));
    fireEvent.click(screen.getByRole("button", { name: "Add brand" }));
    await waitFor(() => expect(api.saveUnit).toHaveBeenCalledWith(2, expect.objectContaining({ code: "g", name: "Grams" })));
    await waitFor(() => expect(api.saveUnitConversion).toHaveBeenCalledWith(5, { fromUnitId: 1, toUnitId: 2, factorMilli: 1_000_500 }));
    await waitFor(() => expect(api.saveBrand).toHaveBeenCalledWith(null, "Castrol", true));
    await waitFor(() => expect(["unitForm", "unitConversion", "brandName"].map((f) => drafts.find(1, f))).toEqual([null, null, null]));
  });

  it.each([
    ["nothing kept", [], "products"],
    ["a brand's name", ["brandName"], "brands"],
    ["a conversion line", ["unitConversion"], "units"],
    ["a category and a unit line", ["unitForm", "categoryForm"], "categories"],
    ["another user's category", ["categoryForm@2"], "products"],
  ])("the products page opens on the tab holding the user's kept form: %s", (_case, kept, tab) => {
    api.searchProducts.mockResolvedValue({ rows: [], total: 0 });
    api.listCategories.mockResolvedValue([]);
    api.listBrands.mockResolvedValue([]);
    api.listAllUnits.mockResolvedValue([]);
    api.listUnitConversions.mockResolvedValue([]);
    const drafts = makeKeptDrafts();
    for (const name of kept) {
      const [form, user] = name.split("@");
      drafts.keep(Number(user ?? 1), form, {});
    }
    renderScreen(<ProductsPage />, { status: as(1), keptDrafts: drafts });
    expect(screen.getByRole("tab", { selected: true }).getAttribute("data-testid")).toBe(`products-tab-${tab}`);
  });
});
