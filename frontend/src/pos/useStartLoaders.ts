// The starts the address asks for: "?edit=<invoice>" loads the invoice's
// bill for a correction (not an exchange's new bill, nor a bill a unit
// has left since, neither of which is ever corrected), "?job=<card>" the
// job card's bill. The job's bill
// becomes the kept one, so an unfinished bill kept before it goes on hold
// first; when that fails, the bill stays on the counter and the job waits.
import { useEffect, useEffectEvent, useRef, useState, type Dispatch } from "react";
import { useQueryClient } from "@tanstack/react-query";
import { useTranslation } from "react-i18next";
import { useNavigate, useSearchParams } from "react-router-dom";
import { api } from "../api/commands";
import { CommandError, errorText } from "../api/commandError";
import { queryKeys } from "../api/queryClient";
import type { InvoiceDraft, PaymentType } from "../generated/bindings";
import { unitsMovedOn, unitsOffBill } from "../sales/logic";
import { useKeptDrafts } from "../ui/keptDrafts";
import { useKeptBills } from "./keptBill";
import { COUNTER_CORRECTION, keptCorrectionOutdated, readKeptCorrection } from "./keptCorrection";
import { heldPayload, holdLabel } from "./logic";
import type { CounterAction } from "./state";
import type { InvoiceView } from "./types";

export function useStartLoaders(args: {
  userId: number;
  dispatch: Dispatch<CounterAction>;
  newDraft: () => InvoiceDraft;
  paymentTypes: readonly PaymentType[];
  /** Shows a text above the bill. */
  report: (text: string) => void;
  /** A failure of a call the counter made itself. */
  failed: (e: unknown) => void;
  /** The user's kept changes of the correction came back over its invoice. */
  correctionBack: () => void;
}): {
  loadingStart: boolean;
  /**
   * Reads the corrected invoice again, as the back end refused a correction from an older copy of it
   * ("errors.invoiceSavedSince"): it opens as it now stands, and the counter says the kept changes are gone.
   */
  readAgain: () => void;
} {
  const { t } = useTranslation();
  const client = useQueryClient();
  const navigate = useNavigate();
  const keptBills = useKeptBills();
  const keptDrafts = useKeptDrafts();
  const [params] = useSearchParams();
  const editParam = params.get("edit");
  const jobParam = params.get("job");
  const [loadingStart, setLoadingStart] = useState(() => editParam !== null);
  // Each reading of the corrected invoice after its first; the latest was asked because a save found it saved since.
  const [readings, setReadings] = useState(0);
  const savedSince = useRef(false);

  const startFailed = useEffectEvent((e: unknown) => {
    args.failed(e);
    args.dispatch({ type: "loadFailed", empty: args.newDraft() });
    args.report(errorText(t, e));
  });

  const editLoaded = useEffectEvent((id: number, loaded: InvoiceDraft, view: InvoiceView) => {
    // The new bill of an exchange is never corrected (the back end refuses it): the counter says so at once
    // rather than open a bill it could not save.
    if (view.fromExchange) {
      startFailed(new CommandError("validation", "errors.exchangeLocked"));
      return;
    }
    // Nor is a bill one of whose units came into stock again since (bought back, booked in again): said as
    // the back end's save would say it, naming the first such unit.
    const [off] = unitsOffBill(view);
    if (off) {
      startFailed(new CommandError("validation", "errors.invoiceUnitBack", "errors.serialOffBill", off));
      return;
    }
    // Nor one whose trade-in unit has left the shop since.
    const [away] = unitsMovedOn(view);
    if (away) {
      startFailed(new CommandError("validation", "errors.serialsSold", "sales.unitMovedOn", away));
      return;
    }
    const cashId = args.paymentTypes.find((p) => p.code === "cash")?.id;
    const allCash = view.invoice.creditPaisa === 0 && loaded.payments.every((p) => p.paymentTypeId === cashId);
    const split = allCash ? null : loaded.payments;
    // The user's changes of this very correction, left by a lock or a reload, come back over it; over a bill
    // saved by someone else since, they go, and the counter says so.
    const stored = args.userId ? keptDrafts.find(args.userId, COUNTER_CORRECTION) : null;
    const now = { draft: loaded, split, tendered: null };
    const kept = savedSince.current ? null : readKeptCorrection(stored, id, now);
    const outdated = savedSince.current || keptCorrectionOutdated(stored, id, now);
    savedSince.current = false;
    if (kept) args.correctionBack();
    else if (outdated) args.report(t("pos.correctionOutdated", { no: view.invoice.invoiceNo }));
    args.dispatch({ type: "loadEdit", draft: loaded, split, id, no: view.invoice.invoiceNo, kept });
  });
  useEffect(() => {
    if (editParam === null) return;
    const id = Number(editParam);
    let gone = false;
    setLoadingStart(true);
    Promise.all([api.invoiceDraft(id), api.getInvoice(id)]).then(([loaded, view]) => {
      if (gone) return;
      editLoaded(id, loaded, view);
      setLoadingStart(false);
    }, (e) => {
      if (gone) return;
      startFailed(e);
      setLoadingStart(false);
    });
    return () => {
      gone = true;
    };
  }, [editParam, readings]);

  // Answers whether the job's bill may take the counter.
  const putWaitingOnHold = useEffectEvent(async (stillHere: () => boolean): Promise<boolean> => {
    const { userId, dispatch } = args;
    const waiting = userId ? keptBills.find(userId, args.newDraft()) : null;
    if (!waiting || waiting.draft.lines.length === 0 || waiting.jobNumber !== null) return true;
    const label = waiting.heldLabel ?? holdLabel(null, waiting.draft.walkinName) ??
      t("pos.billWithItems", { n: waiting.draft.lines.length });
    try {
      await api.holdBill(label, heldPayload(waiting.draft, waiting.split, waiting.tendered));
      if (userId) keptBills.forget(userId);
      void client.invalidateQueries({ queryKey: queryKeys.held() });
      args.report(t("pos.onHold", { label }));
      return true;
    } catch (e) {
      // Not on hold: the bill stays on the counter and the job waits.
      args.failed(e);
      if (!stillHere()) return false;
      dispatch({ type: "loadHeld", bill: waiting, label: waiting.heldLabel });
      args.report(errorText(t, e));
      navigate("/pos", { replace: true });
      return false;
    }
  });
  const jobLoaded = useEffectEvent((loaded: InvoiceDraft) => {
    args.dispatch({ type: "loadJob", draft: loaded, jobNumber: loaded.notes });
  });
  useEffect(() => {
    // A job card's bill.
    if (jobParam === null) return;
    let gone = false;
    api.jobCardDraft(Number(jobParam)).then(async (loaded) => {
      if (gone) return;
      const mayLoad = await putWaitingOnHold(() => !gone);
      if (!mayLoad || gone) return;
      jobLoaded(loaded);
    }, (e) => {
      if (gone) return;
      startFailed(e);
    });
    return () => {
      gone = true;
    };
  }, [jobParam]);

  const readAgain = () => {
    if (editParam === null) return;
    savedSince.current = true;
    setReadings((n) => n + 1);
  };
  return { loadingStart, readAgain };
}
