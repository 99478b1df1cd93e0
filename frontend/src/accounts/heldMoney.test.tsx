// @vitest-environment jsdom
// The money forms of the drawer, the books, a customer's account, an
// invoice's tips and a supplier's ledger save nothing while their amount box
// does not read: "500" typed and then "1,5o0" (or "10%") leaves the box
// marked, its submit off, and a press on it sends nothing, never the 150 or
// the 10 read before the slip.
import { cleanup, fireEvent, screen, waitFor } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { applyRegion, regionForCountry } from "../format/region";
import type { CashDay } from "../generated/bindings";
import type { AppStatus } from "../shell/appStatus";
import { api, type ApiMock } from "../test/apiMock";
import { renderScreen } from "../test/render";

vi.mock("../api/commands", () => import("../test/apiMock"));

const { CashEntryDialog, CloseDayDialog, EndShiftDialog } = await import("./CashDialogs");
const { MoneyEntryDialog } = await import("./MoneyDialogs");
const { CustomerAccountDialog } = await import("./CustomerAccountDialog");
const { InvoiceTips } = await import("../sales/InvoiceTips");
const { SupplierLedgerDialog } = await import("../purchasing/SupplierLedgerDialog");
const { PrintHost } = await import("../print/PrintHost");

const manager = {
  session: { id: 1, name: "Owner", username: "owner", role: "manager", authKind: "pin" }, users: [], modules: [], productFields: [],
} as Partial<AppStatus>;

const day = {
  businessDate: "2026-12-13", isToday: true,
  summary: {
    businessDate: "2026-12-13", openingPaisa: 0, openingSource: "entered", openingFrom: null, lines: [],
    cashInPaisa: 0, cashOutPaisa: 0, expectedPaisa: 0, nonCash: [],
  },
  movements: [], entries: [], close: null, shifts: [],
} as unknown as CashDay;

/** A form, the command its submit sends, its amount box and its submit. */
interface Case {
  command: keyof ApiMock;
  open: () => void;
  box: () => Promise<HTMLInputElement>;
  submit: () => Promise<HTMLButtonElement>;
}

const named = (name: string) => () => waitFor(() => {
  const box = document.querySelector<HTMLInputElement>(`input[name="${name}"]`);
  if (!box) throw new Error(`no box ${name}`);
  return box;
});
const button = (name: string) => () => screen.findByRole<HTMLButtonElement>("button", { name });

const cases: [string, Case][] = [
  ["a cash entry", {
    command: "addCashEntry",
    open: () => renderScreen(<CashEntryDialog kind="to_owner" onClose={() => {}} onSaved={() => {}} />),
    box: named("amount"), submit: button("Save"),
  }],
  ["the day close's typed total", {
    command: "closeDay",
    open: () => renderScreen(<CloseDayDialog day={day} onClose={() => {}} onSaved={() => {}} />),
    box: named("counted"), submit: button("Close day"),
  }],
  ["the end of a shift", {
    command: "endShift",
    open: () => renderScreen(<EndShiftDialog onClose={() => {}} onSaved={() => {}} />, { status: manager }),
    box: named("counted"), submit: button("End shift"),
  }],
  ["an expense", {
    command: "saveMoney",
    open: () => {
      api.moneyCategories.mockResolvedValue([{ id: 1, kind: "expense", name: "Rent", isActive: true }]);
      api.listPaymentTypes.mockResolvedValue([]);
      api.listStaff.mockResolvedValue([]);
      renderScreen(<MoneyEntryDialog kind="expense" row={null} today="2026-12-13" onClose={() => {}} onSaved={() => {}} />);
    },
    box: async () => {
      await screen.findByRole("option", { name: "Rent" });
      return named("amount")();
    },
    submit: button("Save"),
  }],
  ["a payment received on account", {
    command: "receivePayment",
    open: () => {
      api.customerAccount.mockResolvedValue({
        customerId: 4, name: "Asad Ali", phone: "", balancePaisa: 50_000, creditLimitPaisa: null, ageing: [50_000, 0, 0, 0], entries: [],
      });
      api.listPaymentTypes.mockResolvedValue([]);
      renderScreen(<PrintHost><CustomerAccountDialog customerId={4} onClose={() => {}} /></PrintHost>, { status: manager });
    },
    box: () => screen.findByRole<HTMLInputElement>("textbox", { name: "Amount" }),
    submit: () => screen.findByTestId<HTMLButtonElement>("account-submit"),
  }],
  ["a tip on an invoice", {
    command: "addTip",
    open: () => {
      api.listStaff.mockResolvedValue([{ id: 2, data: { name: "Asif" } }]);
      api.listTips.mockResolvedValue([]);
      renderScreen(<InvoiceTips invoiceId={7} />);
    },
    box: named("tipAmount"), submit: button("Add tip"),
  }],
  ["a payment to a supplier", {
    command: "paySupplier",
    open: () => {
      api.supplierLedger.mockResolvedValue({ supplierId: 3, name: "Lucky Traders", balancePaisa: 90_000, entries: [] });
      api.listPaymentTypes.mockResolvedValue([]);
      renderScreen(<SupplierLedgerDialog supplierId={3} onClose={() => {}} />, { status: manager });
    },
    box: named("amount"), submit: () => screen.findByRole<HTMLButtonElement>("button", { name: "Pay" }),
  }],
];

beforeEach(() => applyRegion(regionForCountry("PK", "Asia/Karachi")));
afterEach(() => {
  cleanup();
  vi.clearAllMocks();
});

describe("a money form with an amount that does not read", () => {
  it.each(cases)("%s sends nothing", async (_name, c) => {
    c.open();
    const box = await c.box();
    const submit = await c.submit();
    fireEvent.change(box, { target: { value: "500" } });
    await waitFor(() => expect(submit.disabled).toBe(false));
    for (const slip of ["1,5o0", "10%"]) {
      fireEvent.change(box, { target: { value: slip } });
      expect(box.getAttribute("aria-invalid")).toBe("true");
      await waitFor(() => expect(submit.disabled).toBe(true));
      fireEvent.click(submit);
      fireEvent.submit(submit.closest("form") ?? submit);
    }
    expect(api[c.command]).not.toHaveBeenCalled();
  });
});
