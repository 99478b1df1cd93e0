// @vitest-environment jsdom
// The item box on a fake command layer: the exact match taken over the
// first suggestion, a scanner's burst added in scan order however the
// answers come back, scale labels, codes not found, and Escape kept from
// the page.
import { cleanup, fireEvent, screen, waitFor } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { applyRegion, regionForCountry } from "../format/region";
import type { ProductRow } from "../generated/bindings";
import { api } from "../test/apiMock";
import { renderScreen } from "../test/render";

vi.mock("../api/commands", () => import("../test/apiMock"));

const { ItemSearch } = await import("./ItemSearch");

const row = (variantId: number, code: string, barcode = ""): ProductRow => ({
  id: variantId, variantId, kind: "stock", name: `Item ${code}`, name2: "", code, barcode, categoryId: null, categoryName: null,
  brandName: null, unitCode: "pcs", isFractional: false, saleUnitId: 3, salePricePaisa: 90_000, retailPricePaisa: 10_000,
  discountedPricePaisa: null, costPaisa: null, stockMilli: 0, reorderPointMilli: 0, isActive: true, oilGrade: "", tyreSize: null,
  partNumber: null, rackLocation: "", variantLabel: "",
  sellableMilli: 0, expiredMilli: 0,
});

const box = () => screen.getByTestId("item-search") as HTMLInputElement;
const type = (text: string) => fireEvent.change(box(), { target: { value: text } });
const enter = () => fireEvent.keyDown(box(), { key: "Enter" });

function deferred<T>() {
  let resolve!: (v: T) => void;
  const promise = new Promise<T>((r) => (resolve = r));
  return { promise, resolve };
}

beforeEach(() => applyRegion(regionForCountry("PK", "Asia/Karachi")));
afterEach(() => {
  cleanup();
  vi.clearAllMocks();
});

describe("item box", () => {
  it("adds three of the exact match on Enter, not the first suggestion", async () => {
    api.searchProducts.mockResolvedValue({ rows: [row(1, "ABCD"), row(2, "ABC")], total: 2 });
    const onAdd = vi.fn();
    renderScreen(<ItemSearch onAdd={onAdd} placeholder="Scan" />);
    type("3*ABC");
    await screen.findByText("Item ABCD");
    enter();
    expect(onAdd).toHaveBeenCalledWith(expect.objectContaining({ variantId: 2 }), 3000);
    expect(box().value).toBe("");
    // The suggestion search asked once for the code, without the quantity.
    expect(api.searchProducts).toHaveBeenCalledWith(expect.objectContaining({ q: "ABC", limit: 8 }));
  });

  it("adds a burst of scans in scan order, whatever order the answers come in", async () => {
    const answers = ["A1", "B2", "C3", "D4", "E5"].map((code) => ({ code, wait: deferred<{ rows: ProductRow[]; total: number }>() }));
    api.searchProducts.mockImplementation((f: { q: string }) => answers.find((a) => a.code === f.q)!.wait.promise);
    const onAdd = vi.fn();
    renderScreen(<ItemSearch onAdd={onAdd} placeholder="Scan" />);
    for (const a of answers) {
      type(a.code);
      enter();
    }
    // Answers arrive last first; each look-up starts only after the one before it.
    answers.slice().reverse().forEach((a, i) => a.wait.resolve({ rows: [row(i + 10, a.code)], total: 1 }));
    await waitFor(() => expect(onAdd).toHaveBeenCalledTimes(5));
    expect(onAdd.mock.calls.map(([r]) => r.code)).toEqual(["A1", "B2", "C3", "D4", "E5"]);
    expect(api.searchProducts.mock.calls.filter(([f]) => f.limit === 5)).toHaveLength(5);
  });

  it("adds a scale label's item in its base unit with the label's quantity", async () => {
    api.resolveScale.mockResolvedValue({ row: row(7, "APL"), qtyMilli: 1250 });
    const onAdd = vi.fn();
    renderScreen(<ItemSearch onAdd={onAdd} placeholder="Scan" />);
    type("4*2100001012504");
    enter();
    await waitFor(() => expect(onAdd).toHaveBeenCalledTimes(1));
    expect(onAdd).toHaveBeenCalledWith(expect.objectContaining({ variantId: 7, saleUnitId: null, salePricePaisa: null }), 1250);
    expect(api.resolveScale).toHaveBeenCalledWith("2100001012504");
  });

  it("finds a long barcode that is no scale label through the product search", async () => {
    api.resolveScale.mockResolvedValue(null);
    api.searchProducts.mockResolvedValue({ rows: [row(1, "X"), row(8, "Y", "8964000000012")], total: 2 });
    const onAdd = vi.fn();
    renderScreen(<ItemSearch onAdd={onAdd} placeholder="Scan" />);
    type("2x8964000000012");
    enter();
    await waitFor(() => expect(onAdd).toHaveBeenCalledWith(expect.objectContaining({ variantId: 8 }), 2000));
  });

  it.each([
    ["nothing found", () => api.searchProducts.mockResolvedValue({ rows: [], total: 0 })],
    ["a failed search", () => api.searchProducts.mockRejectedValue(new Error("down"))],
    ["a scale label of an unknown item", () => api.resolveScale.mockRejectedValue(new Error("errors.scaleItem"))],
  ])("reports the code after %s until the text changes", async (_name, arrange) => {
    arrange();
    const onAdd = vi.fn();
    renderScreen(<ItemSearch onAdd={onAdd} placeholder="Scan" />);
    const code = _name.includes("scale") ? "2199999000001" : "NOPE";
    type(code);
    enter();
    expect((await screen.findByTestId("item-not-found")).textContent).toBe(`Nothing found for “${code}”.`);
    expect(onAdd).not.toHaveBeenCalled();
    type("x");
    expect(screen.queryByTestId("item-not-found")).toBeNull();
  });

  it("looks up 0*ABC as the code itself, one of it", async () => {
    api.searchProducts.mockResolvedValue({ rows: [row(3, "0*ABC")], total: 1 });
    const onAdd = vi.fn();
    renderScreen(<ItemSearch onAdd={onAdd} placeholder="Scan" />);
    type("0*ABC");
    enter();
    await waitFor(() => expect(onAdd).toHaveBeenCalledWith(expect.objectContaining({ variantId: 3 }), 1000));
  });

  it("empties itself on Escape and keeps the key from the page", () => {
    const pageKeys = vi.fn();
    window.addEventListener("keydown", pageKeys);
    renderScreen(<ItemSearch onAdd={vi.fn()} placeholder="Scan" />);
    type("oil");
    fireEvent.keyDown(box(), { key: "Escape" });
    expect(box().value).toBe("");
    expect(pageKeys).not.toHaveBeenCalled();
    // An empty box lets Escape through to the page.
    fireEvent.keyDown(box(), { key: "Escape" });
    expect(pageKeys).toHaveBeenCalledTimes(1);
    window.removeEventListener("keydown", pageKeys);
  });
});

