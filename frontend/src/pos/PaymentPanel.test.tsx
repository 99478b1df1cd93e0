// @vitest-environment jsdom
// The payment panel: the split's status with and without credit, the cash
// box's change, the rows a mode button makes, and the promised date.
import { cleanup, fireEvent, screen } from "@testing-library/react";
import { useState } from "react";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { formatDate } from "../format/format";
import { applyRegion, regionForCountry } from "../format/region";
import type { PaymentTotals, PaymentType } from "../generated/bindings";
import { renderScreen } from "../test/render";
import type { Split } from "./logic";
import { PaymentPanel } from "./PaymentPanel";

const types: PaymentType[] = [
  { id: 1, code: "card", name: "Card", isCash: false, isSystem: true, isActive: true },
  { id: 2, code: "cash", name: "Cash", isCash: true, isSystem: true, isActive: true },
];

let seen: { split: Split; tendered: number | null; date: string | null } = { split: null, tendered: null, date: null };

function Panel(props: { amount: number | null; split?: Split; tendered?: number | null; credit: boolean; payments?: PaymentTotals }) {
  const [split, setSplit] = useState<Split>(props.split ?? null);
  const [tendered, setTendered] = useState<number | null>(props.tendered ?? null);
  const [date, setDate] = useState<string | null>(null);
  seen = { split, tendered, date };
  return (
    <PaymentPanel amountToPay={props.amount} payments={props.payments ?? null} paymentTypes={types} split={split}
      onSplit={setSplit} tendered={tendered} onTendered={setTendered} creditAllowed={props.credit}
      promissoryDate={date} onPromissoryDate={setDate} today="2026-12-13" />
  );
}

const status = () => screen.getByTestId("split-status").textContent;

beforeEach(() => applyRegion(regionForCountry("PK", "Asia/Karachi")));
afterEach(cleanup);

describe("payment panel", () => {
  const sixHundredAndThree = [
    { paymentTypeId: 2, amountPaisa: 60_000, reference: "" },
    { paymentTypeId: 1, amountPaisa: 30_000, reference: "" },
  ];
  it.each([
    ["a walk-in", false, "Rs. 100 still to pay"],
    ["a customer with credit", true, "Rs. 100 on account"],
  ])("shows 600 cash and 300 card on a 1000 bill for %s as %j", (_who, credit, text) => {
    renderScreen(<Panel amount={100_000} split={sixHundredAndThree} credit={credit} />);
    expect(status()).toBe(text);
  });

  it.each([
    [110_000, "Rs. 200 too much"],
    [90_000, "Fully paid"],
  ])("with rows adding up to %d shows %j", (paid, text) => {
    renderScreen(<Panel amount={90_000} split={[{ paymentTypeId: 1, amountPaisa: paid, reference: "" }]} credit={false} />);
    expect(status()).toBe(text);
  });

  it.each([
    ["", "—"],
    ["999", "Not enough"],
    ["1000", "Rs. 0"],
    ["1500", "Rs. 500"],
  ])("cash received %j shows the change as %j", (typed, shown) => {
    renderScreen(<Panel amount={100_000} credit={false} />);
    fireEvent.change(screen.getByTestId("cash-received"), { target: { value: typed } });
    expect(screen.getByText("Change").nextElementSibling?.textContent).toBe(shown);
  });

  it("works out no change and no rest before the bill is priced", () => {
    renderScreen(<Panel amount={null} credit={false} />);
    fireEvent.change(screen.getByTestId("cash-received"), { target: { value: "50" } });
    expect(screen.getByText("Change").nextElementSibling?.textContent).toBe("—");
    fireEvent.click(screen.getByRole("button", { name: "Split / card" }));
    expect(status()).toBe("—");
  });

  it("starts a split with one cash row of the whole amount, and adds a row for the rest", () => {
    renderScreen(<Panel amount={100_000} credit={false} />);
    expect(screen.queryByRole("button", { name: "On account" })).toBeNull();
    fireEvent.click(screen.getByRole("button", { name: "Split / card" }));
    expect(seen.split).toEqual([{ paymentTypeId: 2, amountPaisa: 100_000, reference: "" }]);
    fireEvent.change(screen.getByLabelText("Amount 1"), { target: { value: "700" } });
    fireEvent.click(screen.getByRole("button", { name: "Add payment" }));
    expect(seen.split).toEqual([
      { paymentTypeId: 2, amountPaisa: 70_000, reference: "" },
      { paymentTypeId: 2, amountPaisa: 30_000, reference: "" },
    ]);
  });

  it("puts the whole bill on account with a customer and offers the promised date when the preview reports credit", () => {
    const payments = { paidPaisa: 0, creditPaisa: 100_000, cashPaisa: 0, changePaisa: 0 };
    renderScreen(<Panel amount={100_000} credit payments={payments} />);
    fireEvent.click(screen.getByRole("button", { name: "On account" }));
    expect(seen.split).toEqual([]);
    expect(status()).toBe("Rs. 1,000 on account");
    // The date is typed in the shop's own date order; the back end refuses one before today.
    const date = screen.getByLabelText("Promised payment date (optional)") as HTMLInputElement;
    fireEvent.change(date, { target: { value: formatDate("2026-12-20") } });
    expect(seen.date).toBe("2026-12-20");
    fireEvent.change(date, { target: { value: "" } });
    expect(seen.date).toBeNull();
  });
});
