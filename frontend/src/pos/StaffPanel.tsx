// Who sold or served, the bay, and the shop's additional text; shown only
// when one of them is in use.
import type { Dispatch } from "react";
import { useTranslation } from "react-i18next";
import type { InvoiceDraft, PosContext, PosLayout, StaffMember } from "../generated/bindings";
import { useTerm } from "../shell/status";
import { serviceMenAfter } from "./logic";
import type { CounterAction } from "./state";

/** Whether the panel has anything to show. */
export function staffPanelShown(ctx: PosContext, layout: PosLayout, staff: readonly StaffMember[]): boolean {
  const { settings } = ctx;
  return settings.salesPersonEnabled || (layout === "service" && staff.length > 0) ||
    settings.dockStations > 0 || settings.additionalTextEnabled;
}

export function StaffPanel(props: {
  ctx: PosContext;
  layout: PosLayout;
  staff: readonly StaffMember[];
  draft: InvoiceDraft;
  dispatch: Dispatch<CounterAction>;
}) {
  const { ctx, layout, staff, draft } = props;
  const { settings } = ctx;
  const { t } = useTranslation();
  const term = useTerm();
  const patch = (fields: Partial<InvoiceDraft>) => props.dispatch({ type: "patch", fields });
  return (
    <section className="pos-staff" aria-label={t("pos.staffAndNotes")}>
      <h3>{t("pos.staffAndNotes")}</h3>
      <div className="staff-row">
        {settings.salesPersonEnabled && (
          <label className="field">
            <span className="field-label">{t("pos.salesPerson")}</span>
            <select value={draft.salesPersonId ?? ""}
              onChange={(e) => patch({ salesPersonId: e.target.value === "" ? null : Number(e.target.value) })}>
              <option value="">—</option>
              {staff.map((s) => <option key={s.id} value={s.id}>{s.data.name}</option>)}
            </select>
          </label>
        )}
        {layout === "service" && staff.length > 0 && [0, 1].map((index) => (
          <label className="field" key={index}>
            <span className="field-label">{t("pos.serviceManN", { term: term("serviceMan"), n: index + 1 })}</span>
            <select value={draft.serviceMen[index] ?? ""}
              onChange={(e) => patch({
                serviceMen: serviceMenAfter(draft.serviceMen, index, e.target.value === "" ? null : Number(e.target.value)),
              })}>
              <option value="">—</option>
              {staff.map((s) => <option key={s.id} value={s.id}>{s.data.name}</option>)}
            </select>
          </label>
        ))}
        {settings.dockStations > 0 && (
          <label className="field">
            <span className="field-label">{t("pos.bay")}</span>
            <select value={draft.dockStation ?? ""}
              onChange={(e) => patch({ dockStation: e.target.value === "" ? null : Number(e.target.value) })}>
              <option value="">—</option>
              {Array.from({ length: settings.dockStations }, (_, i) => (
                <option key={i + 1} value={i + 1}>{t("pos.bayN", { n: i + 1 })}</option>
              ))}
            </select>
          </label>
        )}
        {settings.additionalTextEnabled && (
          <label className="field">
            <span className="field-label">{ctx.additionalTextCaption || t("pos.additionalText")}</span>
            <input type="text" maxLength={100} value={draft.additionalText}
              onChange={(e) => patch({ additionalText: e.target.value })} />
          </label>
        )}
      </div>
    </section>
  );
}
