// Whose each address is. An address (its path, its query, the navigation
// state a screen put on it) is the start of what a person began there: an
// exchange's goods back, a correction, an invoice opened, a tab chosen. It
// outlives a lock, a reload and a change of user in the page's history, so
// the page remembers, for its own tab, whose frame each history entry was
// shown in and where each user last was. The page area of a user's frame
// (OwnPlace) never draws on an entry that another user's frame showed: it
// puts that entry back to this user's own last place in the tab, or to Home,
// before any screen of the page renders, whether the frame has just come up
// after a lock or another tab's sign-in, or Back or Forward reached the
// entry. The user the entry was shown to finds their place as they left it
// at their next sign-in; the same user unlocking finds everything as it
// stood. The record lives in the tab's session storage, so a reload while
// locked keeps it, and each tab keeps its own (a tab's history is its own).
// An entry of the tab's history the record does not know (the storage was
// cleared, or refused) is nobody's: reached by Back, Forward or a reload, it
// keeps its address, which the signed-in user's rights then judge as if it
// had been typed, but never its navigation state. Only an entry the frame
// has just made (a link, a screen's own move) is taken with its state. The
// whole frame (its header and navigation as well as its page area) is drawn
// inside OwnPlace, so nothing in it reads another person's start.
import { createContext, useContext, useLayoutEffect, useState, type ReactNode } from "react";
import { useLocation, useNavigate, useNavigationType, type Location } from "react-router-dom";
import { isRecord } from "../ui/keptDrafts";

/** Where a user was: the address and the navigation state a screen put on it. */
export interface Place {
  pathname: string;
  search: string;
  hash: string;
  state: unknown;
}

/** The places of one tab of the page. */
export interface KeptPlaces {
  /** The user whose frame showed the history entry `key`, or null when no frame has shown it. */
  ownerOf(key: string): number | null;
  /** The user is now at `place`, on the history entry `key` (null: an entry the router has not keyed yet), which is theirs. */
  keep(userId: number, key: string | null, place: Place): void;
  /** Where the user last was in this tab, or null when they have not been here. */
  find(userId: number): Place | null;
}

/** The storage key the tab's record is kept under. */
export const PLACES_KEY = "qalix.places";
// The entries remembered, newest last: more than a browser keeps in one tab's history.
const ENTRIES_KEPT = 200;
// The key the router gives an entry it did not make itself (an address typed or opened from outside, or the
// tab's first): every such entry would share it, so it names nobody's entry.
const UNKEYED = "default";

interface TabRecord {
  /** [history entry key, user id], newest last. */
  entries: [string, number][];
  /** Each user's last place, by user id. */
  at: { [userId: string]: Place };
}

function tabStorage(): Storage | null {
  try {
    return window.sessionStorage;
  } catch {
    return null;
  }
}

const isPlace = (v: unknown): v is Place =>
  isRecord(v) && typeof v.pathname === "string" && typeof v.search === "string" && typeof v.hash === "string";

/** The tab's record as stored; an empty one for anything that does not read. */
function readRecord(text: string | null): TabRecord {
  const empty: TabRecord = { entries: [], at: {} };
  if (text === null) return empty;
  try {
    const stored = JSON.parse(text) as unknown;
    if (!isRecord(stored) || !Array.isArray(stored.entries) || !isRecord(stored.at)) return empty;
    const entries = stored.entries.filter((e): e is [string, number] =>
      Array.isArray(e) && typeof e[0] === "string" && Number.isSafeInteger(e[1]));
    const at: TabRecord["at"] = {};
    for (const [id, place] of Object.entries(stored.at)) if (isPlace(place)) at[id] = place;
    return { entries, at };
  } catch {
    return empty;
  }
}

/**
 * The tab's places, in memory over the tab's session storage. A storage
 * that refuses keeps them in memory only (a reload then starts without
 * them, and the first frame takes the address as it finds it).
 */
export function makeKeptPlaces(storage: () => Storage | null = tabStorage): KeptPlaces {
  let record: TabRecord | null = null;
  const current = (): TabRecord => {
    if (record === null) {
      let text: string | null = null;
      try {
        text = storage()?.getItem(PLACES_KEY) ?? null;
      } catch {
        text = null;
      }
      record = readRecord(text);
    }
    return record;
  };
  return {
    ownerOf(key) {
      const found = current().entries.find(([k]) => k === key);
      return found ? found[1] : null;
    },
    keep(userId, key, place) {
      const was = current();
      const entries = was.entries.filter(([k]) => k !== key);
      if (key !== null) entries.push([key, userId]);
      record = { entries: entries.slice(-ENTRIES_KEPT), at: { ...was.at, [String(userId)]: place } };
      try {
        storage()?.setItem(PLACES_KEY, JSON.stringify(record));
      } catch {
        // Kept in memory only (a full storage, or a state that does not write as text).
      }
    },
    find: (userId) => current().at[String(userId)] ?? null,
  };
}

const KeptPlacesContext = createContext<KeptPlaces | null>(null);

/** Holds the tab's places for everything inside it; `places` replaces them (tests). */
export function KeptPlacesProvider(props: { places?: KeptPlaces; children: ReactNode }) {
  const [own] = useState(() => makeKeptPlaces());
  return <KeptPlacesContext.Provider value={props.places ?? own}>{props.children}</KeptPlacesContext.Provider>;
}

function useKeptPlaces(): KeptPlaces {
  const places = useContext(KeptPlacesContext);
  if (!places) throw new Error("OwnPlace needs a KeptPlacesProvider");
  return places;
}

const placeOf = (location: Location): Place =>
  ({ pathname: location.pathname, search: location.search, hash: location.hash, state: location.state ?? null });

/**
 * The signed-in user's frame: it renders only on an entry that is this
 * user's. An entry another user's frame showed is put back to this user's
 * last place (or Home), and nothing inside renders until it is; an entry no
 * frame has shown yet (an address typed, the tab's first) becomes this
 * user's and is given a key of its own, so it is known as theirs from then
 * on. An entry of the history the record does not know, reached by Back,
 * Forward or a reload, loses its navigation state before it becomes this
 * user's. Every entry shown is remembered as the user's, with their place.
 */
export function OwnPlace(props: { userId: number; children: ReactNode }) {
  const { userId } = props;
  const places = useKeptPlaces();
  const location = useLocation();
  const navigate = useNavigate();
  const navigation = useNavigationType();
  const unkeyed = location.key === UNKEYED;
  const owner = unkeyed ? null : places.ownerOf(location.key);
  const theirs = owner !== null && owner !== userId;
  // An entry of the history the record does not know, carrying a state no frame here gave it: nobody's.
  const nobodys = !unkeyed && owner === null && navigation === "POP" && location.state != null;

  // Layout effects, so that the entry is known as this user's before anything else can move the page.
  useLayoutEffect(() => {
    if (theirs) {
      const own = places.find(userId);
      const to = own ? { pathname: own.pathname, search: own.search, hash: own.hash } : "/";
      navigate(to, { replace: true, state: own?.state ?? null });
    } else if (nobodys) {
      const { pathname, search, hash } = location;
      navigate({ pathname, search, hash }, { replace: true, state: null });
    } else {
      places.keep(userId, unkeyed ? null : location.key, placeOf(location));
      if (unkeyed) {
        const { pathname, search, hash, state } = location;
        navigate({ pathname, search, hash }, { replace: true, state });
      }
    }
  }, [theirs, nobodys, unkeyed, location, userId, places, navigate]);

  return theirs || nobodys ? null : props.children;
}
