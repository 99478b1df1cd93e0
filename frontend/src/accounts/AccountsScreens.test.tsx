// @vitest-environment jsdom
// The accounts screens on a fake command layer: the close counts notes and
// sends every denomination, the cash tab's buttons follow the day and the
// role, a reopened day shows its reason and its old count only as the last
// close's (on screen and printed), the money list totals the whole
// filter, the tips tab pays out by staff member, and a money entry and the
// cash tab's forms kept for their user open again only where they still fit.
import { act, cleanup, fireEvent, screen, waitFor, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { applyRegion, regionForCountry } from "../format/region";
import type { CashDay, CashLine, Permissions, ShopProfileView } from "../generated/bindings";
import type { AppStatus } from "../shell/appStatus";
import { api } from "../test/apiMock";
import { renderScreen } from "../test/render";
import { expectTypedBack, keptFormWays, typeInEvery } from "../test/keptBoxes";
import { makeKeptDrafts } from "../ui/keptDrafts";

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

describe("a money entry and the cash tab's forms kept for their user", () => {
  const as = (id: number, role: "admin" | "manager" | "cashier" = "cashier", perms: Partial<Permissions> = {}) =>
    ({ ...status(role, perms), session: { ...status(role).session!, id } } as Partial<AppStatus>);
  const box = (name: string) => document.querySelector<HTMLInputElement>(`[name="${name}"]`)!;
  const type = (name: string, value: string) => fireEvent.change(box(name), { target: { value } });
  // The stores share the page's storage: each case starts with none kept.
  beforeEach(() => localStorage.clear());

  it("opens an expense again in its own book for the same user only; a correction needs the right to correct", async () => {
    api.moneyCategories.mockResolvedValue([{ id: 1, kind: "expense", name: "Rent", isActive: true }]);
    api.listPaymentTypes.mockResolvedValue([]);
    api.listStaff.mockResolvedValue([]);
    api.listMoney.mockResolvedValue({ rows: [], total: 0, amountPaisa: 0 });
    const drafts = makeKeptDrafts();
    const tab = (kind: "expense" | "revenue", id: number, perms: Partial<Permissions> = {}) =>
      renderScreen(<MoneyTab kind={kind} today="2026-12-13" />, { status: as(id, "cashier", perms), keptDrafts: drafts });
    tab("expense", 1);
    fireEvent.click(await screen.findByTestId("add-expense"));
    type("amount", "750");
    type("description", "Generator fuel");
    cleanup();

    for (const [kind, id] of [["expense", 2], ["revenue", 1]] as const) {
      tab(kind, id);
      await screen.findByTestId(`money-tab-${kind}`);
      expect(screen.queryByTestId("money-entry-dialog")).toBeNull();
      cleanup();
    }

    tab("expense", 1);
    const dialog = await screen.findByTestId("money-entry-dialog");
    expect(box("amount").value).toBe("750");
    expect(box("description").value).toBe("Generator fuel");
    // Still a change: Cancel asks, and discarding forgets the draft.
    fireEvent.click(within(dialog).getByRole("button", { name: "Cancel" }));
    fireEvent.click(screen.getByRole("button", { name: "Discard changes" }));
    expect(screen.queryByTestId("money-entry-dialog")).toBeNull();
    expect(drafts.find(1, "expenseEntry")).toBeNull();
    cleanup();

    // A correction typed by a user who may correct, read back after that right was taken away, stays shut.
    const row = { id: 4, businessDate: "2026-12-13", categoryId: 1, category: "Rent", amountPaisa: 20_000, paymentTypeId: 1,
      paymentType: "Cash", reference: "", description: "Tea", staffId: null, staff: null, recurring: "none",
      fromRecurring: false, createdBy: "Owner" };
    api.listMoney.mockResolvedValue({ rows: [row], total: 1, amountPaisa: 20_000 });
    tab("expense", 1, { canEditExpense: true });
    fireEvent.click(await screen.findByRole("button", { name: "Edit" }));
    type("reason", "typed twice");
    cleanup();
    tab("expense", 1);
    await screen.findByText("Tea");
    expect(screen.queryByTestId("money-entry-dialog")).toBeNull();
    cleanup();
    api.saveMoney.mockResolvedValue({});
    tab("expense", 1, { canEditExpense: true });
    await screen.findByTestId("money-entry-dialog");
    expect(box("reason").value).toBe("typed twice");
    fireEvent.click(screen.getByRole("button", { name: "Save" }));
    await waitFor(() => expect(api.saveMoney).toHaveBeenCalledWith("expense", 4, expect.objectContaining({ amountPaisa: 20_000 }),
      "typed twice"));
    await waitFor(() => expect(screen.queryByTestId("money-entry-dialog")).toBeNull());
    expect(drafts.find(1, "expenseEntry")).toBeNull();
  });

  it("opens a counted close again with its notes for the same user only, and the close forgets it", async () => {
    api.cashDay.mockResolvedValue(cashDay());
    api.closeDay.mockResolvedValue(cashDay());
    const drafts = makeKeptDrafts();
    const tab = (id: number) => renderScreen(<PrintHost><CashTab today="2026-12-13" /></PrintHost>,
      { status: as(id), keptDrafts: drafts });
    tab(1);
    fireEvent.click(await screen.findByRole("button", { name: "Close day" }));
    fireEvent.change(screen.getByLabelText("How many Rs. 5,000"), { target: { value: "3" } });
    type("note", "one torn note");
    cleanup();

    tab(2);
    await screen.findByTestId("cash-summary");
    expect(screen.queryByTestId("close-day-dialog")).toBeNull();
    cleanup();

    tab(1);
    const dialog = await screen.findByTestId("close-day-dialog");
    expect((within(dialog).getByLabelText("How many Rs. 5,000") as HTMLInputElement).value).toBe("3");
    expect(within(dialog).getByTestId("close-counted").textContent).toBe("Rs. 15,000");
    expect(box("note").value).toBe("one torn note");
    fireEvent.click(within(dialog).getByRole("button", { name: "Close day" }));
    await waitFor(() => expect(api.closeDay).toHaveBeenCalledWith(expect.objectContaining({
      businessDate: "2026-12-13", countedPaisa: 1_500_000, note: "one torn note",
    })));
    await waitFor(() => expect(screen.queryByTestId("close-day-dialog")).toBeNull());
    expect(drafts.find(1, "dayClose")).toBeNull();
  });

  const shift = { id: 3, userId: 1, userName: "Owner", startedAt: "2026-12-13T04:00:00.000Z", endedAt: null, openingPaisa: 0,
    expectedPaisa: 0, countedPaisa: null, handedTo: null, note: "" };
  const closedDay = { close: { status: "closed", expectedPaisa: 0, countedPaisa: 0, differencePaisa: 0, denominations: [],
    note: "", closedAt: "x", closedBy: null, reopenedAt: null, reopenReason: null } } as Partial<CashDay>;
  const entry = { businessDate: "2026-12-13", kind: "to_owner", fields: { amount: 50_000, note: "" } };
  it.each([
    ["an entry on today's open day", "cashier", "cashEntry", { ...entry, fields: { amount: 50_000, note: "rent" } }, {},
      "cash-entry-dialog"],
    ["an entry once the day is closed", "cashier", "cashEntry", entry, closedDay, null],
    ["an entry typed on the day before", "cashier", "cashEntry", { ...entry, businessDate: "2026-12-12" }, {}, null],
    ["an entry on a day that is not today", "cashier", "cashEntry", entry, { isToday: false }, null],
    ["a cashier's close of another day", "cashier", "dayClose",
      { businessDate: "2026-12-12", fields: { counts: {}, typed: 50_000, note: "" } }, {}, null],
    // A count under a note the shop no longer has is dropped: the typed total stands.
    ["a manager's close of another day, on that day", "manager", "dayClose",
      { businessDate: "2026-12-12", fields: { counts: { 300: "5" }, typed: 50_000, note: "" } },
      { businessDate: "2026-12-12", isToday: false }, "close-day-dialog"],
    ["a shift's end while it is open", "cashier", "shiftEnd", { shiftId: 3, fields: { counted: 50_000, handedTo: null } },
      { shifts: [shift] }, "end-shift-dialog"],
    ["a shift's end once another shift is open", "cashier", "shiftEnd", { shiftId: 2, fields: { counted: 50_000, handedTo: null } },
      { shifts: [shift] }, null],
  ] as const)("the kept dialog for %s", async (_what, role, form, kept, day, opened) => {
    const read = day as Partial<CashDay>;
    api.cashDay.mockImplementation(async (date: string | null) =>
      cashDay(date === null || date === read.businessDate ? read : { businessDate: date }));
    const drafts = makeKeptDrafts();
    drafts.keep(1, form, kept);
    renderScreen(<PrintHost><CashTab today="2026-12-13" /></PrintHost>, { status: as(1, role), keptDrafts: drafts });
    await screen.findByTestId("cash-summary");
    for (const id of ["cash-entry-dialog", "close-day-dialog", "end-shift-dialog"]) {
      if (id === opened) expect(await screen.findByTestId(id)).toBeTruthy();
      else expect(screen.queryByTestId(id)).toBeNull();
    }
    if (opened) expect(box(form === "cashEntry" ? "amount" : "counted").value).toBe("500");
    if (opened === "close-day-dialog") expect(screen.getByRole("heading").textContent).toContain("12-12-2026");
    // One that no longer fits is forgotten.
    expect(drafts.find(1, form) === null).toBe(opened === null);
  });
});

describe("a kept expense keeps what each of its boxes showed", () => {
  const kept = keptFormWays();
  const openTab = () => renderScreen(<MoneyTab kind="expense" today="2026-12-13" />, { status: status("cashier"), keptDrafts: kept.drafts() });

  it.each(kept.table)("typed with refused texts: %s, comes back as typed after %s", async (refused, _way, back) => {
    api.moneyCategories.mockResolvedValue([{ id: 1, kind: "expense", name: "Rent", isActive: true }]);
    api.listPaymentTypes.mockResolvedValue([]);
    api.listStaff.mockResolvedValue([]);
    api.listMoney.mockResolvedValue({ rows: [], total: 0, amountPaisa: 0 });
    kept.fresh();
    openTab();
    fireEvent.click(await screen.findByTestId("add-expense"));
    const dialog = await screen.findByTestId("money-entry-dialog");
    fireEvent.change(dialog.querySelector('[name="description"]')!, { target: { value: "Generator fuel" } });
    const typed = typeInEvery(dialog, refused);
    expect(typed.length).toBeGreaterThan(0);
    await act(async () => undefined);
    cleanup();
    back();
    openTab();
    const again = await screen.findByTestId("money-entry-dialog");
    await expectTypedBack(again, typed, refused, () => within(again).getByRole("button", { name: "Save" }) as HTMLButtonElement);
  });
});
