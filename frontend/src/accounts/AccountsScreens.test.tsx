// @vitest-environment jsdom
// The accounts screens on a fake command layer: the close counts notes and
// sends every denomination, the cash tab's buttons follow the day and the
// role, a reopened day shows its reason and its old count only as the last
// close's (on screen and printed), the money list totals the whole
// filter, and the tips tab pays out by staff member.
import { cleanup, fireEvent, screen, waitFor, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { applyRegion, regionForCountry } from "../format/region";
import type { CashDay, CashLine, Permissions, ShopProfileView } from "../generated/bindings";
import type { AppStatus } from "../shell/appStatus";
import { api } from "../test/apiMock";
import { renderScreen } from "../test/render";

vi.mock("../api/commands", () => import("../test/apiMock"));

const { CloseDayDialog } = await import("./CashDialogs");
const { CashTab } = await import("./CashTab");
const { MoneyTab } = await import("./MoneyTab");
const { TipsTab } = await import("./TipsTab");
const { PrintHost } = await import("../print/PrintHost");
const { CashReportPrint } = await import("../print/CashReportPrint");

const kinds = ["sales", "receipts", "revenue", "tips_in", "from_owner", "other_in", "returns", "exchange_refunds", "refunds",
  "expenses", "supplier_payments", "cash_purchases", "tips_out", "to_owner", "other_out"];

function cashDay(over: Partial<CashDay> = {}): CashDay {
  const lines: CashLine[] = kinds.map((kind) => ({ kind, amountPaisa: kind === "sales" ? 540_000 : 0, count: kind === "sales" ? 1 : 0 }));
  return {
    businessDate: "2026-12-13", isToday: true,
    summary: {
      businessDate: "2026-12-13", openingPaisa: 1_000_000, openingSource: "entered", openingFrom: null, lines,
      cashInPaisa: 540_000, cashOutPaisa: 0, expectedPaisa: 1_540_000, nonCash: [],
    },
    movements: [], entries: [], close: null, shifts: [], ...over,
  };
}

function status(role: "admin" | "manager" | "cashier", perms: Partial<Permissions> = {}): Partial<AppStatus> {
  return {
    session: { id: 1, name: "Owner", username: "owner", role, authKind: "pin" },
    permissions: perms as Permissions, users: [], modules: [],
  } as Partial<AppStatus>;
}

beforeEach(() => {
  applyRegion(regionForCountry("PK", "Asia/Karachi"));
});
afterEach(() => {
  cleanup();
  vi.clearAllMocks();
});

describe("the close", () => {
  it("counts the typed notes, hides the typed total and sends every denomination", async () => {
    api.closeDay.mockResolvedValue(cashDay());
    const onSaved = vi.fn();
    renderScreen(<CloseDayDialog day={cashDay()} onClose={() => {}} onSaved={onSaved} />);
    const dialog = screen.getByTestId("close-day-dialog");
    expect(within(dialog).getByRole("button", { name: "Close day" })).toHaveProperty("disabled", true);
    fireEvent.change(within(dialog).getByLabelText("How many Rs. 5,000"), { target: { value: "3" } });
    fireEvent.change(within(dialog).getByLabelText("How many Rs. 100"), { target: { value: "2x" } });
    expect(within(dialog).getByTestId("close-counted").textContent).toBe("Rs. 15,200");
    expect(within(dialog).queryByLabelText("Cash counted")).toBeNull();
    expect(dialog.textContent).toContain("Short");
    fireEvent.click(within(dialog).getByRole("button", { name: "Close day" }));
    await waitFor(() => expect(onSaved).toHaveBeenCalled());
    const sent = api.closeDay.mock.calls[0][0];
    expect(sent.countedPaisa).toBe(1_520_000);
    expect(sent.denominations[0]).toEqual({ valuePaisa: 500_000, count: 3 });
    expect(sent.denominations.find((d: { valuePaisa: number }) => d.valuePaisa === 10_000)).toEqual({ valuePaisa: 10_000, count: 2 });
    expect(sent.denominations.every((d: { count: number }) => d.count >= 0)).toBe(true);
  });
});

describe("the cash tab", () => {
  it("offers the entries and the close on today's open day, and a reopen to the admin of a closed one", async () => {
    api.cashDay.mockResolvedValue(cashDay());
    renderScreen(<PrintHost><CashTab today="2026-12-13" /></PrintHost>, { status: status("cashier") });
    await screen.findByTestId("cash-summary");
    expect(screen.getByTestId("day-badge").textContent).toContain("open");
    expect(screen.getByTestId("cash-entry-opening")).toBeTruthy();
    expect(screen.getByRole("button", { name: "Close day" })).toBeTruthy();
    expect(screen.getByTestId("expected-cash").textContent).toBe("Rs. 15,400");
    cleanup();

    api.cashDay.mockResolvedValue(cashDay({
      close: { status: "reopened", expectedPaisa: 0, countedPaisa: 1_520_000, differencePaisa: -20_000, denominations: [],
        note: "", closedAt: "2026-12-13T10:00:00.000Z", closedBy: "Owner", reopenedAt: "x", reopenReason: "counted again" },
    }));
    renderScreen(<PrintHost><CashTab today="2026-12-13" /></PrintHost>, { status: status("admin") });
    await screen.findByTestId("reopened");
    expect(screen.getByTestId("reopened").textContent).toBe("Reopened: counted again");
    // The old count is not shown as today's: only as the last close's, with that close's expected cash.
    expect(screen.queryByTestId("counted-cash")).toBeNull();
    expect(screen.getByTestId("cash-summary").textContent).not.toContain("Difference");
    expect(screen.getByTestId("last-close").textContent).toMatch(
      /^At the last close \(.+\): counted Rs\. 15,200 against Rs\. 0 expected, difference Rs\. -200$/);
    expect(screen.queryByRole("button", { name: "Reopen" })).toBeNull();
    cleanup();

    api.cashDay.mockResolvedValue(cashDay({
      close: { status: "closed", expectedPaisa: 0, countedPaisa: 0, differencePaisa: 0, denominations: [], note: "",
        closedAt: "x", closedBy: null, reopenedAt: null, reopenReason: null },
    }));
    renderScreen(<PrintHost><CashTab today="2026-12-13" /></PrintHost>, { status: status("manager") });
    await screen.findByTestId("cash-summary");
    expect(screen.queryByTestId("cash-entry-opening")).toBeNull();
    expect(screen.queryByRole("button", { name: "Reopen" })).toBeNull();
    expect(screen.queryByRole("button", { name: "Close day" })).toBeNull();
  });

  it("prints a reopened day's count as the last close's, beside that close's expected cash", () => {
    const shop = { profile: { shopName: "Rafiq Autos" } as ShopProfileView["profile"], logoDataUrl: null };
    const reopened = cashDay({
      close: { status: "reopened", expectedPaisa: 1_540_000, countedPaisa: 1_520_000, differencePaisa: -20_000,
        denominations: [], note: "", closedAt: "2026-12-13T10:00:00.000Z", closedBy: "Owner", reopenedAt: "x",
        reopenReason: "counted again" },
    });
    renderScreen(<CashReportPrint day={reopened} shop={shop} />);
    const text = screen.getByTestId("cash-report").textContent ?? "";
    expect(text).toMatch(/Counted at the last close \(.+\)Rs\. 15,200/);
    expect(text).toMatch(/Difference at the last close \(.+\)Rs\. -200/);
    expect(text).not.toMatch(/CountedRs/);
  });
});

describe("the money and tips tabs", () => {
  it("totals every matching entry and hides the actions the user may not take", async () => {
    api.moneyCategories.mockResolvedValue([{ id: 1, kind: "expense", name: "Rent", isActive: true }]);
    api.listMoney.mockResolvedValue({
      rows: [{ id: 4, businessDate: "2026-12-13", categoryId: 1, category: "Rent", amountPaisa: 20_000, paymentTypeId: 1,
        paymentType: "Cash", reference: "", description: "Tea", staffId: null, staff: null, recurring: "monthly",
        fromRecurring: false, createdBy: "Owner" }],
      total: 250, amountPaisa: 5_000_000,
    });
    renderScreen(<MoneyTab kind="expense" today="2026-12-13" />, { status: status("cashier", { canSeeExpenses: true }) });
    await screen.findByText("250 entries · Rs. 50,000");
    expect(screen.getByText("1st of every month")).toBeTruthy();
    expect(screen.queryByRole("button", { name: "Edit" })).toBeNull();
    expect(api.listMoney.mock.calls[0][1]).toMatchObject({ dateFrom: "2026-12-01", dateTo: "2026-12-13", limit: 200, offset: 0 });
  });

  it("groups the unpaid tips and pays one person out", async () => {
    api.listTips.mockResolvedValue([
      { id: 1, invoiceId: 1, invoiceNo: "INV-1", businessDate: "2026-12-13", staffId: 2, staff: "Asif", amountPaisa: 10_000, paidOutDate: null },
      { id: 2, invoiceId: 1, invoiceNo: "INV-1", businessDate: "2026-12-13", staffId: 2, staff: "Asif", amountPaisa: 5_000, paidOutDate: null },
    ]);
    api.payTips.mockResolvedValue([]);
    renderScreen(<TipsTab />, { status: status("manager") });
    await screen.findByText("2 tips");
    fireEvent.click(screen.getByRole("button", { name: "Pay out" }));
    await screen.findByText("No tips waiting to be paid.");
    expect(api.payTips).toHaveBeenCalledWith(2);
  });
});
