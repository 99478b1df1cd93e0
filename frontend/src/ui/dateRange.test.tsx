// @vitest-environment jsdom
// Every screen with a From/To pair on a fake command layer: a From typed
// after the To stays in its box, is refused in the back end's words, runs
// nothing and leaves no figure of the range before on screen; putting the
// From back in order runs the range and shows its figures again.
import { cleanup, fireEvent, screen, waitFor } from "@testing-library/react";
import type { Mock } from "vitest";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { applyRegion, regionForCountry } from "../format/region";
import type { Report } from "../generated/bindings";
import { api } from "../test/apiMock";
import { renderScreen } from "../test/render";
import { rangeReversed } from "./dateRange";

vi.mock("../api/commands", () => import("../test/apiMock"));
const { Reports } = await import("../reports/Reports");
const { Sales } = await import("../sales/Sales");
const { MoneyTab } = await import("../accounts/MoneyTab");
const { RecoveryTab } = await import("../accounts/RecoveryTab");
const { PrintHost } = await import("../print/PrintHost");

const REFUSAL = "Check the dates (from must not be after to).";
const cell = (text: string | null, value: number | null) => ({ text, value });
const salesReport = (): Report => ({
  id: "sales", dateFrom: "2026-12-13", dateTo: "2026-12-13", undated: false, costHidden: false,
  columns: [{ key: "invoice", kind: "text", total: false }, { key: "total", kind: "money", total: true }],
  rows: [[cell("INV-1", null), cell(null, 120_000)]], totals: [cell("1", null), cell(null, 120_000)],
});
const owner = {
  session: { id: 1, name: "Owner", username: "owner", role: "admin", authKind: "pin" }, permissions: null, users: [],
  modules: [], industry: "general_store", region: regionForCountry("PK", "Asia/Karachi"),
};

interface Case {
  name: string;
  open: () => void;
  /** The call that runs the range; its calls are searched for the reversed day. */
  command: () => Mock;
  /** The box of From, once the screen shows it. */
  from: () => Promise<HTMLInputElement>;
  /** The figures of the range on screen, or null. */
  figures: () => HTMLElement | null;
}

const byName = (name: string) => async () => {
  await waitFor(() => expect(document.querySelector(`input[name="${name}"]`)).not.toBeNull());
  return document.querySelector<HTMLInputElement>(`input[name="${name}"]`)!;
};
const byLabel = (label: string) => async () => (await screen.findAllByLabelText(label))[0] as HTMLInputElement;

const cases: Case[] = [
  {
    name: "reports",
    open: () => renderScreen(<PrintHost><Reports /></PrintHost>, { route: "/reports", status: owner as never }),
    command: () => api.runReport,
    from: async () => {
      fireEvent.click(await screen.findByTestId("preset-custom"));
      return byName("from")();
    },
    figures: () => screen.queryByTestId("report-table"),
  },
  {
    name: "analytics",
    open: () => renderScreen(<Reports />, { route: "/reports?tab=analytics", status: owner as never }),
    command: () => api.analytics,
    from: byName("from"),
    figures: () => document.querySelector(".stat-tiles"),
  },
  {
    name: "sales list",
    open: () => renderScreen(<PrintHost><Sales /></PrintHost>, { route: "/sales", status: owner as never }),
    command: () => api.listInvoices,
    from: async () => (await screen.findByTestId("date-from")) as HTMLInputElement,
    figures: () => screen.queryByTestId("invoice-table"),
  },
  {
    name: "expenses",
    open: () => renderScreen(<MoneyTab kind="expense" today="2026-12-13" />, { status: owner as never }),
    command: () => api.listMoney,
    from: byLabel("From"),
    figures: () => document.querySelector(".money-total"),
  },
  {
    name: "recovery",
    open: () => renderScreen(<RecoveryTab today="2026-12-13" />, { status: owner as never }),
    command: () => api.recovery,
    from: byLabel("From"),
    figures: () => screen.queryByTestId("recovery-sum"),
  },
];

beforeEach(() => {
  applyRegion(regionForCountry("PK", "Asia/Karachi"));
  api.posContext.mockResolvedValue({ today: "2026-12-13", paymentTypes: [], staff: [] });
  api.listReports.mockResolvedValue([{ id: "sales", group: "sales", undated: false }]);
  api.runReport.mockResolvedValue(salesReport());
  api.searchCustomers.mockResolvedValue({ rows: [], total: 0 });
  api.listStaff.mockResolvedValue([]);
  api.analytics.mockResolvedValue({
    months: [], topCustomers: [], customers: 3, repeatRateBp: 5000, averagePaisa: 40_000, salesPaisa: 120_000,
    brands: { ...salesReport(), rows: [] },
  });
  api.listInvoices.mockResolvedValue({
    rows: [{
      id: 7, invoiceNo: "INV-00007", businessDate: "2026-12-13", createdAt: "2026-12-13T10:15:00+05:00", customerName: null,
      customerPhone: null, regNo: null, items: 1, totalPaisa: 120_000, paidPaisa: 120_000, creditPaisa: 0, returnedPaisa: 0,
      createdByName: "Owner", deleted: false,
    }],
    total: 1,
  });
  api.moneyCategories.mockResolvedValue([]);
  api.listMoney.mockResolvedValue({ rows: [], total: 2, amountPaisa: 50_000 });
  api.recovery.mockResolvedValue([]);
});
afterEach(() => {
  cleanup();
  vi.clearAllMocks();
});

describe("rangeReversed", () => {
  it.each([
    ["2026-12-14", "2026-12-13", true],
    ["2026-12-13", "2026-12-13", false],
    ["2026-11-30", "2026-12-01", false],
    ["2027-01-01", "2026-12-31", true],
    ["", "2026-12-13", false],
    ["2026-12-13", "", false],
    [null, "2026-12-13", false],
  ] as const)("from %s to %s: reversed %s", (from, to, reversed) => {
    expect(rangeReversed(from, to)).toBe(reversed);
  });
});

describe("a From after the To", () => {
  it.each(cases)("on the $name screen is refused in words and shows nothing of the range before", async (c) => {
    c.open();
    const from = await c.from();
    await waitFor(() => expect(c.figures()).not.toBeNull());
    expect(screen.queryByTestId("date-range-refused")).toBeNull();

    fireEvent.change(from, { target: { value: "20-12-2026" } });
    expect((await screen.findByTestId("date-range-refused")).textContent).toBe(REFUSAL);
    expect(c.figures()).toBeNull();
    expect(screen.queryByText("Nothing in these dates.")).toBeNull();
    expect(from.value).toBe("20-12-2026");
    expect(JSON.stringify(c.command().mock.calls)).not.toContain("2026-12-20");

    fireEvent.change(from, { target: { value: "01-12-2026" } });
    await waitFor(() => expect(c.figures()).not.toBeNull());
    expect(screen.queryByTestId("date-range-refused")).toBeNull();
    expect(JSON.stringify(c.command().mock.calls.at(-1))).toContain("2026-12-01");
  });
});
