// @vitest-environment jsdom
// What one person began on a screen stays theirs. Every start a screen takes
// from the address (a query parameter it reads, a navigation state another
// screen sends it) is found in the page's sources, by the route whose screen
// reaches the reader, and each is tried through the real root and frame: user
// A opens it, locks, the page is reloaded, B signs in and lands on B's own
// place (Home at first, then where B last was), never having drawn A's start
// even once; A signs in again and finds it as it was; A unlocking changes
// nothing. Back and Forward under B never reach A's entries. The screens are
// stand-ins that note every address they are drawn at, and for whom; so is
// the frame's header (its account menu), which reads the address too: the
// rule holds over the whole frame, not only its page area. An entry of the
// tab's history that its record does not know (the tab's storage cleared,
// the page reloaded) keeps its address but never its navigation state.
import { act, cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { QueryClientProvider } from "@tanstack/react-query";
import { dirname, join } from "node:path";
import { I18nextProvider } from "react-i18next";
import { createMemoryRouter, RouterProvider, type Location } from "react-router-dom";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { UserPublic } from "../generated/bindings";
import { makeQueryClient } from "../api/queryClient";
import { sessionChanged } from "../api/shownUser";
import { i18n } from "../i18n/i18n";
import { files, importsOf } from "../test/pageSources";
import { api } from "../test/apiMock";
import { signedInStatus } from "../test/statusFixture";
import type { AppStatus } from "./appStatus";

/** A screen drawn at an address, for a user. */
interface Drawn {
  screen: string;
  user: number | null;
  pathname: string;
  search: string;
  state: unknown;
  key: string;
}

const probes = vi.hoisted(() => {
  const drawn: Drawn[] = [];
  const probe = async (screen: string) => {
    const { useLocation } = await import("react-router-dom");
    const { useAppStatus } = await import("./status");
    return function Probe() {
      const at = useLocation();
      const user = useAppStatus()?.session?.id ?? null;
      drawn.push({ screen, user, pathname: at.pathname, search: at.search, state: at.state ?? null, key: at.key });
      return <div data-testid="probe" data-screen={screen} />;
    };
  };
  return { drawn, probe };
});
// A reader of the address in the frame's header, outside the page area.
const header = vi.hoisted(() => ({
  probe: async (drawn: { screen: string; user: number | null; pathname: string; search: string; state: unknown; key: string }[]) => {
    const { useLocation } = await import("react-router-dom");
    const { useAppStatus } = await import("./status");
    return function HeaderProbe() {
      const at = useLocation();
      const user = useAppStatus()?.session?.id ?? null;
      drawn.push({ screen: "header", user, pathname: at.pathname, search: at.search, state: at.state ?? null, key: at.key });
      return <div data-testid="header-probe" />;
    };
  },
}));

vi.mock("../api/commands", () => import("../test/apiMock"));
vi.mock("../signin/SignIn", () => ({ SignIn: () => <div data-testid="sign-in" /> }));
// Every screen the frame routes to, as a stand-in (the list is checked against the frame's routes below).
vi.mock("../home/Home", async () => ({ Home: await probes.probe("home") }));
vi.mock("../pos/Pos", async () => ({ Pos: await probes.probe("pos") }));
vi.mock("../sales/Sales", async () => ({ Sales: await probes.probe("sales") }));
vi.mock("../due/DueList", async () => ({ DueList: await probes.probe("due") }));
vi.mock("../accounts/Accounts", async () => ({ Accounts: await probes.probe("accounts") }));
vi.mock("../reports/Reports", async () => ({ Reports: await probes.probe("reports") }));
vi.mock("../products/Products", async () => ({ ProductsPage: await probes.probe("products") }));
vi.mock("../customers/Customers", async () => ({ Customers: await probes.probe("customers") }));
vi.mock("../inventory/InventoryPage", async () => ({ InventoryPage: await probes.probe("inventory") }));
vi.mock("../jobcards/JobCards", async () => ({ JobCards: await probes.probe("job-cards") }));
vi.mock("../settings/Settings", async () => ({ Settings: await probes.probe("settings") }));
vi.mock("./UserMenu", async () => ({ UserMenu: await header.probe(probes.drawn) }));
const STANDING_IN = ["home/Home.tsx", "pos/Pos.tsx", "sales/Sales.tsx", "due/DueList.tsx", "accounts/Accounts.tsx",
  "reports/Reports.tsx", "products/Products.tsx", "customers/Customers.tsx", "inventory/InventoryPage.tsx",
  "jobcards/JobCards.tsx", "settings/Settings.tsx"];

const { Root } = await import("./Root");
const { makeKeptPlaces, PLACES_KEY } = await import("./userPlace");

// ---- the starts, found in the sources

const LAYOUT = "shell/MainLayout.tsx";
// The one place that reads the address for every screen.
const RULE = "shell/userPlace.tsx";

/** A file imported by `from` under the relative path `spec`. */
function resolveImport(from: string, spec: string): string | undefined {
  const base = join(dirname(from), spec);
  return [base, `${base}.ts`, `${base}.tsx`].find((f) => files.has(f));
}

/** The frame's routes: the path ("" for the index) and the file of the screen it shows. */
function frameRoutes(): { path: string; file: string }[] {
  const layout = files.get(LAYOUT)!;
  const fileOf = new Map<string, string>();
  for (const m of layout.matchAll(/import \{([^}]+)\} from "(\.{1,2}\/[^"]+)";/g)) {
    const file = resolveImport(LAYOUT, m[2]);
    if (file) for (const name of m[1].split(",")) fileOf.set(name.trim(), file);
  }
  return [...layout.matchAll(/<Route (?:index|path="([\w-]+)") element=\{<(\w+) \/>\}/g)]
    .map((m) => ({ path: m[1] ?? "", file: fileOf.get(m[2]) ?? `unknown screen ${m[2]}` }));
}

