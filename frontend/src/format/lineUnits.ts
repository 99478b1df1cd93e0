// The units a line of goods may be typed in on the stock screens, as a
// stock-in line is: the product's own (base) unit and every unit it comes in
// (its own packs, and the shop's units that convert to it), each with how
// many base milli-units one holds. The back end books a line by its unit's
// id, converting it to the base unit; the page names the units, reads the
// typed quantity by the chosen unit's rule and shows what the line comes to
// in the base unit.
import { parseQty } from "./format";
import type { UnitChoice } from "../generated/bindings";

/** One unit a line may be typed in; unitId null is the product's own (base) unit. */
export interface LineUnit {
  unitId: number | null;
  code: string;
  factorMilli: number;
  isFractional: boolean;
}

/** The part of a line its unit rules read: the typed quantity, the units offered and the one chosen. */
export interface UnitLine {
  qty: string;
  units: readonly LineUnit[];
  unitId: number | null;
}

/** a × b / c rounded half away from zero, exact for any safe integers. */
export function mulDivRound(a: number, b: number, c: number): number {
  const n = BigInt(Math.trunc(a)) * BigInt(Math.trunc(b));
  const d = BigInt(Math.trunc(c));
  if (d === 0n) return 0;
  const neg = (n < 0n) !== (d < 0n);
  const an = n < 0n ? -n : n;
  const ad = d < 0n ? -d : d;
  const q = (an * 2n + ad) / (ad * 2n);
  return Number(neg ? -q : q);
}

/**
 * A product's units from its unit choices (`product_units`): first the base
 * unit (named by `baseCode`; counted whole or not as its choice says, else as
 * `baseFractional`), then every other unit it comes in.
 */
export function lineUnitsOf(choices: readonly UnitChoice[], baseCode: string, baseFractional = true): LineUnit[] {
  const base = choices.find((c) => c.source === "base");
  return [
    { unitId: null, code: baseCode, factorMilli: 1000, isFractional: base ? base.isFractional : baseFractional },
    ...choices.filter((c) => c.source !== "base").map((c) => ({
      unitId: c.unitId, code: c.code, factorMilli: c.factorMilli, isFractional: c.isFractional,
    })),
  ];
}

/** The unit a line is typed in (the base unit when the chosen one is not offered). */
export function chosenUnit(line: Pick<UnitLine, "units" | "unitId">): LineUnit {
  return line.units.find((u) => u.unitId === line.unitId) ?? line.units[0] ?? {
    unitId: null, code: "", factorMilli: 1000, isFractional: true,
  };
}

/**
 * What is wrong with a line's quantity: "qty" when it does not read as a
 * quantity other than 0, "whole" when it is a part of a unit counted whole,
 * null when it is fine.
 */
export function lineQtyProblem(line: UnitLine): "qty" | "whole" | null {
  const qty = parseQty(line.qty);
  if (qty === null || qty === 0) return "qty";
  return chosenUnit(line).isFractional || qty % 1000 === 0 ? null : "whole";
}

/** What a line comes to in the product's own unit, in milli-units; null while its quantity does not read. */
export function baseQtyOf(line: UnitLine): number | null {
  if (lineQtyProblem(line) !== null) return null;
  return mulDivRound(parseQty(line.qty) ?? 0, chosenUnit(line).factorMilli, 1000);
}
