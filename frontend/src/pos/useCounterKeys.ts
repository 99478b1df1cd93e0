// The counter's keyboard map: F2 customer, F3 item, F4 payment, F8 hold,
// F9 repeat last, Ctrl+Enter save, Ctrl+P reprint, Esc Esc clear. While a
// dialog or a question is open (the counter's own, or the question asked
// before a correction is left), every key is that dialog's alone.
import { useEffect, useRef } from "react";
import { anyDialogOpen } from "../ui/dialogFocus";

export interface CounterKeys {
  pickCustomer: () => void;
  focusItems: () => void;
  focusPayment: () => void;
  hold: () => void;
  repeatLast: () => void;
  save: () => void;
  reprint: () => void;
  /** The second Esc: clears the bill on purpose. */
  clear: () => void;
  /** The first Esc. */
  armEsc: () => void;
  escArmed: boolean;
  /** Esc clears only a bill with lines or a customer. */
  clearable: boolean;
}

export function useCounterKeys(keys: CounterKeys) {
  const latest = useRef(keys);
  latest.current = keys;
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (anyDialogOpen()) return;
      const k = latest.current;
      const ctrl = e.ctrlKey || e.metaKey;
      if (e.key === "F2") {
        e.preventDefault();
        k.pickCustomer();
      } else if (e.key === "F3") {
        e.preventDefault();
        k.focusItems();
      } else if (e.key === "F4") {
        e.preventDefault();
        k.focusPayment();
      } else if (e.key === "F8") {
        e.preventDefault();
        k.hold();
      } else if (e.key === "F9") {
        e.preventDefault();
        k.repeatLast();
      } else if (e.key === "Enter" && ctrl) {
        e.preventDefault();
        k.save();
      } else if ((e.key === "p" || e.key === "P") && ctrl) {
        e.preventDefault();
        k.reprint();
      } else if (e.key === "Escape") {
        const el = document.activeElement;
        if (el instanceof HTMLInputElement || el instanceof HTMLTextAreaElement || el instanceof HTMLSelectElement) {
          if (el.value !== "") return;
        }
        if (!k.clearable) return;
        e.preventDefault();
        if (k.escArmed) k.clear();
        else k.armEsc();
      }
    };
    // Heard before any dialog or box acts on the key: the Esc that closes a dialog, or empties the item
    // search, finds the dialog or the text still there and is not taken as a first Esc.
    window.addEventListener("keydown", onKey, true);
    return () => window.removeEventListener("keydown", onKey, true);
  }, []);
}