describe("the stock a found item shows", () => {
  // A strip whose only batch expired: 4 on hand, none of it to sell.
  const expired: ProductRow = { ...row(4, "EXP"), stockMilli: 4000, sellableMilli: 0, expiredMilli: 4000 };
  const mixed: ProductRow = { ...row(5, "MIX"), stockMilli: 5000, sellableMilli: 2000, expiredMilli: 3000 };
  const plain: ProductRow = { ...row(6, "PLN"), stockMilli: 7000, sellableMilli: 7000 };
  const labour: ProductRow = { ...row(7, "LAB"), kind: "service", unitCode: null };

  async function shown(forSale: boolean) {
    api.searchProducts.mockResolvedValue({ rows: [expired, mixed, plain, labour], total: 4 });
    renderScreen(<ItemSearch onAdd={vi.fn()} placeholder="Scan" forSale={forSale} />);
    type("item");
    await screen.findByText("Item EXP");
    return screen.getAllByRole("option").map((o) => {
      const details = o.querySelector(".suggestion-details")!;
      return { text: details.textContent, out: details.querySelector(".stock-out") !== null };
    });
  }

  it("at the counter: the stock that may be sold, the expired apart", async () => {
    expect(await shown(true)).toEqual([
      { text: "EXP 0 pcs · expired 4 pcs (not for sale)", out: true },
      { text: "MIX 2 pcs · expired 3 pcs (not for sale)", out: false },
      { text: "PLN 7 pcs", out: false },
      { text: "LAB", out: false },
    ]);
  });

  it("elsewhere: all stock on hand", async () => {
    expect(await shown(false)).toEqual([
      { text: "EXP 4 pcs", out: false },
      { text: "MIX 5 pcs", out: false },
      { text: "PLN 7 pcs", out: false },
      { text: "LAB", out: false },
    ]);
  });
});
