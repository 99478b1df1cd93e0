// The counter's unfinished bill, kept for each signed-in user: in memory
// while the program runs, and in the page's own storage so that a reload
// brings it back too. Leaving the counter to look something up and coming
// back finds the bill as it was. The counter forgets it on a save, a clear
// and a hold; signing out forgets it as well.
import type { InvoiceDraft } from "../generated/bindings";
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

const inMemory = new Map<number, KeptBill>();

const storageKey = (userId: number) => `qalix.counterBill.${userId}`;

function storage(): Storage | null {
  try {
    return window.localStorage;
  } catch {
    return null;
  }
}

/** Keeps `bill` as the user's unfinished bill. */
export function keepBill(userId: number, bill: KeptBill) {
  inMemory.set(userId, bill);
  try {
    storage()?.setItem(storageKey(userId), JSON.stringify(bill));
  } catch {
    // A full or refused storage keeps the bill in memory only.
  }
}

/** The user's unfinished bill laid over `empty` (the counter's new bill), or null when none is kept. */
export function keptBill(userId: number, empty: InvoiceDraft): KeptBill | null {
  const held = inMemory.get(userId);
  if (held) return { ...held, draft: { ...empty, ...held.draft, layout: empty.layout } };
  let text: string | null = null;
  try {
    text = storage()?.getItem(storageKey(userId)) ?? null;
  } catch {
    return null;
  }
  if (text === null) return null;
  try {
    const parsed = JSON.parse(text) as Partial<KeptBill>;
    if (typeof parsed !== "object" || parsed === null || !Array.isArray(parsed.draft?.lines)) return null;
    const { draft, split, tendered } = readHeldPayload(text, empty);
    return {
      draft, split, tendered,
      jobNumber: typeof parsed.jobNumber === "string" ? parsed.jobNumber : null,
      heldLabel: typeof parsed.heldLabel === "string" ? parsed.heldLabel : null,
    };
  } catch {
    return null;
  }
}

/** Forgets the user's unfinished bill. */
export function forgetBill(userId: number) {
  inMemory.delete(userId);
  try {
    storage()?.removeItem(storageKey(userId));
  } catch {
    // Nothing to forget where nothing could be stored.
  }
}

/** Forgets the bills kept in memory (the page's storage stays), as a fresh start of the program does. */
export function forgetBillsInMemory() {
  inMemory.clear();
}
