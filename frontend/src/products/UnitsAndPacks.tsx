// The units an item is bought and sold in: one row per pack size (a unit and
// how many base units it holds, whether the counter sells it and at what
// price), the counter's starting unit, and "Add a unit or pack".
import { useEffect, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import { useKeptText } from "../ui/keptBoxes";
import { formatAmount, formatQty } from "../format/format";
import { MoneyField } from "../format/MoneyField";
import type { ProductData, PurchaseUnit, Unit } from "../generated/bindings";
import { api } from "../api/commands";
import { factorMilli, packPricePlaceholder, withoutUnsoldCounterUnit } from "./logic";
import { Check } from "../ui/Check";
import { useInvalidFields } from "../ui/useInvalidFields";
import { selectOnFocus } from "../format/selectOnFocus";

/** The pack size of a unit with no conversion to the base unit: 12 base units. */
export const DEFAULT_PACK_MILLI = 12_000;

async function factorBetween(fromUnitId: number, toUnitId: number): Promise<number | null> {
  try {
    const answer = await api.convertUnits(fromUnitId, toUnitId);
    return typeof answer === "number" && answer > 0 ? answer : null;
  } catch {
    return null;
  }
}

export function UnitsAndPacks(props: {
  data: ProductData;
  /** Whether the product's sale price box reads: a pack's suggested price is worked out from it. */
  salePriceReads: boolean;
  units: readonly Unit[];
  onChange: (change: (d: ProductData) => ProductData) => void;
  /** Whether every pack size box reads (stable across renders). */
  onValidity: (key: string, valid: boolean) => void;
}) {
  const { t } = useTranslation();
  const { data, units } = props;
  const packs = data.purchaseUnits ?? [];
  const nextKey = useRef(packs.length);
  const [rows, setRows] = useState(() => packs.map((p, i) => ({ key: i, text: formatQty(p.factorMilli) })));
  const allValid = rows.every((r) => factorMilli(r.text) !== null);
  const { onValidity } = props;
  useEffect(() => {
    onValidity("factors", allValid);
  }, [allValid, onValidity]);
  useEffect(() => () => onValidity("factors", true), [onValidity]);
  // A pack's counter price that does not read holds the product's save as a size does.
  const box = useRef<HTMLDivElement>(null);
  const pricesRead = useInvalidFields(box).fields.length === 0;
  useEffect(() => {
    onValidity("prices", pricesRead);
  }, [pricesRead, onValidity]);
  useEffect(() => () => onValidity("prices", true), [onValidity]);

  const base = units.find((u) => u.id === data.unitId);
  if (!base) return <p className="note">{t("products.unitFirst")}</p>;
  const unitName = (id: number) => units.find((u) => u.id === id)?.name ?? "";

  const setPack = (i: number, patch: Partial<PurchaseUnit>) =>
    props.onChange((d) => withoutUnsoldCounterUnit({
      ...d, purchaseUnits: (d.purchaseUnits ?? []).map((p, j) => (j === i ? { ...p, ...patch } : p)),
    }));
  const setText = (i: number, text: string) => setRows((list) => list.map((r, j) => (j === i ? { ...r, text } : r)));
  const remove = (i: number) => {
    setRows((list) => list.filter((_, j) => j !== i));
    props.onChange((d) => withoutUnsoldCounterUnit({ ...d, purchaseUnits: (d.purchaseUnits ?? []).filter((_, j) => j !== i) }));
  };
  const chooseUnit = async (i: number, unitId: number) => {
    setPack(i, { unitId });
    const factor = await factorBetween(unitId, base.id);
    if (factor !== null) {
      setPack(i, { factorMilli: factor });
      setText(i, formatQty(factor));
    }
  };
  const add = async () => {
    const free = units.find((u) => u.id !== base.id && !packs.some((p) => p.unitId === u.id));
    if (!free) return;
    const factor = (await factorBetween(free.id, base.id)) ?? DEFAULT_PACK_MILLI;
    setRows((list) => [...list, { key: nextKey.current++, text: formatQty(factor) }]);
    props.onChange((d) => ({
      ...d, purchaseUnits: [...(d.purchaseUnits ?? []), { unitId: free.id, factorMilli: factor, sellable: false, salePricePaisa: null }],
    }));
  };
  const sellable = packs.filter((p) => p.sellable);

  return (
    <div className="units-and-packs" ref={box}>
      {packs.map((p, i) => {
        const row = rows[i];
        if (!row) return null;
        const name = unitName(p.unitId);
        return (
          <div className="pack-row" key={row.key} data-testid="pack-row">
            <span>{t("products.one")}</span>
            <select aria-label={t("products.unit")} value={p.unitId} onChange={(e) => void chooseUnit(i, Number(e.target.value))}>
              {units.filter((u) => u.id !== base.id).map((u) => <option key={u.id} value={u.id}>{u.name}</option>)}
            </select>
            <span>=</span>
            <FactorBox text={row.text} factorMilli={p.factorMilli} label={t("products.howMany")} onBack={(text) => setText(i, text)}
              onText={(text) => {
                setText(i, text);
                const f = factorMilli(text);
                if (f !== null && f !== p.factorMilli) setPack(i, { factorMilli: f });
              }} />
            <span>{base.name}</span>
            <Check checked={p.sellable ?? false} onChange={(on) => setPack(i, on ? { sellable: true } : { sellable: false, salePricePaisa: null })} label={t("products.sellAtCounter")} />
            {p.sellable && (
              <MoneyField optional aria-label={t("products.pricePer", { unit: name })} value={p.salePricePaisa ?? null}
                placeholder={props.salePriceReads && factorMilli(row.text) !== null
                  ? formatAmount(packPricePlaceholder(data.retailPricePaisa, p.factorMilli)) : "—"}
                onChange={(v) => setPack(i, { salePricePaisa: v })} />
            )}
            <button type="button" aria-label={t("products.removePack")} onClick={() => remove(i)}>×</button>
          </div>
        );
      })}
      {sellable.length > 0 && (
        <label className="inline-field">
          <span>{t("products.counterUnit")}</span>
          <select name="saleUnitId" value={data.saleUnitId ?? ""}
            onChange={(e) => props.onChange((d) => ({ ...d, saleUnitId: e.target.value === "" ? null : Number(e.target.value) }))}>
            <option value="">{base.name}</option>
            {sellable.map((p) => <option key={p.unitId} value={p.unitId}>{unitName(p.unitId)}</option>)}
          </select>
          <span className="field-hint">{t("products.counterUnitHint")}</span>
        </label>
      )}
      <button type="button" onClick={() => void add()}>{t("products.addPack")}</button>
    </div>
  );
}

/** A pack's size as typed; the text it comes back with (a kept product) shows again, marked by the same rule. */
function FactorBox(props: {
  text: string; factorMilli: number; label: string; onText: (text: string) => void; onBack: (text: string) => void;
}) {
  const kept = useKeptText(props.text, formatQty(props.factorMilli), props.onBack);
  const bad = factorMilli(props.text) === null;
  return (
    <input ref={kept} className={bad ? "pack-factor invalid" : "pack-factor"} aria-invalid={bad || undefined} inputMode="decimal"
      {...selectOnFocus} aria-label={props.label} value={props.text} onChange={(e) => props.onText(e.target.value)} />
  );
}