/** Every file `file` reaches through its imports, itself included. */
function reach(file: string): Set<string> {
  const seen = new Set([file]);
  const queue = [file];
  while (queue.length > 0) {
    for (const next of importsOf(queue.pop()!)) {
      if (!seen.has(next)) {
        seen.add(next);
        queue.push(next);
      }
    }
  }
  return seen;
}

/** Reading the address in a way the starts below are not found from: a screen must read it through the router's query or state. */
const OTHER_READS = /\b(?:useParams|useMatch|useMatches|useNavigationType)\s*\(|\blocation\.(?:search|hash|pathname|href)\b/;

// Named as the reader of a state some screen sends where no screen reads it.
const NO_READER = "(no reader)";

interface Start {
  /** What begins there, for the test's name. */
  name: string;
  pathname: string;
  search: string;
  state: unknown;
}

/**
 * Every start the screens take from the address: each query parameter a
 * reader of the query reads, under every route whose screen reaches that
 * reader, and each navigation state a screen sends to a route whose screen
 * reads the state.
 */
function starts(): Start[] {
  const routes = frameRoutes().map((r) => ({ ...r, reached: reach(r.file) }));
  const found = new Map<string, Start>();
  // One start per address, named by every reader that takes it.
  const add = (start: Start, reader: string) => {
    const key = `${start.pathname}${start.search}${start.state === null ? "" : ` state ${Object.keys(start.state as object)}`}`;
    const names = new Set([...(found.get(key)?.name.split(" ← ")[1]?.split(", ") ?? []), reader]);
    found.set(key, { ...start, name: `${key} ← ${[...names].sort().join(", ")}` });
  };
  for (const [file, text] of files) {
    if (file === RULE) continue;
    if (/\buseSearchParams\s*\(/.test(text)) {
      const params = [...text.matchAll(/\.get\(\s*"(\w+)"\s*\)/g)].map((m) => m[1]);
      for (const route of routes.filter((r) => r.reached.has(file))) {
        for (const param of params) add({ name: "", pathname: `/${route.path}`, search: `?${param}=7`, state: null }, file);
      }
    }
  }
  // The navigation states the screens send: `navigate("/<route>", { state: { <field>: … } })`.
  for (const text of files.values()) {
    for (const m of text.matchAll(/navigate\(\s*["'`]\/([\w-]*)["'`]\s*,\s*\{[^}]*?\bstate:\s*\{\s*(\w+)/g)) {
      const route = routes.find((r) => r.path === m[1]);
      const readers = route ? [...route.reached].filter((f) => f !== RULE && /\blocation\.state\b/.test(files.get(f)!)) : [];
      for (const reader of readers.length > 0 ? readers : [NO_READER]) add({ name: "", pathname: `/${m[1]}`, search: "", state: { [m[2]]: { begunBy: "A" } } }, reader);
    }
  }
  return [...found.values()];
}

describe("the starts are found in the sources", () => {
  it("stands in for every screen of the frame, and finds every reader of the address", () => {
    expect(frameRoutes().map((r) => r.file).sort()).toEqual([...STANDING_IN].sort());
    const others = [...files].filter(([file, text]) => file !== RULE &&
      (OTHER_READS.test(text) || (/\buseLocation\s*\(/.test(text) && !/\blocation\.state\b/.test(text)))).map(([file]) => file);
    expect(others, "a screen reads the address other than through the router's query or state").toEqual([]);
    expect(starts().filter((s) => s.name.includes(NO_READER)).map((s) => s.name), "a state sent where no screen reads it").toEqual([]);
    // Each reader of the state is under a route that some screen sends a state to.
    const readers = [...files].filter(([file, text]) => file !== RULE && /\blocation\.state\b/.test(text)).map(([f]) => f);
    const sent = starts().filter((s) => s.state !== null);
    for (const reader of readers) {
      expect(sent.some((s) => s.name.includes(reader)), `${reader} reads a navigation state no screen sends`).toBe(true);
    }
    expect(starts().map((s) => `${s.pathname}${s.search}${s.state ? " state" : ""}`).sort()).toEqual(expect.arrayContaining([
      "/pos state", "/pos?edit=7", "/pos?job=7", "/sales?open=7",
    ]));
  });
});

describe("the tab's record", () => {
  const place = { pathname: "/pos", search: "?edit=7", hash: "", state: null };
  it("is read back after a reload; one that does not read, or a storage that refuses, knows no entry", () => {
    window.sessionStorage.clear();
    makeKeptPlaces().keep(1, "k1", place);
    const reloaded = makeKeptPlaces();
    expect([reloaded.ownerOf("k1"), reloaded.find(1), reloaded.find(2)]).toEqual([1, place, null]);
    window.sessionStorage.setItem(PLACES_KEY, "{\"entries\":\"k1\"}");
    expect(makeKeptPlaces().ownerOf("k1")).toBeNull();
    const refusing = makeKeptPlaces(() => {
      throw new Error("no storage");
    });
    refusing.keep(2, "k2", place);
    expect([refusing.ownerOf("k2"), refusing.find(2)]).toEqual([2, place]);
    window.sessionStorage.clear();
  });
});

// ---- the frame over the starts

const owner: UserPublic = { id: 1, name: "Sana Malik", username: "sana", role: "admin", authKind: "pin" };
const cashier: UserPublic = { id: 2, name: "Ali", username: "ali", role: "cashier", authKind: "pin" };

let current: AppStatus;
function makeStatus(session: UserPublic | null): AppStatus {
  return signedInStatus({ shopName: "Raza Mobiles", modules: ["job_cards"] as AppStatus["modules"], users: [owner, cashier], session });
}

/**
 * The page in one tab: opened at `entry` (a reload opens it at the entry it showed, with its key and state),
 * or at the last of `entry` when the tab's history holds several.
 */
function openPage(entry: Partial<Location> | Partial<Location>[]) {
  const entries = Array.isArray(entry) ? entry : [entry];
  const router = createMemoryRouter([{ path: "*", element: <Root /> }], { initialEntries: entries, initialIndex: entries.length - 1 });
  render(
    <I18nextProvider i18n={i18n}>
      <QueryClientProvider client={makeQueryClient()}>
        <RouterProvider router={router} />
      </QueryClientProvider>
    </I18nextProvider>,
  );
  return router;
}

type Router = ReturnType<typeof openPage>;

/** Waits until the entry the page is at is known as the signed-in user's (an address opened from outside gets its key first). */
async function settled(router: Router) {
  await waitFor(() => {
    const { key } = router.state.location;
    expect(key).not.toBe("default");
    expect(window.sessionStorage.getItem(PLACES_KEY)).toContain(`"${key}"`);
  });
}

async function lock() {
  fireEvent.click(await screen.findByTestId("lock"));
  await screen.findByTestId("sign-in");
}

/** `user` signs in; answers the screen drawn for them once the page has settled. */
async function signIn(router: Router, user: UserPublic) {
  const before = probes.drawn.length;
  current = makeStatus(user);
  act(() => sessionChanged());
  await waitFor(() => expect(probes.drawn.slice(before).some((d) => d.user === user.id)).toBe(true));
  await settled(router);
  return lastFor(user);
}

/** The screen drawn last for `user`, once the page has settled. */
function lastFor(user: UserPublic): Drawn {
  return probes.drawn.filter((d) => d.user === user.id).at(-1)!;
}

const at = (d: Drawn) => ({ pathname: d.pathname, search: d.search, state: d.state });

/** Moves the page as a link or Back would, and waits until a screen is drawn after it. */
async function move(router: Router, to: string | number, user: UserPublic) {
  const before = probes.drawn.length;
  await act(async () => {
    await (typeof to === "number" ? router.navigate(to) : router.navigate(to));
  });
  await waitFor(() => expect(probes.drawn.slice(before).some((d) => d.user === user.id)).toBe(true));
}

beforeEach(() => {
  vi.clearAllMocks();
  probes.drawn.length = 0;
  window.sessionStorage.clear();
  current = makeStatus(owner);
  api.appStatus.mockImplementation(async () => current);
  api.logout.mockImplementation(async () => {
    current = { ...current, session: null };
    return null;
  });
  api.pingActivity.mockResolvedValue(null);
});
afterEach(() => {
  cleanup();
  window.sessionStorage.clear();
  window.localStorage.clear();
  document.documentElement.style.fontSize = "";
});

describe("what one person began stays theirs", () => {
  it.each(starts().map((s) => [s.name, s] as const))("%s", async (_name, start) => {
    const begun = { pathname: start.pathname, search: start.search, state: start.state };
    // A at the start.
    let router = openPage(begun);
    await settled(router);
    expect(at(lastFor(owner))).toEqual(begun);
    // A locks; the page is reloaded on the sign-in screen; B signs in: B's start screen.
    await lock();
    const left = router.state.location;
    cleanup();
    router = openPage(left);
    await screen.findByTestId("sign-in");
    expect(at(await signIn(router, cashier))).toEqual({ pathname: "/", search: "", state: null });
    await move(router, "/customers", cashier);
    // A again: the start as it was.
    await lock();
    expect(at(await signIn(router, owner))).toEqual(begun);
    // B again: B's own place.
    await lock();
    expect(at(await signIn(router, cashier))).toEqual({ pathname: "/customers", search: "", state: null });
    // A again, then A unlocking: unchanged, the very same entry.
    await lock();
    expect(at(await signIn(router, owner))).toEqual(begun);
    const entry = router.state.location.key;
    await lock();
    const again = await signIn(router, owner);
    expect([at(again), again.key, router.state.location.key]).toEqual([begun, entry, entry]);
    // Nothing of A's start was drawn for B, not once: no query, no state.
    expect(probes.drawn.filter((d) => d.user === cashier.id && (d.search !== "" || d.state !== null))).toEqual([]);
  });

  it("Back and Forward under another user never reach the entries the first one was shown", async () => {
    const exchange = { exchange: { begunBy: "A" } };
    const router = openPage({ pathname: "/sales", search: "?open=7" });
    await settled(router);
    await move(router, "/pos", owner);
    await act(async () => {
      await router.navigate("/pos", { state: exchange });
    });
    await move(router, "/accounts?tab=cash", owner);
    await move(router, -1, owner);
    expect(at(lastFor(owner))).toEqual({ pathname: "/pos", search: "", state: exchange });
    await lock();
    await signIn(router, cashier);
    // Back twice to A's entries, then Forward past B's own to the last of A's.
    for (const step of [-1, -1, 1, 1, 1]) {
      await act(async () => {
        await router.navigate(step);
      });
      await screen.findByTestId("probe");
    }
    const forCashier = probes.drawn.filter((d) => d.user === cashier.id);
    expect(forCashier.filter((d) => d.search !== "" || d.state !== null)).toEqual([]);
    expect(new Set(forCashier.map((d) => d.pathname))).toEqual(new Set(["/"]));
    // The owner's place is still his.
    await lock();
    expect(at(await signIn(router, owner))).toEqual({ pathname: "/pos", search: "", state: exchange });
  });
});

describe("an entry the tab's record does not know is nobody's", () => {
  const exchange = { exchange: { begunBy: "A" } };
  // The owner's entries in the tab's history; the tab's session storage was cleared and the page reloaded.
  const ownersEntries: Partial<Location>[] = [
    { pathname: "/pos", search: "", state: exchange, key: "owner-exchange" },
    { pathname: "/pos", search: "?edit=7", state: null, key: "owner-correction" },
  ];

  it.each([
    ["reloaded on the owner's exchange", [ownersEntries[0]], []],
    ["reached by Back", [...ownersEntries, { pathname: "/customers", search: "", state: null, key: "cashier-own" }], [-1, -1]],
  ])("%s: the cashier's frame keeps its address (judged as typed) but never draws its state", async (_how, entries, steps) => {
    current = makeStatus(cashier);
    const router = openPage(entries);
    await settled(router);
    for (const step of steps) {
      await move(router, step, cashier);
      await settled(router);
    }
    const forCashier = probes.drawn.filter((d) => d.user === cashier.id);
    expect(forCashier.filter((d) => d.state !== null)).toEqual([]);
    // The address stays: the counter's plain address, as if the cashier had typed it.
    expect(at(lastFor(cashier))).toEqual({ pathname: "/pos", search: "", state: null });
    expect(router.state.location.state).toBeNull();
  });

  it("an entry the frame has just made keeps its state, also when Back and Forward reach it again", async () => {
    current = makeStatus(owner);
    const router = openPage({ pathname: "/sales", search: "?open=7" });
    await settled(router);
    await act(async () => {
      await router.navigate("/pos", { state: exchange });
    });
    await settled(router);
    await move(router, -1, owner);
    await move(router, 1, owner);
    expect(at(lastFor(owner))).toEqual({ pathname: "/pos", search: "", state: exchange });
  });
});
