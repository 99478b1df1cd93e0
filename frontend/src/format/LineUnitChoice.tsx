// How a line's unit is chosen and named where goods are typed in a unit the
// product comes in (a stock-in, a transfer): a choice of its units when it
// has several, the base unit shown by its code and the others as "box of
// 100 tab"; and what the line comes to in the base unit ("= 200 tab"),
// "—" while its quantity does not read.
import { useTranslation } from "react-i18next";
import { formatQty, formatQtyWithUnit } from "./format";
import { baseQtyOf, chosenUnit, type LineUnit, type UnitLine } from "./lineUnits";

/** How a unit is named in the unit choice. */
export function useUnitName(): (unit: LineUnit, baseCode: string) => string {
  const { t } = useTranslation();
  return (unit, baseCode) => unit.unitId === null
    ? unit.code || t("purchases.each")
    : t("purchases.unitOf", { unit: unit.code, qty: formatQty(unit.factorMilli), base: baseCode || t("purchases.each") });
}

/** The unit of a line: a choice of its units (`label` names it), or the one unit's code. */
export function LineUnitChoice(props: {
  units: readonly LineUnit[];
  unitId: number | null;
  baseCode: string;
  label: string;
  onChange: (unitId: number | null) => void;
}) {
  const { t } = useTranslation();
  const unitName = useUnitName();
  if (props.units.length <= 1) {
    const code = chosenUnit(props).code || props.baseCode || t("purchases.each");
    return <span className="qty-unit" data-testid="qty-unit">{code}</span>;
  }
  return (
    <select aria-label={props.label} value={props.unitId ?? ""}
      onChange={(e) => props.onChange(e.target.value === "" ? null : Number(e.target.value))}>
      {props.units.map((u) => <option key={u.unitId ?? ""} value={u.unitId ?? ""}>{unitName(u, props.baseCode)}</option>)}
    </select>
  );
}

/** What a line typed in a pack comes to in the base unit; nothing for a line in the base unit. */
export function BaseQty(props: { line: UnitLine; baseCode: string }) {
  const { t } = useTranslation();
  if (chosenUnit(props.line).unitId === null) return null;
  const base = baseQtyOf(props.line);
  return (
    <span className="muted small base-qty" data-testid="base-qty">
      {base === null ? "—" : t("purchases.baseQty", { qty: formatQtyWithUnit(base, props.baseCode) })}
    </span>
  );
}
