// The bill's customer: the picker's button (F2), the balance, the walk-in's
// name and phone, the vehicle with its odometer and interval, and what the
// last visit left behind.
import type { Dispatch, RefObject } from "react";
import { useTranslation } from "react-i18next";
import { formatDate, formatMoney, formatNumber } from "../format/format";
import type { InvoiceDraft } from "../generated/bindings";
import { useTerm } from "../shell/status";
import { digitsOrNull } from "./logic";
import type { CounterAction } from "./state";
import type { InvoicePreview } from "./types";
import type { Visit } from "./useVisit";

export function CustomerPanel(props: {
  draft: InvoiceDraft;
  visit: Visit;
  preview: InvoicePreview | null;
  vehiclesOn: boolean;
  dispatch: Dispatch<CounterAction>;
  onPick: () => void;
  /** Opens the vehicle form; without it no vehicle is added here. */
  onAddVehicle: (() => void) | null;
  odometerBox: RefObject<HTMLInputElement | null>;
  /** Enter in the odometer box. */
  onOdometerDone: () => void;
}) {
  const { draft, visit, preview, dispatch } = props;
  const { summary, vehicles, vehicle } = visit;
  const { t } = useTranslation();
  const term = useTerm();
  const customerId = draft.customerId ?? null;
  const patch = (fields: Partial<InvoiceDraft>) => dispatch({ type: "patch", fields });
  return (
    <section className="pos-customer" aria-label={term("customer")}>
      <div className="customer-row">
        <button type="button" className="customer-button" data-testid="customer-button" onClick={props.onPick}>
          {summary ? summary.customer.name : t("pos.chooseCustomer", { customer: term("customer") })}
          <span className="badge">F2</span>
        </button>
        {customerId !== null && summary && (
          <>
            <span>{summary.customer.phone}</span>
            {summary.customer.balancePaisa !== 0 && (
              <span>
                {t("pos.balance")}{" "}
                <span className={summary.customer.balancePaisa > 0 ? "owes" : "advance"}>
                  {formatMoney(summary.customer.balancePaisa)}
                </span>
              </span>
            )}
          </>
        )}
        {customerId !== null && (
          <button type="button" onClick={() => patch({
            customerId: null, vehicleId: null, odometerKm: null, intervalKm: null, collectPreviousPaisa: 0, gstInvoice: false,
          })}>{t("pos.walkIn")}</button>
        )}
      </div>
      {customerId === null && (
        <div className="walkin-row">
          <input type="text" aria-label={t("pos.walkinName")} placeholder={t("pos.walkinName")} value={draft.walkinName}
            onChange={(e) => patch({ walkinName: e.target.value })} />
          <input type="text" aria-label={t("pos.walkinPhone")} placeholder={t("pos.walkinPhone")} value={draft.walkinPhone}
            onChange={(e) => patch({ walkinPhone: e.target.value })} />
        </div>
      )}
      {customerId !== null && props.vehiclesOn && (
        <div className="vehicle-row">
          <select aria-label={t("pos.vehicle")} value={draft.vehicleId ?? ""} onChange={(e) =>
            patch({ vehicleId: e.target.value === "" ? null : Number(e.target.value), intervalKm: null })}>
            <option value="">{t("pos.noVehicle")}</option>
            {vehicles.map((v) => (
              <option key={v.id} value={v.id}>{[v.data.regNo, v.data.make, v.data.model].filter((p) => p).join(" · ")}</option>
            ))}
          </select>
          {props.onAddVehicle && (
            <button type="button" onClick={props.onAddVehicle}>{t("pos.addVehicle")}</button>
          )}
        </div>
      )}
      {visit.odometerShown && vehicle && (
        <div className="odometer-row">
          <label className="field">
            <span className="field-label">{t("pos.odometer")}</span>
            <input ref={props.odometerBox} type="text" inputMode="numeric" value={draft.odometerKm ?? ""}
              placeholder={vehicle.data.lastOdometerKm != null ? String(vehicle.data.lastOdometerKm) : ""}
              onChange={(e) => patch({ odometerKm: digitsOrNull(e.target.value) })}
              onKeyDown={(e) => {
                if (e.key === "Enter" && !e.ctrlKey && !e.metaKey) {
                  e.preventDefault();
                  props.onOdometerDone();
                }
              }} />
          </label>
          <label className="field">
            <span className="field-label">{t("pos.interval")}</span>
            <input type="text" inputMode="numeric" value={draft.intervalKm ?? ""}
              onChange={(e) => patch({ intervalKm: digitsOrNull(e.target.value) })} />
          </label>
          {preview?.nextDueKm != null && (
            <span>
              <strong>{t("pos.nextDue", { km: formatNumber(preview.nextDueKm, 0) })}</strong>
              {preview.expectedVisitDate && <> {t("pos.expectedAround", { date: formatDate(preview.expectedVisitDate) })}</>}
            </span>
          )}
        </div>
      )}
      {summary?.lastInvoiceNo && (
        <div className="muted">
          {t("pos.lastVisit", {
            date: summary.lastVisitDate ? formatDate(summary.lastVisitDate) : "—",
            no: summary.lastInvoiceNo,
            amount: formatMoney(summary.lastTotalPaisa ?? 0),
          })}
          {summary.lastOil && ` · ${t("pos.lastOil", { name: summary.lastOil })}`}
          {vehicle?.data.lastOdometerKm != null &&
            ` · ${t("pos.lastOdometer", { km: formatNumber(vehicle.data.lastOdometerKm, 0) })}`}
        </div>
      )}
      {summary && summary.tyres.length > 0 && (
        <div className="muted">
          {summary.tyres.map((ty) => `${t(`pos.tyres.${ty.position}`, { defaultValue: ty.position })}: ${ty.name} (${formatDate(ty.fittedOn)})`).join(" · ")}
        </div>
      )}
      {summary && summary.memberships.length > 0 && (
        <div className="success-text">
          {summary.memberships.map((m) => m.washesLeft !== null
            ? t("pos.membershipLeft", { plan: m.plan, count: m.washesLeft })
            : t("pos.membershipUntil", { plan: m.plan, date: m.endsOn ? formatDate(m.endsOn) : "" })).join(" · ")}
        </div>
      )}
    </section>
  );
}
