// @vitest-environment jsdom
// The lines table: serials set the quantity, tyre positions are capped by
// the whole units, a unit switch takes that unit's price, only labour
// lines get a price box while prices come from the catalogue, a line box
// clicked into takes what is typed whole, and a wash taken from a
// membership says so and has neither price nor discount box.
import { cleanup, fireEvent, screen, waitFor, within } from "@testing-library/react";
import { useState } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { applyRegion, regionForCountry } from "../format/region";
import type { DraftLine, LineTotals, ResolvedLine, UnitIn, Warning } from "../generated/bindings";
import { api } from "../test/apiMock";
import { renderScreen } from "../test/render";
import { labourLine } from "./logic";

vi.mock("../api/commands", () => import("../test/apiMock"));

const { PosLinesTable } = await import("./PosLinesTable");

const resolved = (over: Partial<ResolvedLine> = {}): ResolvedLine => ({
  description: "Phone X", name2: "", code: "PX", unitCode: "pcs", isFractional: false, baseUnitCode: "pcs", baseQtyMilli: 1000,
  units: [], unitPricePaisa: 5_000_000, stockMilli: 4000, expiredMilli: 0, serialized: false, batched: false, tyre: false, unitsIn: [], ...over,
});

const item = (over: Partial<DraftLine> = {}): DraftLine => ({
  kind: "product", variantId: 5, freeServiceId: null, qtyMilli: 1000, unitPricePaisa: 5_000_000, discountedPricePaisa: null,
  lineDiscountPaisa: 0, vehicleType: null, serials: [], batchId: null, saleUnitId: null, ...over,
});

let current: DraftLine[] = [];

function Table(props: {
  lines: DraftLine[]; resolved: ResolvedLine[]; vehicleType?: string | null; priceEditMode?: string; itemizedDiscounts?: boolean;
  lineTotals?: LineTotals[]; warnings?: Warning[];
}) {
  const [lines, setLines] = useState(props.lines);
  current = lines;
  return (
    <PosLinesTable lines={lines} resolved={props.resolved} lineTotals={props.lineTotals} warnings={props.warnings ?? []}
      settings={{ itemizedDiscounts: props.itemizedDiscounts ?? false, priceEditMode: props.priceEditMode ?? "catalogue" }} staff={[]}
      vehicleType={props.vehicleType ?? null} memberships={null}
      onChange={(i, patch) => setLines((ls) => ls.map((l, j) => (j === i ? { ...l, ...patch } : l)))}
      onRemove={(i) => setLines((ls) => ls.filter((_, j) => j !== i))} />
  );
}

beforeEach(() => {
  applyRegion(regionForCountry("PK", "Asia/Karachi"));
  api.variantLots.mockResolvedValue({ serials: ["IMEI-1", "IMEI-2", "IMEI-3"], batches: [] });
});
afterEach(() => {
  cleanup();
  vi.clearAllMocks();
});

