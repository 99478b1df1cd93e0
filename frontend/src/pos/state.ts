// The counter's bill and everything the page keeps beside it, changed only
// through the actions below: entering and changing lines, the payment mode,
// the starts (a held bill, a correction, a job, an exchange) and the reset
// that ends a bill. No action prices anything; figures come from the preview.
import type { DraftLine, InvoiceDraft, ProductRow } from "../generated/bindings";
import type { ExchangeStart } from "../sales/records";
import type { KeptBill } from "./keptBill";
import type { KeptExchange } from "./keptExchange";
import { lineFromProduct, mergeLine, type HeldPayload, type Settlement, type Split } from "./logic";

export interface CounterState {
  draft: InvoiceDraft;
  split: Split;
  tendered: number | null;
  /** The invoice being corrected, with its bill as it was loaded (a change of it is asked about before it goes). */
  editing: { id: number; no: string; loaded: Pick<CounterState, "draft" | "split" | "tendered"> } | null;
  /** The job card's number while a job is being billed. */
  jobNumber: string | null;
  /** The bill's label on the held list, when it was taken from there. */
  heldLabel: string | null;
  exchange: ExchangeStart | null;
  /** How the exchange settles goods back worth more than the new bill. */
  settlement: Settlement;
  /** The next item entered is bought back. */
  buybackNext: boolean;
  /** The first Esc of a clear was pressed; any change of the bill takes it back. */
  escArmed: boolean;
  /** The coupon code being typed, before it is applied. */
  couponText: string;
  /** Counts the bills begun: an answer given for an earlier bill is never shown for this one. */
  previewRound: number;
}

export type CounterAction =
  | { type: "addItem"; row: ProductRow; qtyMilli: number; vehicleType: string | null }
  | { type: "appendLine"; line: DraftLine }
  | { type: "changeLine"; index: number; fields: Partial<DraftLine> }
  | { type: "removeLine"; index: number }
  | { type: "patch"; fields: Partial<InvoiceDraft> }
  | { type: "removeCoupon" }
  | { type: "vehicleInterval"; intervalKm: number }
  | { type: "setSplit"; split: Split }
  | { type: "setTendered"; tendered: number | null }
  | { type: "setBuyback"; on: boolean }
  | { type: "setCouponText"; text: string }
  | { type: "setSettlement"; settlement: Settlement }
  | { type: "armEsc"; armed: boolean }
  | { type: "reset"; empty: InvoiceDraft; back: KeptBill | null }
  | { type: "loadHeld"; bill: HeldPayload; label: string | null }
  | { type: "loadEdit"; draft: InvoiceDraft; split: Split; id: number; no: string; kept?: HeldPayload | null }
  | { type: "loadJob"; draft: InvoiceDraft; jobNumber: string | null }
  | { type: "loadFailed"; empty: InvoiceDraft }
  | { type: "exchange"; start: ExchangeStart }
  | { type: "resumeExchange"; kept: KeptExchange };

/** A new bill in `empty`, or the kept bill `back` when one comes back. */
function fresh(empty: InvoiceDraft, back: KeptBill | null, previewRound: number): CounterState {
  return {
    draft: back?.draft ?? empty,
    split: back?.split ?? null,
    tendered: back?.tendered ?? null,
    editing: null,
    jobNumber: back?.jobNumber ?? null,
    heldLabel: back?.heldLabel ?? null,
    exchange: null,
    settlement: "refunded",
    buybackNext: false,
    escArmed: false,
    couponText: "",
    previewRound,
  };
}

/**
 * The counter as it opens: the user's kept exchange when one comes back
 * (`resumed`), else the kept bill when there is one, then the exchange it
 * was opened for.
 */
export function initialCounter(empty: InvoiceDraft, kept: KeptBill | null, exchange: ExchangeStart | null,
  resumed: KeptExchange | null = null): CounterState {
  if (resumed) return counterReducer(fresh(empty, null, 0), { type: "resumeExchange", kept: resumed });
  const start = fresh(empty, kept, 0);
  return exchange ? counterReducer(start, { type: "exchange", start: exchange }) : start;
}

