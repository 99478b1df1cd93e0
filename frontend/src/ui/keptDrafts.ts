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

/**
 * The texts of a form's typed boxes (money, quantity, date) that say more
 * than the form's own value does, by the box's name: a text the box refused
 * ("10%"), or one written otherwise than the value would be shown ("1,0").
 */
export type BoxTexts = Record<string, string>;

/** `stored` as box texts, or null when it is not a record of texts. */
function readBoxTexts(stored: unknown): BoxTexts | null {
  if (!isRecord(stored)) return null;
  const out: BoxTexts = {};
  for (const [key, text] of Object.entries(stored)) {
    if (typeof text === "string") out[key] = text;
  }
  return out;
}

/** The kept drafts of the users of one running program. */
export interface KeptDrafts {
  /** Keeps `value` (plain data) as the user's draft of the form `form`. */
  keep(userId: number, form: string, value: unknown): void;
  /** The user's draft of `form` as it was kept (or read back from storage), or null when there is none. */
  find(userId: number, form: string): unknown;
  /** Forgets the user's draft of `form`, with its box texts. */
  forget(userId: number, form: string): void;
  /** Keeps the texts of the boxes of the user's draft of `form` (none: forgets them). */
  keepTexts(userId: number, form: string, texts: BoxTexts): void;
  /** The box texts kept beside the user's draft of `form`, or null. */
  findTexts(userId: number, form: string): BoxTexts | null;
}

// A form's name is one word, so that a stored name reads back as form and user.
const formName = /^[A-Za-z]+$/;
const storageKey = (form: string, userId: number) => `qalix.${form}.${userId}`;
// The box texts of a draft lie beside it, so that a draft's own reader never sees them.
const textsKey = (form: string, userId: number) => `${storageKey(form, userId)}.boxes`;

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
  const put = (key: string, userId: number, value: unknown) => {
    inMemory.set(key, { userId, value });
    try {
      storage()?.setItem(key, JSON.stringify(value));
    } catch {
      // Kept in memory only.
    }
  };
  const get = (key: string): unknown => {
    const held = inMemory.get(key);
    if (held) return held.value;
    try {
      const text = storage()?.getItem(key) ?? null;
      return text === null ? null : JSON.parse(text);
    } catch {
      return null;
    }
  };
  const drop = (key: string) => {
    inMemory.delete(key);
    try {
      storage()?.removeItem(key);
    } catch {
      // Nothing to forget where nothing could be stored.
    }
  };
  return {
    keep: (userId, form, value) => put(storageKey(checked(form), userId), userId, value),
    find: (userId, form) => get(storageKey(checked(form), userId)),
    forget(userId, form) {
      drop(storageKey(checked(form), userId));
      drop(textsKey(form, userId));
    },
    keepTexts(userId, form, texts) {
      const key = textsKey(checked(form), userId);
      if (Object.keys(texts).length === 0) drop(key);
      else put(key, userId, texts);
    },
    findTexts: (userId, form) => readBoxTexts(get(textsKey(checked(form), userId))),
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

/** The box texts of one form's draft for the signed-in user (ui/keptBoxes lays them over its boxes). */
export interface KeptTexts {
  /** The texts kept beside the draft that was found (null: no draft came back). */
  found: BoxTexts | null;
  keep: (texts: BoxTexts) => void;
}

/** One form's draft for the signed-in user. */
export interface KeptDraft<T> {
  /** The draft found when the form's owner first rendered (null: none, or nobody signed in). */
  found: T | null;
  keep: (value: T) => void;
  forget: () => void;
  /** The texts of the form's boxes, kept beside the draft. */
  texts: KeptTexts;
}

/**
 * The box texts of the signed-in user's draft of `form`: those found when
 * the owner first rendered, given only while `comesBack` says the draft came
 * back (a draft that does not come back brings no texts).
 */
export function useKeptTexts(form: string | null, comesBack: boolean): KeptTexts {
  const drafts = useContext(KeptDraftsContext);
  const userId = useAppStatus()?.session?.id ?? null;
  const [stored] = useState<BoxTexts | null>(() =>
    drafts && userId !== null && form !== null ? drafts.findTexts(userId, form) : null);
  const found = comesBack ? stored : null;
  const keep = useCallback((texts: BoxTexts) => {
    if (drafts && userId !== null && form !== null) drafts.keepTexts(userId, form, texts);
  }, [drafts, userId, form]);
  return useMemo(() => ({ found, keep }), [found, keep]);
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
  const texts = useKeptTexts(form, found !== null);
  return useMemo(() => ({ found, keep, forget, texts }), [found, keep, forget, texts]);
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
