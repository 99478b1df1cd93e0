// The job dialog's card in its reducer, bound to the back end: the stored
// card read through the result cache (a read again never replaces what is
// being typed), the customer's vehicles and the staff, the keys, and every
// action through the one submit, so a lost session returns to the sign-in
// screen. An action (status, estimate, print, bill) first saves the job when
// it was never saved or has unsaved edits, and acts on the view the save
// answered; a closed card is only printed, as it stands. A failed action
// leaves the form as it was. While the form holds edits they are kept as
// its user's draft; a save, a close or a discard forgets them.
import { skipToken, useQuery, useQueryClient } from "@tanstack/react-query";
import { useEffect, useEffectEvent, useReducer, type RefObject } from "react";
import { useTranslation } from "react-i18next";
import { useNavigate } from "react-router-dom";
import { api } from "../api/commands";
import { queryKeys } from "../api/queryClient";
import type { JobCardInput, JobCardView } from "../generated/bindings";
import { usePrint } from "../print/PrintHost";
import { printShop } from "../print/usePrintLayouts";
import { isOnTop } from "../ui/dialogFocus";
import { useDiscardGuard } from "../ui/discardGuard";
import { useKeptDraft } from "../ui/keptDrafts";
import { useSubmit } from "../ui/useSubmit";
import { JobCardPrint, type JobPrintKind } from "./JobCardPrint";
import { newJobInput } from "./logic";
import {
  actsOn, closedCard, initialJobDialog, JOB_CARD_FORM, jobDialogReducer, jobOffers, readJobDraft, type JobDraft,
} from "./state";

/** One action on the card as it stands after the save, when one was needed. */
interface JobAction {
  form: JobCardInput;
  /** The card to act on without a save; null to save `form` first (as card `id`, or a new one). */
  ready: JobCardView | null;
  id: number | null;
  work: (card: JobCardView) => Promise<unknown>;
}

/**
 * Opens job `jobId`, or a new job for `customerId` (and `vehicleId`) when it
 * is null. `held` tells whether a box of the form is marked as not reading:
 * it holds every action but a closed card's print.
 */
