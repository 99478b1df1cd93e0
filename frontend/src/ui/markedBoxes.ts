// The typed boxes of a form (money, dates, numbers) that do not read, as
// the boxes report them through their onValidity callbacks. A box reports
// in the event its text changes, so the form holds its save in that same
// event; useInvalidFields reads the drawn marks instead and follows a draw.
import { useCallback, useRef, useState } from "react";

/** `set` with `key` marked (`valid` false) or unmarked; the same set when nothing changes. */
export function markBox(set: ReadonlySet<string>, key: string, valid: boolean): ReadonlySet<string> {
  if (valid === !set.has(key)) return set;
  const next = new Set(set);
  if (valid) next.delete(key);
  else next.add(key);
  return next;
}

/** `set` without the keys that start with `prefix`; the same set when none does. */
export function unmarkPrefix(set: ReadonlySet<string>, prefix: string): ReadonlySet<string> {
  const kept = [...set].filter((k) => !k.startsWith(prefix));
  return kept.length === set.size ? set : new Set(kept);
}

const none: ReadonlySet<string> = new Set();

export interface MarkedBoxes {
  /** The keys of the boxes that do not read. */
  invalid: ReadonlySet<string>;
  anyInvalid: boolean;
  /** The onValidity callback of the box called `key`: the same function on every draw. */
  validity: (key: string) => (ok: boolean) => void;
  /** Forgets every mark (the form was filled again from what is stored). */
  clear: () => void;
}

/** The marked boxes of one form. */
export function useMarkedBoxes(): MarkedBoxes {
  const [invalid, setInvalid] = useState<ReadonlySet<string>>(none);
  const callbacks = useRef(new Map<string, (ok: boolean) => void>());
  const validity = useCallback((key: string) => {
    let report = callbacks.current.get(key);
    if (!report) {
      report = (ok: boolean) => setInvalid((s) => markBox(s, key, ok));
      callbacks.current.set(key, report);
    }
    return report;
  }, []);
  const clear = useCallback(() => setInvalid((s) => (s.size === 0 ? s : none)), []);
  return { invalid, anyInvalid: invalid.size > 0, validity, clear };
}
