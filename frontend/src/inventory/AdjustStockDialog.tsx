// The adjustment of one item's stock in one warehouse: the warehouse, asked
// when the list showed the sum of several (a count is compared with one
// warehouse's level, never with the sum), what happened (count, add, take
// out, damaged, throw away damaged, write off), the batch where the item is
// kept in batches (one holding stock, one below zero, which a count sets
// right, or one at zero, which a count or an addition fills again), the
// quantity, the serial numbers of the units moved where they are tracked
// (for a count: those found or missing), and the reason. The back end books
// the movement and checks every stock rule. "Now" is the level the
// adjustment works on, read for the warehouse and the batch chosen (or the
// stock without a batch), so a count of what it shows books nothing.
// Given a name to keep it under, the dialog keeps what was typed as its
// user's draft while it holds changes, so that a lock or a reload opens it
// again as it was; a save, a close or a discard forgets it.
import { useQuery, useQueryClient } from "@tanstack/react-query";
import { useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import { formatQty, formatQtyWithUnit } from "../format/format";
import { QtyBox } from "../format/QtyBox";
import type { AdjustMode } from "../generated/bindings";
import { api } from "../api/commands";
import { FormDialog } from "../ui/Dialog";
import { Field } from "../ui/Field";
import { queryKeys } from "../api/queryClient";
import { useModuleOn } from "../shell/status";
import {
  adjustableBatches, adjustedLevel, adjustedStock, adjustModes, adjustQty, batchLabel, countSerials, modeMovesUnits,
  readAdjustDraft, reasonOk, splitSerials, type AdjustDraft, type AdjustFields, type AdjustTarget,
} from "./logic";
import { formChanged } from "../ui/discardGuard";
import { useInvalidFields } from "../ui/useInvalidFields";
import { refusedSerialMark } from "../ui/refusedSerial";
import { useSubmit } from "../ui/useSubmit";
import { useKeepWhileChanged, useKeptDraft } from "../ui/keptDrafts";

export type { AdjustTarget } from "./logic";

export interface AdjustPreset {
  mode: AdjustMode;
  batchId: number | null;
  qtyMilli: number | null;
}

export function AdjustStockDialog(props: {
  row: AdjustTarget;
  warehouseId: number | null;
  preset?: AdjustPreset;
  /** The name the dialog keeps its user's draft under; none: it keeps nothing. */
  keptAs?: string;
  /** The user's kept draft of this dialog (for `row`), opened again as it was left. */
  kept?: AdjustDraft | null;
  onClose: () => void;
}) {
  const { t } = useTranslation();
  const client = useQueryClient();
  const { row } = props;
  const batchesOn = useModuleOn("batches_expiry") && row.hasBatches;
  const serialsOn = useModuleOn("serials") && row.isSerialized;
  const [start] = useState<AdjustFields>(() => ({
    warehouseId: props.warehouseId,
    mode: props.preset?.mode ?? "count",
    batchId: props.preset?.batchId ?? null,
    qtyText: props.preset?.qtyMilli != null ? formatQty(props.preset.qtyMilli) : "",
    serialText: "",
    reason: "",
  }));
  const typed = props.kept?.fields ?? start;
  const [chosenWarehouse, setChosenWarehouse] = useState<number | null>(typed.warehouseId ?? props.warehouseId);
  const [mode, setMode] = useState<AdjustMode>(typed.mode);
  const [batchId, setBatchId] = useState<number | null>(typed.batchId);
  const [qtyText, setQtyText] = useState(typed.qtyText);
  const [serialText, setSerialText] = useState(typed.serialText);
  const [reason, setReason] = useState(typed.reason);
  const draft = useKeptDraft(props.keptAs ?? null, readAdjustDraft);
  const fields: AdjustFields = { warehouseId: chosenWarehouse, mode, batchId, qtyText, serialText, reason };
  const changed = formChanged(start, fields);
  const { warehouseId } = props;
  const close = useKeepWhileChanged(draft, changed ? { row, warehouseId, fields } : null, props.onClose);
  const fieldsBox = useRef<HTMLDivElement>(null);
  const held = useInvalidFields(fieldsBox).reason;
  // With the list's "all warehouses" (no warehouse given) and more than one
  // warehouse, the dialog asks which one; the back end refuses without it.
  const warehouses = useQuery({
    queryKey: queryKeys.warehouses(),
    queryFn: () => api.listWarehouses(),
    enabled: props.warehouseId === null,
  });
  const asksWarehouse = props.warehouseId === null && (warehouses.data?.length ?? 0) > 1;
  const warehouse = asksWarehouse ? chosenWarehouse : props.warehouseId;
  const warehouseWanted = asksWarehouse && warehouse === null;
  // The warehouse's levels: its batches, serials, and the level each choice works on.
  const lots = useQuery({
    queryKey: queryKeys.variantLots(row.variantId, warehouse),
    queryFn: () => api.variantLots(row.variantId, warehouse),
    enabled: !warehouseWanted,
  });
  const save = useSubmit({
    mutationFn: () => api.adjustStock({
      variantId: row.variantId,
      warehouseId: warehouse,
      batchId: batchesOn ? batchId : null,
      mode,
      qtyMilli: qty ?? 0,
      reason: reason.trim(),
      serials: showSerials ? splitSerials(serialText) : [],
    }),
    onSuccess: () => {
      for (const key of [queryKeys.stock(), queryKeys.stockLog(), queryKeys.products(), queryKeys.variantLots(), queryKeys.batches()]) {
        void client.invalidateQueries({ queryKey: key });
      }
      close();
    },
  });
  const qty = adjustQty(qtyText, row.isFractional);
  const qtyBad = qtyText.trim() !== "" && qty === null;
  // A count names the units found or missing; until the level it is compared
  // with is read, the box says both.
  const counting = mode === "count" ? countSerials(qty, adjustedLevel(lots.data, batchesOn ? batchId : null)) : null;
  const showSerials = serialsOn && modeMovesUnits(mode) && !(counting !== null && counting.units === 0)
    && !(mode === "count" && qty === null);
  const serialsLabel = mode !== "count" || counting === null ? t("stock.serials")
    : counting.found ? t("stock.serialsFound") : t("stock.serialsMissing");
  const serialsHint = mode !== "count" ? t("stock.serialsHint") : counting === null ? t("stock.serialsCountHint")
    : t(counting.found ? "stock.serialsFoundHint" : "stock.serialsMissingHint", { count: counting.units });
  const unit = row.unitCode ?? "";
  // The level the adjustment works on, never the item's total: that of the batch chosen, or without a batch.
  const levelBatch = batchesOn ? batchId : null;
  const shown = warehouseWanted ? null : adjustedStock(lots.data, levelBatch);
  // Without a batch that is the stock kept without one, said so where the item is kept in batches too.
  const unbatched = levelBatch === null && lots.data !== undefined
    && (batchesOn || lots.data.unbatchedMilli !== lots.data.qtyMilli);
  const nowText = shown === null ? t("common.loading") : t(unbatched ? "stock.nowUnbatched" : "stock.now", {
    qty: formatQtyWithUnit(shown.qtyMilli, row.unitCode), damaged: formatQtyWithUnit(shown.damagedMilli, row.unitCode),
  });
  // What the quantity box wants: part units of an item counted whole are not "no number".
  const qtyWants = !qtyBad ? undefined
    : adjustQty(qtyText, true) === null ? t("validation.qtyZeroOrMore")
    : unit ? t("validation.wholeUnitsOf", { unit }) : t("validation.wholeUnits");
  const dirty = held !== null || changed;
  return (
    <FormDialog kept={{ texts: draft.texts, back: props.kept != null }} title={t("stock.adjustTitle", { name: row.name })} busy={save.isPending}
      ready={qty !== null && reasonOk(reason) && held === null && !warehouseWanted} onSubmit={() => save.mutate()} onClose={close}
      error={save.error} submitLabel={t("common.save")} testId="adjust-dialog" dirty={dirty}
      blocked={warehouseWanted ? t("errors.warehouse") : qtyText.trim() === "" ? t("validation.qtyNeeded")
        : held ?? (qty === null ? t("validation.qtyNotNumber") : !reasonOk(reason) ? t("validation.reasonNeeded") : null)}>
      <div ref={fieldsBox}>
        {asksWarehouse && (
          <Field label={t("stock.warehouse")}>
            <select name="warehouse" value={chosenWarehouse ?? ""}
              onChange={(e) => { setChosenWarehouse(e.target.value === "" ? null : Number(e.target.value)); setBatchId(null); save.reset(); }}>
              <option value="">{t("stock.chooseWarehouse")}</option>
              {(warehouses.data ?? []).map((w) => (
                <option key={w.id} value={w.id}>{w.isActive ? w.name : t("stock.inactiveWarehouse", { name: w.name })}</option>
              ))}
            </select>
          </Field>
        )}
        <p className="note" data-testid="adjust-now">
          {warehouseWanted ? t("stock.nowChoose") : nowText}
        </p>
        <fieldset className="mode-grid">
          <legend>{t("stock.whatHappened")}</legend>
          {adjustModes.map((m) => (
            <button key={m} type="button" aria-pressed={m === mode} className={m === mode ? "primary" : undefined}
              onClick={() => { setMode(m); save.reset(); }}>
              {t(`stock.modes.${m}`)}
            </button>
          ))}
        </fieldset>
        <p className="field-hint" data-testid="mode-hint">{t(`stock.modeHints.${mode}`)}</p>
        {batchesOn && (
          <Field label={t("stock.batch")}>
            <select value={batchId ?? ""} onChange={(e) => setBatchId(e.target.value === "" ? null : Number(e.target.value))}>
              <option value="">{t("stock.noBatch")}</option>
              {adjustableBatches(lots.data).map(({ batch: b, belowZero }) => (
                <option key={b.batchId} value={b.batchId}>
                  {belowZero ? `${batchLabel(b, row.unitCode)} · ${t("stock.belowZero")}` : batchLabel(b, row.unitCode)}
                </option>
              ))}
            </select>
          </Field>
        )}
        <Field label={mode === "count" ? t("stock.counted") : t("stock.quantity")}>
          <QtyBox name="qty" unit={row.unitCode} autoFocus value={qtyText} aria-invalid={qtyBad || undefined}
            data-invalid-reason={qtyWants}
            className={qtyBad ? "invalid" : undefined} onChange={(e) => { setQtyText(e.target.value); save.reset(); }} />
        </Field>
        {showSerials && (
          <Field label={serialsLabel} hint={serialsHint}>
            <textarea name="serials" rows={3} className="mono" value={serialText} {...refusedSerialMark(serialText, save.error)}
              onChange={(e) => setSerialText(e.target.value)} />
          </Field>
        )}
        <Field label={t("stock.reason")}>
          <input name="reason" placeholder={t("stock.reasonPlaceholder")} value={reason}
            onChange={(e) => { setReason(e.target.value); save.reset(); }} />
        </Field>
      </div>
    </FormDialog>
  );
}
