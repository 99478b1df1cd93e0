// The adjustment of one item's stock: what happened (count, add, take out,
// damaged, throw away damaged, write off), the batch where the item is kept
// in batches (one holding stock, or one below zero, which a count sets
// right), the quantity, serial numbers where they are tracked, and the
// reason. The back end books the movement and checks every stock rule.
// Given a name to keep it under, the dialog keeps what was typed as its
// user's draft while it holds changes, so that a lock or a reload opens it
// again as it was; a save, a close or a discard forgets it.
import { useQuery, useQueryClient } from "@tanstack/react-query";
import { useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import { formatQty, formatQtyGrouped } from "../format/format";
import type { AdjustMode } from "../generated/bindings";
import { api } from "../api/commands";
import { FormDialog } from "../ui/Dialog";
import { Field } from "../ui/Field";
import { queryKeys } from "../api/queryClient";
import { useModuleOn } from "../shell/status";
import {
  adjustableBatches, adjustModes, adjustQty, batchLabel, readAdjustDraft, reasonOk, splitSerials, type AdjustDraft, type AdjustFields,
  type AdjustTarget,
} from "./logic";
import { selectOnFocus } from "../format/selectOnFocus";
import { formChanged } from "../ui/discardGuard";
import { useInvalidFields } from "../ui/useInvalidFields";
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
    mode: props.preset?.mode ?? "count",
    batchId: props.preset?.batchId ?? null,
    qtyText: props.preset?.qtyMilli != null ? formatQty(props.preset.qtyMilli) : "",
    serialText: "",
    reason: "",
  }));
  const typed = props.kept?.fields ?? start;
  const [mode, setMode] = useState<AdjustMode>(typed.mode);
  const [batchId, setBatchId] = useState<number | null>(typed.batchId);
  const [qtyText, setQtyText] = useState(typed.qtyText);
  const [serialText, setSerialText] = useState(typed.serialText);
  const [reason, setReason] = useState(typed.reason);
  const draft = useKeptDraft(props.keptAs ?? null, readAdjustDraft);
  const fields: AdjustFields = { mode, batchId, qtyText, serialText, reason };
  const changed = formChanged(start, fields);
  const { warehouseId } = props;
  const close = useKeepWhileChanged(draft, changed ? { row, warehouseId, fields } : null, props.onClose);
  const fieldsBox = useRef<HTMLDivElement>(null);
  const held = useInvalidFields(fieldsBox).reason;
  const lots = useQuery({
    queryKey: queryKeys.variantLots(row.variantId, props.warehouseId),
    queryFn: () => api.variantLots(row.variantId, props.warehouseId),
    enabled: batchesOn,
  });
  const save = useSubmit({
    mutationFn: () => api.adjustStock({
      variantId: row.variantId,
      warehouseId: props.warehouseId,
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
  const showSerials = serialsOn && (mode === "add" || mode === "remove");
  const unit = row.unitCode ?? "";
  // What the quantity box wants: part units of an item counted whole are not "no number".
  const qtyWants = !qtyBad ? undefined
    : adjustQty(qtyText, true) === null ? t("validation.qtyZeroOrMore")
    : unit ? t("validation.wholeUnitsOf", { unit }) : t("validation.wholeUnits");
  const dirty = held !== null || changed;
  return (
    <FormDialog kept={{ texts: draft.texts, back: props.kept != null }} title={t("stock.adjustTitle", { name: row.name })} busy={save.isPending}
      ready={qty !== null && reasonOk(reason) && held === null} onSubmit={() => save.mutate()} onClose={close}
      error={save.error} submitLabel={t("common.save")} testId="adjust-dialog" dirty={dirty}
      blocked={qtyText.trim() === "" ? t("validation.qtyNeeded") : held ?? (qty === null ? t("validation.qtyNotNumber")
        : !reasonOk(reason) ? t("validation.reasonNeeded") : null)}>
      <div ref={fieldsBox}>
        <p className="note">
          {t("stock.now", { qty: formatQtyGrouped(row.qtyMilli), unit, damaged: formatQtyGrouped(row.damagedMilli) }).replace(/ {2,}/g, " ")}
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
                  {belowZero ? `${batchLabel(b)} · ${t("stock.belowZero")}` : batchLabel(b)}
                </option>
              ))}
            </select>
          </Field>
        )}
        <Field label={mode === "count" ? t("stock.counted") : t("stock.quantity")}>
          <input name="qty" inputMode="decimal" {...selectOnFocus} autoFocus value={qtyText} aria-invalid={qtyBad || undefined}
            data-invalid-reason={qtyWants}
            className={qtyBad ? "invalid" : undefined} onChange={(e) => { setQtyText(e.target.value); save.reset(); }} />
        </Field>
        {showSerials && (
          <Field label={t("stock.serials")} hint={t("stock.serialsHint")}>
            <textarea name="serials" rows={3} className="mono" value={serialText} onChange={(e) => setSerialText(e.target.value)} />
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
