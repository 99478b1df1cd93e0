// One sign-in for every tab. The program has one signed-in user however many
// tabs or windows of a browser show the page: when a person signs in or
// locks in one of them, the others follow at once (they read the status
// again and show that user, or the sign-in screen), and activity in any of
// them keeps all of them open. The tabs tell each other through a broadcast
// channel, or, where the browser has none, through storage events. A message
// may come late or not at all; what holds regardless is that every call
// names the user its page shows (api/shownUser), so a tab never acts as
// anybody else.

export type SessionMessage =
  /** A user signed in: the other tabs show them. */
  | { kind: "signedIn"; userId: number }
  /** The program was locked (by hand or after inactivity): the other tabs show the sign-in screen. */
  | { kind: "locked"; idle: boolean }
  /** Somebody is working in a tab: the others count it for their idle lock. */
  | { kind: "activity" };

export interface SessionChannel {
  /** Tells every other tab; this tab's own listeners hear nothing. */
  post(message: SessionMessage): void;
  /** Hears the other tabs' messages; answers the unsubscribe. */
  listen(listener: (message: SessionMessage) => void): () => void;
}

/** The broadcast channel's name, shared by every tab of the page's origin. */
export const SESSION_CHANNEL = "qalix.session";
/** The storage key the fallback writes each message under. */
export const SESSION_STORAGE_KEY = "qalix.sessionMessage";

/** A message as it arrived, checked field by field; null for anything else. */
export function readSessionMessage(data: unknown): SessionMessage | null {
  if (typeof data !== "object" || data === null) return null;
  const m = data as Record<string, unknown>;
  switch (m.kind) {
    case "signedIn":
      return Number.isSafeInteger(m.userId) ? { kind: "signedIn", userId: m.userId as number } : null;
    case "locked":
      return typeof m.idle === "boolean" ? { kind: "locked", idle: m.idle } : null;
    case "activity":
      return { kind: "activity" };
    default:
      return null;
  }
}

/** What the channel is carried on: what the browser offers (tests pass their own). */
export interface ChannelRoads {
  broadcast?: { new (name: string): BroadcastChannel };
  storage?: Storage | null;
  /** Where storage events of the other tabs arrive. */
  events?: Pick<Window, "addEventListener" | "removeEventListener">;
}

function browserRoads(): ChannelRoads {
  if (typeof window === "undefined") return {};
  let storage: Storage | null = null;
  try {
    storage = window.localStorage;
  } catch {
    storage = null;
  }
  return {
    broadcast: typeof BroadcastChannel === "function" ? BroadcastChannel : undefined,
    storage,
    events: window,
  };
}

/**
 * A channel on the best road there is: a broadcast channel; else storage
 * events (each message written under one key with a count that makes every
 * write a change); else none, and the tab is alone.
 */
export function makeSessionChannel(roads: ChannelRoads = browserRoads()): SessionChannel {
  const listeners = new Set<(message: SessionMessage) => void>();
  const deliver = (data: unknown) => {
    const message = readSessionMessage(data);
    if (message) for (const listener of [...listeners]) listener(message);
  };
  const listen = (listener: (message: SessionMessage) => void) => {
    listeners.add(listener);
    return () => {
      listeners.delete(listener);
    };
  };

  if (roads.broadcast) {
    const channel = new roads.broadcast(SESSION_CHANNEL);
    channel.onmessage = (e: MessageEvent) => deliver(e.data);
    return {
      post(message) {
        try {
          channel.postMessage(message);
        } catch {
          // A closed channel: the other tabs learn it from their next call.
        }
      },
      listen,
    };
  }

  const { storage, events } = roads;
  if (storage && events) {
    let sent = 0;
    events.addEventListener("storage", (e: Event) => {
      const { key, newValue } = e as StorageEvent;
      if (key !== SESSION_STORAGE_KEY || newValue === null) return;
      try {
        deliver(JSON.parse(newValue));
      } catch {
        // Not a message of ours.
      }
    });
    const tag = Math.random().toString(36).slice(2);
    return {
      post(message) {
        try {
          storage.setItem(SESSION_STORAGE_KEY, JSON.stringify({ ...message, from: tag, n: ++sent }));
        } catch {
          // Storage refused: the other tabs learn it from their next call.
        }
      },
      listen,
    };
  }

  return { post() {}, listen };
}

let pageChannel: SessionChannel | null = null;

/** The page's one channel to its other tabs, opened on first use. */
export function sessionChannel(): SessionChannel {
  pageChannel ??= makeSessionChannel();
  return pageChannel;
}
