// The job dialog's state, changed only through the actions below: the card
// as the back end answered it, the form on screen and its edits, the names
// of the parts it shows, the paper chosen for prints and the cancel
// question. No action prices anything; the figures shown are the answer's.
// A form its user left with edits (a lock, a reload) is kept as a draft and
// opens again over the card as it is read now.
import type { JobCardInput, JobCardView, JobLabour, JobPart, ProductRow } from "../generated/bindings";
import { isRecord } from "../ui/keptDrafts";
import { canBill, isClosed, jobInputFromView, nextCheckState } from "./logic";

/** How a part on the form is named: from the card's answer or from the search it was taken from. */
export type PartName = { name: string; code: string; rack: string };
export type JobPaper = "a4" | "thermal80";

export interface JobDialogState {
  /** The card as the back end last answered it; null for a new job until its first save. */
  view: JobCardView | null;
  /** The form on screen; null while a stored card is loading. */
  form: JobCardInput | null;
  /** The names of the parts, by variant. */
  names: Record<number, PartName>;
  /** The form holds edits the back end has not answered. */
  dirty: boolean;
  /** The question for the cancel's reason is up. */
  cancelling: boolean;
  paper: JobPaper;
  /** A kept form of a stored card, waiting for the card to be read. */
  kept: JobEdits | null;
}

/** The form as typed and the names of its parts. */
export interface JobEdits {
  form: JobCardInput;
  names: Record<number, PartName>;
}

/** The name the job dialog keeps its user's draft under. */
export const JOB_CARD_FORM = "jobCard";

/** The job dialog as its user left it with edits: which card (null: a new job, for its customer and vehicle) and the edits. */
export interface JobDraft extends JobEdits {
  jobId: number | null;
  customerId: number;
  vehicleId: number | null;
}

/** A stored job draft, or null when it does not read as one. */
export function readJobDraft(stored: unknown): JobDraft | null {
  if (!isRecord(stored)) return null;
  const { jobId, customerId, vehicleId, form, names } = stored;
  if (jobId !== null && typeof jobId !== "number") return null;
  if (typeof customerId !== "number" || (vehicleId !== null && typeof vehicleId !== "number")) return null;
  if (!isRecord(form) || !Array.isArray(form.parts) || !Array.isArray(form.labour) || !Array.isArray(form.checklist)
    || typeof form.customerId !== "number" || typeof form.vehicleId !== "number") return null;
  if (!isRecord(names)) return null;
  return stored as unknown as JobDraft;
}

export type JobDialogAction =
  /** The stored card, read or read again. */
  | { type: "loaded"; view: JobCardView }
  /** The answer of a write (save, estimate, status, cancel): the card as it now stands. */
  | { type: "answered"; view: JobCardView }
  | { type: "edit"; fields: Partial<JobCardInput> }
  | { type: "nextCheck"; index: number }
  | { type: "addPart"; row: ProductRow; qtyMilli: number }
  | { type: "changePart"; index: number; fields: Partial<JobPart> }
  | { type: "removePart"; index: number }
  | { type: "addLabour" }
  | { type: "changeLabour"; index: number; fields: Partial<JobLabour> }
  | { type: "removeLabour"; index: number }
  /** The customer's one vehicle, chosen for a form that has none. */
  | { type: "onlyVehicle"; vehicleId: number }
  | { type: "setPaper"; paper: JobPaper }
  | { type: "askCancel"; on: boolean };

/**
 * The dialog as it opens: `form` for a new job, null for a stored card until
 * it is read. `kept` is the user's draft of it: a new job opens on it at
 * once, a stored card when it has been read.
 */
export function initialJobDialog(form: JobCardInput | null, kept: JobEdits | null = null): JobDialogState {
  const opened: JobDialogState = { view: null, form, names: {}, dirty: false, cancelling: false, paper: "a4", kept: null };
  if (!kept) return opened;
  if (form !== null) return { ...opened, form: kept.form, names: kept.names, dirty: true };
  return { ...opened, kept };
}

function withNames(names: Record<number, PartName>, view: JobCardView): Record<number, PartName> {
  const next = { ...names };
  for (const p of view.parts) next[p.variantId] = { name: p.name, code: p.code, rack: p.rackLocation };
  return next;
}

/** The answered card as the dialog's own: its view, its form, no edits. */
function take(state: JobDialogState, view: JobCardView): JobDialogState {
  return { ...state, view, form: jobInputFromView(view), names: withNames(state.names, view), dirty: false };
}

