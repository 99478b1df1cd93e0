// A correction of a saved invoice, kept for its user while it holds changes
// (ui/keptDrafts), so that a lock, a lost session or a reload in the middle
// of it finds it as it was typed. It is kept with the bill as the invoice was
// loaded, and comes back only over that same bill: an invoice changed since
// (corrected elsewhere) opens as it now stands, the kept changes go, and the
// counter says so.
import { CommandError } from "../api/commandError";
import type { InvoiceDraft } from "../generated/bindings";
import { formChanged } from "../ui/discardGuard";
import { isRecord } from "../ui/keptDrafts";
import { readHeldPayload, type HeldPayload } from "./logic";

// The form name the correction is kept under ("qalix.counterCorrection.<user>" in the page's storage).
export const COUNTER_CORRECTION = "counterCorrection";

export interface KeptCorrection extends HeldPayload {
  /** The invoice corrected. */
  id: number;
  /** Its bill as it was loaded when the correction began. */
  loaded: HeldPayload;
}

/** The kept correction of invoice `id` laid over `loaded` (its bill as it stands now); null when none fits. */
export function readKeptCorrection(stored: unknown, id: number, loaded: HeldPayload): HeldPayload | null {
  if (!isRecord(stored) || stored.id !== id || !isRecord(stored.draft) || !Array.isArray(stored.draft.lines)) return null;
  if (formChanged(stored.loaded, loaded)) return null;
  return readHeldPayload(JSON.stringify(stored), loaded.draft as InvoiceDraft);
}

/** Whether the kept correction is of invoice `id` as it was before a change saved since (`loaded`: as it stands now). */
export function keptCorrectionOutdated(stored: unknown, id: number, loaded: HeldPayload): boolean {
  return isRecord(stored) && stored.id === id && formChanged(stored.loaded, loaded);
}

/** Whether a correction's save was refused as made from a copy of the invoice older than its last correction. */
export function savedSinceRefusal(e: unknown): boolean {
  return e instanceof CommandError && e.messageKey === "errors.invoiceSavedSince";
}
