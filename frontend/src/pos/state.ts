// The counter's bill and everything the page keeps beside it, changed only
// through the actions below: entering and changing lines, the payment mode,
// the starts (a held bill, a correction, a job, an exchange) and the reset
// that ends a bill. No action prices anything; figures come from the preview.
//
// The counter is in one mode at a time, one tagged value: a plain bill, a
// bill taken from the held list, a correction of a saved invoice, a job's
// bill or an exchange. Every start replaces the mode whole with the one its
// bill was loaded for, a start that fails leaves a plain empty bill, and a
// save carries only the mode on screen.
import type { DraftLine, InvoiceDraft, ProductRow } from "../generated/bindings";
import type { ExchangeStart } from "../sales/records";
import { goodsDiffer, type GoodsBack } from "./goodsBack";
import type { KeptBill } from "./keptBill";
import type { KeptExchange } from "./keptExchange";
import { lineFromProduct, mergeLine, type HeldPayload, type Settlement, type Split } from "./logic";

/** An exchange at the counter: what comes back, how a surplus is settled, and the goods as last read from the bill. */
export interface ExchangeMode {
  kind: "exchange";
  start: ExchangeStart;
  settlement: Settlement;
  /** The goods back as last read from the invoice (null before the first reading). */
  goods: GoodsBack | null;
  /**
   * What the person was last shown, when a reading found the bill changed since: the change is said until
   * the person takes the bill as it now stands, and the save waits for that.
   */
  was: GoodsBack | null;
  /** The bill is being read again: the save waits for it. */
  reading: boolean;
}

export type CounterMode =
  | { kind: "bill" }
  /** A bill taken from the held list, with its label there. */
  | { kind: "held"; label: string }
  /** A job card's bill, with the card's number. */
  | { kind: "job"; jobNumber: string }
  /** The invoice being corrected, with its bill as it was loaded (a change of it is asked about before it goes). */
  | { kind: "correction"; id: number; no: string; loaded: HeldPayload }
  | ExchangeMode;

