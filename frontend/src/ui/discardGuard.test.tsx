// @vitest-environment jsdom
// The question before a form with changes is thrown away: what counts as a
// change, and the ways out of a form dialog (Escape, a press outside, Cancel,
// a press on the page's menu behind it) with the two answers; once the
// changes are discarded, a press on the menu goes where it pointed.
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { useState } from "react";
import { I18nextProvider } from "react-i18next";
import { createMemoryRouter, Link, RouterProvider } from "react-router-dom";
import { afterEach, describe, expect, it, vi } from "vitest";
import { FormDialog } from "./Dialog";
import { formChanged } from "./discardGuard";
import { LeaveGuardHost } from "./LeaveGuardHost";
import { i18n } from "../i18n/i18n";
import { renderScreen } from "../test/render";

afterEach(cleanup);

describe("formChanged", () => {
  it.each([
    ["the same plain values", { name: "Tea", price: 0 }, { price: 0, name: "Tea" }, false],
    ["a text changed", { name: "" }, { name: "T" }, true],
    ["a number changed", { price: 0 }, { price: 35000 }, true],
    ["null against 0", { price: null }, { price: 0 }, true],
    ["an absent key against undefined", { a: 1 }, { a: 1, b: undefined }, false],
    ["a line added to a list", { lines: [] }, { lines: [{ qty: "1" }] }, true],
    ["a field of a nested line", { lines: [{ qty: "1" }] }, { lines: [{ qty: "2" }] }, true],
    ["equal nested copies", { lines: [{ qty: "1", tags: ["a"] }] }, { lines: [{ qty: "1", tags: ["a"] }] }, false],
    ["a list against an object", { v: [] }, { v: {} }, true],
  ])("%s", (_name, start, now, changed) => {
    expect(formChanged(start, now)).toBe(changed);
  });
});

function NameForm(props: { onClose: () => void; start?: string }) {
  const [name, setName] = useState(props.start ?? "");
  return (
    <FormDialog title="Item" busy={false} ready={name !== ""} onSubmit={() => undefined} onClose={props.onClose}
      error={null} submitLabel="Save" dirty={name !== (props.start ?? "")} blocked="Type the name to save.">
      <input aria-label="Name" value={name} onChange={(e) => setName(e.target.value)} />
    </FormDialog>
  );
}

const typeName = (text: string) => fireEvent.change(screen.getByLabelText("Name"), { target: { value: text } });
const ways: [string, () => void][] = [
  ["Escape", () => fireEvent.keyDown(screen.getByLabelText("Name"), { key: "Escape" })],
  ["a press outside", () => fireEvent.mouseDown(document.querySelector(".modal-backdrop") as Element)],
  ["Cancel", () => fireEvent.click(screen.getByRole("button", { name: "Cancel" }))],
];

describe("a form dialog with changes", () => {
  it.each(ways)("asks on %s; keeping the form keeps what was typed, discarding closes", (_way, leave) => {
    const onClose = vi.fn();
    renderScreen(<NameForm onClose={onClose} />);
    typeName("Green tea");
    leave();
    const question = screen.getByTestId("discard-question");
    expect(onClose).not.toHaveBeenCalled();
    // Escape in the question answers "keep editing", not "close".
    fireEvent.keyDown(question, { key: "Escape" });
    expect(screen.queryByTestId("discard-question")).toBeNull();
    expect((screen.getByLabelText("Name") as HTMLInputElement).value).toBe("Green tea");
    leave();
    fireEvent.click(screen.getByRole("button", { name: "Keep editing" }));
    expect(onClose).not.toHaveBeenCalled();
    expect((screen.getByLabelText("Name") as HTMLInputElement).value).toBe("Green tea");
    leave();
    fireEvent.click(screen.getByRole("button", { name: "Discard changes" }));
    expect(onClose).toHaveBeenCalledTimes(1);
  });

  it.each(ways)("closes at once on %s when nothing changed, or the change was undone", (_way, leave) => {
    const onClose = vi.fn();
    renderScreen(<NameForm onClose={onClose} start="Tea" />);
    typeName("Teas");
    typeName("Tea");
    leave();
    expect(screen.queryByTestId("discard-question")).toBeNull();
    expect(onClose).toHaveBeenCalledTimes(1);
  });

  it("says beside a disabled Save why it is disabled, and not once it can save", () => {
    renderScreen(<NameForm onClose={() => undefined} />);
    expect((screen.getByRole("button", { name: "Save" }) as HTMLButtonElement).disabled).toBe(true);
    expect(screen.getByTestId("save-reason").textContent).toBe("Type the name to save.");
    typeName("Tea");
    expect(screen.queryByTestId("save-reason")).toBeNull();
  });
});

