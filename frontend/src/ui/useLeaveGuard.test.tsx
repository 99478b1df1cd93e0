// @vitest-environment jsdom
// A screen that must not be left: a move to another address inside the page
// asks, and a refusal puts the address back; once the guard is off, nothing
// is asked.
import { cleanup, render } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { useLeaveGuard } from "./useLeaveGuard";

beforeEach(() => history.replaceState(null, "", "#/"));
afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

function Guarded(props: { active: boolean }) {
  useLeaveGuard(props.active, "Leave?");
  return null;
}

function moveTo(hash: string) {
  history.pushState(null, "", hash);
  window.dispatchEvent(new PopStateEvent("popstate"));
}

describe("useLeaveGuard", () => {
  it("asks before the address changes and puts it back when the answer is no", () => {
    const ask = vi.spyOn(window, "confirm").mockReturnValue(false);
    render(<Guarded active />);
    moveTo("#/sales");
    expect(ask).toHaveBeenCalledWith("Leave?");
    expect(location.hash).toBe("#/");
    ask.mockReturnValue(true);
    moveTo("#/products");
    expect(location.hash).toBe("#/products");
  });

  it("asks nothing once the guard is off", () => {
    const ask = vi.spyOn(window, "confirm");
    const { rerender } = render(<Guarded active />);
    rerender(<Guarded active={false} />);
    moveTo("#/sales");
    const unload = new Event("beforeunload", { cancelable: true });
    window.dispatchEvent(unload);
    expect(ask).not.toHaveBeenCalled();
    expect(unload.defaultPrevented).toBe(false);
  });
});
