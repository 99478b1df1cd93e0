// The page's own idle lock while the signed-in frame is mounted: activity
// (keys, mouse, wheel, touch) keeps it open and pings the back end at most
// once a minute; a check every 15 seconds locks once the limit has passed.
// Activity in the program's other tabs keeps it open as well: each tab tells
// the others through the session channel (at most every 5 seconds) and pings
// for itself.
import { useEffect, useRef } from "react";
import { IDLE_CHECK_MS, IdleTracker } from "./logic";
import { sessionChannel, type SessionChannel } from "./sessionChannel";

const EVENTS = ["keydown", "mousedown", "mousemove", "wheel", "touchstart"] as const;

export function useIdleLock(idleLockMinutes: number, onIdle: () => void, ping: () => void,
  channel: SessionChannel = sessionChannel()) {
  // Both times survive a change of the limit; only listeners and timer restart.
  const tracker = useRef<IdleTracker | null>(null);
  if (tracker.current === null) tracker.current = new IdleTracker(Date.now());
  const onIdleRef = useRef(onIdle);
  const pingRef = useRef(ping);
  onIdleRef.current = onIdle;
  pingRef.current = ping;

  useEffect(() => {
    const tr = tracker.current!;
    const onActivity = () => {
      const now = Date.now();
      if (tr.activity(now)) pingRef.current();
      if (tr.shareDue(now)) channel.post({ kind: "activity" });
    };
    const stopListening = channel.listen((message) => {
      if (message.kind === "activity") tr.seen(Date.now());
    });
    const options: AddEventListenerOptions = { passive: true, capture: true };
    for (const name of EVENTS) window.addEventListener(name, onActivity, options);
    const timer = window.setInterval(() => {
      if (tr.idleExpired(Date.now(), idleLockMinutes)) onIdleRef.current();
    }, IDLE_CHECK_MS);
    return () => {
      stopListening();
      for (const name of EVENTS) window.removeEventListener(name, onActivity, options);
      window.clearInterval(timer);
    };
  }, [idleLockMinutes, channel]);
}
