// The customer form: contact and identity fields, the usual discount, the
// credit limit, the duplicate-mobile warning and, once the customer is saved,
// its vehicles. A new customer stays open after its first save while the shop
// keeps vehicles, so they can be added at once. Given a name to keep it
// under, the form keeps what was typed as its user's draft while it holds
// changes, so that a lock or a reload opens it again as it was; a save, a
// close or a discard forgets it. A vehicle form opened over it keeps its own
// draft under the form's name, and the form keeps itself while that vehicle
// holds changes, so that both open again as they were.
import { useQuery } from "@tanstack/react-query";
import { useEffect, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import { MoneyField } from "../format/MoneyField";
import type { CustomerData, CustomerDetail, Vehicle } from "../generated/bindings";
import { basisPointsText, decimalText, percentBasisPoints } from "../products/logic";
import { api } from "../api/commands";
import { BlockedReason, Dialog } from "../ui/Dialog";
import { formChanged, useDiscardGuard } from "../ui/discardGuard";
import { ErrorAlert } from "../ui/ErrorAlert";
import { Field } from "../ui/Field";
import { Glyph } from "../ui/glyphs";
import { queryKeys } from "../api/queryClient";
import { useAppStatus, useTerm } from "../shell/status";
import { useDebounced } from "../ui/useDebounced";
import { useKeepWhileChanged, useKeptDraft } from "../ui/keptDrafts";
import { useMarkedBoxes } from "../ui/markedBoxes";
import { useSubmit } from "../ui/useSubmit";
import {
  changeDiscountKind, customerFieldOn, keptVehicleOf, newCustomerData, PHONE_CHECK_DEBOUNCE_MS, phoneWorthChecking,
  readCustomerDraft, readVehicleDraft, vehicleFormOf, vehicleReading, vehicleTitle, type CustomerDraft, type VehicleDraft,
} from "./logic";
import { VehicleFormDialog } from "./VehicleFormDialog";
import { selectOnFocus } from "../format/selectOnFocus";

export function CustomerFormDialog(props: {
  initial: CustomerDetail | null;
  /** The name the form keeps its user's draft under; none: the form keeps nothing. */
  keptAs?: string;
  /** The user's kept draft of this form (opened on `initial`), opened again as it was left. */
  kept?: CustomerDraft | null;
  onClose: () => void;
  onSaved: (detail: CustomerDetail) => void;
}) {
  const { t } = useTranslation();
  const term = useTerm();
  const status = useAppStatus();
  const modules = (status?.modules ?? []) as string[];
  const fieldOn = (name: string) => customerFieldOn(name, modules, status?.customerFields ?? []);

  const [detail, setDetail] = useState<CustomerDetail | null>(props.initial);
  // What the form started from, or last saved: the changes beyond it are what a close would throw away.
  const [start, setStart] = useState<CustomerData>(() =>
    props.initial ? { ...newCustomerData(), ...props.initial.data } : newCustomerData());
  const [data, setData] = useState<CustomerData>(() => props.kept?.data ?? start);
  const marks = useMarkedBoxes();
  const [percentText, setPercentText] = useState(() =>
    props.kept?.percentText ?? basisPointsText(data.discountKind === "percent" ? data.maxDiscountValue : 0));
  const draft = useKeptDraft(props.keptAs ?? null, readCustomerDraft);
  const vehicleKeptAs = props.keptAs ? vehicleFormOf(props.keptAs) : undefined;
  const keptVehicle = useKeptDraft(vehicleKeptAs ?? null, readVehicleDraft);
  // A vehicle left with changes opens again over the customer it was typed for, if that customer still has it.
  const [vehicleForm, setVehicleForm] = useState<{ vehicle: Vehicle | null; kept?: VehicleDraft } | null>(() => {
    const kept = keptVehicle.found;
    const vehicle = kept && props.initial && fieldOn("vehicles") ? keptVehicleOf(kept, props.initial) : undefined;
    return kept && vehicle !== undefined ? { vehicle, kept } : null;
  });
  const [vehicleChanged, setVehicleChanged] = useState(() => vehicleForm?.kept !== undefined);
  // One that no longer fits is let go.
  const [keptMisfit] = useState(() => keptVehicle.found !== null && vehicleForm === null);
  useEffect(() => {
    if (keptMisfit) keptVehicle.forget();
  }, [keptMisfit, keptVehicle]);
  const changed = formChanged(start, data);
  const close = useKeepWhileChanged(draft, changed || vehicleChanged ? { initial: detail, data, percentText } : null, props.onClose);

  const staff = useQuery({
    queryKey: queryKeys.staff(false),
    queryFn: () => api.listStaff(false),
    enabled: fieldOn("sales_person"),
  });
  const typedPhone = useDebounced(data.phone, PHONE_CHECK_DEBOUNCE_MS);
  const checkPhone = phoneWorthChecking(typedPhone);
  const except = detail?.id ?? null;
  const sharers = useQuery({
    queryKey: ["customersWithPhone", typedPhone, except],
    queryFn: () => api.customersWithPhone(typedPhone, except),
    enabled: checkPhone,
    // Asked again each time the form opens: another customer may have taken the number meanwhile.
    staleTime: 0,
  });

  // A customer saved for the first time stays open for its vehicles: the way
  // to add one is brought into view (above the dialog's row of buttons, which
  // would otherwise cover it) and takes the focus.
  const addVehicle = useRef<HTMLButtonElement>(null);
  const [offerVehicle, setOfferVehicle] = useState(false);
  useEffect(() => {
    const button = addVehicle.current;
    if (!offerVehicle || !button) return;
    if (typeof button.scrollIntoView === "function") button.scrollIntoView({ block: "nearest" });
    button.focus({ preventScroll: true });
  }, [offerVehicle]);

  const save = useSubmit({
    mutationFn: () => api.saveCustomer(detail?.id ?? null, data),
    onSuccess: (saved) => {
      const wasNew = detail === null;
      setDetail(saved);
      const stored = { ...newCustomerData(), ...saved.data };
      setData(stored);
      setStart(stored);
      props.onSaved(saved);
      if (wasNew && fieldOn("vehicles")) setOfferVehicle(true);
      else close();
    },
  });

  const edit = (patch: Partial<CustomerData> | ((d: CustomerData) => CustomerData)) => {
    setData((d) => (typeof patch === "function" ? patch(d) : { ...d, ...patch }));
    save.reset();
  };
  const text = (name: keyof CustomerData, label: string, extra: { autoFocus?: boolean; dir?: string } = {}) => (
    <Field label={label}>
      <input name={name} value={String(data[name] ?? "")} autoFocus={extra.autoFocus} dir={extra.dir}
        onChange={(e) => edit({ [name]: e.target.value } as Partial<CustomerData>)} />
    </Field>
  );

  const busy = save.isPending;
  const ready = data.name.trim() !== "" && !marks.anyInvalid && !busy;
  const others = checkPhone && sharers.data && typedPhone === data.phone ? sharers.data : [];
  const showVehicles = detail !== null && fieldOn("vehicles");
  const guard = useDiscardGuard(marks.anyInvalid || changed, close);
  const blocked = busy ? null : data.name.trim() === "" ? t("validation.nameNeeded")
    : marks.anyInvalid ? t("validation.fixMarked") : null;

  return (
    <>
    <Dialog kept={{ texts: draft.texts, back: props.kept != null }} title={detail ? t("customers.editTitle") : t("customers.addTitle")} busy={busy} onClose={close}
      testId="customer-form" wide guard={guard}>
      <form className="customer-form" onSubmit={(e) => { e.preventDefault(); if (ready) save.mutate(); }}>
        <div className="two-columns">
          <Field label={t("customers.mobile")}>
            <input name="phone" inputMode="tel" className="mono" autoFocus={detail === null} value={data.phone}
              onChange={(e) => edit({ phone: e.target.value })} />
          </Field>
          {text("name", t("customers.name"), { autoFocus: detail !== null, dir: "auto" })}
          {others.length > 0 && (
            <p className="phone-warning full-width" role="status" data-testid="phone-taken">
              <Glyph name="warning" />{" "}
              {t("customers.phoneTaken", { names: others.map((c) => c.name).join(", ") })}
            </p>
          )}
          <Field label={t("customers.type")}>
            <select name="kind" value={data.kind === "company" ? "company" : "individual"}
              onChange={(e) => edit({ kind: e.target.value as CustomerData["kind"] })}>
              <option value="individual">{t("customers.kinds.individual")}</option>
              <option value="company">{t("customers.kinds.company")}</option>
            </select>
          </Field>
          {text("companyName", t("customers.company"))}
          {text("phone2", t("customers.phone2"))}
          {fieldOn("email") && text("email", t("customers.email"))}
          {text("address", t("customers.address"))}
          {text("area", t("customers.area"))}
          {text("city", t("customers.city"))}
          {fieldOn("cnic") && text("cnic", t("customers.idDoc"))}
          {(fieldOn("ntn") || data.kind === "company") && text("ntn", t("customers.taxId"))}
          {modules.includes("gst") && text("gstNumber", t("customers.taxReg"))}
          {fieldOn("sales_person") && (
            <Field label={t("customers.salesPerson")}>
              <select name="salesPersonId" value={data.salesPersonId ?? ""}
                onChange={(e) => edit({ salesPersonId: e.target.value === "" ? null : Number(e.target.value) })}>
                <option value="">{t("common.none")}</option>
                {(staff.data ?? []).filter((s) => s.data.isActive).map((s) => (
                  <option key={s.id} value={s.id}>{s.data.name}</option>
                ))}
              </select>
            </Field>
          )}
          <Field label={t("customers.discount")}>
            <select name="discountKind" value={data.discountKind}
              onChange={(e) => {
                const kind = e.target.value as CustomerData["discountKind"];
                if (kind !== data.discountKind) setPercentText("0");
                marks.validity("discount")(true);
                edit((d) => changeDiscountKind(d, kind));
              }}>
              {(["none", "amount", "percent"] as const).map((k) => (
                <option key={k} value={k}>{t(`customers.discountKinds.${k}`)}</option>
              ))}
            </select>
          </Field>
          {data.discountKind === "amount" && (
            <Field label={t("customers.discountValue")}>
              <MoneyField name="maxDiscountValue" value={data.maxDiscountValue}
                onValidity={marks.validity("discount")} onChange={(v) => edit({ maxDiscountValue: v ?? 0 })} />
            </Field>
          )}
          {data.discountKind === "percent" && (
            <Field label={t("customers.discountValue")}>
              <input name="maxDiscountPercent" inputMode="decimal" {...selectOnFocus} value={percentText}
                onChange={(e) => {
                  setPercentText(decimalText(e.target.value));
                  edit({ maxDiscountValue: percentBasisPoints(e.target.value) });
                }} />
            </Field>
          )}
          {fieldOn("credit_limit") && (
            <Field label={t("customers.creditLimit")}>
              <MoneyField name="creditLimit" optional value={data.creditLimitPaisa}
                onValidity={marks.validity("credit")} onChange={(v) => edit({ creditLimitPaisa: v })} />
            </Field>
          )}
          <div className="full-width">
            <Field label={t("customers.notes")}>
              <textarea name="notes" rows={2} value={data.notes} onChange={(e) => edit({ notes: e.target.value })} />
            </Field>
          </div>
        </div>

        {showVehicles && (
          <section className="vehicle-section" data-testid="customer-vehicles">
            <div className="card-head">
              <h3>{term("vehicles")}</h3>
              <button type="button" ref={addVehicle} onClick={() => setVehicleForm({ vehicle: null })} data-testid="add-vehicle">
                {t("customers.addVehicle")}
              </button>
            </div>
            {detail.vehicles.map((v) => <VehicleButton key={v.id} vehicle={v} onOpen={() => setVehicleForm({ vehicle: v })} />)}
          </section>
        )}

        <ErrorAlert error={save.error} />
        <div className="modal-actions">
          <BlockedReason reason={blocked} />
          <button type="button" onClick={guard.requestClose} disabled={busy}>{t("common.close")}</button>
          <button type="submit" className="primary" disabled={!ready}>{t("common.save")}</button>
        </div>
      </form>
    </Dialog>
      {vehicleForm && detail && (
        <VehicleFormDialog customerId={detail.id} vehicle={vehicleForm.vehicle} kept={vehicleForm.kept} keptAs={vehicleKeptAs}
          onChanged={setVehicleChanged}
          onClose={() => {
            setVehicleChanged(false);
            setVehicleForm(null);
          }}
          onSaved={(updated) => {
            setDetail(updated);
            props.onSaved(updated);
          }} />
      )}
    </>
  );
}

function VehicleButton(props: { vehicle: Vehicle; onOpen: () => void }) {
  const { t } = useTranslation();
  const { vehicle } = props;
  const reading = vehicleReading(vehicle);
  return (
    <button type="button" className="vehicle-button" data-testid="vehicle-button" onClick={props.onOpen}>
      <Glyph name="car" />
      <strong className="mono">{vehicle.data.regNo}</strong>
      <span>{vehicleTitle(vehicle.data)}</span>
      <span className="push-right muted">
        {reading?.kind === "due" && t("customers.nextDue", { km: reading.km })}
        {reading?.kind === "odometer" && t("customers.km", { km: reading.km })}
      </span>
    </button>
  );
}