/** The draft with `change` made; a change of the bill takes back the first Esc. */
function withDraft(state: CounterState, draft: InvoiceDraft): CounterState {
  return { ...state, draft, escArmed: false };
}

export function counterReducer(state: CounterState, action: CounterAction): CounterState {
  const { draft } = state;
  switch (action.type) {
    case "addItem": {
      const line = lineFromProduct(action.row, action.qtyMilli, state.buybackNext, action.vehicleType);
      return { ...withDraft(state, { ...draft, lines: mergeLine(draft.lines, line) }), buybackNext: false };
    }
    case "appendLine":
      return withDraft(state, { ...draft, lines: [...draft.lines, action.line] });
    case "changeLine":
      return withDraft(state, {
        ...draft, lines: draft.lines.map((l, j): DraftLine => (j === action.index ? { ...l, ...action.fields } : l)),
      });
    case "removeLine":
      return withDraft(state, { ...draft, lines: draft.lines.filter((_, j) => j !== action.index) });
    case "patch":
      return withDraft(state, { ...draft, ...action.fields });
    case "removeCoupon": {
      const { couponCode: _gone, ...rest } = draft;
      return { ...withDraft(state, rest), couponText: "" };
    }
    case "vehicleInterval":
      // A chosen vehicle brings its interval unless one was typed; this is not a change made at the counter.
      return draft.intervalKm == null ? { ...state, draft: { ...draft, intervalKm: action.intervalKm } } : state;
    case "setSplit":
      return { ...withDraft(state, { ...draft, promissoryDate: null }), split: action.split };
    case "setTendered":
      return { ...state, tendered: action.tendered };
    case "setBuyback":
      return { ...state, buybackNext: action.on };
    case "setCouponText":
      return { ...state, couponText: action.text };
    case "setSettlement":
      return { ...state, settlement: action.settlement };
    case "armEsc":
      return { ...state, escArmed: action.armed };
    case "reset":
      return fresh(action.empty, action.back, state.previewRound + 1);
    case "loadHeld":
      return {
        ...state, draft: action.bill.draft, split: action.bill.split, tendered: action.bill.tendered,
        heldLabel: action.label, escArmed: false,
      };
    case "loadEdit":
      // The invoice's bill, or the user's kept changes of it.
      return {
        ...state, draft: action.kept?.draft ?? action.draft, split: action.kept ? action.kept.split : action.split,
        tendered: action.kept?.tendered ?? null,
        editing: { id: action.id, no: action.no, loaded: { draft: action.draft, split: action.split, tendered: null } },
      };
    case "loadJob":
      return { ...state, draft: action.draft, split: null, tendered: null, heldLabel: null, jobNumber: action.jobNumber };
    case "loadFailed":
      return { ...state, draft: action.empty };
    case "exchange":
      return {
        ...state, exchange: action.start,
        draft: draft.customerId == null && action.start.customerId !== null ? { ...draft, customerId: action.start.customerId } : draft,
      };
    case "resumeExchange": {
      const { exchange, settlement, draft: kept, split, tendered } = action.kept;
      return { ...state, exchange, settlement, draft: kept, split, tendered, heldLabel: null, jobNumber: null };
    }
  }
}

/** Whether the bill holds anything worth finding again: lines, a customer, or a walk-in's name or phone. */
export function worthKeeping(draft: InvoiceDraft): boolean {
  return draft.lines.length > 0 || draft.customerId != null || draft.walkinName.trim() !== "" || draft.walkinPhone.trim() !== "";
}

/** The exchange as it is kept for the user while it is open; null when no exchange is open. */
export function keptExchangePart(state: Pick<CounterState, "exchange" | "settlement" | "draft" | "split" | "tendered">): KeptExchange | null {
  const { exchange, settlement, draft, split, tendered } = state;
  return exchange ? { exchange, settlement, draft, split, tendered } : null;
}

/** The part of the counter that is kept for the user between visits. */
export function keptPart(state: Pick<CounterState, "draft" | "split" | "tendered" | "jobNumber" | "heldLabel">): KeptBill {
  return {
    draft: state.draft, split: state.split, tendered: state.tendered, jobNumber: state.jobNumber, heldLabel: state.heldLabel,
  };
}
