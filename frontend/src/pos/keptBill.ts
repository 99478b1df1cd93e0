// The counter's unfinished bill, kept for each signed-in user: in memory
// while the program runs, and in the page's own storage so that a reload
// brings it back too. Leaving the counter to look something up and coming
// back finds the bill as it was. The counter forgets it on a save, a clear
// and a hold; signing out forgets it as well. The memory belongs to the
// application root (`KeptBillsProvider`), which outlives every screen.
import { createContext, createElement, useContext, useState, type ReactNode } from "react";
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

const storageKey = (userId: number) => `qalix.counterBill.${userId}`;

function storage(): Storage | null {
  try {
    return window.localStorage;
  } catch {
    return null;
  }
}

/** The bill stored in the page's storage for `userId`, laid over `empty`; null when there is none that reads. */
function storedBill(userId: number, empty: InvoiceDraft): KeptBill | null {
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

/** The unfinished bills of the users of one running program. */
export interface KeptBills {
  /** Keeps `bill` as the user's unfinished bill. */
  keep(userId: number, bill: KeptBill): void;
  /** The user's unfinished bill laid over `empty` (the counter's new bill), or null when none is kept. */
  find(userId: number, empty: InvoiceDraft): KeptBill | null;
  /** Forgets the user's unfinished bill. */
  forget(userId: number): void;
}

/** A store with its own memory; the page's storage is shared by all. */
export function makeKeptBills(): KeptBills {
  const inMemory = new Map<number, KeptBill>();
  return {
    keep(userId, bill) {
      inMemory.set(userId, bill);
      try {
        storage()?.setItem(storageKey(userId), JSON.stringify(bill));
      } catch {
        // A full or refused storage keeps the bill in memory only.
      }
    },
    find(userId, empty) {
      const held = inMemory.get(userId);
      if (held) return { ...held, draft: { ...empty, ...held.draft, layout: empty.layout } };
      return storedBill(userId, empty);
    },
    forget(userId) {
      inMemory.delete(userId);
      try {
        storage()?.removeItem(storageKey(userId));
      } catch {
        // Nothing to forget where nothing could be stored.
      }
    },
  };
}

const KeptBillsContext = createContext<KeptBills | null>(null);

/** Holds the program's kept bills for everything inside it; `bills` replaces them (tests). */
export function KeptBillsProvider(props: { bills?: KeptBills; children: ReactNode }) {
  const [own] = useState(makeKeptBills);
  return createElement(KeptBillsContext.Provider, { value: props.bills ?? own }, props.children);
}

/** The kept bills of the application root. */
export function useKeptBills(): KeptBills {
  const bills = useContext(KeptBillsContext);
  if (!bills) throw new Error("useKeptBills needs a KeptBillsProvider");
  return bills;
}
