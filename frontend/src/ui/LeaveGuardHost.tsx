// The one watch over moves between addresses inside the page (Back, Forward,
// a link, a typed address): while a screen inside holds the page
// (useLeaveGuard), a move to another screen or tab waits for the screen's
// question. Staying puts the address back and the focus where it was;
// leaving lets every held screen go, then moves on. A question stands only
// while its screen does: a screen that goes under it (the page locks, or
// another person signs in) takes it along unanswered, and the move is not
// made, so the next person signs in without meeting it and the screen's
// person finds the address as they left it. The watch is the
// router's blocker, so it needs the router's data mode (the page's); without
// it (a screen rendered alone) only the reload and close of the page are held.
import { useCallback, useContext, useEffect, useRef, useState, useSyncExternalStore, type ReactNode } from "react";
import { UNSAFE_DataRouterContext, useBlocker, type BlockerFunction } from "react-router-dom";
import { LeaveAsk } from "./Dialog";
import { LeaveHolds, LeaveHoldsContext, type LeaveHold } from "./useLeaveGuard";

export function LeaveGuardHost(props: { children: ReactNode }) {
  const [holds] = useState(() => new LeaveHolds());
  const dataRouter = useContext(UNSAFE_DataRouterContext) !== null;
  return (
    <LeaveHoldsContext.Provider value={holds}>
      {props.children}
      {dataRouter && <MoveWatch holds={holds} />}
    </LeaveHoldsContext.Provider>
  );
}

/** Holds a move while a screen holds the page, and asks the newest hold's question. */
function MoveWatch({ holds }: { holds: LeaveHolds }) {
  // Drawn again whenever a hold comes or goes.
  useSyncExternalStore(holds.listen, holds.version);
  const focusBefore = useRef<HTMLElement | null>(null);
  // The hold whose question is on screen, until the person answers it.
  const asked = useRef<LeaveHold | null>(null);
  // The person answered the question on screen: the blocker is on its way out of "blocked", and a
  // drawing in between (a hold let go by the answer) must not move it again.
  const answered = useRef(false);
  const shouldBlock = useCallback<BlockerFunction>(({ currentLocation: from, nextLocation: to }) => {
    const moves = from.pathname !== to.pathname || from.search !== to.search;
    if (!moves || !holds.list().some((h) => h.held)) return false;
    const active = document.activeElement;
    focusBefore.current = active instanceof HTMLElement ? active : null;
    return true;
  }, [holds]);
  const blocker = useBlocker(shouldBlock);

  const stay = () => {
    asked.current = null;
    answered.current = true;
    blocker.reset?.();
    const el = focusBefore.current;
    focusBefore.current = null;
    if (el && el.isConnected) setTimeout(() => el.focus(), 0);
  };
  const leave = () => {
    asked.current = null;
    answered.current = true;
    focusBefore.current = null;
    for (const hold of holds.list()) if (hold.held) hold.discard?.();
    blocker.proceed?.();
  };
  // The newest hold asks (a dialog over a page asks its own question).
  const asking = blocker.state === "blocked" ? holds.list().reverse().find((h) => h.held) : undefined;
  useEffect(() => {
    if (asking) {
      asked.current = asking;
      return;
    }
    if (blocker.state !== "blocked") {
      asked.current = null;
      answered.current = false;
      return;
    }
    if (answered.current) return;
    if (asked.current) {
      // The screen went while its question was on screen: nobody answered, the address stays.
      asked.current = null;
      focusBefore.current = null;
      blocker.reset();
    } else {
      // A screen that let go before its question was shown (it closed): nothing holds the move any more.
      blocker.proceed();
    }
  }, [blocker, asking]);
  return asking ? <LeaveAsk question={asking.question} onStay={stay} onLeave={leave} /> : null;
}
