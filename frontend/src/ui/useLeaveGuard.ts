// Holds the page on a screen whose content would be lost for good: while
// `active`, a reload or close of the page asks first (the engine's own
// question), and a move to another address inside the page (the back button,
// a typed address) asks with `question` and is undone when refused.
import { useEffect } from "react";

export function useLeaveGuard(active: boolean, question: string): void {
  useEffect(() => {
    if (!active) return;
    const onBeforeUnload = (e: BeforeUnloadEvent) => {
      e.preventDefault();
      // Older engines ask only when a text is set.
      e.returnValue = "";
    };
    let here = location.href;
    const onAddressChange = () => {
      if (location.href === here) return;
      if (window.confirm(question)) {
        here = location.href;
        return;
      }
      history.pushState(history.state, "", here);
    };
    window.addEventListener("beforeunload", onBeforeUnload);
    window.addEventListener("popstate", onAddressChange);
    window.addEventListener("hashchange", onAddressChange);
    return () => {
      window.removeEventListener("beforeunload", onBeforeUnload);
      window.removeEventListener("popstate", onAddressChange);
      window.removeEventListener("hashchange", onAddressChange);
    };
  }, [active, question]);
}
