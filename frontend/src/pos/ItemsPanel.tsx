// The bill's items: the item box (F3), the buy-back mark, labour and free
// services on a service counter, the quick-sale buttons, and the lines.
import { useCallback, useEffect, useRef, useState, type Dispatch, type RefObject } from "react";
import { useQuery, useQueryClient } from "@tanstack/react-query";
import { useTranslation } from "react-i18next";
import { api } from "../api/commands";
import { queryKeys } from "../api/queryClient";
import { formatMoney } from "../format/format";
import type { DraftLine, PosContext, PosLayout, ProductRow, ResolvedLine, StaffMember } from "../generated/bindings";
import { ItemSearch, type ItemSearchHandle } from "../ui/ItemSearch";
import type { CounterModules } from "./counterModules";
import { rememberEntered } from "./lineNames";
import { freeServiceLine, labourLine, lineFromProduct } from "./logic";
import { PosLinesTable } from "./PosLinesTable";
import type { CounterState, CounterAction } from "./state";
import type { InvoicePreview } from "./types";
import type { Visit } from "./useVisit";

export function ItemsPanel(props: {
  ctx: PosContext;
  layout: PosLayout;
  modules: CounterModules;
  state: CounterState;
  dispatch: Dispatch<CounterAction>;
  visit: Visit;
  preview: InvoicePreview | null;
  /** While the bill itself is refused: what names each line (no figure of it is known). */
  described: (ResolvedLine | undefined)[] | null;
  staff: StaffMember[];
  itemSearch: RefObject<ItemSearchHandle | null>;
  linesBox: RefObject<HTMLDivElement | null>;
  /** A correction is loading: the item box does not take the focus yet. */
  loadingStart: boolean;
  /** The serial number a refused save found not in stock: marked on its line. */
  refusedSerial: string | null;
}) {
  const { ctx, layout, modules, state, dispatch, visit, preview } = props;
  const { draft } = state;
  const { vehicle, vehicleType } = visit;
  const { t } = useTranslation();
  const [fitsOnly, setFitsOnly] = useState(false);
  const quickSale = useQuery({
    queryKey: queryKeys.quickSale(),
    queryFn: () => api.quickSaleItems(),
    enabled: layout === "retail" && modules.quickSale,
  });
  // Kept the same from drawing to drawing: the lines draw again only when they change.
  const changeLine = useCallback((index: number, fields: Partial<DraftLine>) => dispatch({ type: "changeLine", index, fields }), [dispatch]);
  const removeLine = useCallback((index: number) => dispatch({ type: "removeLine", index }), [dispatch]);
  const client = useQueryClient();
  const addItem = (row: ProductRow, qtyMilli: number) => {
    // The row names the new line until the back end has resolved it.
    rememberEntered(client, lineFromProduct(row, qtyMilli, state.buybackNext, vehicleType), row);
    dispatch({ type: "addItem", row, qtyMilli, vehicleType });
  };
  const fits = fitsOnly && vehicle?.data.make
    ? { make: vehicle.data.make, model: vehicle.data.model, year: vehicle.data.modelYear }
    : null;
  const hasLines = draft.lines.length > 0;
  // "Add labour" hands the focus to the new line's text, so what is typed next lands there.
  const focusLabour = useRef(false);
  const lineCount = draft.lines.length;
  const linesBox = props.linesBox;
  useEffect(() => {
    if (!focusLabour.current) return;
    focusLabour.current = false;
    linesBox.current?.querySelector<HTMLInputElement>("tr[data-testid=pos-line]:last-child .labour input")?.focus();
  }, [lineCount, linesBox]);
  return (
    <section className="pos-items">
      <ItemSearch ref={props.itemSearch} onAdd={addItem} fits={fits} forSale
        placeholder={layout === "service" ? t("pos.searchService") : t("pos.searchRetail")}
        autoFocus={layout === "retail" && !props.loadingStart} />
      <div className="item-tools">
        {modules.partNumbers && vehicle?.data.make && (
          <label className="check">
            <input type="checkbox" checked={fitsOnly} onChange={(e) => setFitsOnly(e.target.checked)} />
            {t("pos.onlyFits", { vehicle: [vehicle.data.make, vehicle.data.model].filter((p) => p).join(" ") })}
          </label>
        )}
        <label className="check">
          <input type="checkbox" checked={state.buybackNext} data-testid="buyback"
            onChange={(e) => dispatch({ type: "setBuyback", on: e.target.checked })} />
          {t("pos.buyback")}
        </label>
        {layout === "service" && modules.services && (
          <button type="button" onClick={() => {
            focusLabour.current = true;
            dispatch({ type: "appendLine", line: labourLine(draft.serviceMen) });
          }}>
            {t("pos.addLabour")}
          </button>
        )}
        {layout === "service" && ctx.freeServices.some((f) => f.isActive) && (
          <select aria-label={t("pos.addFreeService")} value="" onChange={(e) => {
            if (e.target.value === "") return;
            dispatch({ type: "appendLine", line: freeServiceLine(Number(e.target.value)) });
          }}>
            <option value="">{t("pos.addFreeService")}</option>
            {ctx.freeServices.filter((f) => f.isActive).map((f) => <option key={f.id} value={f.id}>{f.name}</option>)}
          </select>
        )}
      </div>
      {layout === "retail" && modules.quickSale && (quickSale.data?.length ?? 0) > 0 && (
        <div className="quick-sale" role="group" aria-label={t("pos.quickSale")}>
          {quickSale.data!.map((r) => (
            <button type="button" key={r.variantId} onClick={() => addItem(r, 1000)}>
              <span>{r.variantLabel ? `${r.name} (${r.variantLabel})` : r.name}</span>
              <span className="muted">{formatMoney(r.discountedPricePaisa ?? r.retailPricePaisa)}</span>
            </button>
          ))}
        </div>
      )}
      {hasLines ? (
        <div ref={props.linesBox}>
          <PosLinesTable lines={draft.lines} resolved={props.described ?? preview?.lines} lineTotals={preview?.totals.lines}
            refused={props.described !== null} refusedSerial={props.refusedSerial}
            warnings={preview?.warnings ?? []} settings={ctx.settings} staff={props.staff} vehicleType={vehicle ? vehicleType : null}
            memberships={visit.summary ? visit.summary.memberships : null}
            onChange={changeLine} onRemove={removeLine} />
        </div>
      ) : (
        <p className="muted" data-testid="no-items">{t("pos.noItems")}</p>
      )}
      {(preview?.warnings ?? []).filter((w) => w.line === 0).map((w, k) => (
        <div className="alert alert-warning" role="alert" key={k}>{t(w.key)}</div>
      ))}
    </section>
  );
}
