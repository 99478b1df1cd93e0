// @vitest-environment jsdom
// Where the focus goes while a dialog is open: into it when it opens (its
// first field that takes typing, a field marked to take it, or the dialog
// itself), back to the opener when it closes; Tab kept inside the modal on
// top; and which dialog an Escape closes when the focus is outside all of
// them. Every modal of the page is drawn by this machinery.
import { readdirSync, readFileSync } from "node:fs";
import { dirname, join, relative, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { cleanup, fireEvent, screen } from "@testing-library/react";
import { useState, type ReactNode } from "react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { Dialog, LeaveAsk } from "./Dialog";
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

describe("Tab inside a modal", () => {
  const tab = (shift = false) => fireEvent.keyDown(document.activeElement ?? document.body, { key: "Tab", shiftKey: shift });
  const focused = () => document.activeElement?.getAttribute("aria-label") ?? document.activeElement?.textContent;
  const body = (
    <>
      <input aria-label="Name" />
      <fieldset disabled><input aria-label="Locked" /></fieldset>
      <select aria-label="Kind"><option>A</option></select>
      <button type="button">Save</button>
      <button type="button" disabled>Delete</button>
      <button type="button" hidden>Print</button>
      <span tabIndex={-1}>Note</span>
    </>
  );

  it("wraps past its last stop to its first, and before its first to its last, skipping what Tab cannot reach", () => {
    renderScreen(<Page body={body} />);
    openFromButton();
    expect(focused()).toBe("Name");
    tab(true);
    expect(focused()).toBe("Save");
    tab();
    expect(focused()).toBe("Name");
    // A Tab between two stops is the engine's own move, left to it.
    screen.getByLabelText("Kind").focus();
    expect(tab()).toBe(true);
  });

  it("brings a Tab from the page behind, or from the dialog itself, back inside", () => {
    renderScreen(<Page body={body} />);
    const { dialog } = openFromButton();
    screen.getByLabelText("Page box").focus();
    tab();
    expect(focused()).toBe("Name");
    dialog.focus();
    tab(true);
    expect(focused()).toBe("Save");
  });

  it("takes the focus back when the engine's own move from a stop between leaves the dialog", () => {
    renderScreen(<Page body={body} />);
    openFromButton();
    screen.getByLabelText("Kind").focus();
    tab();
    // The engine moves on to a stop it counts and this dialog does not: the page behind.
    screen.getByLabelText("Page box").focus();
    expect(focused()).toBe("Name");
    screen.getByLabelText("Kind").focus();
    tab(true);
    screen.getByRole("button", { name: "Open" }).focus();
    expect(focused()).toBe("Save");
  });

  it("knows Shift+Tab as WebKitGTK names it", () => {
    renderScreen(<Page body={body} />);
    openFromButton();
    fireEvent.keyDown(document.activeElement!, { key: "Unidentified", code: "Tab", shiftKey: true });
    expect(focused()).toBe("Save");
    fireEvent.keyDown(document.activeElement!, { key: "Unidentified", code: "KeyQ" });
    expect(focused()).toBe("Save");
  });

  it("keeps a dialog without stops on itself", () => {
    renderScreen(<Page />);
    const { dialog } = openFromButton();
    screen.getByLabelText("Page box").focus();
    tab();
    expect(document.activeElement).toBe(dialog);
    tab(true);
    expect(document.activeElement).toBe(dialog);
  });

  it("acts for the modal on top only: a question over a dialog keeps Tab among its answers", () => {
    const question = { title: "Discard changes?", text: "", stay: "Keep editing", leave: "Discard changes" };
    renderScreen(
      <>
        <Dialog title="Item" busy={false} guard={null} onClose={() => {}}><input aria-label="Name" /></Dialog>
        <LeaveAsk question={question} onStay={() => {}} onLeave={() => {}} />
      </>,
    );
    expect(focused()).toBe("Keep editing");
    tab(true);
    expect(focused()).toBe("Discard changes");
    tab();
    expect(focused()).toBe("Keep editing");
  });

  it("lets go when the dialog closes: the focus goes back to its opener on the page", () => {
    renderScreen(<Page body={body} />);
    const { opener } = openFromButton();
    escapeOn(document.activeElement);
    expect(document.activeElement).toBe(opener);
    screen.getByLabelText("Page box").focus();
    expect(tab()).toBe(true);
    expect(focused()).toBe("Page box");
  });
});

// Every modal of the page is ui/Dialog (or FormDialog around it) or the question LeaveAsk, which keep the
// focus as above: no other source draws a modal of its own.
it("finds no modal drawn outside the dialog machinery", () => {
  const src = resolve(dirname(fileURLToPath(import.meta.url)), "..");
  const files = (dir: string): string[] => readdirSync(dir, { withFileTypes: true }).flatMap((e) => {
    const path = join(dir, e.name);
    if (e.isDirectory()) return e.name === "generated" || e.name === "test" ? [] : files(path);
    return /\.tsx$/.test(e.name) && !/\.test\.tsx$/.test(e.name) ? [path] : [];
  });
  // What draws a modal, in a component's markup.
  const modal = /aria-modal|role="dialog"|role=\{"dialog"\}|<dialog\b|showModal\(|className="[^"]*\b(modal|modal-backdrop)\b(?!-)/;
  const outside = files(src).filter((f) => relative(src, f) !== join("ui", "Dialog.tsx") && modal.test(readFileSync(f, "utf8")));
  expect(outside.map((f) => relative(src, f))).toEqual([]);
  // The machinery's own modals: the dialog and the question, both held by the focus rule.
  const own = readFileSync(join(src, "ui", "Dialog.tsx"), "utf8");
  expect(own.match(/aria-modal="true"/g)).toHaveLength(2);
  expect(own).toContain("useDialogFocus(");
  expect(own).toContain("useTabInside(");
});
