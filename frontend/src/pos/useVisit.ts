// The customer's visit as the counter shows it: the visit summary, the
// vehicle chosen, its interval, and where the focus goes once a customer is
// picked (the odometer when a vehicle is shown, else the item box).
import { useCallback, useEffect, useRef, useState, type Dispatch, type RefObject } from "react";
import { useQuery } from "@tanstack/react-query";
import { api } from "../api/commands";
import { queryKeys } from "../api/queryClient";
import type { PosLayout } from "../generated/bindings";
import type { ItemSearchHandle } from "../ui/ItemSearch";
import type { CounterAction } from "./state";
import type { VisitSummary } from "./types";

export type VisitVehicle = VisitSummary["vehicles"][number];

export interface Visit {
  /** The summary of the bill's customer; null without a customer or before it is known. */
  summary: VisitSummary | null;
  vehicles: VisitVehicle[];
  vehicle: VisitVehicle | null;
  vehicleType: string | null;
  odometerShown: boolean;
  /** Moves the focus on once the picked customer's summary is known. */
  focusNext: () => void;
}

export function useVisit(args: {
  customerId: number | null;
  vehicleId: number | null;
  layout: PosLayout;
  vehiclesOn: boolean;
  dispatch: Dispatch<CounterAction>;
  odometerBox: RefObject<HTMLInputElement | null>;
  itemSearch: RefObject<ItemSearchHandle | null>;
}): Visit {
  const { customerId, vehicleId, layout, vehiclesOn, dispatch, odometerBox, itemSearch } = args;
  const summaryQuery = useQuery({
    queryKey: queryKeys.visitSummary(customerId ?? 0, vehicleId),
    queryFn: () => api.visitSummary(customerId as number, vehicleId),
    enabled: customerId !== null,
    placeholderData: (previous, previousQuery) =>
      previousQuery && previousQuery.queryKey[1] === (customerId ?? 0) ? previous : undefined,
  });
  const summary = customerId !== null && summaryQuery.data?.customer.id === customerId ? summaryQuery.data : null;
  const vehicles = summary?.vehicles ?? [];
  const vehicle = vehicles.find((v) => v.id === vehicleId) ?? null;
  const vehicleType = vehicle?.data.vehicleType ?? null;
  const odometerShown = vehiclesOn && vehicle !== null;

  // One vehicle: chosen for a service counter, once per customer.
  const autoChosenFor = useRef<number | null>(null);
  const autoChoicePending = layout === "service" && vehiclesOn && vehicleId === null &&
    summary !== null && summary.vehicles.length === 1 && autoChosenFor.current !== customerId;
  useEffect(() => {
    if (!autoChoicePending || !summary) return;
    autoChosenFor.current = summary.customer.id;
    dispatch({ type: "patch", fields: { vehicleId: summary.vehicles[0].id, intervalKm: null } });
  }, [autoChoicePending, summary, dispatch]);

  // A newly chosen vehicle brings its own service interval.
  const chosenId = vehicle?.id ?? null;
  const chosenInterval = vehicle?.data.intervalKm ?? null;
  useEffect(() => {
    if (chosenId !== null && chosenInterval !== null) dispatch({ type: "vehicleInterval", intervalKm: chosenInterval });
  }, [chosenId, chosenInterval, dispatch]);

  const [focusStep, setFocusStep] = useState(false);
  useEffect(() => {
    if (!focusStep) return;
    if (customerId === null) {
      setFocusStep(false);
      return;
    }
    if (!summary) return;
    if (odometerShown) {
      odometerBox.current?.focus();
      setFocusStep(false);
    } else if (!autoChoicePending) {
      itemSearch.current?.focus();
      setFocusStep(false);
    }
  }, [focusStep, summary, odometerShown, autoChoicePending, customerId, odometerBox, itemSearch]);
  const focusNext = useCallback(() => setFocusStep(true), []);

  return { summary, vehicles, vehicle, vehicleType, odometerShown, focusNext };
}
