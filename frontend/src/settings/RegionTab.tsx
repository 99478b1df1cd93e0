// The Region & currency tab: the shared regional form on a copy of the
// stored record. A save refreshes the application status, whose region then
// becomes the active one, so every screen formats money and dates the new way.
// The changes not yet saved are kept as the user's draft.
import { KeptBoxes } from "../ui/keptBoxes";
import { useQuery, useQueryClient } from "@tanstack/react-query";
import { useState } from "react";
import { useTranslation } from "react-i18next";
import type { RegionalSettings } from "../format/region";
import { RegionForm } from "../format/RegionForm";
import { api } from "../api/commands";
import { ErrorAlert } from "../ui/ErrorAlert";
import { queryKeys } from "../api/queryClient";
import { presetMethodsText, recordNumbering } from "./regionLogic";
import { useSubmit } from "../ui/useSubmit";
import { useKeptSettings, useSettingsChanges } from "./keptSettings";

export function RegionTab() {
  const { t } = useTranslation();
  const query = useQuery({ queryKey: queryKeys.regionalSettings(), queryFn: () => api.regionalSettings() });
  if (query.error) return <ErrorAlert error={query.error} />;
  if (!query.data) return <p data-testid="region-tab">{t("common.loading")}</p>;
  return <RegionEditor stored={query.data} />;
}

function RegionEditor(props: { stored: RegionalSettings }) {
  const { stored } = props;
  const { t } = useTranslation();
  const client = useQueryClient();
  const kept = useKeptSettings("regionSettings");
  const [draft, setDraft] = useState<RegionalSettings>(() => kept.begin(stored));
  const [methods, setMethods] = useState<string | null>(null);
  const [recordId] = useState(recordNumbering);
  // The working copy follows the cached record whenever it changes (after a
  // save or a refetch that brought something new); switched during render so
  // that the fresh form mounts on the new record.
  const [base, setBase] = useState(stored);
  if (base !== stored) {
    setBase(stored);
    setDraft(stored);
  }
  useSettingsChanges(kept, stored, draft);

  const save = useSubmit({
    mutationFn: (input: RegionalSettings) => api.saveRegionalSettings(input),
    onSuccess: (saved) => {
      kept.forget();
      client.setQueryData(queryKeys.regionalSettings(), saved);
      void client.invalidateQueries({ queryKey: queryKeys.appStatus() });
    },
  });

  return (
    <KeptBoxes of={kept.boxes}><section data-testid="region-tab">
      <h2>{t("region.title")}</h2>
      <p>{t("region.intro")}</p>
      <form className="region-settings" noValidate onSubmit={(e) => {
        e.preventDefault();
        if (!save.isPending) save.mutate(draft);
      }}>
        {/* A new stored record starts the form afresh (its notes text and zone list included). */}
        <RegionForm key={recordId(stored)} value={draft}
          onChange={(next) => { setDraft(next); save.reset(); }}
          onCountry={(code) => setMethods(presetMethodsText(code))} />
        {methods && (
          <div className="alert alert-info" role="status" data-testid="payment-methods-hint">
            {t("region.paymentMethodsHint", { methods })}
          </div>
        )}
        <div className="save-row">
          <button type="submit" className="primary" disabled={save.isPending}>{t("common.save")}</button>
        </div>
        {save.isSuccess && <div className="alert alert-success" role="status">{t("region.saved")}</div>}
        {save.error && <ErrorAlert error={save.error} />}
      </form>
    </section></KeptBoxes>
  );
}
