// @vitest-environment jsdom
// The root and the signed-in frame on a fake command layer: which screen a
// status shows, locking by key and by idle time, the activity ping, the
// text size and the route rules.
import { act, cleanup, fireEvent, screen, waitFor } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { UserPublic } from "../generated/bindings";
import type { AppStatus } from "./appStatus";
import { CommandError } from "../api/commandError";
import { sessionChanged, shownUser } from "../api/shownUser";
import { makeSessionChannel, type SessionMessage } from "./sessionChannel";
import { api } from "../test/apiMock";
import { renderScreen } from "../test/render";
import { signedInStatus } from "../test/statusFixture";

vi.mock("../api/commands", () => import("../test/apiMock"));
vi.mock("../signin/SignIn", () => ({
  SignIn: (p: { lockedAfterIdle: boolean }) => <div data-testid="sign-in">{p.lockedAfterIdle ? "idle" : "manual"}</div>,
}));

const { Root } = await import("./Root");

const admin: UserPublic = { id: 1, name: "Sana Malik", username: "sana", role: "admin", authKind: "pin" };
const cashier: UserPublic = { ...admin, id: 2, name: "Ali", role: "cashier" };

const makeStatus = signedInStatus;

// The back end's session as the fake sees it: logout ends it.
let current: AppStatus;
function serve(status: AppStatus) {
  current = status;
  api.appStatus.mockImplementation(async () => current);
  api.logout.mockImplementation(async () => {
    current = { ...current, session: null };
    return null;
  });
  api.pingActivity.mockResolvedValue(current.session);
  api.setFontScale.mockImplementation(async (pct: number) => pct);
}

function renderRoot(path = "/") {
  return renderScreen(<Root />, { route: path });
}

beforeEach(() => {
  vi.clearAllMocks();
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
  document.documentElement.style.fontSize = "";
});

describe("root decision", () => {
  it("shows the setup wizard while setup is not complete, whatever else the status says", async () => {
    serve(makeStatus({ setupComplete: false, session: admin }));
    renderRoot();
    expect(screen.getByTestId("root-loading").textContent).toBe("Loading…");
    await screen.findByTestId("setup-wizard");
  });

  it("shows the sign-in screen without a session and the frame with one", async () => {
    serve(makeStatus({ session: null }));
    renderRoot();
    await screen.findByTestId("sign-in");
    cleanup();
    serve(makeStatus());
    renderRoot();
    await screen.findByTestId("main-layout");
    expect(screen.getByText("Raza Autos")).toBeTruthy();
    expect(screen.getByText("ZUQ")).toBeTruthy();
  });

  it("shows a failed status with its text and fetches again on Try again", async () => {
    serve(makeStatus({ session: null }));
    api.appStatus.mockRejectedValueOnce(new CommandError("internal", "errors.internal"));
    renderRoot();
    const view = await screen.findByTestId("root-error");
    expect(view.textContent).toContain("Something went wrong.");
    fireEvent.click(screen.getByText("Try again"));
    await screen.findByTestId("sign-in");
  });
});

