// The stock tab: the stock list with its search and filters, "Show more" by
// 100, and per row the movement history, opening a pack and adjusting (an
// adjustment or, without one, an opening of packs its user left with changes
// opens again at once).
import { keepPreviousData, useQuery } from "@tanstack/react-query";
import { useState } from "react";
import { useTranslation } from "react-i18next";
import { formatMoney, formatQtyWithUnit } from "../format/format";
import type { StockFilter, StockRow } from "../generated/bindings";
import { api } from "../api/commands";
import { ErrorAlert } from "../ui/ErrorAlert";
import { queryKeys } from "../api/queryClient";
import { SearchInput } from "../ui/SearchInput";
import { useAppStatus, useModuleOn } from "../shell/status";
import { useDebounced } from "../ui/useDebounced";
import { AdjustStockDialog } from "./AdjustStockDialog";
import {
  OPEN_PACK_FORM, PAGE_STEP, readAdjustDraft, readOpenPackDraft, SEARCH_DEBOUNCE_MS, shownValueText, STOCK_ADJUST_FORM, valueText,
  stockLevel, type AdjustDraft, type AdjustTarget, type OpenPackDraft, type OpenPackTarget,
} from "./logic";
import { OpenPackDialog } from "./OpenPackDialog";
import { StockHistoryDialog } from "./StockHistoryDialog";
import { Check } from "../ui/Check";
import { ListFoot } from "../ui/ListFoot";
import { useKeptDraft } from "../ui/keptDrafts";

