// The counter's bill in its reducer, as the counter opens it: the user's
// kept bill comes back unless the counter was opened for a correction, a job
// or an exchange, and every change is kept for the next visit.
import { useCallback, useEffect, useMemo, useReducer, useState, type Dispatch } from "react";
import { useLocation, useNavigate, useSearchParams } from "react-router-dom";
import type { InvoiceDraft } from "../generated/bindings";
import type { ExchangeStart } from "../sales/records";
import type { BoxTexts } from "../ui/keptDrafts";
import type { KeptBoxesOf } from "../ui/keptBoxes";
import { useKeptBills, type KeptBill } from "./keptBill";
import { counterReducer, initialCounter, keptPart, worthKeeping, type CounterAction, type CounterState } from "./state";

export interface CounterBill {
  state: CounterState;
  dispatch: Dispatch<CounterAction>;
  /**
   * Ends the bill: a correction or an exchange gives way to the bill kept
   * before it, anything else to a new bill; the address loses its start.
   * Answers the kept bill that came back.
   */
  reset: () => KeptBill | null;
  /** Where the texts of the bill's boxes are kept beside it; null while the bill is not kept (a correction, an exchange). */
  boxes: KeptBoxesOf | null;
}

export function useCounterBill(userId: number, newDraft: () => InvoiceDraft): CounterBill {
  const location = useLocation();
  const navigate = useNavigate();
  const [params] = useSearchParams();
  const keptBills = useKeptBills();
  const exchangeStart = (location.state as { exchange?: ExchangeStart } | null)?.exchange ?? null;
  // A correction or a job is loading (its bill is not here yet).
  const startPending = params.get("edit") !== null || params.get("job") !== null;
  const [kept] = useState(() => (!startPending && exchangeStart === null ? keptBills.find(userId, newDraft()) : null));
  const [state, dispatch] = useReducer(counterReducer, null, () => initialCounter(newDraft(), kept, exchangeStart));
  // The texts of the boxes of the bill that came back (a refused "10%" comes back refused, not as the 10 it left).
  const [foundTexts, setFoundTexts] = useState<BoxTexts | null>(() => (kept && userId ? keptBills.findTexts(userId) : null));

  // The unfinished bill is kept as it changes, so that leaving the counter, a reload or a lost session
  // finds it again. A correction and an exchange start from their invoice and are not kept.
  const { draft, split, tendered, jobNumber, heldLabel, editing, exchange } = state;
  useEffect(() => {
    if (!userId || editing || exchange) return;
    if (worthKeeping(draft)) keptBills.keep(userId, keptPart({ draft, split, tendered, jobNumber, heldLabel }));
    else if (!startPending) keptBills.forget(userId);
  }, [userId, editing, exchange, draft, split, tendered, jobNumber, heldLabel, startPending, keptBills]);

  const interlude = editing !== null || exchange !== null;
  const reset = useCallback(() => {
    // A correction or an exchange is an interlude: when it ends, the unfinished bill kept before it comes back.
    const back = userId && interlude ? keptBills.find(userId, newDraft()) : null;
    if (userId && !back) keptBills.forget(userId);
    setFoundTexts(back ? keptBills.findTexts(userId) : null);
    dispatch({ type: "reset", empty: newDraft(), back });
    if (params.get("edit") !== null || params.get("job") !== null || location.state) {
      navigate("/pos", { replace: true, state: null });
    }
    return back;
  }, [userId, interlude, keptBills, newDraft, params, location.state, navigate]);

  const keepTexts = useCallback((texts: BoxTexts) => {
    if (userId) keptBills.keepTexts(userId, texts);
  }, [userId, keptBills]);
  const boxes = useMemo(() => (interlude ? null : { texts: { found: foundTexts, keep: keepTexts }, back: foundTexts !== null }),
    [interlude, foundTexts, keepTexts]);

  return { state, dispatch, reset, boxes };
}
