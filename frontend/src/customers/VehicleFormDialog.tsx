// The vehicle form: registration, type, make, model, year, colour, odometer
// and the service interval with its presets; deleting an existing vehicle
// asks for a reason. Both answers are the owner's updated record. Given a
// name to keep it under, the form keeps what was typed as its user's draft
// while it holds changes, so that a lock or a reload opens it again as it
// was; a save, a delete, a close or a discard forgets it.
import { useEffect, useState } from "react";
import { useTranslation } from "react-i18next";
import { formatNumber } from "../format/format";
import type { CustomerDetail, Vehicle, VehicleData } from "../generated/bindings";
import { digitsValue } from "../products/logic";
import { api } from "../api/commands";
import { Dialog } from "../ui/Dialog";
import { ErrorAlert } from "../ui/ErrorAlert";
import { Field } from "../ui/Field";
import { DeletionDialog } from "../ui/DeletionDialog";
import { useTerm } from "../shell/status";
import { intervalPresets, newVehicleData, nextDueKm, readVehicleDraft, vehicleTypes, type VehicleDraft } from "./logic";
import { selectOnFocus } from "../format/selectOnFocus";
import { useSubmit } from "../ui/useSubmit";
import { formChanged, useDiscardGuard } from "../ui/discardGuard";
import { useKeepWhileChanged, useKeptDraft } from "../ui/keptDrafts";

export function VehicleFormDialog(props: {
  customerId: number;
  vehicle: Vehicle | null;
  /** The name the form keeps its user's draft under; none: it keeps nothing. */
  keptAs?: string;
  /** The user's kept draft of this form (for `customerId` and `vehicle`), opened again as it was left. */
  kept?: VehicleDraft | null;
  /** Told whether the form holds changes, each time that changes. */
  onChanged?: (changed: boolean) => void;
  onClose: () => void;
  onSaved: (detail: CustomerDetail) => void;
}) {
  const { t } = useTranslation();
  const term = useTerm();
  const [start] = useState<VehicleData>(() =>
    props.vehicle ? { ...newVehicleData(props.customerId), ...props.vehicle.data } : newVehicleData(props.customerId));
  const [data, setData] = useState<VehicleData>(() => props.kept?.data ?? start);
  const [deleting, setDeleting] = useState(false);
  const draft = useKeptDraft(props.keptAs ?? null, readVehicleDraft);
  const changed = formChanged(start, data);
  const { customerId, vehicle, onChanged } = props;
  useEffect(() => onChanged?.(changed), [changed, onChanged]);
  const close = useKeepWhileChanged(draft, changed ? { customerId, vehicle, data } : null, props.onClose);
  const save = useSubmit({
    mutationFn: () => api.saveVehicle(props.vehicle?.id ?? null, data),
    onSuccess: (detail) => {
      props.onSaved(detail);
      close();
    },
  });
  const edit = (patch: Partial<VehicleData>) => {
    setData((d) => ({ ...d, ...patch }));
    save.reset();
  };
  const digits = (name: "modelYear" | "lastOdometerKm" | "intervalKm", label: string) => (
    <Field label={label}>
      <input name={name} inputMode="numeric" {...selectOnFocus} value={data[name] ?? ""}
        onChange={(e) => edit({ [name]: digitsValue(e.target.value).value })} />
    </Field>
  );

  const busy = save.isPending;
  const ready = data.regNo.trim() !== "" && !busy;
  const due = nextDueKm(data);
  const vehicleWord = term("vehicle");
  const guard = useDiscardGuard(changed, close);

  return (
    <>
      <Dialog kept={{ texts: draft.texts, back: props.kept != null }} title={props.vehicle ? t("customers.editVehicle") : t("customers.addVehicle")} busy={busy}
        onClose={close} testId="vehicle-form" guard={guard}>
        <form onSubmit={(e) => { e.preventDefault(); if (ready) save.mutate(); }}>
          <div className="two-columns">
            <Field label={t("customers.registration")}>
              <input name="regNo" className="mono reg-no" autoFocus value={data.regNo}
                onChange={(e) => edit({ regNo: e.target.value })} />
            </Field>
            <Field label={t("customers.type")}>
              <select name="vehicleType" value={data.vehicleType}
                onChange={(e) => edit({ vehicleType: e.target.value as VehicleData["vehicleType"] })}>
                {vehicleTypes.map((type) => <option key={type} value={type}>{t(`vehicleTypes.${type}`)}</option>)}
              </select>
            </Field>
            <Field label={t("customers.make")}>
              <input name="make" value={data.make} onChange={(e) => edit({ make: e.target.value })} />
            </Field>
            <Field label={t("customers.model")}>
              <input name="model" value={data.model} onChange={(e) => edit({ model: e.target.value })} />
            </Field>
            {digits("modelYear", t("customers.year"))}
            <Field label={t("customers.colour")}>
              <input name="color" value={data.color} onChange={(e) => edit({ color: e.target.value })} />
            </Field>
            {digits("lastOdometerKm", t("customers.odometer"))}
            <div>
              {digits("intervalKm", t("customers.interval"))}
              <div className="preset-row">
                {intervalPresets.map((p) => (
                  <button key={p.km} type="button" className={data.intervalKm === p.km ? "preset active" : "preset"}
                    aria-pressed={data.intervalKm === p.km} onClick={() => edit({ intervalKm: p.km })}>
                    {p.label}
                  </button>
                ))}
              </div>
            </div>
          </div>
          {due !== null && (
            <p className="next-due" data-testid="next-due">{t("customers.nextDue", { km: formatNumber(due, 0) })}</p>
          )}
          <ErrorAlert error={save.error} />
          <div className="modal-actions">
            {props.vehicle && (
              <button type="button" className="danger push-left" disabled={busy} onClick={() => setDeleting(true)}>
                {t("common.delete")}
              </button>
            )}
            <button type="button" onClick={guard.requestClose} disabled={busy}>{t("common.close")}</button>
            <button type="submit" className="primary" disabled={!ready}>{t("common.save")}</button>
          </div>
        </form>
      </Dialog>
      {deleting && props.vehicle && (
        <DeletionDialog deletion="vehicle" id={props.vehicle.id}
          title={t("customers.removeVehicleTitle", { reg: props.vehicle.data.regNo })}
          confirmLabel={`${t("common.delete")} ${vehicleWord.toLowerCase()}`}
          onConfirm={async (reason) => {
            const detail = await api.deleteVehicle(props.vehicle!.id, reason);
            props.onSaved(detail);
            close();
          }}
          onClose={() => setDeleting(false)} />
      )}
    </>
  );
}