describe("signed-in frame", () => {
  it("locks on Ctrl+L but not on Ctrl+Shift+L", async () => {
    serve(makeStatus());
    renderRoot();
    await screen.findByTestId("main-layout");
    fireEvent.keyDown(window, { key: "L", ctrlKey: true, shiftKey: true });
    expect(api.logout).not.toHaveBeenCalled();
    fireEvent.keyDown(window, { key: "l", ctrlKey: true });
    expect(await screen.findByTestId("sign-in")).toBeTruthy();
    expect(api.logout).toHaveBeenCalledWith("manual");
    expect(screen.getByTestId("sign-in").textContent).toBe("manual");
  });

  it("keeps every user's unfinished work over a lock and another user's sign-in", async () => {
    const mine = ["qalix.counterBill.1", "qalix.purchaseForm.1"];
    const theirs = ["qalix.counterBill.2", "qalix.productForm.2"];
    for (const key of [...mine, ...theirs]) window.localStorage.setItem(key, "{}");
    serve(makeStatus());
    renderRoot();
    await screen.findByTestId("main-layout");
    fireEvent.click(screen.getByTestId("lock"));
    await screen.findByTestId("sign-in");
    expect([...mine, ...theirs].map((k) => window.localStorage.getItem(k))).toEqual(["{}", "{}", "{}", "{}"]);
    window.localStorage.clear();
  });
  it("still locks when logout fails", async () => {
    serve(makeStatus());
    api.logout.mockImplementation(async () => {
      current = { ...current, session: null };
      throw new CommandError("internal", "errors.internal");
    });
    renderRoot();
    await screen.findByTestId("main-layout");
    fireEvent.click(screen.getByTestId("lock"));
    await screen.findByTestId("sign-in");
  });

  it("locks after the idle limit at the next 15-second check, and tells sign-in it was idle", async () => {
    vi.useFakeTimers({ toFake: ["setInterval", "clearInterval", "Date"] });
    serve(makeStatus({ idleLockMinutes: 0 }));
    window.localStorage.setItem("qalix.counterBill.1", "{}");
    renderRoot();
    await screen.findByTestId("main-layout");
    await act(async () => vi.advanceTimersByTime(45_000));
    expect(api.logout).not.toHaveBeenCalled();
    await act(async () => vi.advanceTimersByTime(15_000));
    expect(api.logout).toHaveBeenCalledWith("idle");
    await waitFor(() => expect(screen.getByTestId("sign-in").textContent).toBe("idle"));
    // The cashier comes back to the bill left on the counter.
    expect(window.localStorage.getItem("qalix.counterBill.1")).toBe("{}");
    window.localStorage.clear();
  });

  it("keeps the frame open while the user is active and pings at most once a minute", async () => {
    vi.useFakeTimers({ toFake: ["setInterval", "clearInterval", "Date"] });
    serve(makeStatus({ idleLockMinutes: 1 }));
    renderRoot();
    await screen.findByTestId("main-layout");
    for (let i = 0; i < 12; i++) {
      await act(async () => vi.advanceTimersByTime(15_000));
      fireEvent.mouseMove(window);
      fireEvent.keyDown(window, { key: "a" });
    }
    expect(api.logout).not.toHaveBeenCalled();
    expect(api.pingActivity).toHaveBeenCalledTimes(2);
  });

  it("refreshes the status when a ping fails", async () => {
    vi.useFakeTimers({ toFake: ["setInterval", "clearInterval", "Date"] });
    serve(makeStatus());
    api.pingActivity.mockRejectedValue(new CommandError("session_expired", "errors.sessionExpired"));
    renderRoot();
    await screen.findByTestId("main-layout");
    const calls = api.appStatus.mock.calls.length;
    current = { ...current, session: null };
    await act(async () => vi.advanceTimersByTime(61_000));
    fireEvent.keyDown(window, { key: "a" });
    await screen.findByTestId("sign-in");
    expect(api.appStatus.mock.calls.length).toBe(calls + 1);
  });

  it("changes the text size by 10 within 80…150 and restores it when the frame closes", async () => {
    serve(makeStatus({ fontScalePct: 130 }));
    renderRoot();
    await screen.findByTestId("main-layout");
    expect(document.documentElement.style.fontSize).toBe("20.8px");
    fireEvent.click(screen.getByTestId("user-menu"));
    const plus = screen.getByLabelText("Larger text");
    fireEvent.click(plus);
    fireEvent.click(plus);
    fireEvent.click(plus);
    expect(screen.getByTestId("font-scale").textContent).toBe("150%");
    expect(api.setFontScale.mock.calls.map((c) => c[0])).toEqual([140, 150]);
    expect(document.documentElement.style.fontSize).toBe("24px");
    fireEvent.click(screen.getByTestId("lock"));
    await screen.findByTestId("sign-in");
    expect(document.documentElement.style.fontSize).toBe("");
  });

  it("routes settings for admins only and job cards only with the module on", async () => {
    serve(makeStatus({ session: cashier, modules: [] }));
    renderRoot("/settings");
    await screen.findByTestId("home");
    cleanup();
    serve(makeStatus({ session: cashier, modules: [] }));
    renderRoot("/job-cards");
    await screen.findByTestId("home");
    cleanup();
    serve(makeStatus({ session: admin, modules: ["job_cards"] as AppStatus["modules"] }));
    renderRoot("/job-cards");
    await screen.findByTestId("job-cards");
    cleanup();
    serve(makeStatus({ session: admin }));
    renderRoot("/settings");
    await screen.findByTestId("settings");
    cleanup();
    serve(makeStatus({ session: cashier }));
    renderRoot("/no-such-page");
    await screen.findByTestId("home");
  });

  it("labels products and customers with the industry's words", async () => {
    serve(makeStatus({ industry: "spare_parts" }));
    renderRoot("/products");
    expect((await screen.findByTestId("products")).textContent).toBe("Parts");
    expect(screen.getByText("Auto spare parts store")).toBeTruthy();
  });
});

