// The one box through which items are entered: a scanner's code, a scale
// label, or a typed name, code or barcode with a live list of matches, each
// optionally led by a quantity ("3*code"). Look-ups started by Enter run one
// after another in the order the codes came, so a burst of scans adds its
// items in scan order; the suggestion list runs beside them and never adds
// anything by itself.
import { forwardRef, useImperativeHandle, useRef, useState } from "react";
import { useQuery } from "@tanstack/react-query";
import { useTranslation } from "react-i18next";
import type { Fits, ProductFilter, ProductKind, ProductRow } from "../generated/bindings";
import { formatMoney, formatQty } from "../format/format";
import { api } from "../api/commands";
import { exactMatch, mayBeScaleLabel, parseQtyCode, suggestionStock } from "./itemEntry";
import { queryKeys } from "../api/queryClient";
import { useDebounced } from "./useDebounced";
import "./entry.css";

export type AddItem = (row: ProductRow, qtyMilli: number) => void;

export interface ItemSearchHandle {
  focus: () => void;
}

function productFilter(code: string, limit: number, fits: Fits | null, kind: ProductKind | null): ProductFilter {
  return { q: code, categoryId: null, kind, includeInactive: false, lowStock: false, limit, offset: 0, fits };
}

export const ItemSearch = forwardRef<ItemSearchHandle, {
  onAdd: AddItem;
  placeholder: string;
  autoFocus?: boolean;
  fits?: Fits | null;
  /** Only items of this kind are listed and looked up (none: every kind). */
  kind?: ProductKind | null;
  testId?: string;
  /** The counter: rows show the stock that may be sold, expired batches apart. */
  forSale?: boolean;
}>(function ItemSearch(props, ref) {
  const { t } = useTranslation();
  const fits = props.fits ?? null;
  const kind = props.kind ?? null;
  const input = useRef<HTMLInputElement>(null);
  useImperativeHandle(ref, () => ({ focus: () => input.current?.focus() }), []);
  const [text, setText] = useState("");
  const [highlight, setHighlight] = useState(0);
  const [notFound, setNotFound] = useState<string | null>(null);
  // The latest add action, for look-ups that finish after a re-render.
  const onAdd = useRef(props.onAdd);
  onAdd.current = props.onAdd;
  const queue = useRef<Promise<void>>(Promise.resolve());
  const pending = useRef(0);

  const code = useDebounced(parseQtyCode(text).code, 150);
  const filter = productFilter(code, 8, fits, kind);
  const suggestions = useQuery({
    queryKey: queryKeys.products(filter),
    queryFn: () => api.searchProducts(filter),
    enabled: code !== "",
  });
  const rows = text !== "" && code !== "" ? suggestions.data?.rows ?? [] : [];

  const add = (row: ProductRow, qtyMilli: number) => {
    setNotFound(null);
    onAdd.current(row, qtyMilli);
  };

  const change = (next: string) => {
    setText(next);
    setHighlight(0);
    setNotFound(null);
  };

  /** Runs `work` after every look-up queued before it, whatever their outcome. */
  const enqueue = (work: () => Promise<void> | void) => {
    pending.current += 1;
    queue.current = queue.current.then(work).catch(() => undefined).finally(() => {
      pending.current -= 1;
    });
  };

  const lookUp = async (wanted: string, qtyMilli: number) => {
    try {
      if (mayBeScaleLabel(wanted)) {
        const hit = await api.resolveScale(wanted);
        if (hit && (kind === null || hit.row.kind === kind)) {
          add({ ...hit.row, saleUnitId: null, salePricePaisa: null }, hit.qtyMilli);
          return;
        }
      }
      const found = await api.searchProducts(productFilter(wanted, 5, fits, kind));
      const row = exactMatch(found.rows, wanted) ?? found.rows[0];
      if (row) add(row, qtyMilli);
      else setNotFound(wanted);
    } catch {
      setNotFound(wanted);
    }
  };

  const enter = (typed: string) => {
    const { qtyMilli, code: wanted } = parseQtyCode(typed);
    if (wanted === "") return;
    setText("");
    setHighlight(0);
    if (!mayBeScaleLabel(wanted)) {
      const listed = suggestions.data?.rows ?? [];
      const onScreen = code === wanted && !suggestions.isPlaceholderData && suggestions.isSuccess && listed.length > 0;
      if (onScreen) {
        const i = Math.min(highlight, listed.length - 1);
        const row = i === 0 ? exactMatch(listed, wanted) ?? listed[0] : listed[i];
        // Behind earlier look-ups still running, it waits its turn.
        if (pending.current > 0) enqueue(() => add(row, qtyMilli));
        else add(row, qtyMilli);
        return;
      }
    }
    enqueue(() => lookUp(wanted, qtyMilli));
  };

  return (
    <div className="item-search">
      <input ref={input} type="text" className="item-search-box" value={text} placeholder={props.placeholder}
        aria-label={props.placeholder} autoFocus={props.autoFocus} autoComplete="off" spellCheck={false}
        data-testid={props.testId ?? "item-search"}
        onChange={(e) => change(e.target.value)}
        onKeyDown={(e) => {
          if (e.key === "ArrowDown") {
            e.preventDefault();
            setHighlight((h) => Math.min(h + 1, Math.max(rows.length - 1, 0)));
          } else if (e.key === "ArrowUp") {
            e.preventDefault();
            setHighlight((h) => Math.max(h - 1, 0));
          } else if (e.key === "Escape" && e.currentTarget.value !== "") {
            e.stopPropagation();
            e.nativeEvent.stopImmediatePropagation();
            change("");
          } else if (e.key === "Enter" && !e.ctrlKey && !e.metaKey) {
            e.preventDefault();
            enter(e.currentTarget.value);
          }
        }} />
      {rows.length > 0 && (
        <ul className="item-suggestions" role="listbox" aria-label={props.placeholder}>
          {rows.map((row, i) => {
            const details = [row.code, row.barcode, row.brandName, row.partNumber, row.tyreSize,
              row.rackLocation ? t("pos.rack", { rack: row.rackLocation }) : ""].filter((d) => d);
            const stock = suggestionStock(row, props.forSale ?? false);
            const qty = (milli: number) => `${formatQty(milli)} ${row.unitCode ?? ""}`.trimEnd();
            return (
              <li key={row.variantId} role="option" aria-selected={i === highlight}
                className={i === highlight ? "suggestion highlighted" : "suggestion"}
                onMouseDown={(e) => {
                  e.preventDefault();
                  const { qtyMilli } = parseQtyCode(text);
                  change("");
                  add(row, qtyMilli);
                }}>
                <div className="suggestion-main">
                  <span>{row.variantLabel ? `${row.name} (${row.variantLabel})` : row.name}</span>
                  <span className="suggestion-price">{formatMoney(row.discountedPricePaisa ?? row.retailPricePaisa)}</span>
                </div>
                <div className="suggestion-details">
                  {details.join(" · ")}
                  {stock && (
                    <span className={stock.qtyMilli <= 0 ? "stock-out" : "stock"}>{` ${qty(stock.qtyMilli)}`}</span>
                  )}
                  {stock && stock.expiredMilli > 0 && (
                    <span className="stock-expired">{` · ${t("pos.expiredStock", { qty: qty(stock.expiredMilli) })}`}</span>
                  )}
                </div>
              </li>
            );
          })}
        </ul>
      )}
      {notFound !== null && (
        <div className="alert alert-error" role="alert" data-testid="item-not-found">
          {t("pos.nothingFoundFor", { code: notFound })}
        </div>
      )}
    </div>
  );
});
