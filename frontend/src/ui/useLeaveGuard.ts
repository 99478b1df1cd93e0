// Holds the page on a screen whose content would be lost for good. While a
// hold is on, a reload or close of the page asks first (the engine's own
// question), and a move to another address inside the page (Back, Forward,
// a link, a typed address) is held by the `LeaveGuardHost` around the
// screens: it asks the hold's question in the page, and either stays (the
// address goes back) or lets the screen go (its `discard` first) and moves on.
import { createContext, useCallback, useContext, useEffect, useLayoutEffect, useRef } from "react";

/** The question asked before a held screen is left, with its two answers. */
export interface LeaveQuestion {
  title: string;
  text?: string;
  /** The answer that stays on the screen. */
  stay: string;
  /** The answer that leaves it. */
  leave: string;
}

/** One screen's hold on the page. */
export interface LeaveHold {
  /** False between a release and the next render. */
  held: boolean;
  question: LeaveQuestion;
  /** Called when the person chooses to leave, before the page moves. */
  discard?: () => void;
}

/**
 * The holds of the screens inside one `LeaveGuardHost`. The host hears each
 * hold come and go: a screen that goes while its question is asked takes
 * the question with it.
 */
export class LeaveHolds {
  private readonly holds = new Set<LeaveHold>();
  private readonly listeners = new Set<() => void>();
  private changes = 0;

  add(hold: LeaveHold): void {
    this.holds.add(hold);
    this.changed();
  }

  delete(hold: LeaveHold): void {
    if (this.holds.delete(hold)) this.changed();
  }

  /** The holds, oldest first. */
  list(): LeaveHold[] {
    return [...this.holds];
  }

  /** Calls `listener` after every hold that comes or goes; answers the call that stops it. */
  listen = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => {
      this.listeners.delete(listener);
    };
  };

  /** Counts the holds' comings and goings (a new count after each). */
  version = (): number => this.changes;

  private changed(): void {
    this.changes += 1;
    for (const listener of [...this.listeners]) listener();
  }
}

export const LeaveHoldsContext = createContext<LeaveHolds | null>(null);

/**
 * Holds the page while `active`. Answers `release`, which lets the screen's
 * own next move go without a question (a form that leaves on purpose once it
 * is saved); the hold is back at the next render.
 */
export function useLeaveGuard(active: boolean, question: LeaveQuestion, discard?: () => void): () => void {
  const holds = useContext(LeaveHoldsContext);
  const hold = useRef<LeaveHold | null>(null);
  // The question and the discard are read when the page moves: always the latest.
  useLayoutEffect(() => {
    if (!hold.current) return;
    hold.current.held = true;
    hold.current.question = question;
    hold.current.discard = discard;
  });
  useEffect(() => {
    if (!active) return;
    const mine: LeaveHold = { held: true, question, discard };
    hold.current = mine;
    holds?.add(mine);
    const onBeforeUnload = (e: BeforeUnloadEvent) => {
      if (!mine.held) return;
      e.preventDefault();
      // Older engines ask only when a text is set.
      e.returnValue = "";
    };
    window.addEventListener("beforeunload", onBeforeUnload);
    return () => {
      window.removeEventListener("beforeunload", onBeforeUnload);
      holds?.delete(mine);
      if (hold.current === mine) hold.current = null;
    };
    // The hold is made when the guard turns on; its question and discard follow every render above.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [active, holds]);
  return useCallback(() => {
    if (hold.current) hold.current.held = false;
  }, []);
}
