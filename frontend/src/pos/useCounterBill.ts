// The counter's bill in its reducer, as the counter opens it: the user's
// kept bill comes back unless the counter was opened for a correction, a job
// or an exchange, and every change is kept for the next visit. A correction
// with changes is kept apart (keptCorrection), for a lock or a reload, and
// every way out of it (a menu link, Back, a reload) asks first. An open
// exchange is kept apart too (keptExchange), from its start to its save or
// its drop, and comes back before the kept bill, which waits behind it; an
// exchange begun from another invoice or with other lines while one is open
// takes its place only once the user has said the open one may go. Whenever
// a bill ends with the counter on screen (saved, cleared, a correction the
// address no longer asks for), the counter comes back as it opens: the open
// exchange first, then the kept bill. The address and the
// mode agree: an address that no longer asks for the correction on screen
// ends it.
import { useCallback, useEffect, useMemo, useReducer, useState, type Dispatch } from "react";
import { useTranslation } from "react-i18next";
import { useLocation, useNavigate, useSearchParams } from "react-router-dom";
import type { InvoiceDraft } from "../generated/bindings";
import type { ExchangeStart } from "../sales/records";
import { formChanged } from "../ui/discardGuard";
import { useKeptDrafts, type BoxTexts } from "../ui/keptDrafts";
import type { KeptBoxesOf } from "../ui/keptBoxes";
import { useLeaveGuard, type LeaveQuestion } from "../ui/useLeaveGuard";
import { useKeptBills } from "./keptBill";
import { COUNTER_CORRECTION, type KeptCorrection } from "./keptCorrection";
import { COUNTER_EXCHANGE, readKeptExchange, type KeptExchange } from "./keptExchange";
import {
  correctionOf, counterReducer, initialCounter, keptExchangePart, keptPart, worthKeeping, type CounterAction, type CounterState,
} from "./state";

export interface CounterBill {
  state: CounterState;
  dispatch: Dispatch<CounterAction>;
  /**
   * Ends the bill: the user's open exchange comes back (unless it is the one
   * ending), else a correction or an exchange gives way to the bill kept
   * before it, anything else to a new bill; the address loses its start.
   * Answers whether a kept exchange or bill came back.
   */
  reset: () => boolean;
  /** Where the texts of the bill's boxes are kept beside it (the bill's, the correction's or the exchange's own). */
  boxes: KeptBoxesOf;
  /** A kept correction came back over its invoice: its boxes take back the texts kept with it. */
  correctionBack: () => void;
  /**
   * The exchange the counter was opened for while the user's open exchange
   * (on screen) is another: asked about before it takes the open one's place.
   */
  replacing: ExchangeStart | null;
  /** The open exchange stays as it was; the one asked for goes. */
  keepOpenExchange: () => void;
  /** The open exchange is dropped, and the one asked for begins on a new bill. */
  replaceOpenExchange: () => void;
}