describe("lines table", () => {
  it("sets the quantity from the serials scanned, and keeps it when they are all removed", async () => {
    renderScreen(<Table lines={[item()]} resolved={[resolved({ serialized: true })]} />);
    const serialBox = screen.getByLabelText("Scan serial / IMEI");
    for (const s of ["IMEI-1", "IMEI-2", "IMEI-2", "IMEI-3"]) {
      fireEvent.change(serialBox, { target: { value: s } });
      fireEvent.keyDown(serialBox, { key: "Enter" });
    }
    expect(current[0]).toMatchObject({ serials: ["IMEI-1", "IMEI-2", "IMEI-3"], qtyMilli: 3000 });
    expect((screen.getByLabelText("Quantity of line 1") as HTMLInputElement).value).toBe("3");
    // Taken off, the serials leave the three units to be scanned again: no quantity goes down behind the person.
    for (const s of ["IMEI-1", "IMEI-2", "IMEI-3"]) fireEvent.click(screen.getByRole("button", { name: `Remove ${s}` }));
    expect(current[0]).toMatchObject({ serials: [], qtyMilli: 3000 });
    await waitFor(() => expect(api.variantLots).toHaveBeenCalledWith(5, null));
  });

  it("shows beside each chip of a buy-back what the save will do with it, and takes one chip a unit", () => {
    const unitsIn: UnitIn[] = [
      { serial: "IMEI-1", fate: "from_sale", invoiceNo: "INV-0003", customer: "Asma", status: null, messageKey: "", detailKey: "", detailValues: [] },
      {
        serial: "IMEI-2", fate: "refused", invoiceNo: null, customer: null, status: null, messageKey: "errors.serialInStock",
        detailKey: "errors.serialInWarehouse", detailValues: [{ name: "serial", value: "IMEI-2" }, { name: "warehouse", value: "Main" }],
      },
    ];
    const line = item({ kind: "buyback", qtyMilli: -3000, serials: ["IMEI-1", "IMEI-2"] });
    renderScreen(<Table lines={[line]} resolved={[resolved({ serialized: true, unitsIn })]}
      warnings={[{ line: 1, key: "pos.serialsNeeded" }]} />);
    // Three phones bought, two IMEIs typed: the line asks for the one missing.
    expect(screen.getByTestId("line-warning").textContent).toBe("Scan 1 more serial number.");
    const serialBox = screen.getByLabelText("Scan serial / IMEI");
    // The same phone with spaces and small letters is the chip already there; a third phone is a chip of its own.
    for (const s of ["imei 1", "IMEI-3"]) {
      fireEvent.change(serialBox, { target: { value: s } });
      fireEvent.keyDown(serialBox, { key: "Enter" });
    }
    expect(current[0]).toMatchObject({ serials: ["IMEI-1", "IMEI-2", "IMEI-3"], qtyMilli: -3000 });
    const units = screen.getAllByTestId("serial-chip").map((chip) => ({
      chip: chip.firstChild?.textContent, refused: chip.dataset.refused ?? null,
      word: chip.parentElement?.querySelector('[data-testid="serial-word"]')?.textContent ?? null,
    }));
    expect(units).toEqual([
      { chip: "IMEI-1", refused: null, word: "Sold on INV-0003 to Asma: comes back from that sale, whose warranty and return end." },
      { chip: "IMEI-2", refused: "true", word: "Cannot be taken in: That serial number is already in stock. IMEI-2 is in Main." },
      // Not read by a preview yet: no word is shown for it.
      { chip: "IMEI-3", refused: null, word: null },
    ]);
  });

  it.each([
    ["a car", "car", ["Front left", "Front right", "Rear left", "Rear right", "Spare"]],
    ["a bike", "bike", ["Front", "Rear"]],
  ])("lets two tyre positions of %s be chosen on a line of two", (_name, type, names) => {
    renderScreen(<Table lines={[item({ qtyMilli: 2000, tyrePositions: [] })]} resolved={[resolved({ tyre: true })]} vehicleType={type} />);
    const group = screen.getByRole("group");
    const buttons = within(group).getAllByRole("button");
    expect(buttons.map((b) => b.textContent)).toEqual(names);
    fireEvent.click(buttons[0]);
    fireEvent.click(buttons[1]);
    expect(current[0].tyrePositions).toHaveLength(2);
    expect(buttons.slice(2).every((b) => (b as HTMLButtonElement).disabled)).toBe(true);
    fireEvent.click(buttons[0]);
    expect(buttons.slice(2).some((b) => (b as HTMLButtonElement).disabled)).toBe(false);
  });

  it("takes a unit's price on switching to it, and no sale unit back in the base unit", () => {
    const units = [
      { unitId: 1, code: "pcs", name: "Piece", isFractional: false, factorMilli: 1000, source: "base", sellable: true, pricePaisa: 10_000 },
      { unitId: 9, code: "box", name: "Box", isFractional: false, factorMilli: 12000, source: "product", sellable: true, pricePaisa: 110_000 },
    ];
    renderScreen(<Table lines={[item({ unitPricePaisa: 10_000 })]} resolved={[resolved({ units })]} />);
    const unit = screen.getByLabelText("Unit for line 1");
    fireEvent.change(unit, { target: { value: "9" } });
    expect(current[0]).toMatchObject({ saleUnitId: 9, unitPricePaisa: 110_000 });
    fireEvent.change(unit, { target: { value: "1" } });
    expect(current[0]).toMatchObject({ saleUnitId: null, unitPricePaisa: 10_000 });
  });

  it.each([
    ["catalogue", ["Price of line 2"]],
    ["editable", ["Price of line 1", "Price of line 2"]],
  ])("with prices from the %s gives price boxes to %j", (mode, boxes) => {
    renderScreen(<Table lines={[item(), labourLine([])]} resolved={[resolved(), resolved({ description: "" })]} priceEditMode={mode} />);
    expect(screen.queryAllByLabelText(/^Price of line/).map((b) => b.getAttribute("aria-label"))).toEqual(boxes);
  });

  it.each(["catalogue", "editable"])("shows a wash taken from a membership as Membership, with no price or discount box (prices from the %s)", (mode) => {
    const wash = item({ kind: "package", vehicleType: "car" });
    renderScreen(<Table lines={[wash, { ...wash, membershipId: 4 }]} resolved={[resolved(), resolved()]} priceEditMode={mode}
      itemizedDiscounts />);
    const [paid, fromCard] = screen.getAllByTestId("pos-line");
    expect(within(fromCard).getByTestId("line-membership").textContent).toBe("Membership");
    expect(within(fromCard).queryByLabelText(/^(Price|Discount) of line/)).toBeNull();
    expect(within(paid).queryByTestId("line-membership")).toBeNull();
    expect(within(paid).getByLabelText("Discount of line 1")).not.toBeNull();
  });

  it.each(["Quantity of line 1", "Price of line 1", "Discount of line 1"])(
    "selects what %s shows when it is clicked into, so typing replaces it", (name) => {
      renderScreen(<Table lines={[item()]} resolved={[resolved()]} priceEditMode="editable" itemizedDiscounts />);
      const box = screen.getByLabelText(name) as HTMLInputElement;
      expect(box.value).not.toBe("");
      fireEvent.mouseDown(box);
      box.focus();
      expect([box.selectionStart, box.selectionEnd]).toEqual([0, box.value.length]);
      // The release of that click may not put the caret back; a later click into the focused box may.
      expect(fireEvent.mouseUp(box)).toBe(false);
      fireEvent.mouseDown(box);
      expect(fireEvent.mouseUp(box)).toBe(true);
    });

  it.each([
    ["a labour price", "Price of line 2", "16o", "160"],
    ["a line discount", "Discount of line 1", "10%", "10"],
    ["a quantity", "Quantity of line 1", "1.5", "2"],
  ])("shows no amount for a line while %s does not read, and only for that line", async (_name, box, refused, good) => {
    const totals = (lineTotalPaisa: number): LineTotals => ({
      chargedPricePaisa: lineTotalPaisa, grossPaisa: lineTotalPaisa, itemizedDiscountPaisa: 0, lineDiscountPaisa: 0,
      lineTotalPaisa, taxPaisa: 0,
    });
    renderScreen(<Table lines={[item(), { ...labourLine([]), unitPricePaisa: 1600 }]}
      resolved={[resolved(), resolved({ description: "" })]} lineTotals={[totals(5_000_000), totals(1600)]} itemizedDiscounts />);
    const amounts = () => screen.getAllByTestId("line-amount").map((c) => c.textContent);
    expect(amounts()).toEqual(["Rs. 50,000", "Rs. 16"]);
    const before = current.map((l) => ({ ...l }));
    fireEvent.change(screen.getByLabelText(box), { target: { value: refused } });
    expect(screen.getByLabelText(box).getAttribute("aria-invalid")).toBe("true");
    const row = box.endsWith("line 2") ? 1 : 0;
    await waitFor(() => expect(amounts()[row]).toBe("—"));
    expect(amounts()[1 - row]).not.toBe("—");
    expect(current).toEqual(before);
    fireEvent.change(screen.getByLabelText(box), { target: { value: good } });
    await waitFor(() => expect(amounts()[row]).not.toBe("—"));
  });

  it("removes a line and moves the next one up", () => {
    renderScreen(<Table lines={[item(), item({ variantId: 6 })]} resolved={[resolved(), resolved()]} />);
    fireEvent.click(screen.getByRole("button", { name: "Remove line 1" }));
    expect(current.map((l) => l.variantId)).toEqual([6]);
  });
});