export interface CounterState {
  draft: InvoiceDraft;
  split: Split;
  tendered: number | null;
  mode: CounterMode;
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
  | { type: "loadJob"; draft: InvoiceDraft; jobNumber: string }
  | { type: "loadFailed"; empty: InvoiceDraft }
  | { type: "exchange"; start: ExchangeStart }
  | { type: "resumeExchange"; kept: KeptExchange }
  /** The exchange's invoice was read again: its goods back as they now stand. */
  | { type: "goodsRead"; goods: GoodsBack }
  /** The exchange's invoice is to be read again (a save found its value moved). */
  | { type: "readGoodsAgain" }
  /** The person takes the exchange's goods as the bill now stands. */
  | { type: "goodsTaken" };

/** The mode a kept bill comes back in: its job's, its held label's, or a plain bill. */
function modeOfKept(back: KeptBill | null): CounterMode {
  if (back?.jobNumber != null) return { kind: "job", jobNumber: back.jobNumber };
  if (back?.heldLabel != null) return { kind: "held", label: back.heldLabel };
  return { kind: "bill" };
}

/** A new bill in `empty`, or the kept bill `back` when one comes back. */
function fresh(empty: InvoiceDraft, back: KeptBill | null, previewRound: number): CounterState {
  return {
    draft: back?.draft ?? empty,
    split: back?.split ?? null,
    tendered: back?.tendered ?? null,
    mode: modeOfKept(back),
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

/** The exchange mode changed by `change`; any other mode stays as it is. */
function inExchange(state: CounterState, change: (mode: ExchangeMode) => Partial<ExchangeMode>): CounterState {
  return state.mode.kind === "exchange" ? { ...state, mode: { ...state.mode, ...change(state.mode) } } : state;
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
      return inExchange(state, () => ({ settlement: action.settlement }));
    case "armEsc":
      return { ...state, escArmed: action.armed };
    case "reset":
      return fresh(action.empty, action.back, state.previewRound + 1);
    case "loadHeld":
      return {
        ...state, draft: action.bill.draft, split: action.bill.split, tendered: action.bill.tendered,
        mode: action.label !== null ? { kind: "held", label: action.label } : { kind: "bill" }, escArmed: false,
      };
    case "loadEdit":
      // The invoice's bill, or the user's kept changes of it.
      return {
        ...state, draft: action.kept?.draft ?? action.draft, split: action.kept ? action.kept.split : action.split,
        tendered: action.kept?.tendered ?? null, escArmed: false,
        mode: { kind: "correction", id: action.id, no: action.no, loaded: { draft: action.draft, split: action.split, tendered: null } },
      };
    case "loadJob":
      return { ...state, draft: action.draft, split: null, tendered: null, mode: { kind: "job", jobNumber: action.jobNumber }, escArmed: false };
    case "loadFailed":
      // Nothing of the mode before stays: a save from here is a new bill.
      return fresh(action.empty, null, state.previewRound + 1);
    case "exchange":
      return {
        ...state,
        mode: { kind: "exchange", start: action.start, settlement: "refunded", goods: null, was: null, reading: true },
        draft: draft.customerId == null && action.start.customerId !== null ? { ...draft, customerId: action.start.customerId } : draft,
      };
    case "resumeExchange": {
      const { exchange, settlement, goods, was, draft: kept, split, tendered } = action.kept;
      return { ...state, mode: { kind: "exchange", start: exchange, settlement, goods, was, reading: true }, draft: kept, split, tendered };
    }
    case "goodsRead":
      return inExchange(state, (mode) => {
        // What the person saw last: the goods read before, or the value the exchange began with.
        const seen = mode.goods ?? { lines: action.goods.lines, valuePaisa: mode.start.valuePaisa };
        return { goods: action.goods, reading: false, was: mode.was ?? (goodsDiffer(seen, action.goods) ? seen : null) };
      });
    case "readGoodsAgain":
      return inExchange(state, () => ({ reading: true }));
    case "goodsTaken":
      return inExchange(state, () => ({ was: null }));
  }
}

/** The correction on the counter, or null. */
export function correctionOf(mode: CounterMode): Extract<CounterMode, { kind: "correction" }> | null {
  return mode.kind === "correction" ? mode : null;
}

/** The exchange on the counter, or null. */
export function exchangeOf(mode: CounterMode): ExchangeMode | null {
  return mode.kind === "exchange" ? mode : null;
}

/** What the goods back are worth on screen: as last read from their invoice, else as the exchange began. */
export function goodsValue(mode: ExchangeMode): number {
  return mode.goods?.valuePaisa ?? mode.start.valuePaisa;
}

/** Whether the bill holds anything worth finding again: lines, a customer, or a walk-in's name or phone. */
export function worthKeeping(draft: InvoiceDraft): boolean {
  return draft.lines.length > 0 || draft.customerId != null || draft.walkinName.trim() !== "" || draft.walkinPhone.trim() !== "";
}

/** The exchange as it is kept for the user while it is open; null when no exchange is open. */
export function keptExchangePart(state: Pick<CounterState, "mode" | "draft" | "split" | "tendered">): KeptExchange | null {
  const { mode, draft, split, tendered } = state;
  if (mode.kind !== "exchange") return null;
  return { exchange: mode.start, settlement: mode.settlement, goods: mode.goods, was: mode.was, draft, split, tendered };
}

/** The part of the counter that is kept for the user between visits: a plain, held or job's bill. */
export function keptPart(state: Pick<CounterState, "draft" | "split" | "tendered" | "mode">): KeptBill {
  const { mode } = state;
  return {
    draft: state.draft, split: state.split, tendered: state.tendered,
    jobNumber: mode.kind === "job" ? mode.jobNumber : null, heldLabel: mode.kind === "held" ? mode.label : null,
  };
}
