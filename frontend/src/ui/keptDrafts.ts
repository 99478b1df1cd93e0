// What a person was typing, kept for each signed-in user under the name of
// its form: in memory while the program runs, and in the page's own storage
// so that a lock, a lost session or a reload finds the form as it was left.
// A form keeps its draft while it holds changes and forgets it when it is
// saved, closed or discarded. Each user finds only their own drafts: another
// person signing in at the same counter neither sees them nor ends them, so a
// cashier who locked mid-bill finds the bill after a colleague's sale.
// The memory belongs to the application root (`KeptDraftsProvider`), which
// outlives every screen.
import {
  createContext, createElement, useCallback, useContext, useEffect, useMemo, useRef, useState, type ReactNode,
} from "react";
import { useAppStatus } from "../shell/status";
import { formChanged } from "./discardGuard";

/** An object read from storage, for a draft's reader to check field by field. */
export const isRecord = (v: unknown): v is Record<string, unknown> => typeof v === "object" && v !== null && !Array.isArray(v);
/** A stored value that is a number or null. */
export const numberOrNull = (v: unknown): v is number | null => v === null || typeof v === "number";

/** The kept drafts of the users of one running program. */
export interface KeptDrafts {
  /** Keeps `value` (plain data) as the user's draft of the form `form`. */
  keep(userId: number, form: string, value: unknown): void;
  /** The user's draft of `form` as it was kept (or read back from storage), or null when there is none. */
  find(userId: number, form: string): unknown;
  /** Forgets the user's draft of `form`. */
  forget(userId: number, form: string): void;
}

// A form's name is one word, so that a stored name reads back as form and user.
const formName = /^[A-Za-z]+$/;
const storageKey = (form: string, userId: number) => `qalix.${form}.${userId}`;

function pageStorage(): Storage | null {
  try {
    return window.localStorage;
  } catch {
    return null;
  }
}

/**
 * A store with its own memory over the page's storage (shared by all
 * stores). A storage that is full or refuses keeps the drafts in memory
 * only; a stored text that does not read counts as no draft.
 */
export function makeKeptDrafts(storage: () => Storage | null = pageStorage): KeptDrafts {
  const inMemory = new Map<string, { userId: number; value: unknown }>();
  const checked = (form: string) => {
    if (!formName.test(form)) throw new Error(`a kept form's name is one word: "${form}"`);
    return form;
  };
  return {
    keep(userId, form, value) {
      const key = storageKey(checked(form), userId);
      inMemory.set(key, { userId, value });
      try {
        storage()?.setItem(key, JSON.stringify(value));
      } catch {
        // Kept in memory only.
      }
    },
    find(userId, form) {
      const key = storageKey(checked(form), userId);
      const held = inMemory.get(key);
      if (held) return held.value;
      try {
        const text = storage()?.getItem(key) ?? null;
        return text === null ? null : JSON.parse(text);
      } catch {
        return null;
      }
    },
    forget(userId, form) {
      const key = storageKey(checked(form), userId);
      inMemory.delete(key);
      try {
        storage()?.removeItem(key);
      } catch {
        // Nothing to forget where nothing could be stored.
      }
    },
  };
}

const KeptDraftsContext = createContext<KeptDrafts | null>(null);

/** Holds the program's kept drafts for everything inside it; `drafts` replaces them (tests). */
export function KeptDraftsProvider(props: { drafts?: KeptDrafts; children: ReactNode }) {
  const [own] = useState(() => makeKeptDrafts());
  return createElement(KeptDraftsContext.Provider, { value: props.drafts ?? own }, props.children);
}

/** The kept drafts of the application root. */
export function useKeptDrafts(): KeptDrafts {
  const drafts = useContext(KeptDraftsContext);
  if (!drafts) throw new Error("useKeptDrafts needs a KeptDraftsProvider");
  return drafts;
}

/** One form's draft for the signed-in user. */
export interface KeptDraft<T> {
  /** The draft found when the form's owner first rendered (null: none, or nobody signed in). */
  found: T | null;
  keep: (value: T) => void;
  forget: () => void;
}

/**
 * The signed-in user's draft of the form `form`. `read` checks what was
 * stored (it may come from an older page) and answers null for what it
 * cannot use. Without a signed-in user, or without a form (null), nothing is
 * found or kept.
 */
export function useKeptDraft<T>(form: string | null, read: (stored: unknown) => T | null): KeptDraft<T> {
  const drafts = useContext(KeptDraftsContext);
  const userId = useAppStatus()?.session?.id ?? null;
  const [found] = useState<T | null>(() => {
    if (!drafts || userId === null || form === null) return null;
    const stored = drafts.find(userId, form);
    if (stored === null || stored === undefined) return null;
    try {
      return read(stored);
    } catch {
      return null;
    }
  });
  const keep = useCallback((value: T) => {
    if (drafts && userId !== null && form !== null) drafts.keep(userId, form, value);
  }, [drafts, userId, form]);
  const forget = useCallback(() => {
    if (drafts && userId !== null && form !== null) drafts.forget(userId, form);
  }, [drafts, userId, form]);
  return useMemo(() => ({ found, keep, forget }), [found, keep, forget]);
}

/**
 * A form's draft kept while the form holds changes: `value` is what the
 * form keeps (null while it holds none, which forgets the draft). It is kept
 * again only when it differs from what was kept last. Answers the form's
 * close, which forgets the draft before `onClose`.
 */
export function useKeepWhileChanged<T>(draft: KeptDraft<T>, value: T | null, onClose: () => void): () => void {
  // What was done last: nothing yet (undefined), forgotten (null), or the value kept.
  const last = useRef<T | null | undefined>(undefined);
  useEffect(() => {
    if (value === null) {
      if (last.current !== null) draft.forget();
      last.current = null;
    } else if (last.current === undefined || last.current === null || formChanged(last.current, value)) {
      draft.keep(value);
      last.current = value;
    }
  });
  return useCallback(() => {
    draft.forget();
    last.current = null;
    onClose();
  }, [draft, onClose]);
}