/** The form changed by the person: an edit to keep or to ask about before it is thrown away. */
function edited(state: JobDialogState, change: (form: JobCardInput) => JobCardInput): JobDialogState {
  return state.form ? { ...state, form: change(state.form), dirty: true } : state;
}

const replaceAt = <T>(rows: readonly T[], index: number, fields: Partial<T>): T[] =>
  rows.map((row, j) => (j === index ? { ...row, ...fields } : row));

export function jobDialogReducer(state: JobDialogState, action: JobDialogAction): JobDialogState {
  switch (action.type) {
    case "loaded":
      if (state.kept) {
        // The kept edits over the card as it is now; a card closed meanwhile is only shown.
        const read = { ...take(state, action.view), kept: null };
        if (isClosed(action.view.status)) return read;
        return { ...read, form: state.kept.form, names: { ...read.names, ...state.kept.names }, dirty: true };
      }
      if (action.view === state.view) return state;
      // A card read again while the form has edits: its status and figures are taken, what was typed stays.
      if (state.dirty && state.form) return { ...state, view: action.view, names: withNames(state.names, action.view) };
      return take(state, action.view);
    case "answered":
      return take(state, action.view);
    case "edit":
      return edited(state, (f) => ({ ...f, ...action.fields }));
    case "nextCheck":
      return edited(state, (f) => ({
        ...f, checklist: f.checklist.map((c, j) => (j === action.index ? { ...c, state: nextCheckState(c.state) } : c)),
      }));
    case "addPart": {
      const { row, qtyMilli } = action;
      // A job's parts come from stock; a service is not a part.
      if (row.kind !== "stock") return state;
      const next = edited(state, (f) => ({
        ...f,
        parts: [...f.parts, { variantId: row.variantId, qtyMilli, pricePaisa: row.discountedPricePaisa ?? row.retailPricePaisa, notes: "" }],
      }));
      return { ...next, names: { ...next.names, [row.variantId]: { name: row.name, code: row.code, rack: row.rackLocation } } };
    }
    case "changePart":
      return edited(state, (f) => ({ ...f, parts: replaceAt(f.parts, action.index, action.fields) }));
    case "removePart":
      return edited(state, (f) => ({ ...f, parts: f.parts.filter((_, j) => j !== action.index) }));
    case "addLabour":
      return edited(state, (f) => ({
        ...f, labour: [...f.labour, { description: "", mechanicStaffId: f.mechanicStaffId, hoursMilli: 0, amountPaisa: 0 }],
      }));
    case "changeLabour":
      return edited(state, (f) => ({ ...f, labour: replaceAt(f.labour, action.index, action.fields) }));
    case "removeLabour":
      return edited(state, (f) => ({ ...f, labour: f.labour.filter((_, j) => j !== action.index) }));
    case "onlyVehicle":
      // Not a change the person made: nothing to ask about on close.
      return state.form && state.form.vehicleId === 0
        ? { ...state, form: { ...state.form, vehicleId: action.vehicleId } } : state;
    case "setPaper":
      return { ...state, paper: action.paper };
    case "askCancel":
      return { ...state, cancelling: action.on };
  }
}

/** A delivered or cancelled card: read-only, only printed. */
export function closedCard(state: JobDialogState): boolean {
  return isClosed(state.view?.status);
}

/**
 * The card an action may act on as it stands, or null when the action must
 * save the form first (a new job, or edits not yet answered). A closed card
 * is never saved.
 */
export function actsOn(state: JobDialogState): JobCardView | null {
  const { view } = state;
  return view && (!state.dirty || isClosed(view.status)) ? view : null;
}

/** Which of the dialog's actions are open. */
export interface JobOffers {
  /** Save, the estimate and status buttons, the estimate's print and Ctrl+S. */
  save: boolean;
  /** Make bill and Ctrl+I. */
  bill: boolean;
  /** The job card's print, also of a closed card. */
  printCard: boolean;
  cancel: boolean;
  close: boolean;
}

/**
 * What the dialog offers while an action is `busy` and while a box is `held`
 * (marked as not reading): every action saves first, so a held box holds them
 * all but a closed card's print; a job needs its vehicle, and a bill a part or
 * a labour line too.
 */
export function jobOffers(state: JobDialogState, held: boolean, busy: boolean): JobOffers {
  const { form } = state;
  const closed = closedCard(state);
  const free = form !== null && !busy;
  const open = free && !closed && !held;
  const vehicle = form !== null && form.vehicleId > 0;
  return {
    save: open && vehicle,
    bill: open && form !== null && canBill(form),
    printCard: free && (closed || !held) && vehicle,
    cancel: free && !closed && state.view !== null,
    close: !busy,
  };
}
