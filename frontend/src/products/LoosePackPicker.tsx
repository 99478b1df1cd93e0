// A loose item opened from a pack: the pack product it comes from and how
// many loose units one pack gives.
import { useQuery } from "@tanstack/react-query";
import { useState } from "react";
import { useTranslation } from "react-i18next";
import { useKeptText } from "../ui/keptBoxes";
import { formatQty } from "../format/format";
import type { ProductData, ProductFilter, ProductRow } from "../generated/bindings";
import { api } from "../api/commands";
import { queryKeys } from "../api/queryClient";
import { useDebounced } from "../ui/useDebounced";
import { decimalText } from "./logic";
import { selectOnFocus } from "../format/selectOnFocus";

/** The box that finds the pack: from two typed characters, up to eight stock items, each offered as a button. */
function PackSearch(props: { label: string; onPick: (row: ProductRow) => void }) {
  const [text, setText] = useState("");
  const q = useDebounced(text.trim(), 200);
  const filter: ProductFilter = {
    q, kind: "stock", categoryId: null, includeInactive: false, lowStock: false, limit: 8, offset: 0, fits: null,
  };
  const matches = useQuery({
    queryKey: queryKeys.products(filter),
    queryFn: () => api.searchProducts(filter),
    enabled: q.length >= 2,
  });
  const rows = q.length >= 2 ? matches.data?.rows ?? [] : [];
  return (
    <div className="pack-search">
      <input aria-label={props.label} placeholder={props.label} value={text} onChange={(e) => setText(e.target.value)} />
      <div className="match-list">
        {rows.map((row) => (
          <button type="button" key={row.variantId} onClick={() => {
            setText("");
            props.onPick(row);
          }}>
            {row.variantLabel ? `${row.name} (${row.variantLabel})` : row.name}
          </button>
        ))}
      </div>
    </div>
  );
}

export function LoosePackPicker(props: { data: ProductData; onChange: (patch: Partial<ProductData>) => void }) {
  const { t } = useTranslation();
  const parentId = props.data.parentProductId ?? null;
  const [qtyText, setQtyText] = useState(() => (props.data.packQtyMilli ? formatQty(props.data.packQtyMilli) : ""));
  const shown = props.data.packQtyMilli ? formatQty(props.data.packQtyMilli) : "";
  const typed = (text: string) => {
    setQtyText(text);
    const n = Math.round(Number(text) * 1000);
    props.onChange({ packQtyMilli: Number.isFinite(n) && n > 0 ? n : null });
  };
  // The text the box comes back with (a kept product) shows again; the product keeps its quantity.
  const kept = useKeptText(qtyText, shown, setQtyText);
  const pack = useQuery({
    queryKey: queryKeys.product(parentId),
    queryFn: () => api.getProduct(parentId as number),
    enabled: parentId !== null,
  });
  return (
    <fieldset className="form-section loose-pack">
      <legend>{t("products.loosePack")}</legend>
      {parentId !== null ? (
        <div className="compact-row">
          <strong>{pack.data ? pack.data.data.name : "…"}</strong>
          <span>{t("products.packGives")}</span>
          <input ref={kept} aria-label={t("products.loosePerPack")} inputMode="decimal" {...selectOnFocus} value={qtyText}
            onChange={(e) => typed(decimalText(e.target.value))} />
          <button type="button" onClick={() => {
            setQtyText("");
            props.onChange({ parentProductId: null, packQtyMilli: null });
          }}>{t("common.delete")}</button>
        </div>
      ) : (
        <PackSearch label={t("products.findPack")} onPick={(row) => props.onChange({ parentProductId: row.id })} />
      )}
      <p className="note">{t("products.looseNote")}</p>
    </fieldset>
  );
}
