// A box that finds stock items as the person types (from two characters,
// eight matches at most) and offers each as a button. Until the counter's
// item search is shared, the product form picks pack items and supplies here.
import { useQuery } from "@tanstack/react-query";
import { useState } from "react";
import type { ProductFilter, ProductRow } from "../generated/bindings";
import { api } from "../shell/commands";
import { queryKeys } from "../shell/queryClient";
import { useDebounced } from "../shell/useDebounced";
import { qtyAndCode } from "./logic";

export function StockItemPicker(props: {
  label: string;
  /** The chosen row and the quantity typed before "*" (1000 when none). */
  onPick: (row: ProductRow, qtyMilli: number) => void;
  exclude?: readonly number[];
  autoFocus?: boolean;
}) {
  const [text, setText] = useState("");
  const typed = useDebounced(text, 200);
  const { qtyMilli, code } = qtyAndCode(typed);
  const filter: ProductFilter = {
    q: code, kind: "stock", categoryId: null, includeInactive: false, lowStock: false, limit: 8, offset: 0, fits: null,
  };
  const matches = useQuery({
    queryKey: queryKeys.products(filter),
    queryFn: () => api.searchProducts(filter),
    enabled: code.length >= 2,
  });
  const rows = code.length >= 2 ? (matches.data?.rows ?? []).filter((r) => !props.exclude?.includes(r.variantId)) : [];
  return (
    <div className="stock-item-picker">
      <input aria-label={props.label} placeholder={props.label} autoFocus={props.autoFocus} value={text} onChange={(e) => setText(e.target.value)} />
      <div className="match-list">
        {rows.map((row) => (
          <button type="button" key={row.variantId} onClick={() => {
            setText("");
            props.onPick(row, qtyMilli);
          }}>
            {row.variantLabel ? `${row.name} (${row.variantLabel})` : row.name}
          </button>
        ))}
      </div>
    </div>
  );
}
