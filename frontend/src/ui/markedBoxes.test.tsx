// @vitest-environment jsdom
// The marked boxes: marking and unmarking keep the same set when nothing
// changes, each box's callback is one function for the form's life, and a
// box that stops reading holds the save in the event it is typed.
import { act, cleanup, fireEvent, renderHook, screen } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";
import { MoneyField } from "../format/MoneyField";
import { renderScreen } from "../test/render";
import { markBox, unmarkPrefix, useMarkedBoxes } from "./markedBoxes";

afterEach(cleanup);

describe("markBox and unmarkPrefix", () => {
  const marked: ReadonlySet<string> = new Set(["cost", "variant:1", "variant:2"]);

  it.each([
    ["marks a box that reads no more", "retail", false, ["cost", "variant:1", "variant:2", "retail"]],
    ["unmarks a box that reads again", "cost", true, ["variant:1", "variant:2"]],
  ])("%s", (_, key, valid, expected) => {
    const next = markBox(marked, key, valid);
    expect([...next]).toEqual(expected);
    expect(marked.size).toBe(3);
  });

  it("answers the same set when the mark is already so", () => {
    expect(markBox(marked, "cost", false)).toBe(marked);
    expect(markBox(marked, "retail", true)).toBe(marked);
    expect(unmarkPrefix(marked, "pack:")).toBe(marked);
    expect([...unmarkPrefix(marked, "variant:")]).toEqual(["cost"]);
  });
});

describe("useMarkedBoxes", () => {
  it("gives each box one callback for the form's life, and forgets every mark on clear", () => {
    const { result, rerender } = renderHook(() => useMarkedBoxes());
    const cost = result.current.validity("cost");
    expect(result.current.validity("retail")).not.toBe(cost);
    act(() => cost(false));
    rerender();
    expect(result.current.validity("cost")).toBe(cost);
    expect(result.current.anyInvalid).toBe(true);
    expect([...result.current.invalid]).toEqual(["cost"]);
    const before = result.current.invalid;
    act(() => cost(false));
    expect(result.current.invalid).toBe(before);
    act(() => result.current.clear());
    expect(result.current.anyInvalid).toBe(false);
    act(() => result.current.validity("retail")(false));
    act(() => cost(true));
    expect([...result.current.invalid]).toEqual(["retail"]);
  });

  it("holds the save in the same event the box stops reading, and lets it go when it reads again", () => {
    function Form() {
      const { anyInvalid, validity } = useMarkedBoxes();
      return (
        <form>
          <MoneyField name="price" value={100} onChange={() => {}} onValidity={validity("price")} />
          <button type="submit" disabled={anyInvalid}>Save</button>
        </form>
      );
    }
    const { container } = renderScreen(<Form />);
    const box = container.querySelector<HTMLInputElement>('input[name="price"]')!;
    fireEvent.change(box, { target: { value: "12.3.4" } });
    expect(screen.getByRole<HTMLButtonElement>("button", { name: "Save" }).disabled).toBe(true);
    fireEvent.change(box, { target: { value: "12.5" } });
    expect(screen.getByRole<HTMLButtonElement>("button", { name: "Save" }).disabled).toBe(false);
  });
});
