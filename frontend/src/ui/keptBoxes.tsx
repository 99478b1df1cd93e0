// The texts of a kept form's typed boxes. A form keeps its values (the last
// amount, quantity or day each box could read), and a box keeps its own
// text; what the person typed is more than the value when the box refused
// it ("10%" in a rupee box leaves the amount at 10) or wrote it otherwise
// ("1,0"). So every typed box (format/useTypedBox and the boxes built like
// it) tells the form's `KeptBoxes` its text, and the form keeps, beside its
// draft, the text of every box that says more than the value shows. When
// the form comes back (a lock and the PIN, a visit elsewhere, a reload),
// each box takes its kept text before it is first painted and reads it by
// its own rule again: a refused text is refused again, marked, and holds the
// form's save as it did.
//
// A box is known by its name as the person sees it (its aria-label, else the
// text of its label, else its name or test id), and boxes of one name by
// their order on the page, so a form needs no list of its boxes: a box
// added later is kept as well.
import {
  createContext, createElement, useCallback, useContext, useEffect, useLayoutEffect, useMemo, useRef, type ReactNode,
} from "react";
import type { BoxTexts, KeptTexts } from "./keptDrafts";
import { fieldName } from "./useInvalidFields";

/** A typed box as its form's keeper sees it. */
interface KeptBox {
  el: HTMLInputElement;
  /** The text the box shows. */
  text: () => string;
  /** The text the form's value alone would show. */
  shown: () => string;
}

interface BoxKeeper {
  /** The form is gone: what its boxes do as they go is no change of the form (it stays as it was kept). */
  close(): void;
  open(): void;
  /** A box that appeared: answers the text it comes back with, if one was kept for it. */
  add(box: KeptBox): string | undefined;
  remove(box: KeptBox): void;
  /** A box's text changed. */
  changed(): void;
}

const KeptBoxesContext = createContext<BoxKeeper | null>(null);

/** The name a box is kept under, before its order among boxes of the same name. */
function boxName(el: HTMLInputElement): string {
  return fieldName(el) || el.getAttribute("data-testid") || "";
}

/** The names of `boxes` (in page order), those of one name told apart by their order: "Expiry", "Expiry#2". */
export function boxKeys(boxes: readonly HTMLInputElement[]): Map<HTMLInputElement, string> {
  const ordered = [...boxes].sort((a, b) => (a.compareDocumentPosition(b) & Node.DOCUMENT_POSITION_FOLLOWING ? -1 : 1));
  const seen = new Map<string, number>();
  const keys = new Map<HTMLInputElement, string>();
  for (const el of ordered) {
    const name = boxName(el);
    if (name === "") continue;
    const n = (seen.get(name) ?? 0) + 1;
    seen.set(name, n);
    keys.set(el, n === 1 ? name : `${name}#${n}`);
  }
  return keys;
}

function makeKeeper(texts: KeptTexts): BoxKeeper {
  const boxes = new Set<KeptBox>();
  // The kept texts no box has taken yet: a box that appears later (a line read after the form) still finds its own.
  const waiting = new Map(Object.entries(texts.found ?? {}));
  let last = JSON.stringify(texts.found ?? {});
  let pending = false;
  let closed = false;
  const flush = () => {
    pending = false;
    if (closed) return;
    const keys = boxKeys([...boxes].map((b) => b.el));
    const now: BoxTexts = Object.fromEntries(waiting);
    for (const box of boxes) {
      const key = keys.get(box.el);
      if (key === undefined) continue;
      const text = box.text();
      if (text !== box.shown()) now[key] = text;
      else delete now[key];
    }
    const json = JSON.stringify(now);
    if (json === last) return;
    last = json;
    texts.keep(now);
  };
  return {
    close: () => { closed = true; },
    open: () => { closed = false; },
    add(box) {
      boxes.add(box);
      const key = boxKeys([...boxes].map((b) => b.el)).get(box.el);
      const kept = key === undefined ? undefined : waiting.get(key);
      if (key !== undefined) waiting.delete(key);
      return kept;
    },
    remove(box) {
      boxes.delete(box);
      this.changed();
    },
    changed() {
      // Read once the page is drawn, so that every box is named as it now stands (a line removed renumbers the rest).
      if (pending) return;
      pending = true;
      queueMicrotask(flush);
    },
  };
}

/**
 * Where a kept form's box texts go: its draft's `texts` (ui/keptDrafts), and
 * whether the form came back from that draft (a draft its owner found not
 * to fit any more brings no texts back, though the form keeps new ones).
 */
export interface KeptBoxesOf {
  texts: KeptTexts;
  back: boolean;
}

/** Keeps the texts of the typed boxes inside it beside the form's draft (none: they are not kept). */
export function KeptBoxes(props: { of: KeptBoxesOf | null | undefined; children: ReactNode }) {
  const found = props.of?.back ? props.of.texts.found : null;
  const keep = props.of?.texts.keep ?? null;
  const keeper = useMemo(() => (keep ? makeKeeper({ found, keep }) : null), [found, keep]);
  // Closed as the form goes, before its boxes are taken away with it.
  useLayoutEffect(() => {
    keeper?.open();
    return () => keeper?.close();
  }, [keeper]);
  return createElement(KeptBoxesContext.Provider, { value: keeper }, props.children);
}

/**
 * Binds a typed box to its form's kept texts: answers the ref to give its
 * input. `text` is what the box shows and `shown` what the form's value
 * alone would show; `restore` is called, before the box is painted, with
 * the text it comes back with, for the box to read by its own rule.
 */
export function useKeptText(text: string, shown: string, restore: (text: string) => void): (el: HTMLInputElement | null) => void {
  const keeper = useContext(KeptBoxesContext);
  const latest = useRef({ text, shown, restore });
  latest.current = { text, shown, restore };
  const held = useRef<KeptBox | null>(null);
  const ref = useCallback((el: HTMLInputElement | null) => {
    if (held.current) {
      keeper?.remove(held.current);
      held.current = null;
    }
    if (!el || !keeper) return;
    const box: KeptBox = { el, text: () => latest.current.text, shown: () => latest.current.shown };
    held.current = box;
    const kept = keeper.add(box);
    if (kept !== undefined && kept !== latest.current.text) latest.current.restore(kept);
  }, [keeper]);
  useEffect(() => {
    keeper?.changed();
  }, [keeper, text, shown]);
  return ref;
}

/** One ref from several (a box's own and its owner's). */
export function bothRefs<T>(...refs: (((el: T | null) => void) | { current: T | null } | null | undefined)[]) {
  return (el: T | null) => {
    for (const r of refs) {
      if (typeof r === "function") r(el);
      else if (r) r.current = el;
    }
  };
}
