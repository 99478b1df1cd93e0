// @vitest-environment jsdom
// Where the focus goes while a dialog is open: into it when it opens (its
// first field that takes typing, a field marked to take it, or the dialog
// itself), back to the opener when it closes; and which dialog an Escape
// closes when the focus is outside all of them.
import { cleanup, fireEvent, screen } from "@testing-library/react";
import { useState, type ReactNode } from "react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { Dialog } from "./Dialog";
import { useDiscardGuard } from "./discardGuard";
import { renderScreen } from "../test/render";

afterEach(cleanup);

/** A page with a button that opens a dialog holding `body`; `onClose` runs before the dialog goes. */
function Page(props: { body?: ReactNode; onClose?: () => void; busy?: boolean }) {
  const [open, setOpen] = useState(false);
  return (
    <>
      <button type="button" onClick={() => setOpen(true)}>Open</button>
      <input aria-label="Page box" />
      {open && (
        <Dialog title="History" busy={props.busy ?? false} testId="dialog" guard={null} onClose={() => {
          props.onClose?.();
          setOpen(false);
        }}>
          {props.body ?? <p>Nothing moved yet.</p>}
        </Dialog>
      )}
    </>
  );
}

/** Opens the page's dialog the way a person does: the focus on its button, then a press. */
function openFromButton() {
  const opener = screen.getByRole("button", { name: "Open" });
  opener.focus();
  fireEvent.click(opener);
  return { opener, dialog: screen.getByTestId("dialog") };
}

const escapeOn = (el: Element | null) => fireEvent.keyDown(el ?? document.body, { key: "Escape" });

describe("a dialog takes the focus when it opens", () => {
  it.each<[string, ReactNode, string | null]>([
    ["its first field, past a disabled one and one in a disabled fieldset", (
      <>
        <fieldset disabled><input aria-label="Locked" /></fieldset>
        <input aria-label="Off" disabled />
        <input type="hidden" name="id" />
        <select aria-label="Kind"><option>A</option></select>
        <input aria-label="Name" />
      </>
    ), "Kind"],
    ["a field marked to take it, further down", (
      <>
        <input aria-label="Code" />
        <input aria-label="Reason" autoFocus />
      </>
    ), "Reason"],
    ["the dialog itself when it has only text and buttons", (
      <>
        <p>Nothing moved yet.</p>
        <button type="button">Show more</button>
      </>
    ), null],
  ])("%s", (_case, body, label) => {
    renderScreen(<Page body={body} />);
    const { dialog } = openFromButton();
    expect(document.activeElement).toBe(label === null ? dialog : screen.getByLabelText(label));
  });

  it("so that Escape closes a dialog without fields, and the focus goes back to the button that opened it", () => {
    renderScreen(<Page />);
    const { opener } = openFromButton();
    escapeOn(document.activeElement);
    expect(screen.queryByTestId("dialog")).toBeNull();
    expect(document.activeElement).toBe(opener);
  });

  it("leaves the focus where the close put it on purpose", () => {
    renderScreen(<Page onClose={() => screen.getByLabelText("Page box").focus()} />);
    openFromButton();
    escapeOn(document.activeElement);
    expect(screen.queryByTestId("dialog")).toBeNull();
    expect(document.activeElement).toBe(screen.getByLabelText("Page box"));
  });
});

/** Two dialogs, the second drawn over the first, or inside the first's content when `nested`. */
function TwoDialogs(props: { nested?: boolean; onCloseFirst: () => void; onCloseSecond: () => void }) {
  const second = (
    <Dialog title="Reason" busy={false} testId="second" guard={null} onClose={props.onCloseSecond}>
      <p>Why?</p>
    </Dialog>
  );
  return (
    <>
      <button type="button">Behind</button>
      <Dialog title="Job" busy={false} testId="first" guard={null} onClose={props.onCloseFirst}>
        <p>The job.</p>
        {props.nested && second}
      </Dialog>
      {!props.nested && second}
    </>
  );
}

describe("Escape", () => {
  it.each<[string, () => Element]>([
    ["on nothing", () => {
      (document.activeElement as HTMLElement | null)?.blur();
      return document.body;
    }],
    ["on the page behind", () => {
      const behind = screen.getByRole("button", { name: "Behind" });
      behind.focus();
      return behind;
    }],
  ])("with the focus %s closes the dialog on top only", (_where, focusOutside) => {
    const first = vi.fn();
    const second = vi.fn();
    renderScreen(<TwoDialogs onCloseFirst={first} onCloseSecond={second} />);
    escapeOn(focusOutside());
    expect(second).toHaveBeenCalledTimes(1);
    expect(first).not.toHaveBeenCalled();
  });

  it("leaves the dialog open under a question drawn over everything", () => {
    const onClose = vi.fn();
    renderScreen(
      <>
        <Dialog title="Job" busy={false} guard={null} onClose={onClose}><p>The job.</p></Dialog>
        <div role="alertdialog" aria-modal="true" aria-label="Leave this screen?"><p>Leave?</p></div>
      </>,
    );
    (document.activeElement as HTMLElement | null)?.blur();
    escapeOn(document.body);
    expect(onClose).not.toHaveBeenCalled();
  });

  it("inside a dialog drawn within another closes only that one", () => {
    const first = vi.fn();
    const second = vi.fn();
    renderScreen(<TwoDialogs nested onCloseFirst={first} onCloseSecond={second} />);
    escapeOn(screen.getByTestId("second"));
    (document.activeElement as HTMLElement | null)?.blur();
    escapeOn(document.body);
    expect(second).toHaveBeenCalledTimes(2);
    expect(first).not.toHaveBeenCalled();
  });

  it("does not cut off a dialog whose work is running, wherever the focus is", () => {
    const onClose = vi.fn();
    renderScreen(<Page busy onClose={onClose} />);
    const { dialog } = openFromButton();
    escapeOn(dialog);
    (document.activeElement as HTMLElement | null)?.blur();
    escapeOn(document.body);
    expect(onClose).not.toHaveBeenCalled();
    expect(screen.getByTestId("dialog")).toBeTruthy();
  });

  it("with the focus outside, asks before changes go, and a second one keeps editing", () => {
    const onClose = vi.fn();
    function Changed() {
      const guard = useDiscardGuard(true, onClose);
      return <Dialog title="Item" busy={false} onClose={onClose} guard={guard}><input aria-label="Name" /></Dialog>;
    }
    renderScreen(<Changed />);
    expect(document.activeElement).toBe(screen.getByLabelText("Name"));
    (document.activeElement as HTMLElement | null)?.blur();
    escapeOn(document.body);
    expect(screen.getByTestId("discard-question")).toBeTruthy();
    (document.activeElement as HTMLElement | null)?.blur();
    escapeOn(document.body);
    expect(screen.queryByTestId("discard-question")).toBeNull();
    expect(onClose).not.toHaveBeenCalled();
  });
});
