// The one watch over moves between addresses inside the page (Back, Forward,
// a link, a typed address): while a screen inside holds the page
// (useLeaveGuard), a move to another screen or tab waits for the screen's
// question. Staying puts the address back and the focus where it was;
// leaving lets every held screen go, then moves on. The watch is the
// router's blocker, so it needs the router's data mode (the page's); without
// it (a screen rendered alone) only the reload and close of the page are held.
import { useCallback, useContext, useEffect, useRef, useState, type ReactNode } from "react";
import { UNSAFE_DataRouterContext, useBlocker, type BlockerFunction } from "react-router-dom";
import { LeaveAsk } from "./Dialog";
import { LeaveHoldsContext, type LeaveHold } from "./useLeaveGuard";

export function LeaveGuardHost(props: { children: ReactNode }) {
  const [holds] = useState(() => new Set<LeaveHold>());
  const dataRouter = useContext(UNSAFE_DataRouterContext) !== null;
  return (
    <LeaveHoldsContext.Provider value={holds}>
      {props.children}
      {dataRouter && <MoveWatch holds={holds} />}
    </LeaveHoldsContext.Provider>
  );
}

/** Holds a move while a screen holds the page, and asks the newest hold's question. */
function MoveWatch({ holds }: { holds: Set<LeaveHold> }) {
  const focusBefore = useRef<HTMLElement | null>(null);
  const shouldBlock = useCallback<BlockerFunction>(({ currentLocation: from, nextLocation: to }) => {
    const moves = from.pathname !== to.pathname || from.search !== to.search;
    if (!moves || ![...holds].some((h) => h.held)) return false;
    const active = document.activeElement;
    focusBefore.current = active instanceof HTMLElement ? active : null;
    return true;
  }, [holds]);
  const blocker = useBlocker(shouldBlock);

  const stay = () => {
    blocker.reset?.();
    const el = focusBefore.current;
    focusBefore.current = null;
    if (el && el.isConnected) setTimeout(() => el.focus(), 0);
  };
  const leave = () => {
    focusBefore.current = null;
    for (const hold of [...holds]) if (hold.held) hold.discard?.();
    blocker.proceed?.();
  };
  // The newest hold asks (a dialog over a page asks its own question).
  const asking = blocker.state === "blocked" ? [...holds].reverse().find((h) => h.held) : undefined;
  // A screen that let go while the move waited (it closed): nothing holds the move any more.
  useEffect(() => {
    if (blocker.state === "blocked" && !asking) blocker.proceed();
  }, [blocker, asking]);
  return asking ? <LeaveAsk question={asking.question} onStay={stay} onLeave={leave} /> : null;
}