export function useCounterBill(userId: number, newDraft: () => InvoiceDraft): CounterBill {
  const location = useLocation();
  const navigate = useNavigate();
  const [params] = useSearchParams();
  const keptBills = useKeptBills();
  const keptDrafts = useKeptDrafts();
  const exchangeStart = (location.state as { exchange?: ExchangeStart } | null)?.exchange ?? null;
  // A correction or a job is loading (its bill is not here yet).
  const startPending = params.get("edit") !== null || params.get("job") !== null;
  // The user's open exchange, as kept.
  const openExchange = useCallback((): KeptExchange | null => {
    if (!userId) return null;
    try {
      return readKeptExchange(keptDrafts.find(userId, COUNTER_EXCHANGE), newDraft(), null);
    } catch {
      return null;
    }
  }, [userId, keptDrafts, newDraft]);
  // The counter opened for another exchange (from another invoice, or with other lines) shows the open one
  // until the user has said it may go, as Clear asks.
  const [resumed] = useState(() => (startPending ? null : openExchange()));
  const [replacing, setReplacing] = useState(() =>
    (resumed && exchangeStart && formChanged(resumed.exchange, exchangeStart) ? exchangeStart : null));
  const [kept] = useState(() => (!startPending && exchangeStart === null && resumed === null ? keptBills.find(userId, newDraft()) : null));
  const [state, dispatch] = useReducer(counterReducer, null, () => initialCounter(newDraft(), kept, exchangeStart, resumed));
  // The texts of the boxes of the bill that came back (a refused "10%" comes back refused, not as the 10 it left).
  const [foundTexts, setFoundTexts] = useState<BoxTexts | null>(() => (kept && userId ? keptBills.findTexts(userId) : null));
  const [exchangeTexts, setExchangeTexts] = useState<BoxTexts | null>(() =>
    (resumed && userId ? keptDrafts.findTexts(userId, COUNTER_EXCHANGE) : null));

  // The unfinished bill is kept as it changes, so that leaving the counter, a reload or a lost session
  // finds it again. A correction and an exchange start from their invoice and are not kept as the user's
  // bill (a changed correction and an open exchange are kept apart, below).
  const { draft, split, tendered, mode } = state;
  const editing = correctionOf(mode);
  const exchanging = mode.kind === "exchange";
  const interlude = editing !== null || exchanging;
  useEffect(() => {
    if (!userId || interlude) return;
    if (worthKeeping(draft)) keptBills.keep(userId, keptPart({ draft, split, tendered, mode }));
    else if (!startPending) keptBills.forget(userId);
  }, [userId, interlude, draft, split, tendered, mode, startPending, keptBills]);

  // An exchange is kept while it is open, as it changes.
  useEffect(() => {
    const open = keptExchangePart({ mode, draft, split, tendered });
    if (userId && open) keptDrafts.keep(userId, COUNTER_EXCHANGE, open);
  }, [userId, mode, draft, split, tendered, keptDrafts]);

  // A correction is kept while it holds changes.
  const correctionChanged = editing !== null && formChanged(editing.loaded, { draft, split, tendered });
  useEffect(() => {
    if (!userId || !editing) return;
    if (!correctionChanged) keptDrafts.forget(userId, COUNTER_CORRECTION);
    else {
      const kept: KeptCorrection = { id: editing.id, loaded: editing.loaded, draft, split, tendered };
      keptDrafts.keep(userId, COUNTER_CORRECTION, kept);
    }
  }, [userId, editing, correctionChanged, draft, split, tendered, keptDrafts]);

  // Ends the bill in the page; answers whether a kept exchange or bill came back. `stays`: the counter stays
  // on screen (a save, a clear, an address that no longer asks for the correction), so the open exchange
  // comes back at once; a counter being left finds it when it opens again.
  const endBill = useCallback((stays: boolean) => {
    // A correction or an exchange is an interlude: when it ends, the unfinished bill kept before it comes back.
    const back = userId && interlude ? keptBills.find(userId, newDraft()) : null;
    if (userId && !back) keptBills.forget(userId);
    if (userId) keptDrafts.forget(userId, COUNTER_CORRECTION);
    // An exchange that ends (saved or dropped) is not found again.
    if (userId && exchanging) keptDrafts.forget(userId, COUNTER_EXCHANGE);
    setCorrectionTexts(null);
    // As the counter opens: the user's open exchange comes back before the kept bill, which waits behind it.
    const open = exchanging || !stays ? null : openExchange();
    setFoundTexts(back && !open ? keptBills.findTexts(userId) : null);
    setExchangeTexts(open ? keptDrafts.findTexts(userId, COUNTER_EXCHANGE) : null);
    dispatch({ type: "reset", empty: newDraft(), back: open ? null : back });
    if (open) dispatch({ type: "resumeExchange", kept: open });
    return open !== null || back !== null;
  }, [userId, interlude, exchanging, keptBills, keptDrafts, newDraft, openExchange]);

  // A correction with changes holds the page; leaving it ends the correction (the invoice stays as saved).
  const { t } = useTranslation();
  const question = useMemo<LeaveQuestion>(() => ({
    title: t("pos.leaveCorrectionTitle", { no: editing?.no ?? "" }), text: t("pos.leaveCorrectionText"),
    stay: t("common.keepEditing"), leave: t("pos.leaveCorrection"),
  }), [t, editing?.no]);
  const leave = useCallback(() => {
    endBill(false);
  }, [endBill]);
  const release = useLeaveGuard(correctionChanged, question, leave);

  // The address and the mode agree: a correction the address no longer asks for (Back to the plain counter,
  // another start) ends, as a correction without changes ends when it is left.
  const editParam = params.get("edit");
  const strayCorrection = editing !== null && editParam !== String(editing.id);
  useEffect(() => {
    if (strayCorrection) endBill(true);
  }, [strayCorrection, endBill]);

  const reset = useCallback(() => {
    const back = endBill(true);
    if (params.get("edit") !== null || params.get("job") !== null || location.state) {
      // The counter's own move to a new bill: the bill it leaves has just been ended on purpose.
      release();
      navigate("/pos", { replace: true, state: null });
    }
    return back;
  }, [endBill, release, params, location.state, navigate]);

  // The question over the open exchange when the counter was opened for another one: kept, the open one
  // stays as it was and the address forgets the other; dropped, the other begins on a new bill.
  const keepOpenExchange = useCallback(() => {
    setReplacing(null);
    navigate("/pos", { replace: true, state: null });
  }, [navigate]);
  const replaceOpenExchange = useCallback(() => {
    if (!replacing) return;
    if (userId) keptDrafts.forget(userId, COUNTER_EXCHANGE);
    setExchangeTexts(null);
    setReplacing(null);
    dispatch({ type: "reset", empty: newDraft(), back: null });
    dispatch({ type: "exchange", start: replacing });
  }, [replacing, userId, keptDrafts, newDraft]);

  const keepTexts = useCallback((texts: BoxTexts) => {
    if (userId) keptBills.keepTexts(userId, texts);
  }, [userId, keptBills]);
  // A correction's boxes keep their texts beside its kept changes, as the bill's do beside the bill.
  const [correctionTexts, setCorrectionTexts] = useState<BoxTexts | null>(null);
  const correctionBack = useCallback(() => {
    setCorrectionTexts(userId ? keptDrafts.findTexts(userId, COUNTER_CORRECTION) : null);
  }, [userId, keptDrafts]);
  const keepCorrectionTexts = useCallback((texts: BoxTexts) => {
    if (userId) keptDrafts.keepTexts(userId, COUNTER_CORRECTION, texts);
  }, [userId, keptDrafts]);
  // An exchange's boxes keep theirs beside it; those found with it come back only while it lasts.
  const keepExchangeTexts = useCallback((texts: BoxTexts) => {
    if (userId) keptDrafts.keepTexts(userId, COUNTER_EXCHANGE, texts);
  }, [userId, keptDrafts]);
  const correcting = editing !== null;
  const boxes = useMemo(() => {
    if (correcting) return { texts: { found: correctionTexts, keep: keepCorrectionTexts }, back: correctionTexts !== null };
    if (exchanging) return { texts: { found: exchangeTexts, keep: keepExchangeTexts }, back: exchangeTexts !== null };
    return { texts: { found: foundTexts, keep: keepTexts }, back: foundTexts !== null };
  }, [correcting, correctionTexts, keepCorrectionTexts, exchanging, exchangeTexts, keepExchangeTexts, foundTexts, keepTexts]);

  return { state, dispatch, reset, boxes, correctionBack, replacing, keepOpenExchange, replaceOpenExchange };
}
