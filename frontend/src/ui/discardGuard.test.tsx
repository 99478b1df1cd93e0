// @vitest-environment jsdom
// The question before a form with changes is thrown away: what counts as a
// change, and the three ways out of a form dialog (Escape, a press outside,
// Cancel) with the two answers.
import { cleanup, fireEvent, screen } from "@testing-library/react";
import { useState } from "react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { FormDialog } from "./Dialog";
import { formChanged } from "./discardGuard";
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
