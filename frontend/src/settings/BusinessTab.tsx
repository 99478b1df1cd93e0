// The Business profile tab: the shop's business type with its profile
// version and catalogue counts, the change of business type (a preview of
// what changes, then the change itself), and the feature switches. Every
// write answers with the new profile view, which replaces the cached one;
// the application status is refreshed so navigation and screens follow the
// modules at once.
import { useQuery, useQueryClient } from "@tanstack/react-query";
import { useState } from "react";
import { useTranslation } from "react-i18next";
import type { BusinessProfileView, IndustryCatalog, IndustryChangePreview, Module } from "../generated/bindings";
import { industryIcon } from "../setup/IndustryPicker";
import { ModuleToggles } from "../setup/ModuleToggles";
import { api } from "../api/commands";
import { ErrorAlert } from "../ui/ErrorAlert";
import { queryKeys } from "../api/queryClient";
import {
  enabledModules,
  hasDefaultsToAdd,
  industryChangeInput,
  moduleTable,
  newerProfileVersion,
} from "./businessLogic";
import { Dialog } from "../ui/Dialog";
import { useDiscardGuard } from "../ui/discardGuard";
import { useSubmit } from "../ui/useSubmit";

/** After a profile write: keep the returned view and refresh the status (navigation, tabs, screens). */
function useStoreView() {
  const client = useQueryClient();
  return (view: BusinessProfileView) => {
    client.setQueryData(queryKeys.businessProfile(), view);
    void client.invalidateQueries({ queryKey: queryKeys.appStatus() });
  };
}

export function BusinessTab() {
  const { t } = useTranslation();
  const profile = useQuery({ queryKey: queryKeys.businessProfile(), queryFn: () => api.businessProfile() });
  const catalog = useQuery({ queryKey: queryKeys.industryCatalog(), queryFn: () => api.industryCatalog() });
  const storeView = useStoreView();
  const [changing, setChanging] = useState(false);
  // The switches as the user just set them, shown only while set_module runs.
  const [pending, setPending] = useState<Module[] | null>(null);
  const toggle = useSubmit({
    mutationFn: (s: { module: Module; on: boolean }) => api.setModule(s.module, s.on),
    onSuccess: (view) => storeView(view),
    onSettled: () => setPending(null),
  });

  if (profile.error) return <ErrorAlert error={profile.error} />;
  const view = profile.data;
  if (!view) return null;
  const card = catalog.data?.industries.find((c) => c.id === view.industry);
  const newer = newerProfileVersion(view);
  return (
    <section data-testid="business-tab">
      <div className="card">
        <div className="card-head">
          <div className="business-current">
            <span className="industry-square" aria-hidden="true">{industryIcon(card?.icon ?? "")}</span>
            <div>
              <h2>{t("settings.businessTitle")}</h2>
              <div className="field-hint">{t("settings.currentIndustry")}</div>
              <strong data-testid="current-industry">{view.industry ? t(`industries.${view.industry}.name`) : ""}</strong>
              <div className="field-hint">{t("settings.profileVersion", { version: view.profileVersion })}</div>
            </div>
          </div>
          <button type="button" onClick={() => setChanging(true)} disabled={!catalog.data}>
            {t("settings.changeIndustry")}
          </button>
        </div>
        {newer !== null && (
          <div className="alert alert-info" role="status">{t("settings.profileNewer", { version: newer })}</div>
        )}
        <p data-testid="catalog-counts">
          {t("settings.catalogCounts", {
            categories: view.counts.categories, products: view.counts.products,
            services: view.counts.services, packages: view.counts.packages,
          })}
        </p>
      </div>
      <div className="card" data-testid="business-modules">
        <h2>{t("settings.modulesTitle")}</h2>
        <p className="field-hint">{t("settings.modulesHint")}</p>
        <ModuleToggles table={moduleTable(view)} offered={view.modules.map((m) => m.id)}
          value={pending ?? enabledModules(view)} disabled={toggle.isPending}
          onChange={(list, module, on) => {
            setPending(list);
            toggle.mutate({ module, on });
          }} />
        {toggle.error && <ErrorAlert error={toggle.error} />}
      </div>
      {changing && catalog.data && (
        <IndustryChangeDialog current={view.industry} catalog={catalog.data} onClose={() => setChanging(false)} />
      )}
    </section>
  );
}