export function useJobCard(args: {
  jobId: number | null;
  customerId: number;
  vehicleId: number | null;
  held: boolean;
  /** The user's kept draft of this card, opened again as it was left. */
  kept?: JobDraft | null;
  /** An element inside the dialog: its keys act only while that dialog is on top. */
  inside: RefObject<Element | null>;
  onClose: () => void;
}) {
  const { jobId, held } = args;
  const { t } = useTranslation();
  const client = useQueryClient();
  const navigate = useNavigate();
  const print = usePrint();
  const [state, dispatch] = useReducer(jobDialogReducer, null, () => initialJobDialog(
    jobId === null ? newJobInput(args.customerId, args.vehicleId, (c) => t(`jobs.checks.${c}`)) : null, args.kept ?? null));
  const { form, view, paper } = state;

  const draft = useKeptDraft(JOB_CARD_FORM, readJobDraft);
  const keepable = state.dirty && form !== null;
  useEffect(() => {
    if (keepable) {
      draft.keep({ jobId: view?.id ?? jobId, customerId: args.customerId, vehicleId: args.vehicleId, form, names: state.names });
    } else if (!state.kept) {
      draft.forget();
    }
  }, [draft, keepable, view, jobId, args.customerId, args.vehicleId, form, state.names, state.kept]);
  const onClose = () => {
    draft.forget();
    args.onClose();
  };

  // Each time the dialog shows a stored card it is read again (the key is
  // always stale); the reducer keeps what is being typed.
  const stored = useQuery({
    queryKey: queryKeys.jobCard(jobId),
    queryFn: jobId === null ? skipToken : () => api.getJobCard(jobId),
  });
  useEffect(() => {
    if (stored.data) dispatch({ type: "loaded", view: stored.data });
  }, [stored.data]);

  const customerId = form?.customerId ?? args.customerId;
  const visit = useQuery({
    queryKey: queryKeys.visitSummary(customerId, null),
    queryFn: () => api.visitSummary(customerId, null),
    enabled: customerId > 0,
  });
  const context = useQuery({ queryKey: queryKeys.posContext(), queryFn: () => api.posContext() });
  const staff = (context.data?.staff ?? []).filter((s) => s.data.isActive);
  const vehicles = visit.data?.vehicles ?? [];

  // One vehicle and none chosen: that one.
  const onlyVehicle = vehicles.length === 1 ? vehicles[0].id : null;
  useEffect(() => {
    if (onlyVehicle !== null) dispatch({ type: "onlyVehicle", vehicleId: onlyVehicle });
  }, [onlyVehicle]);

  /** Takes a card a write answered as the dialog's own, and as the cache's. */
  const took = (card: JobCardView): JobCardView => {
    dispatch({ type: "answered", view: card });
    client.setQueryData(queryKeys.jobCard(card.id), card);
    void client.invalidateQueries({ queryKey: queryKeys.jobBoard() });
    return card;
  };
  // A read of the card still running began before this write; its answer must not follow the write's.
  const beforeWrite = () => client.cancelQueries({ queryKey: queryKeys.jobCard() });

  const action = useSubmit({
    mutationFn: async ({ form, ready, id, work }: JobAction) => {
      await beforeWrite();
      await work(ready ?? took(await api.saveJobCard(id, form)));
    },
  });
  const busy = action.isPending;
  const closed = closedCard(state);
  const offers = jobOffers(state, held, busy);

  const run = (work: JobAction["work"]) => {
    if (!form || busy || (held && !closed)) return;
    action.mutate({ form, ready: actsOn(state), id: view?.id ?? null, work });
  };
  const save = () => run(async () => undefined);
  const setStatus = (status: "in_progress" | "ready") => run(async (card) => took(await api.setJobStatus(card.id, status)));
  const setEstimate = (status: "approved" | "rejected" | "pending") =>
    run(async (card) => took(await api.setJobEstimate(card.id, status)));
  const printJob = (kind: JobPrintKind) => run(async (card) => {
    const shop = await printShop(client);
    await print(<JobCardPrint job={card} kind={kind} shop={shop.profile} roll={paper === "thermal80"} />, paper);
  });
  const makeBill = () => run(async (card) => {
    // The card is saved: the move to the counter is the form's own, not a way out that loses anything.
    guard.release();
    onClose();
    navigate(`/pos?job=${card.id}`);
  });
  /** The cancel, run by the reason's question (its own submit). */
  const cancelJob = async (reason: string) => {
    if (!view) return;
    await beforeWrite();
    took(await api.cancelJobCard(view.id, reason));
  };

  // Unsaved edits (a box still being corrected among them) are not thrown away by Escape or a press
  // outside without asking.
  const guard = useDiscardGuard(state.dirty || held, onClose);

  // The dialog's keys act only while it is on top: never beneath a question or a dialog opened over it
  // (the discard question, the cancel's reason), whose keys they are then.
  const keys = useEffectEvent((e: KeyboardEvent) => {
    if (!form || closed || !(e.ctrlKey || e.metaKey) || !isOnTop(args.inside.current)) return;
    const key = e.key.toLowerCase();
    if (key === "s") {
      e.preventDefault();
      if (offers.save) save();
    } else if (key === "i") {
      e.preventDefault();
      if (offers.bill) makeBill();
    }
  });
  // Escape closes the dialog also when the focus has left it (a press on its
  // text or an emptied line leaves it on the page); inside, the dialog's own
  // handling (and that of a box or question over it) answers.
  const escape = useEffectEvent((e: KeyboardEvent) => {
    if (e.key !== "Escape" || e.defaultPrevented || busy || state.cancelling) return;
    // This dialog's Escape, or its own discard question's: never that of a dialog over it.
    if (!isOnTop(args.inside.current) && !guard.asking) return;
    const at = document.activeElement;
    if (at && at !== document.body && at.closest("[role=dialog], [role=alertdialog]")) return;
    // With the discard question up, Escape keeps editing, as it does inside the question.
    if (guard.asking) guard.keep();
    else guard.requestClose();
  });
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      escape(e);
      keys(e);
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, []);

  return {
    state, dispatch, closed, offers, busy, guard,
    /** Closes the dialog and forgets its draft (the guard asks first where there are edits). */
    close: onClose,
    /** Where the texts of the form's boxes are kept beside its draft. */
    kept: { texts: draft.texts, back: args.kept != null },
    /** The refusal of the last action. */
    error: action.error,
    /** Why the stored card could not be read. */
    loadError: stored.error,
    customer: visit.data?.customer, vehicles, staff,
    save, setStatus, setEstimate, printJob, makeBill, cancelJob,
  };
}
