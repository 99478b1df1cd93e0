// A form with changes asks before Escape, a press outside or Cancel throws
// them away: the close is held until the person chooses to discard them or
// to keep editing. While it has changes, every other way out asks the same
// question: a move to another address (Back, Forward, a link), and a reload
// or close of the page (or of the window), there with the engine's words.
import { useCallback, useMemo, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import { useLeaveGuard, type LeaveQuestion } from "./useLeaveGuard";

/** Whether two form values differ: plain data compared by content (key order ignored). */
export function formChanged(start: unknown, now: unknown): boolean {
  if (Object.is(start, now)) return false;
  if (typeof start !== "object" || typeof now !== "object" || start === null || now === null) return true;
  if (Array.isArray(start) !== Array.isArray(now)) return true;
  const a = start as Record<string, unknown>;
  const b = now as Record<string, unknown>;
  // A key that is absent and a key holding undefined read the same.
  const keys = new Set([...Object.keys(a), ...Object.keys(b)]);
  for (const key of keys) if (formChanged(a[key], b[key])) return true;
  return false;
}

export interface DiscardGuard {
  /** True while the question "discard the changes?" is on screen. */
  asking: boolean;
  /** That question and its answers. */
  question: LeaveQuestion;
  /** Closes at once when nothing changed, else asks. */
  requestClose: () => void;
  /** Answers the question: the form stays as it is, the focus back where it was. */
  keep: () => void;
  /** Answers the question: the changes go and the form closes. */
  discard: () => void;
  /** Lets the form's own next move to another address go without the question (it leaves on purpose). */
  release: () => void;
}

export function useDiscardGuard(dirty: boolean, close: () => void): DiscardGuard {
  const { t } = useTranslation();
  const question = useMemo<LeaveQuestion>(() => ({
    title: t("common.discardTitle"), text: t("common.discardText"), stay: t("common.keepEditing"), leave: t("common.discard"),
  }), [t]);
  const release = useLeaveGuard(dirty, question, close);
  const [asking, setAsking] = useState(false);
  const focusBefore = useRef<HTMLElement | null>(null);
  const requestClose = useCallback(() => {
    if (!dirty) {
      close();
      return;
    }
    const active = document.activeElement;
    focusBefore.current = active instanceof HTMLElement ? active : null;
    setAsking(true);
  }, [dirty, close]);
  const keep = useCallback(() => {
    setAsking(false);
    const el = focusBefore.current;
    focusBefore.current = null;
    if (el && el.isConnected) setTimeout(() => el.focus(), 0);
  }, []);
  const discard = useCallback(() => {
    setAsking(false);
    close();
  }, [close]);
  return { asking, question, requestClose, keep, discard, release };
}