describe("a form with changes and the page", () => {
  const unloadAsks = () => {
    const unload = new Event("beforeunload", { cancelable: true });
    window.dispatchEvent(unload);
    return unload.defaultPrevented;
  };

  it("asks before a reload or close only while it holds changes, and not once it is closed", () => {
    const { unmount } = renderScreen(<NameForm onClose={() => undefined} start="Tea" />);
    expect(unloadAsks()).toBe(false);
    typeName("Green tea");
    expect(unloadAsks()).toBe(true);
    typeName("Tea");
    expect(unloadAsks()).toBe(false);
    typeName("Green tea");
    unmount();
    expect(unloadAsks()).toBe(false);
  });
});

describe("a press on the page behind a form dialog", () => {
  /** The page's menu with a form dialog open over it, at "/customers"; answers the router. */
  function Closing() {
    const [open, setOpen] = useState(true);
    return open ? <NameForm onClose={() => setOpen(false)} /> : null;
  }
  function openOverMenu() {
    const router = createMemoryRouter([{
      path: "*",
      element: (
        <LeaveGuardHost>
          <nav><Link to="/pos">Counter</Link></nav>
          <p>Customers</p>
          <Closing />
        </LeaveGuardHost>
      ),
    }], { initialEntries: ["/customers"] });
    render(<I18nextProvider i18n={i18n}><RouterProvider router={router} /></I18nextProvider>);
    return router;
  }

  /** A press on the backdrop where it covers `under` (the engine's list of what lies at the point). */
  function pressOver(under: Element) {
    const backdrop = document.querySelector(".modal-backdrop") as Element;
    document.elementsFromPoint = () => [backdrop, under, document.body];
    fireEvent.mouseDown(backdrop, { clientX: 40, clientY: 12 });
  }
  afterEach(() => {
    delete (document as { elementsFromPoint?: unknown }).elementsFromPoint;
  });

  it("on the menu asks; discarding goes to the page pressed, keeping stays with what was typed", async () => {
    const router = openOverMenu();
    typeName("Green tea");
    pressOver(screen.getByText("Counter"));
    fireEvent.click(screen.getByRole("button", { name: "Keep editing" }));
    expect(router.state.location.pathname).toBe("/customers");
    expect((screen.getByLabelText("Name") as HTMLInputElement).value).toBe("Green tea");

    pressOver(screen.getByText("Counter"));
    await act(async () => {
      fireEvent.click(screen.getByRole("button", { name: "Discard changes" }));
      await new Promise((r) => setTimeout(r, 0));
    });
    expect(router.state.location.pathname).toBe("/pos");
    // Asked once: the changes discarded hold the move no more.
    expect(screen.queryByTestId("discard-question")).toBeNull();
  });

  it("elsewhere than a link, or by Escape after such a press, discarding only closes", async () => {
    const router = openOverMenu();
    typeName("Green tea");
    pressOver(screen.getByText("Customers"));
    await act(async () => {
      fireEvent.click(screen.getByRole("button", { name: "Discard changes" }));
      await new Promise((r) => setTimeout(r, 0));
    });
    expect(router.state.location.pathname).toBe("/customers");

    cleanup();
    const again = openOverMenu();
    typeName("Green tea");
    pressOver(screen.getByText("Counter"));
    fireEvent.click(screen.getByRole("button", { name: "Keep editing" }));
    fireEvent.keyDown(screen.getByLabelText("Name"), { key: "Escape" });
    await act(async () => {
      fireEvent.click(screen.getByRole("button", { name: "Discard changes" }));
      await new Promise((r) => setTimeout(r, 0));
    });
    expect(again.state.location.pathname).toBe("/customers");
  });
});