export function StockTab() {
  const { t } = useTranslation();
  const canAdd = useAppStatus()?.permissions?.canAddInventory ?? false;
  const warehousesOn = useModuleOn("warehouses");
  const [q, setQ] = useState("");
  const [warehouseId, setWarehouseId] = useState<number | null>(null);
  const [lowStock, setLowStock] = useState(false);
  const [negative, setNegative] = useState(false);
  const [limit, setLimit] = useState(PAGE_STEP);
  // The user's kept adjustment (left by a lock or a reload) opens again at once.
  const { found: keptAdjust } = useKeptDraft(STOCK_ADJUST_FORM, readAdjustDraft);
  const [adjusting, setAdjusting] = useState<{ row: AdjustTarget; warehouseId: number | null; kept?: AdjustDraft } | null>(
    () => keptAdjust && { row: keptAdjust.row, warehouseId: keptAdjust.warehouseId, kept: keptAdjust });
  const [history, setHistory] = useState<StockRow | null>(null);
  const { found: keptOpening } = useKeptDraft(OPEN_PACK_FORM, readOpenPackDraft);
  const [opening, setOpening] = useState<{ row: OpenPackTarget; warehouseId: number | null; kept?: OpenPackDraft } | null>(
    () => !keptAdjust && keptOpening ? { row: keptOpening.row, warehouseId: keptOpening.warehouseId, kept: keptOpening } : null);

  const typed = useDebounced(q, SEARCH_DEBOUNCE_MS);
  const filter: StockFilter = { q: typed, warehouseId, lowStock, negative, limit, offset: 0 };
  const list = useQuery({
    queryKey: queryKeys.stock(filter),
    queryFn: () => api.stockList(filter),
    placeholderData: keepPreviousData,
  });
  const warehouses = useQuery({ queryKey: queryKeys.warehouses(), queryFn: () => api.listWarehouses(), enabled: warehousesOn });
  const reset = <T,>(set: (v: T) => void) => (v: T) => {
    set(v);
    setLimit(PAGE_STEP);
  };
  const rows = list.data?.rows ?? [];
  const total = list.data?.total ?? 0;
  const allWarehouses = warehouses.data ?? [];

  return (
    <section className="stock-tab" data-testid="stock-tab">
      <div className="tool-row">
        <SearchInput value={q} onChange={reset(setQ)} placeholder={t("stock.search")} autoFocus
          className="grow" testId="stock-search" />
        {warehousesOn && allWarehouses.length > 1 && (
          <select aria-label={t("stock.allWarehouses")} value={warehouseId ?? ""}
            onChange={(e) => reset(setWarehouseId)(e.target.value === "" ? null : Number(e.target.value))}>
            <option value="">{t("stock.allWarehouses")}</option>
            {allWarehouses.map((w) => <option key={w.id} value={w.id}>{w.name}</option>)}
          </select>
        )}
        <Check checked={lowStock} onChange={reset(setLowStock)} label={t("stock.lowOnly")} />
        <Check checked={negative} onChange={reset(setNegative)} label={t("stock.belowZero")} />
      </div>
      <ErrorAlert error={list.error} />
      {rows.length > 0 && (
        <table className="table sticky-head" data-testid="stock-table">
          <thead>
            <tr>
              <th>{t("stock.name")}</th>
              <th>{t("stock.code")}</th>
              <th className="num">{t("stock.inStock")}</th>
              <th className="num">{t("stock.damaged")}</th>
              <th className="num">{t("stock.reorderAt")}</th>
              {canAdd && <th className="num">{t("stock.cost")}</th>}
              {canAdd && <th className="num">{t("stock.value")}</th>}
              <th />
            </tr>
          </thead>
          <tbody>
            {rows.map((row) => (
              <tr key={row.variantId} data-testid="stock-row">
                <td>
                  <span className="item-name">{row.name}</span>
                  {row.opensFrom && (
                    <div className="muted small">
                      {t("stock.opensFrom", { pack: row.opensFrom, qty: formatQtyWithUnit(row.packQtyMilli ?? 0, row.unitCode) })}
                    </div>
                  )}
                </td>
                <td className="mono">{row.code}</td>
                <td className={`num level-${stockLevel(row.qtyMilli, row.reorderPointMilli)}`} data-testid="stock-qty">
                  {formatQtyWithUnit(row.qtyMilli, row.unitCode)}
                </td>
                <td className="num">{row.damagedMilli !== 0 ? formatQtyWithUnit(row.damagedMilli, row.unitCode) : ""}</td>
                <td className="num">{row.reorderPointMilli !== 0 ? formatQtyWithUnit(row.reorderPointMilli, row.unitCode) : ""}</td>
                {canAdd && <td className="num">{row.costPaisa != null ? formatMoney(row.costPaisa) : ""}</td>}
                {canAdd && <td className="num">{valueText(row)}</td>}
                <td className="row-actions">
                  <button type="button" aria-label={t("stock.historyOf", { name: row.name })} title={t("stock.history")}
                    onClick={() => setHistory(row)}>
                    {t("stock.history")}
                  </button>
                  {canAdd && row.opensFrom && (
                    <button type="button" onClick={() => setOpening({ row, warehouseId })}>{t("stock.openPack")}</button>
                  )}
                  {canAdd && (
                    <button type="button" onClick={() => setAdjusting({ row, warehouseId })}>{t("stock.adjust")}</button>
                  )}
                </td>
              </tr>
            ))}
          </tbody>
        </table>
      )}
      {list.data && (
        rows.length > 0 ? (
          <ListFoot shown={rows.length} total={total} onMore={() => setLimit((n) => n + PAGE_STEP)}>
            {canAdd && <span data-testid="stock-value">{t("stock.shownValue", { amount: shownValueText(rows) })}</span>}
          </ListFoot>
        ) : (
          !list.isFetching && <p className="note" data-testid="stock-empty">{t("common.noResults")}</p>
        )
      )}
      {adjusting && (
        <AdjustStockDialog row={adjusting.row} warehouseId={adjusting.warehouseId} kept={adjusting.kept}
          keptAs={STOCK_ADJUST_FORM} onClose={() => setAdjusting(null)} />
      )}
      {history && <StockHistoryDialog row={history} warehouseId={warehouseId} onClose={() => setHistory(null)} />}
      {opening && (
        <OpenPackDialog row={opening.row} warehouseId={opening.warehouseId} kept={opening.kept} keptAs={OPEN_PACK_FORM}
          onClose={() => setOpening(null)} />
      )}
    </section>
  );
}
