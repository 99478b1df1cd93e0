// The counter's held list and its repeat of a customer's last bill: a bill
// put on hold (under the customer's or walk-in's name, or its count of
// items) ends and a new one begins; one taken back from the list is the
// bill on screen, kept under its label; the last bill of the customer or
// the vehicle gives its lines to the bill. Each says what it did, or why it
// did not, through `report`.
import { type Dispatch } from "react";
import { useQueryClient } from "@tanstack/react-query";
import { useTranslation } from "react-i18next";
import { api } from "../api/commands";
import { errorText } from "../api/commandError";
import { queryKeys } from "../api/queryClient";
import type { InvoiceDraft } from "../generated/bindings";
import { heldPayload, holdLabel, readHeldPayload, withPackageVehicle, type Split } from "./logic";
import type { CounterAction } from "./state";
import type { HeldBill } from "./types";

export interface HoldAndRepeat {
  /** Puts the bill on hold under `label` (by default its customer's or walk-in's name, else its count of items). */
  hold: (label?: string | null) => Promise<void>;
  /** Takes a bill back from the held list. */
  takeHeld: (bill: HeldBill) => void;
  /** Gives the bill the lines of its customer's (or vehicle's) last bill. */
  repeatLast: () => Promise<void>;
}

export function useHoldAndRepeat(args: {
  draft: InvoiceDraft;
  split: Split;
  tendered: number | null;
  /** The bill may be held: it has lines, is no correction, and every box of it reads. */
  holdable: boolean;
  /** The total the held list shows beside the bill. */
  heldTotal: number | null;
  customerName: string | null;
  vehicleType: string | null;
  dispatch: Dispatch<CounterAction>;
  newDraft: () => InvoiceDraft;
  /** Ends the bill held, and begins a new one with the focus where it starts. */
  startOver: () => void;
  /** Closes the held list. */
  closeHeld: () => void;
  /** Says what was done (null: nothing to say). */
  report: (message: string | null) => void;
  failed: (e: unknown) => void;
}): HoldAndRepeat {
  const { draft, dispatch, report, failed } = args;
  const { t } = useTranslation();
  const client = useQueryClient();
  const customerId = draft.customerId ?? null;
  const vehicleId = draft.vehicleId ?? null;

  const hold = async (label: string | null = null) => {
    // A bill put on hold keeps its draft, not the text of a box that does not read: it waits for it too.
    if (!args.holdable) return;
    label ??= holdLabel(args.customerName, draft.walkinName) ?? t("pos.billWithItems", { n: draft.lines.length });
    try {
      await api.holdBill(label, heldPayload(draft, args.split, args.tendered, args.heldTotal));
      void client.invalidateQueries({ queryKey: queryKeys.held() });
      args.startOver();
      report(t("pos.onHold", { label }));
    } catch (e) {
      failed(e);
      report(errorText(t, e));
    }
  };

  const takeHeld = (bill: HeldBill) => {
    dispatch({ type: "loadHeld", bill: readHeldPayload(bill.payloadJson, args.newDraft()), label: bill.label });
    args.closeHeld();
    report(null);
  };

  const repeatLast = async () => {
    if (customerId === null && vehicleId === null) {
      report(t("pos.repeatNeedsCustomer"));
      return;
    }
    try {
      const lines = await api.repeatLast(vehicleId, customerId);
      if (lines.length === 0) {
        report(t("pos.nothingToRepeat"));
        return;
      }
      dispatch({ type: "patch", fields: { lines: withPackageVehicle(lines, args.vehicleType) } });
      report(null);
    } catch (e) {
      failed(e);
      report(errorText(t, e));
    }
  };

  return { hold, takeHeld, repeatLast };
}
