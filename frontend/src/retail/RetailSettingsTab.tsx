// Returns, weighing-scale labels and loyalty points: one form over a copy of
// the retail settings, always saved whole (the loyalty card is hidden while
// its module is off, but its values go along unchanged). The changes not yet
// saved are kept as the user's draft.
import { KeptBoxes } from "../ui/keptBoxes";
import { useQuery, useQueryClient } from "@tanstack/react-query";
import { useEffect, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import { MoneyField } from "../format/MoneyField";
import type { RetailSettings } from "../generated/bindings";
import { api } from "../api/commands";
import { BlockedReason } from "../ui/Dialog";
import { ErrorAlert } from "../ui/ErrorAlert";
import { Field } from "../ui/Field";
import { queryKeys } from "../api/queryClient";
import { useModuleOn } from "../shell/status";
import { sameRecord, scalePrefix, wholeNumber } from "./logic";
import { selectOnFocus } from "../format/selectOnFocus";
import { useInvalidFields } from "../ui/useInvalidFields";
import { useSubmit } from "../ui/useSubmit";
import { useKeptSettings, useSettingsChanges } from "../settings/keptSettings";

type NumberField = "returnPolicyDays" | "scaleItemDigits" | "scaleValueDigits" | "loyaltyRupeesPerPoint"
  | "loyaltyMinRedeemPoints" | "loyaltyExpiryDays";

export function RetailSettingsTab() {
  const { t } = useTranslation();
  const client = useQueryClient();
  const loyaltyOn = useModuleOn("loyalty");
  const stored = useQuery({ queryKey: queryKeys.retailSettings(), queryFn: () => api.retailSettings() });
  const [copy, setCopy] = useState<RetailSettings | null>(null);
  const kept = useKeptSettings("retailSettings");
  const { begin } = kept;
  // The working copy follows the stored record: on arrival (with the user's kept changes over it), after a save.
  useEffect(() => { if (stored.data) setCopy(begin(stored.data)); }, [stored.data, begin]);
  useSettingsChanges(kept, stored.data ?? null, copy);
  const save = useSubmit({
    mutationFn: (settings: RetailSettings) => api.saveRetailSettings(settings),
    onSuccess: (saved) => {
      kept.forget();
      client.setQueryData(queryKeys.retailSettings(), saved);
    },
  });
  // A box that does not read holds the save: its last good value is not what it shows.
  const formBox = useRef<HTMLFormElement>(null);
  const held = useInvalidFields(formBox).reason;
  if (!copy || !stored.data) return <p className="note">{t("common.loading")}</p>;
  const edit = (patch: Partial<RetailSettings>) => {
    setCopy((c) => (c ? { ...c, ...patch } : c));
    save.reset();
  };
  const numberBox = (field: NumberField, label: string, hint?: string) => (
    <Field label={label} hint={hint}>
      <input name={field} inputMode="numeric" {...selectOnFocus} value={String(copy[field])}
        onChange={(e) => edit({ [field]: wholeNumber(e.target.value) })} />
    </Field>
  );
  return (
    <KeptBoxes of={kept.boxes}><form className="retail-panel retail-tab" data-testid="retail-tab" ref={formBox}
      onSubmit={(e) => { e.preventDefault(); if (!save.isPending && held === null) save.mutate(copy); }}>
      <fieldset className="card">
        <legend>{t("retail.returns")}</legend>
        {numberBox("returnPolicyDays", t("retail.returnDays"), t("retail.returnHint"))}
      </fieldset>
      <fieldset className="card">
        <legend>{t("retail.scale")}</legend>
        <p className="note">{t("retail.scaleHint")}</p>
        <div className="form-grid">
          <Field label={t("retail.prefix")}>
            <input name="scaleBarcodePrefix" inputMode="numeric" {...selectOnFocus} value={copy.scaleBarcodePrefix}
              onChange={(e) => edit({ scaleBarcodePrefix: scalePrefix(e.target.value) })} />
          </Field>
          {numberBox("scaleItemDigits", t("retail.itemDigits"))}
          <Field label={t("retail.carries")}>
            <select name="scaleValueKind" value={copy.scaleValueKind} onChange={(e) => edit({ scaleValueKind: e.target.value })}>
              <option value="weight">{t("retail.weight")}</option>
              <option value="price">{t("retail.price")}</option>
            </select>
          </Field>
          {numberBox("scaleValueDigits", t("retail.valueDigits"))}
        </div>
      </fieldset>
      {loyaltyOn && (
        <fieldset className="card">
          <legend>{t("retail.loyalty")}</legend>
          <p className="note">{t("retail.loyaltyHint")}</p>
          <div className="form-grid">
            {numberBox("loyaltyRupeesPerPoint", t("retail.perPoint"))}
            <Field label={t("retail.pointValue")}>
              <MoneyField name="loyaltyPointValuePaisa" value={copy.loyaltyPointValuePaisa}
                onChange={(v) => edit({ loyaltyPointValuePaisa: v ?? 0 })} />
            </Field>
            {numberBox("loyaltyMinRedeemPoints", t("retail.minRedeem"))}
            {numberBox("loyaltyExpiryDays", t("retail.expiryDays"), t("retail.expiryHint"))}
          </div>
        </fieldset>
      )}
      <ErrorAlert error={save.error} />
      <div className="save-row">
        <BlockedReason reason={held} />
        <button type="submit" className="primary" disabled={save.isPending || sameRecord(copy, stored.data) || held !== null}>
          {t("common.save")}
        </button>
        {save.isSuccess && <span className="saved-note" role="status">{t("common.saved")}</span>}
      </div>
    </form></KeptBoxes>
  );
}