describe("one sign-in for every tab", () => {
  // Another tab of the program, on the page's own channel.
  const otherTab = () => {
    const channel = makeSessionChannel();
    const heard: SessionMessage[] = [];
    channel.listen((m) => heard.push(m));
    return { post: channel.post, heard };
  };
  const realTick = () => new Promise((r) => setTimeout(r, 10));

  it("names the user on screen in every call, and nobody once locked", async () => {
    serve(makeStatus({ session: cashier }));
    renderRoot();
    await screen.findByTestId("main-layout");
    expect(shownUser()).toBe(cashier.id);
    fireEvent.click(screen.getByTestId("lock"));
    await screen.findByTestId("sign-in");
    expect(shownUser()).toBe(0);
  });

  it("shows the user who signed in in another tab, keeping the work of the one shown before", async () => {
    window.localStorage.setItem("qalix.counterBill.1", "{}");
    serve(makeStatus());
    renderRoot();
    await screen.findByTestId("main-layout");
    expect(screen.getByTestId("user-menu").textContent).toContain("Sana Malik");
    current = { ...current, session: cashier };
    otherTab().post({ kind: "signedIn", userId: cashier.id });
    await waitFor(() => expect(screen.getByTestId("user-menu").textContent).toContain("Ali"));
    expect(shownUser()).toBe(cashier.id);
    expect(window.localStorage.getItem("qalix.counterBill.1")).toBe("{}");
    window.localStorage.clear();
  });

  it("locks when another tab locks, with the idle notice when that lock was idle", async () => {
    serve(makeStatus());
    renderRoot();
    await screen.findByTestId("main-layout");
    current = { ...current, session: null };
    otherTab().post({ kind: "locked", idle: true });
    await waitFor(() => expect(screen.getByTestId("sign-in").textContent).toBe("idle"));
    expect(api.logout).not.toHaveBeenCalled();
  });

  it("tells the other tabs of its own lock", async () => {
    const other = otherTab();
    serve(makeStatus());
    renderRoot();
    await screen.findByTestId("main-layout");
    fireEvent.keyDown(window, { key: "l", ctrlKey: true });
    await screen.findByTestId("sign-in");
    await waitFor(() => expect(other.heard).toContainEqual({ kind: "locked", idle: false }));
  });

  it("reads the status again when a call is refused because the session changed", async () => {
    serve(makeStatus());
    renderRoot();
    await screen.findByTestId("main-layout");
    current = { ...current, session: cashier };
    act(() => sessionChanged());
    await waitFor(() => expect(screen.getByTestId("user-menu").textContent).toContain("Ali"));
  });

  it("stays open while somebody works in another tab, and tells the others of its own work", async () => {
    vi.useFakeTimers({ toFake: ["setInterval", "clearInterval", "Date"] });
    const other = otherTab();
    serve(makeStatus({ idleLockMinutes: 1 }));
    renderRoot();
    await screen.findByTestId("main-layout");
    for (let i = 0; i < 8; i++) {
      other.post({ kind: "activity" });
      await realTick();
      await act(async () => vi.advanceTimersByTime(15_000));
    }
    expect(api.logout).not.toHaveBeenCalled();
    expect(api.pingActivity).not.toHaveBeenCalled(); // the working tab pings for itself
    // Its own keys, many in a moment, are told once.
    for (let i = 0; i < 20; i++) fireEvent.keyDown(window, { key: "a" });
    await realTick();
    expect(other.heard.filter((m) => m.kind === "activity")).toHaveLength(1);
    // Nobody working anywhere: it locks.
    await act(async () => vi.advanceTimersByTime(75_000));
    expect(api.logout).toHaveBeenCalledWith("idle");
  });
});
