// The vehicle form the counter opens over its bill's customer. A vehicle
// left half-typed by a lock or a reload opens again while the bill is still
// for its customer; one kept for another customer (or for a vehicle already
// saved) is forgotten. A vehicle saved is read back with the customer's
// visit and put on the bill.
import { useEffect, useState, type Dispatch } from "react";
import { useQueryClient } from "@tanstack/react-query";
import { api } from "../api/commands";
import { queryKeys } from "../api/queryClient";
import { COUNTER_VEHICLE_FORM, readVehicleDraft, type VehicleDraft } from "../customers/logic";
import type { InvoiceDraft } from "../generated/bindings";
import { useKeptDraft } from "../ui/keptDrafts";
import type { CounterAction } from "./state";
import type { Visit } from "./useVisit";

export interface CounterVehicleForm {
  /** The form on screen, with the draft it opens on (null: a new vehicle); null while closed. */
  open: { kept: VehicleDraft | null } | null;
  /** Opens the form on a new vehicle. */
  add: () => void;
  close: () => void;
  /** The form saved a vehicle of `customerId`: the new one goes on the bill, and the focus moves on. */
  saved: (customerId: number) => void;
}

/**
 * `on`: the counter offers the vehicle form (nothing is found kept without it). `customerId` is the
 * bill's as the counter opens (a kept vehicle fits only it).
 */
export function useCounterVehicleForm(args: {
  on: boolean;
  customerId: InvoiceDraft["customerId"];
  visit: Visit;
  dispatch: Dispatch<CounterAction>;
  failed: (e: unknown) => void;
}): CounterVehicleForm {
  const { visit, dispatch, failed } = args;
  const client = useQueryClient();
  const keptVehicle = useKeptDraft(args.on ? COUNTER_VEHICLE_FORM : null, readVehicleDraft);
  const [open, setOpen] = useState<{ kept: VehicleDraft | null } | null>(() => {
    const kept = keptVehicle.found;
    return kept && kept.vehicle === null && kept.customerId === args.customerId ? { kept } : null;
  });
  const [keptVehicleMisfit] = useState(() => keptVehicle.found !== null && open === null);
  useEffect(() => {
    if (keptVehicleMisfit) keptVehicle.forget();
  }, [keptVehicleMisfit, keptVehicle]);

  const saved = (customerId: number) => {
    const before = new Set(visit.vehicles.map((v) => v.id));
    void client.fetchQuery({
      queryKey: queryKeys.visitSummary(customerId, null),
      queryFn: () => api.visitSummary(customerId, null),
    }).then((fresh) => {
      void client.invalidateQueries({ queryKey: queryKeys.visitSummary(customerId) });
      const added = fresh.vehicles.find((v) => !before.has(v.id));
      if (added) dispatch({ type: "patch", fields: { vehicleId: added.id, odometerKm: null, intervalKm: null } });
      visit.focusNext();
    }, failed);
  };
  return { open, add: () => setOpen({ kept: null }), close: () => setOpen(null), saved };
}