/** Choose a business type, see what changes, then change it. */
export function IndustryChangeDialog(props: { current: string; catalog: IndustryCatalog; onClose: () => void }) {
  const { t } = useTranslation();
  const storeView = useStoreView();
  const [preview, setPreview] = useState<IndustryChangePreview | null>(null);
  const [modules, setModules] = useState<Module[]>([]);
  const [addDefaults, setAddDefaults] = useState(true);
  const fetchPreview = useSubmit({
    mutationFn: (industry: string) => api.previewIndustryChange(industry),
    onSuccess: (p) => {
      setPreview(p);
      setModules([...p.modules]);
      setAddDefaults(true);
    },
  });
  const apply = useSubmit({
    mutationFn: (p: IndustryChangePreview) => api.applyIndustryChange(industryChangeInput(p, modules, addDefaults)),
    onSuccess: (view) => {
      storeView(view);
      props.onClose();
    },
  });
  const busy = apply.isPending;
  // A change chosen and not applied asks before a close throws it away.
  const guard = useDiscardGuard(preview !== null && !busy, props.onClose);
  const name = (id: string) => (id ? t(`industries.${id}.name`) : "");
  const names = (ids: readonly string[]) => ids.map((id) => t(`modules.${id}.name`)).join(", ");

  return (
    <Dialog title={t("settings.changeTitle")} busy={busy} onClose={props.onClose} testId="industry-change-dialog"
      guard={guard}>
      {preview === null ? (
        <>
          <p>{t("settings.changeIntro")}</p>
          <div className="industry-grid">
            {props.catalog.industries.map((c) => (
              <button key={c.id} type="button" className="industry-card" data-testid={`change-to-${c.id}`}
                disabled={c.id === props.current || fetchPreview.isPending}
                onClick={() => fetchPreview.mutate(c.id)}>
                <span className="industry-icon" aria-hidden="true">{industryIcon(c.icon)}</span>
                <strong>{name(c.id)}</strong>
              </button>
            ))}
          </div>
          {fetchPreview.error && <ErrorAlert error={fetchPreview.error} />}
          <div className="modal-actions">
            <button type="button" onClick={guard.requestClose}>{t("common.cancel")}</button>
          </div>
        </>
      ) : (
        <>
          <p>{t("settings.previewTitle")}</p>
          <p data-testid="change-line"><strong>{name(preview.from)}</strong> → <strong>{name(preview.to)}</strong></p>
          <div className="defaults-box" data-testid="change-summary">
            {preview.modulesAdded.length === 0 && preview.modulesRemoved.length === 0 ? (
              <p>{t("settings.noModuleChange")}</p>
            ) : (
              <>
                {preview.modulesAdded.length > 0 && <p>{t("settings.willTurnOn")}: {names(preview.modulesAdded)}</p>}
                {preview.modulesRemoved.length > 0 && <p>{t("settings.willTurnOff")}: {names(preview.modulesRemoved)}</p>}
              </>
            )}
            <p>{t("settings.nothingDeleted")}</p>
          </div>
          <ModuleToggles table={props.catalog.modules} offered={props.catalog.modules.map((m) => m.id)}
            value={modules} disabled={busy} onChange={(list) => setModules(list)} />
          {hasDefaultsToAdd(preview) && (
            <label className="check-row">
              <input type="checkbox" name="addDefaults" checked={addDefaults} disabled={busy}
                onChange={(e) => setAddDefaults(e.target.checked)} />
              <span>
                {t("settings.addDefaults")}
                <span className="field-hint">
                  {" "}({t("settings.defaultsCount", {
                    categories: preview.defaultsToAdd.categories, services: preview.defaultsToAdd.services,
                    packages: preview.defaultsToAdd.packages, free: preview.defaultsToAdd.freeServices,
                  })})
                </span>
              </span>
            </label>
          )}
          {apply.error && <ErrorAlert error={apply.error} />}
          <div className="modal-actions">
            <button type="button" disabled={busy} onClick={() => { setPreview(null); apply.reset(); }}>
              {t("common.back")}
            </button>
            <button type="button" className="primary" disabled={busy} onClick={() => apply.mutate(preview)}>
              {t("settings.applyChange")}
            </button>
          </div>
        </>
      )}
    </Dialog>
  );
}
