// The channel between the program's tabs, on each of its roads, and what a
// message must hold to be heard.
import { describe, expect, it } from "vitest";
import {
  makeSessionChannel, readSessionMessage, SESSION_CHANNEL, SESSION_STORAGE_KEY, type SessionMessage,
} from "./sessionChannel";

describe("readSessionMessage", () => {
  it("hears only the messages it knows, field by field", () => {
    const cases: [unknown, SessionMessage | null][] = [
      [{ kind: "signedIn", userId: 3 }, { kind: "signedIn", userId: 3 }],
      [{ kind: "locked", idle: true }, { kind: "locked", idle: true }],
      [{ kind: "locked", idle: false, from: "x", n: 4 }, { kind: "locked", idle: false }],
      [{ kind: "activity", n: 9 }, { kind: "activity" }],
      [{ kind: "signedIn", userId: "3" }, null],
      [{ kind: "signedIn", userId: 1.5 }, null],
      [{ kind: "signedIn" }, null],
      [{ kind: "locked" }, null],
      [{ kind: "locked", idle: "yes" }, null],
      [{ kind: "reload" }, null],
      ["activity", null],
      [null, null],
      [[{ kind: "activity" }], null],
    ];
    for (const [data, expected] of cases) expect(readSessionMessage(data), JSON.stringify(data)).toEqual(expected);
  });
});

// Broadcast channels of one origin, as a browser keeps them: a message goes
// to every other channel of the name, never back to its sender.
function broadcastHub() {
  const open = new Set<FakeChannel>();
  class FakeChannel {
    onmessage: ((e: MessageEvent) => void) | null = null;
    constructor(readonly name: string) {
      open.add(this);
    }
    postMessage(data: unknown) {
      for (const other of open) {
        if (other !== this && other.name === this.name) other.onmessage?.({ data: structuredClone(data) } as MessageEvent);
      }
    }
  }
  return FakeChannel as unknown as { new (name: string): BroadcastChannel };
}

// The page's storage shared by the tabs: a write fires a storage event in
// every other tab (never in the writer), as browsers do.
function storageHub() {
  const values = new Map<string, string>();
  const tabs: EventTarget[] = [];
  const tab = () => {
    const events = new EventTarget();
    tabs.push(events);
    const storage = {
      getItem: (k: string) => values.get(k) ?? null,
      setItem(k: string, v: string) {
        const old = values.get(k) ?? null;
        values.set(k, v);
        if (old === v) return;
        for (const other of tabs) {
          if (other === events) continue;
          const e = new Event("storage") as Event & { key: string; newValue: string | null };
          Object.assign(e, { key: k, newValue: v });
          other.dispatchEvent(e);
        }
      },
      removeItem(k: string) {
        values.delete(k);
        for (const other of tabs) {
          if (other === events) continue;
          other.dispatchEvent(Object.assign(new Event("storage"), { key: k, newValue: null }));
        }
      },
    } as unknown as Storage;
    return { storage, events };
  };
  return { tab, values };
}

describe("makeSessionChannel", () => {
  it("on a broadcast channel: every other tab hears a message, the sender does not", () => {
    const broadcast = broadcastHub();
    const a = makeSessionChannel({ broadcast });
    const b = makeSessionChannel({ broadcast });
    const c = makeSessionChannel({ broadcast });
    const heard: Record<string, SessionMessage[]> = { a: [], b: [], c: [] };
    a.listen((m) => heard.a.push(m));
    const stopB = b.listen((m) => heard.b.push(m));
    c.listen((m) => heard.c.push(m));
    a.post({ kind: "signedIn", userId: 2 });
    expect(heard).toEqual({ a: [], b: [{ kind: "signedIn", userId: 2 }], c: [{ kind: "signedIn", userId: 2 }] });
    stopB();
    c.post({ kind: "locked", idle: false });
    expect(heard.a).toEqual([{ kind: "locked", idle: false }]);
    expect(heard.b).toEqual([{ kind: "signedIn", userId: 2 }]);
  });

  it("on storage events where there is no broadcast channel: each message is heard once, the same one again too", () => {
    const hub = storageHub();
    const a = makeSessionChannel(hub.tab());
    const b = makeSessionChannel(hub.tab());
    const heard: SessionMessage[] = [];
    b.listen((m) => heard.push(m));
    a.listen(() => {
      throw new Error("the sender hears itself");
    });
    a.post({ kind: "activity" });
    a.post({ kind: "activity" });
    a.post({ kind: "locked", idle: true });
    expect(heard).toEqual([{ kind: "activity" }, { kind: "activity" }, { kind: "locked", idle: true }]);
    expect(hub.values.has(SESSION_STORAGE_KEY)).toBe(true);
  });

  it("ignores other keys, removals and texts that are no message", () => {
    const hub = storageHub();
    const a = hub.tab();
    const b = makeSessionChannel(hub.tab());
    const heard: SessionMessage[] = [];
    b.listen((m) => heard.push(m));
    a.storage.setItem("qalix.counterBill.1", JSON.stringify({ kind: "activity" }));
    a.storage.setItem(SESSION_STORAGE_KEY, "not json");
    a.storage.setItem(SESSION_STORAGE_KEY, JSON.stringify({ kind: "signedIn", userId: "x" }));
    a.storage.removeItem(SESSION_STORAGE_KEY);
    expect(heard).toEqual([]);
  });

  it("uses the one broadcast name of the program", () => {
    const names: string[] = [];
    class Recording {
      onmessage = null;
      constructor(name: string) {
        names.push(name);
      }
      postMessage() {}
    }
    makeSessionChannel({ broadcast: Recording as unknown as { new (name: string): BroadcastChannel } });
    expect(names).toEqual([SESSION_CHANNEL]);
  });

  it("without any road the tab is alone and posting does nothing", () => {
    const alone = makeSessionChannel({});
    const heard: SessionMessage[] = [];
    alone.listen((m) => heard.push(m));
    alone.post({ kind: "locked", idle: false });
    expect(heard).toEqual([]);
    // A storage that refuses to write is the same.
    const refusing = makeSessionChannel({
      storage: { setItem: () => { throw new Error("full"); } } as unknown as Storage,
      events: new EventTarget(),
    });
    expect(() => refusing.post({ kind: "activity" })).not.toThrow();
  });
});
