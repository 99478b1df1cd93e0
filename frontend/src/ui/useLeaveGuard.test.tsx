// @vitest-environment jsdom
// A screen that must not be left: a move to another address inside the page
// (Back, Forward, a link) asks in the page; staying puts the address back and keeps
// the screen, leaving lets the screen go first and then moves. Once the
// guard is off, or released for the screen's own move, nothing is asked. A
// screen that goes under its question (a lock) takes the question along.
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { useState } from "react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { createMemoryRouter, Link, RouterProvider, useNavigate } from "react-router-dom";
import { LeaveGuardHost } from "./LeaveGuardHost";
import { useLeaveGuard } from "./useLeaveGuard";

afterEach(cleanup);

const question = { title: "Leave?", text: "Typed work is lost.", stay: "Stay", leave: "Leave" };

function Guarded(props: { active: boolean; discard?: () => void }) {
  const release = useLeaveGuard(props.active, question, props.discard);
  const navigate = useNavigate();
  return (
    <div>
      <input aria-label="Typed" defaultValue="IMEI-1" />
      <Link to="/sales">Sales</Link>
      <button type="button" onClick={() => { release(); navigate("/pos"); }}>Bill it</button>
    </div>
  );
}

/** The guarded screen at "/products", between "/" and "/sales" in the history; answers the router. */
function open(active: boolean, discard?: () => void) {
  const router = createMemoryRouter([{
    path: "*",
    element: <LeaveGuardHost><Guarded active={active} discard={discard} /></LeaveGuardHost>,
  }], { initialEntries: ["/", "/products", "/sales"], initialIndex: 1 });
  const view = render(<RouterProvider router={router} />);
  return { router, view };
}

const back = (router: ReturnType<typeof createMemoryRouter>) => act(() => router.navigate(-1));
const unloadAsks = () => {
  const unload = new Event("beforeunload", { cancelable: true });
  window.dispatchEvent(unload);
  return unload.defaultPrevented;
};

describe("useLeaveGuard with the host", () => {
  it.each([
    ["Back", async (router: ReturnType<typeof createMemoryRouter>) => back(router)],
    ["Forward", async (router: ReturnType<typeof createMemoryRouter>) => act(() => router.navigate(1))],
    ["a link", async () => { fireEvent.click(screen.getByText("Sales")); }],
  ])("asks on %s; staying keeps the address and the screen, leaving lets it go first", async (_way, move) => {
    const discard = vi.fn();
    const { router } = open(true, discard);
    await move(router);
    const asked = screen.getByTestId("discard-question");
    expect(asked.textContent).toContain("Leave?");
    expect(asked.textContent).toContain("Typed work is lost.");
    expect(router.state.location.pathname).toBe("/products");
    fireEvent.click(screen.getByText("Stay"));
    expect(screen.queryByTestId("discard-question")).toBeNull();
    expect(router.state.location.pathname).toBe("/products");
    expect((screen.getByLabelText("Typed") as HTMLInputElement).value).toBe("IMEI-1");
    expect(discard).not.toHaveBeenCalled();

    await move(router);
    // Escape in the question stays too.
    fireEvent.keyDown(screen.getByTestId("discard-question"), { key: "Escape" });
    expect(router.state.location.pathname).toBe("/products");

    await move(router);
    await act(async () => fireEvent.click(screen.getByText("Leave")));
    expect(discard).toHaveBeenCalledTimes(1);
    expect(router.state.location.pathname).not.toBe("/products");
    expect(screen.queryByTestId("discard-question")).toBeNull();
  });

  it("holds a reload while on, and asks nothing once off or gone", async () => {
    const on = open(true);
    expect(unloadAsks()).toBe(true);
    on.view.unmount();
    expect(unloadAsks()).toBe(false);
    const off = open(false);
    await back(off.router);
    expect(screen.queryByTestId("discard-question")).toBeNull();
    expect(off.router.state.location.pathname).toBe("/");
    expect(unloadAsks()).toBe(false);
  });

  it("closes the question unanswered when its screen goes under it (a lock): the address stays, the next move goes", async () => {
    const discard = vi.fn();
    let lock = () => {};
    function Frame() {
      const [signedIn, setSignedIn] = useState(true);
      lock = () => setSignedIn(false);
      return signedIn ? <Guarded active discard={discard} /> : <Link to="/sales">Signed out</Link>;
    }
    const router = createMemoryRouter([{ path: "*", element: <LeaveGuardHost><Frame /></LeaveGuardHost> }],
      { initialEntries: ["/", "/products", "/sales"], initialIndex: 1 });
    render(<RouterProvider router={router} />);
    fireEvent.click(screen.getByText("Sales"));
    expect(screen.getByTestId("discard-question")).toBeTruthy();

    act(() => lock());
    expect(screen.queryByTestId("discard-question")).toBeNull();
    expect(router.state.location.pathname).toBe("/products");
    expect(discard).not.toHaveBeenCalled();
    expect(unloadAsks()).toBe(false);
    await act(async () => fireEvent.click(screen.getByText("Signed out")));
    expect(router.state.location.pathname).toBe("/sales");
    expect(screen.queryByTestId("discard-question")).toBeNull();
  });

  it("leaving a screen whose discard lets go of the page moves once, with no fault in the router", async () => {
    const errors = vi.spyOn(console, "error").mockImplementation(() => {});
    function LetsGo() {
      const [active, setActive] = useState(true);
      return <Guarded active={active} discard={() => setActive(false)} />;
    }
    const router = createMemoryRouter([{ path: "*", element: <LeaveGuardHost><LetsGo /></LeaveGuardHost> }],
      { initialEntries: ["/", "/products", "/sales"], initialIndex: 1 });
    render(<RouterProvider router={router} />);
    fireEvent.click(screen.getByText("Sales"));
    await act(async () => fireEvent.click(screen.getByText("Leave")));
    expect(router.state.location.pathname).toBe("/sales");
    expect(screen.queryByTestId("discard-question")).toBeNull();
    expect(errors.mock.calls.flat().join(" ")).not.toMatch(/blocker/i);
    errors.mockRestore();
  });

  it("lets the screen's own move go once released, without asking", async () => {
    const discard = vi.fn();
    const { router } = open(true, discard);
    await act(async () => fireEvent.click(screen.getByText("Bill it")));
    expect(screen.queryByTestId("discard-question")).toBeNull();
    expect(router.state.location.pathname).toBe("/pos");
    expect(discard).not.toHaveBeenCalled();
  });
});
