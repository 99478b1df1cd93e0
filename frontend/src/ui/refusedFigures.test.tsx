// @vitest-environment jsdom
// A figure worked out from a box (what a line comes to in its base unit, a
// pack's price at the sale price, a month's target reached or short) is
// never shown from the last entry that read while the box shows one that
// does not: it shows "—" (or no mark), and comes back once the box reads.
// The stock screens' own cases (a transfer or stock-in line's base count,
// a stock-in's Paid now, an opening of packs) are held in their screens'
// tests.
import { cleanup, fireEvent, screen, waitFor, within } from "@testing-library/react";
import { useState } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { applyRegion, regionForCountry } from "../format/region";
import type { DraftLine, Permissions, ResolvedLine } from "../generated/bindings";
import type { AppStatus } from "../shell/appStatus";
import { api } from "../test/apiMock";
import { renderScreen } from "../test/render";

vi.mock("../api/commands", () => import("../test/apiMock"));

const { PosLinesTable } = await import("../pos/PosLinesTable");
const { ProductFormDialog } = await import("../products/ProductFormDialog");
const { TargetsTab } = await import("../retail/TargetsTab");

/** A counter line of one strip of 10 tablets, as the preview resolved it. */
function StripLine() {
  const [lines, setLines] = useState<DraftLine[]>([{
    kind: "product", variantId: 5, freeServiceId: null, qtyMilli: 1000, unitPricePaisa: 25_000, discountedPricePaisa: null,
    lineDiscountPaisa: 0, vehicleType: null, serials: [], batchId: null, saleUnitId: 4,
  }]);
  const strip: ResolvedLine = {
    description: "Panadol", name2: "", code: "PN", unitCode: "strip", isFractional: false, baseUnitCode: "tab",
    baseQtyMilli: 10_000, units: [], unitPricePaisa: 25_000, stockMilli: 40_000, expiredMilli: 0, serialized: false,
    batched: false, tyre: false, unitsIn: [],
  };
  return (
    <PosLinesTable lines={lines} resolved={[strip]} lineTotals={undefined} warnings={[]}
      settings={{ itemizedDiscounts: false, priceEditMode: "catalogue" }} staff={[]} vehicleType={null} memberships={null}
      onChange={(i, patch) => setLines((ls) => ls.map((l, j) => (j === i ? { ...l, ...patch } : l)))} onRemove={() => {}} />
  );
}

const status = (modules: string[]) =>
  ({ modules, productFields: [], industry: "", permissions: { canAddInventory: true } as Permissions }) as Partial<AppStatus>;

/** A new product at Rs. 1,000 sold also by the carton of 12: its carton price box suggests Rs. 12,000. */
async function cartonOfTwelve() {
  api.productLookups.mockResolvedValue({
    categories: [], brands: [], suppliers: [],
    units: [{ id: 1, code: "pcs", name: "Piece", isFractional: false }, { id: 2, code: "carton", name: "Carton", isFractional: false }],
  });
  api.convertUnits.mockResolvedValue(null);
  renderScreen(<ProductFormDialog detail={null} onClose={() => {}} onSaved={() => {}} />, { status: status([]) });
  await screen.findByRole("option", { name: "Piece" });
  fireEvent.change(document.querySelector('[name="unitId"]')!, { target: { value: "1" } });
  fireEvent.change(document.querySelector('[name="retailPrice"]')!, { target: { value: "1000" } });
  fireEvent.click(screen.getByRole("button", { name: "Add a unit or pack" }));
  const pack = await screen.findByTestId("pack-row");
  await waitFor(() => expect((within(pack).getByLabelText("How many in it") as HTMLInputElement).value).toBe("12"));
  fireEvent.click(within(pack).getByLabelText("Sell at the counter"));
  return () => (within(pack).getByLabelText("Price per Carton") as HTMLInputElement).placeholder;
}

beforeEach(() => {
  applyRegion(regionForCountry("PK", "Asia/Karachi"));
  api.variantLots.mockResolvedValue({ serials: [], batches: [] });
});
afterEach(() => {
  cleanup();
  vi.clearAllMocks();
});

describe("a figure beside a refused box", () => {
  it.each<[string, () => Promise<() => string>, () => HTMLElement, string, string, string]>([
    ["a counter line's count in the base unit", async () => {
      renderScreen(<StripLine />);
      return () => screen.getByTestId("base-qty").textContent ?? "";
    }, () => screen.getByLabelText("Quantity of line 1"), "1.5", "= 10 tab", "—"],
    ["a pack's price at the sale price, its size refused", cartonOfTwelve,
      () => screen.getByLabelText("How many in it"), "1.5x", "12,000", "—"],
    ["a pack's price at the sale price, the sale price refused", cartonOfTwelve,
      () => document.querySelector<HTMLElement>('[name="retailPrice"]')!, "10oo", "12,000", "—"],
    ["a month's target reached or short", async () => {
      api.salesTargets.mockResolvedValue([{
        staffId: 4, staff: "Bilal", targetsPaisa: [0, 500_000, ...Array(10).fill(0)], achievedPaisa: [0, 400_000, ...Array(10).fill(0)],
      }]);
      renderScreen(<TargetsTab />, { status: status(["targets"]) });
      const block = await screen.findByTestId("target-row");
      // The month's sold cell: its mark says whether the target the box shows was reached.
      return () => block.querySelectorAll("tbody tr")[1].querySelectorAll("td")[1].className;
    }, () => screen.getByLabelText("Target for Feb"), "5,0oo", "num target-short", "num"],
  ])("%s shows none while the box does not read", async (_name, open, boxOf, refused, before, after) => {
    const figure = await open();
    const box = boxOf() as HTMLInputElement;
    const good = box.value;
    expect(figure()).toBe(before);
    fireEvent.change(box, { target: { value: refused } });
    await waitFor(() => expect(figure()).toBe(after));
    expect(box.getAttribute("aria-invalid")).toBe("true");
    fireEvent.change(box, { target: { value: good } });
    await waitFor(() => expect(figure()).toBe(before));
  });

  it("makes no variant at a sale price its box no longer shows", async () => {
    api.productLookups.mockResolvedValue({ categories: [], brands: [], suppliers: [], units: [] });
    renderScreen(<ProductFormDialog detail={null} onClose={() => {}} onSaved={() => {}} />, { status: status(["variants"]) });
    await waitFor(() => expect(api.productLookups).toHaveBeenCalled());
    const price = document.querySelector('[name="retailPrice"]')!;
    fireEvent.change(price, { target: { value: "1500" } });
    fireEvent.change(document.querySelector('[name="option1Values"]')!, { target: { value: "S, M" } });
    fireEvent.change(price, { target: { value: "15oo" } });
    const make = screen.getByTestId("make-variants") as HTMLButtonElement;
    expect(make.disabled).toBe(true);
    expect(screen.getByText("Correct the sale price first: new variants start at it.")).toBeTruthy();
    fireEvent.click(make);
    expect(screen.queryAllByTestId("variant-row")).toEqual([]);
    fireEvent.change(price, { target: { value: "1600" } });
    fireEvent.click(make);
    expect((screen.getByLabelText("Sale price S") as HTMLInputElement).value).toBe("1600");
  });
});
