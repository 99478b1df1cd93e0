// The keyboard-first customer finder of the counter and the job cards: a
// registration, name or phone typed, ↑ ↓ to choose and Enter to take it.
// A vehicle found by its registration comes first and picks its owner with
// that vehicle; its owner is then not listed a second time. A new customer
// left half-typed by a lock opens again in the picker's form.
import { useState, type ReactNode } from "react";
import { useQuery } from "@tanstack/react-query";
import { useTranslation } from "react-i18next";
import type { CustomerFilter, CustomerRow, VehicleLookup } from "../generated/bindings";
import { formatMoney } from "../format/format";
import { api } from "../api/commands";
import { Dialog } from "./Dialog";
import { ErrorAlert } from "./ErrorAlert";
import { queryKeys } from "../api/queryClient";
import { SearchInput } from "./SearchInput";
import { useModuleOn, useTerm } from "../shell/status";
import { useDebounced } from "./useDebounced";
import { useKeptDraft } from "./keptDrafts";
import "./entry.css";

type Option =
  | { kind: "vehicle"; hit: VehicleLookup }
  | { kind: "customer"; row: CustomerRow };

/** The choices in order: the vehicle found, then the customers other than its owner. */
export function pickerOptions(vehicle: VehicleLookup | null | undefined, rows: readonly CustomerRow[]): Option[] {
  const out: Option[] = [];
  if (vehicle) out.push({ kind: "vehicle", hit: vehicle });
  const ownerId = vehicle?.vehicle.data.customerId;
  for (const row of rows) if (row.id !== ownerId) out.push({ kind: "customer", row });
  return out;
}

/**
 * The picker's customer form. `render` draws it (empty, or as its kept draft
 * left it), calling `saved` with the new customer and its first vehicle and
 * `cancel` to go back; `keptAs` names the draft it keeps.
 */
export interface NewCustomerForm {
  keptAs: string;
  render: (saved: (customerId: number, vehicleId: number | null) => void, cancel: () => void) => ReactNode;
}

const anyDraft = (stored: unknown) => stored;

/** Whether the user has a kept draft of the picker's customer form: its owner then opens the picker at once. */
export function useNewCustomerKept(form: NewCustomerForm | undefined): boolean {
  return useKeptDraft(form?.keptAs ?? null, anyDraft).found !== null;
}

export function CustomerPicker(props: {
  onPick: (customerId: number, vehicleId: number | null) => void;
  onWalkIn: () => void;
  onClose: () => void;
  /** The customer form; without one the picker offers no "New" button. */
  newCustomerForm?: NewCustomerForm;
}) {
  const { t } = useTranslation();
  const term = useTerm();
  const vehiclesOn = useModuleOn("vehicles");
  const [text, setText] = useState("");
  const [highlight, setHighlight] = useState(0);
  const [creating, setCreating] = useState(useNewCustomerKept(props.newCustomerForm));
  const q = useDebounced(text.trim(), 120);

  const filter: CustomerFilter = {
    q, kind: null, salesPersonId: null, outstanding: false, dormantDays: null, today: null, includeInactive: false,
    limit: 8, offset: 0,
  };
  const customers = useQuery({
    queryKey: queryKeys.customers(filter),
    queryFn: () => api.searchCustomers(filter),
    enabled: q !== "",
  });
  const vehicle = useQuery({
    queryKey: ["findVehicle", q],
    queryFn: () => api.findVehicle(q),
    enabled: vehiclesOn && q.length >= 3,
  });
  const options = q === "" ? [] : pickerOptions(vehicle.isError ? null : vehicle.data, customers.data?.rows ?? []);
  const searching = customers.isFetching || vehicle.isFetching;

  const take = (option: Option | undefined) => {
    if (!option) return;
    if (option.kind === "vehicle") props.onPick(option.hit.vehicle.data.customerId, option.hit.vehicle.id);
    else props.onPick(option.row.id, null);
  };

  if (creating && props.newCustomerForm) {
    return <>{props.newCustomerForm.render((customerId, vehicleId) => props.onPick(customerId, vehicleId), () => setCreating(false))}</>;
  }

  return (
    <Dialog title={t("pos.findCustomer", { customer: term("customer") })} busy={false} onClose={props.onClose}
      testId="customer-picker" guard={null}>
      <p className="muted">{vehiclesOn ? t("pos.pickerHintVehicles") : t("pos.pickerHint")}</p>
      <div onKeyDown={(e) => {
        if (e.key === "ArrowDown") {
          e.preventDefault();
          setHighlight((h) => Math.min(h + 1, Math.max(options.length - 1, 0)));
        } else if (e.key === "ArrowUp") {
          e.preventDefault();
          setHighlight((h) => Math.max(h - 1, 0));
        } else if (e.key === "Enter") {
          e.preventDefault();
          take(options[Math.min(highlight, options.length - 1)]);
        }
      }}>
        <SearchInput value={text} autoFocus placeholder={t("pos.pickerSearch")} testId="customer-search"
          onChange={(next) => {
            setText(next);
            setHighlight(0);
          }} />
      </div>
      <ErrorAlert error={customers.error} />
      <ul className="picker-options" role="listbox" aria-label={t("pos.pickerSearch")}>
        {options.map((option, i) => (
          <li key={option.kind === "vehicle" ? "vehicle" : option.row.id} role="option" aria-selected={i === highlight}
            className={i === highlight ? "picker-option highlighted" : "picker-option"}
            onMouseDown={(e) => {
              e.preventDefault();
              take(option);
            }}>
            {option.kind === "vehicle" ? (
              <span>
                <strong>{[option.hit.vehicle.data.regNo, option.hit.vehicle.data.make, option.hit.vehicle.data.model].filter((p) => p).join(" ")}</strong>
                {" · "}{option.hit.ownerName}
              </span>
            ) : (
              <span>
                <strong>{option.row.companyName ? `${option.row.name} (${option.row.companyName})` : option.row.name}</strong>
                {[option.row.phone, option.row.vehicles.join(", ")].filter((p) => p).map((p) => ` · ${p}`).join("")}
                {option.row.balancePaisa !== 0 && (
                  <span className={option.row.balancePaisa > 0 ? "owes" : "advance"}>
                    {" · "}{formatMoney(option.row.balancePaisa)}
                  </span>
                )}
              </span>
            )}
          </li>
        ))}
      </ul>
      {q !== "" && options.length === 0 && !searching && !customers.isError && (
        <p className="muted">{t("pos.nothingFound")}</p>
      )}
      <div className="modal-actions">
        {props.newCustomerForm && (
          <button type="button" onClick={() => setCreating(true)}>{t("pos.newCustomer", { customer: term("customer") })}</button>
        )}
        <button type="button" onClick={props.onWalkIn}>{t("pos.walkIn")}</button>
        <button type="button" onClick={props.onClose}>{t("common.close")}</button>
      </div>
    </Dialog>
  );
}
