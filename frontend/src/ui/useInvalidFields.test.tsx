// @vitest-environment jsdom
// The held save: which boxes count as invalid, how each is named, what it
// wants, and that a box turning red or back on its own is seen.
import { act, cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { useRef, useState } from "react";
import { afterEach, describe, expect, it } from "vitest";
import { readInvalidFields, useInvalidFields } from "./useInvalidFields";
import { renderScreen } from "../test/render";

afterEach(cleanup);

describe("readInvalidFields", () => {
  it("names each marked box once, by its aria-label, its label or its name, with what it wants", () => {
    const { container } = render(
      <div>
        <input aria-label="Qty of Tea" aria-invalid="true" data-invalid-reason="whole numbers only" />
        <label><span>Expiry</span> <input aria-invalid="true" data-invalid-reason="a date" /></label>
        <label><span>Expiry</span> <input aria-invalid="true" data-invalid-reason="a date" /></label>
        <label htmlFor="cost">Cost price</label><input id="cost" aria-invalid="true" />
        <textarea name="serials" aria-invalid="true" />
        <input aria-label="Fine" aria-invalid="false" />
        <input aria-label="Plain" />
      </div>,
    );
    expect(readInvalidFields(container)).toEqual([
      { name: "Qty of Tea", reason: "whole numbers only" },
      { name: "Expiry", reason: "a date" },
      { name: "Cost price", reason: "" },
      { name: "serials", reason: "" },
    ]);
    expect(readInvalidFields(null)).toEqual([]);
  });
});

/** A box that marks itself as it is typed in, as the shared entry boxes do, without telling its form. */
function SelfMarkingBox() {
  const [text, setText] = useState("");
  const bad = text !== "" && !/^\d+$/.test(text);
  return <input aria-label="Count" aria-invalid={bad} data-invalid-reason={bad ? "digits only" : undefined}
    value={text} onChange={(e) => setText(e.target.value)} />;
}

function HeldForm() {
  const box = useRef<HTMLDivElement>(null);
  const { fields, reason } = useInvalidFields(box);
  return (
    <div ref={box}>
      <SelfMarkingBox />
      <button type="button" disabled={fields.length > 0}>Save</button>
      {reason && <p data-testid="why">{reason}</p>}
    </div>
  );
}

describe("useInvalidFields", () => {
  it("holds the save with the reason while a box is marked, and lets it go once corrected", async () => {
    renderScreen(<HeldForm />);
    const save = screen.getByRole("button", { name: "Save" }) as HTMLButtonElement;
    expect(save.disabled).toBe(false);
    act(() => { fireEvent.change(screen.getByLabelText("Count"), { target: { value: "1.5" } }); });
    await waitFor(() => expect(screen.getByTestId("why").textContent)
      .toBe("Not saved until these boxes are corrected: Count (digits only)."));
    expect(save.disabled).toBe(true);
    act(() => { fireEvent.change(screen.getByLabelText("Count"), { target: { value: "15" } }); });
    await waitFor(() => expect(screen.queryByTestId("why")).toBeNull());
    expect(save.disabled).toBe(false);
  });
});
