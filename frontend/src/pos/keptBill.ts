// The counter's unfinished bill, kept for each signed-in user as one of the
// kept drafts (ui/keptDrafts): in memory while the program runs, and in the
// page's own storage so that a reload brings it back too. Leaving the
// counter to look something up, a lock or a lost session, and coming back
// finds the bill as it was. The counter forgets it on a save, a clear and a
// hold; signing in as another user forgets it as well.
import { createContext, createElement, useContext, useMemo, type ReactNode } from "react";
import type { InvoiceDraft } from "../generated/bindings";
import { makeKeptDrafts, useKeptDrafts, type BoxTexts, type KeptDrafts } from "../ui/keptDrafts";
import { readHeldPayload, type Split } from "./logic";

export interface KeptBill {
  draft: InvoiceDraft;
  split: Split;
  tendered: number | null;
  /** The job card's number while a job is being billed. */
  jobNumber: string | null;
  /** The bill's label on the held list, when it was taken from there. */
  heldLabel: string | null;
}

// The form name the bill is kept under ("qalix.counterBill.<user>" in the page's storage).
const COUNTER_BILL = "counterBill";

/** A kept bill laid over `empty`; null when what was kept does not read as a bill. */
function readKeptBill(stored: unknown, empty: InvoiceDraft): KeptBill | null {
  if (typeof stored !== "object" || stored === null) return null;
  const kept = stored as Partial<KeptBill>;
  if (!Array.isArray(kept.draft?.lines)) return null;
  const { draft, split, tendered } = readHeldPayload(JSON.stringify(kept), empty);
  return {
    draft, split, tendered,
    jobNumber: typeof kept.jobNumber === "string" ? kept.jobNumber : null,
    heldLabel: typeof kept.heldLabel === "string" ? kept.heldLabel : null,
  };
}

/** The unfinished bills of the users of one running program. */
export interface KeptBills {
  /** Keeps `bill` as the user's unfinished bill. */
  keep(userId: number, bill: KeptBill): void;
  /** The user's unfinished bill laid over `empty` (the counter's new bill), or null when none is kept. */
  find(userId: number, empty: InvoiceDraft): KeptBill | null;
  /** Forgets the user's unfinished bill, with its box texts. */
  forget(userId: number): void;
  /** Keeps the texts of the bill's boxes (ui/keptBoxes) beside the user's bill. */
  keepTexts(userId: number, texts: BoxTexts): void;
  /** The texts of the boxes of the user's bill, or null. */
  findTexts(userId: number): BoxTexts | null;
}

/** The counter bills kept in `drafts` (a fresh store of its own when not given). */
export function makeKeptBills(drafts: KeptDrafts = makeKeptDrafts()): KeptBills {
  return {
    keep: (userId, bill) => drafts.keep(userId, COUNTER_BILL, bill),
    find(userId, empty) {
      try {
        return readKeptBill(drafts.find(userId, COUNTER_BILL), empty);
      } catch {
        return null;
      }
    },
    forget: (userId) => drafts.forget(userId, COUNTER_BILL),
    keepTexts: (userId, texts) => drafts.keepTexts(userId, COUNTER_BILL, texts),
    findTexts: (userId) => drafts.findTexts(userId, COUNTER_BILL),
  };
}

const KeptBillsContext = createContext<KeptBills | null>(null);

/** Holds the counter bills of the kept drafts around it for everything inside it; `bills` replaces them (tests). */
export function KeptBillsProvider(props: { bills?: KeptBills; children: ReactNode }) {
  const drafts = useKeptDrafts();
  const own = useMemo(() => makeKeptBills(drafts), [drafts]);
  return createElement(KeptBillsContext.Provider, { value: props.bills ?? own }, props.children);
}

/** The kept bills of the application root. */
export function useKeptBills(): KeptBills {
  const bills = useContext(KeptBillsContext);
  if (!bills) throw new Error("useKeptBills needs a KeptBillsProvider");
  return bills;
}
