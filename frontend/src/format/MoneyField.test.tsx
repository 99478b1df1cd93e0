// @vitest-environment jsdom
import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { useState } from "react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { MoneyField, moneyWants, readMoneyText } from "./MoneyField";
import { regionForCountry } from "./region";

afterEach(cleanup);

function Owner(props: { start: number | null; optional?: boolean; onValue: (v: number | null) => void; onValidity?: (v: boolean) => void }) {
  const [value, setValue] = useState<number | null>(props.start);
  return (
    <>
      <MoneyField aria-label="amount" value={value} optional={props.optional} onValidity={props.onValidity}
        onChange={(v) => { setValue(v); props.onValue(v); }} />
      <button type="button" onClick={() => setValue(99900)}>set</button>
    </>
  );
}

const input = () => screen.getByLabelText("amount") as HTMLInputElement;
const type = (text: string) => fireEvent.change(input(), { target: { value: text } });

describe("MoneyField", () => {
  it("starts with the entry text of its value and reports typed amounts", () => {
    const onValue = vi.fn();
    render(<Owner start={125050} onValue={onValue} />);
    expect(input().value).toBe("1250.50");
    type("1,250");
    expect(onValue).toHaveBeenLastCalledWith(125000);
    expect(input().value).toBe("1,250"); // the typed text stays as typed
    expect(input().getAttribute("aria-invalid")).toBe("false");
  });

  it("marks unreadable, negative and (when required) empty texts invalid and keeps the owner's value", () => {
    const onValue = vi.fn();
    const onValidity = vi.fn();
    render(<Owner start={500} onValue={onValue} onValidity={onValidity} />);
    for (const text of ["abc", "-5", "", "1.234", "16o", "10%", "1,5o0", "$45"]) {
      type(text);
      expect(input().getAttribute("aria-invalid"), text).toBe("true");
    }
    expect(onValue).not.toHaveBeenCalled();
    expect(onValidity).toHaveBeenLastCalledWith(false);
  });

  it("takes its whole content on focus, so typing replaces the 0 instead of adding to it", () => {
    render(<Owner start={0} onValue={() => undefined} />);
    const box = input();
    fireEvent.focus(box);
    expect([box.selectionStart, box.selectionEnd]).toEqual([0, 1]);
    // The release of the click that gave the focus keeps the selection ...
    const first = new MouseEvent("mouseup", { bubbles: true, cancelable: true });
    box.dispatchEvent(first);
    expect(first.defaultPrevented).toBe(true);
    // ... a later click places the caret as usual.
    const second = new MouseEvent("mouseup", { bubbles: true, cancelable: true });
    box.dispatchEvent(second);
    expect(second.defaultPrevented).toBe(false);
  });

  it("reads the shop's currency mark with grouping as the amount", () => {
    const onValue = vi.fn();
    render(<Owner start={null} optional onValue={onValue} />);
    type("Rs 45,000");
    expect(onValue).toHaveBeenLastCalledWith(4500000);
    expect(input().getAttribute("aria-invalid")).toBe("false");
  });

  it("tells its owner it reads again when the owner's new value replaces a refused text", () => {
    const onValidity = vi.fn();
    render(<Owner start={500} onValue={() => {}} onValidity={onValidity} />);
    type("10%");
    expect(onValidity).toHaveBeenLastCalledWith(false);
    fireEvent.click(screen.getByText("set"));
    expect(input().value).toBe("999");
    expect(input().getAttribute("aria-invalid")).toBe("false");
    expect(onValidity).toHaveBeenLastCalledWith(true);
  });

  it("reports no amount for an empty optional field", () => {
    const onValue = vi.fn();
    render(<Owner start={500} optional onValue={onValue} />);
    type("");
    expect(onValue).toHaveBeenLastCalledWith(null);
    expect(input().getAttribute("aria-invalid")).toBe("false");
  });

  it("takes a new value from the owner that the text does not already mean", () => {
    render(<Owner start={500} onValue={() => {}} />);
    type("12");
    fireEvent.click(screen.getByText("set"));
    expect(input().value).toBe("999");
  });

  it.each([
    ["an amount", "1,250", false, null],
    ["empty when optional", "", true, null],
    ["empty when required", " ", false, "validation.amountNeeded"],
    ["a word", "abc", true, "validation.amountAs"],
    ["a letter touching the digits", "5o0", true, "validation.amountAs"],
    ["below zero", "-5", true, "validation.amountZeroOrMore"],
    ["Urdu digits", "۵۰۰", false, null],
    ["a percentage", "10%", true, "validation.amountNotPercent"],
    ["a letter among grouped digits", "1,5o0", false, "validation.amountAs"],
    ["another region's currency", "$45", false, "validation.amountAs"],
    ["the shop's own currency, grouped", "Rs 45,000", false, null],
  ])("says what it wants for %s", (_name, text, optional, key) => {
    const wants = moneyWants(text, optional, regionForCountry("PK", "Asia/Karachi"));
    expect(wants?.key ?? null).toBe(key);
    if (wants) expect(wants.example).toBe("1250");
  });

  it.each([
    ["a shop with no fraction of its currency", regionForCountry("PK", "Asia/Karachi"), "1250"],
    ["a shop with cents", regionForCountry("KE", "Africa/Nairobi"), "1250.50"],
    ["a shop writing a decimal comma", regionForCountry("DE", "Europe/Berlin"), "1250,50"],
  ])("gives its example as %s writes amounts, and reads that example back", (_name, region, example) => {
    expect(moneyWants("abc", false, region)?.example).toBe(example);
    expect(readMoneyText(example, false, region).valid).toBe(true);
  });
});
