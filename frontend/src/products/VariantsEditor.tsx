// The sizes and colours of a product: two option rows, "Make the variants",
// and the table of variants with their own code, barcode, price and state.
import { useState } from "react";
import { useTranslation } from "react-i18next";
import { formatQtyGrouped } from "../format/format";
import { MoneyField } from "../format/MoneyField";
import type { ProductOption, VariantData } from "../generated/bindings";
import { makeVariants, optionRows, variantLabel } from "./logic";

export function VariantsEditor(props: {
  options: ProductOption[];
  variants: VariantData[];
  /** The product's sale price, which new variants start at; null while its box does not read. */
  salePrice: number | null;
  onChange: (options: ProductOption[], variants: VariantData[]) => void;
  /** A price box's validity, by a key of its variant; every key is dropped when the variants are made again. */
  onMoneyValidity: (key: string, valid: boolean) => void;
  onMade: () => void;
}) {
  const { t } = useTranslation();
  const { salePrice } = props;
  const [rows, setRows] = useState(() => optionRows(props.options, [t("products.variants.size"), t("products.variants.colour")]));
  const placeholders = [t("products.variants.sizePlaceholder"), t("products.variants.colourPlaceholder")];
  const setRow = (i: number, patch: Partial<{ name: string; values: string }>) =>
    setRows((list) => list.map((r, j) => (j === i ? { ...r, ...patch } : r)));
  const setVariant = (i: number, patch: Partial<VariantData>) =>
    props.onChange(props.options, props.variants.map((v, j) => (j === i ? { ...v, ...patch } : v)));
  return (
    <div className="variants-editor" data-testid="variants-editor">
      <p className="note">{t("products.variants.hint")}</p>
      {rows.map((row, i) => (
        <div className="form-row" key={i}>
          <label className="inline-field">
            <span>{t("products.variants.option", { n: i + 1 })}</span>
            <input name={`option${i + 1}Name`} value={row.name} onChange={(e) => setRow(i, { name: e.target.value })} />
          </label>
          <input name={`option${i + 1}Values`} className="grow" aria-label={t("products.variants.values", { n: i + 1 })}
            placeholder={placeholders[i]} value={row.values} onChange={(e) => setRow(i, { values: e.target.value })} />
        </div>
      ))}
      {/* New variants start at the sale price: none is made at a price its box no longer shows. */}
      <button type="button" data-testid="make-variants" disabled={salePrice === null}
        aria-describedby={salePrice === null ? "make-variants-held" : undefined} onClick={() => {
          if (salePrice === null) return;
          const made = makeVariants(rows, props.variants, salePrice);
          props.onMade();
          props.onChange(made.options, made.variants);
        }}>{t("products.variants.make")}</button>
      {salePrice === null && (
        <span className="blocked-reason" role="status" id="make-variants-held">{t("products.variants.salePriceFirst")}</span>
      )}
      {props.variants.length > 0 && (
        <table className="table compact">
          <thead>
            <tr>
              <th>{t("products.variants.variant")}</th>
              <th>{t("products.variants.sku")}</th>
              <th>{t("products.variants.barcode")}</th>
              <th>{t("products.variants.price")}</th>
              <th className="num">{t("products.variants.stock")}</th>
              <th>{t("products.variants.active")}</th>
            </tr>
          </thead>
          <tbody>
            {props.variants.map((v, i) => {
              const key = `${v.option1}\u0000${v.option2}`;
              const label = variantLabel(v);
              return (
                <tr key={key} data-testid="variant-row">
                  <td>{label}</td>
                  <td><input aria-label={`${t("products.variants.sku")} ${label}`} value={v.sku}
                    onChange={(e) => setVariant(i, { sku: e.target.value })} /></td>
                  <td><input className="mono" aria-label={`${t("products.variants.barcode")} ${label}`} value={v.barcode}
                    onChange={(e) => setVariant(i, { barcode: e.target.value })} /></td>
                  <td><MoneyField aria-label={`${t("products.variants.price")} ${label}`} value={v.retailPricePaisa}
                    onValidity={(ok) => props.onMoneyValidity(key, ok)}
                    onChange={(p) => setVariant(i, { retailPricePaisa: p ?? 0 })} /></td>
                  <td className="num">{formatQtyGrouped(v.stockMilli ?? 0)}</td>
                  <td><input type="checkbox" aria-label={`${t("products.variants.active")} ${label}`} checked={v.isActive}
                    onChange={(e) => setVariant(i, { isActive: e.target.checked })} /></td>
                </tr>
              );
            })}
          </tbody>
        </table>
      )}
    </div>
  );
}
