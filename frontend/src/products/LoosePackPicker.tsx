// A loose item opened from a pack: the pack product it comes from and how
// many loose units one pack gives.
import { useQuery } from "@tanstack/react-query";
import { useState } from "react";
import { useTranslation } from "react-i18next";
import { formatQty } from "../format/format";
import type { ProductData } from "../generated/bindings";
import { api } from "../shell/commands";
import { queryKeys } from "../shell/queryClient";
import { decimalText } from "./logic";
import { StockItemPicker } from "./StockItemPicker";

export function LoosePackPicker(props: { data: ProductData; onChange: (patch: Partial<ProductData>) => void }) {
  const { t } = useTranslation();
  const parentId = props.data.parentProductId ?? null;
  const [qtyText, setQtyText] = useState(() => (props.data.packQtyMilli ? formatQty(props.data.packQtyMilli) : ""));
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
          <input aria-label={t("products.loosePerPack")} inputMode="decimal" value={qtyText}
            onChange={(e) => {
              const text = decimalText(e.target.value);
              setQtyText(text);
              const n = Math.round(Number(text) * 1000);
              props.onChange({ packQtyMilli: Number.isFinite(n) && n > 0 ? n : null });
            }} />
          <button type="button" onClick={() => {
            setQtyText("");
            props.onChange({ parentProductId: null, packQtyMilli: null });
          }}>{t("common.delete")}</button>
        </div>
      ) : (
        <StockItemPicker label={t("products.findPack")} onPick={(row) => props.onChange({ parentProductId: row.id })} />
      )}
      <p className="note">{t("products.looseNote")}</p>
    </fieldset>
  );
}
