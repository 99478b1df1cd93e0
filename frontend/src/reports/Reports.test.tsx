// @vitest-environment jsdom
// The reports screen on a fake command layer: the catalogue by group, a
// choice remembered across reports and sent only where offered, the totals
// line, the export through the save dialog (a cancel says nothing; a lost
// session returns to sign-in), and the analytics tab only for those allowed.
import { cleanup, fireEvent, screen, waitFor } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { CommandError } from "../api/commandError";
import { queryKeys } from "../api/queryClient";
import { applyRegion, regionForCountry } from "../format/region";
import type { Report, ReportInfo } from "../generated/bindings";
import { api } from "../test/apiMock";
import { renderScreen } from "../test/render";

vi.mock("../api/commands", () => import("../test/apiMock"));
const platform = vi.hoisted(() => ({ save: vi.fn() }));
vi.mock("../api/platform", () => ({ showSaveDialog: platform.save }));
const { Reports } = await import("./Reports");
const { PrintHost } = await import("../print/PrintHost");

const catalogue: ReportInfo[] = [
  { id: "sales", group: "sales", undated: false, filters: ["customer", "user", "staff"] },
  { id: "purchases", group: "purchasing", undated: false, filters: ["supplier"] },
  { id: "receivables", group: "money", undated: true, filters: ["customer"] },
];

function salesReport(dateFrom: string, dateTo: string): Report {
  const cell = (text: string | null, value: number | null) => ({ text, value });
  return {
    id: "sales", dateFrom, dateTo, undated: false, costHidden: false, leftEmpty: [],
    columns: [{ key: "date", kind: "date", total: false }, { key: "invoice", kind: "text", total: false },
      { key: "total", kind: "money", total: true }, { key: "margin", kind: "percent", total: false }],
    rows: [[cell("2026-12-13", null), cell("INV-1", null), cell(null, 120000), cell(null, 1234)]],
    totals: [cell("1", null), cell(null, null), cell(null, 120000), cell(null, null)],
  };
}

const page = (permissions: Record<string, boolean> = {}, route = "/reports") =>
  renderScreen(<PrintHost><Reports /></PrintHost>, {
    route,
    status: {
      modules: [], industry: "", users: [{ id: 1, name: "Owner", username: "o", role: "admin", authKind: "pin" }],
      session: { id: 2, name: "Till", username: "t", role: "cashier", authKind: "pin" },
      permissions: { canSeeReports: true, ...permissions } as never,
      region: regionForCountry("PK", "Asia/Karachi"),
    },
  });

beforeEach(() => {
  applyRegion(regionForCountry("PK", "Asia/Karachi"));
  api.posContext.mockResolvedValue({ today: "2026-12-13" });
  api.listReports.mockResolvedValue(catalogue);
  api.runReport.mockImplementation(async (_id, f) => salesReport(f.dateFrom, f.dateTo));
  api.searchCustomers.mockResolvedValue({ rows: [{ id: 7, name: "Asad" }], total: 1 });
  api.listStaff.mockResolvedValue([]);
  api.productLookups.mockResolvedValue({ categories: [], brands: [], units: [], suppliers: [{ id: 3, name: "Shell" }] });
});
afterEach(() => {
  cleanup();
  vi.clearAllMocks();
});

describe("reports", () => {
  it("shows the table with its totals and remembers a choice only where the report offers it", async () => {
    page();
    const table = await screen.findByTestId("report-table");
    expect(table.textContent).toContain("12.34%");
    expect(screen.getByTestId("report-totals").textContent).toContain("Total (1 row)");
    expect(screen.getByTestId("report-totals").textContent).toContain("Rs. 1,200");
    expect(screen.queryByTestId("reports-tab-analytics")).toBeNull();

    await screen.findByText("Asad");
    fireEvent.change(screen.getByTestId("report-filter-customer"), { target: { value: "7" } });
    await waitFor(() => expect(api.runReport).toHaveBeenLastCalledWith("sales", expect.objectContaining({ customerId: 7 })));
    fireEvent.click(screen.getByTestId("report-purchases"));
    await waitFor(() => expect(api.runReport).toHaveBeenLastCalledWith("purchases",
      expect.objectContaining({ customerId: null, supplierId: null })));
    fireEvent.click(screen.getByTestId("report-sales"));
    await waitFor(() => expect(api.runReport).toHaveBeenLastCalledWith("sales", expect.objectContaining({ customerId: 7 })));

    fireEvent.click(screen.getByTestId("preset-week"));
    await waitFor(() => expect(api.runReport).toHaveBeenLastCalledWith("sales",
      expect.objectContaining({ dateFrom: "2026-12-07", dateTo: "2026-12-13" })));
  });

  it("exports with the proposed name and the shown headers; a cancelled dialog says nothing", async () => {
    page();
    await screen.findByTestId("report-table");
    platform.save.mockResolvedValueOnce(null);
    fireEvent.click(screen.getByTestId("report-csv"));
    await waitFor(() => expect(platform.save).toHaveBeenCalled());
    expect(platform.save.mock.calls[0][0].defaultPath).toBe("sales-2026-12-13.csv");
    expect(screen.queryByTestId("report-message")).toBeNull();
    expect(api.exportReport).not.toHaveBeenCalled();

    platform.save.mockResolvedValueOnce("/tmp/sales.xlsx");
    api.exportReport.mockResolvedValueOnce(1);
    fireEvent.click(screen.getByTestId("report-xlsx"));
    expect((await screen.findByTestId("report-message")).textContent).toBe("1 rows saved to /tmp/sales.xlsx");
    const [id, , format, labels, path] = api.exportReport.mock.calls[0];
    expect([id, format, path]).toEqual(["sales", "xlsx", "/tmp/sales.xlsx"]);
    expect(labels).toEqual({ title: "Sales (bills)", subtitle: "13-12-2026", headers: ["Date", "Invoice", "Total", "Margin"],
      total: "Total" });
  });

  it("returns to sign-in when the session is lost during an export", async () => {
    const { client } = page();
    await screen.findByTestId("report-table");
    const invalidate = vi.spyOn(client, "invalidateQueries");
    platform.save.mockResolvedValueOnce("/tmp/sales.csv");
    api.exportReport.mockRejectedValueOnce(new CommandError("session_expired", "errors.sessionExpired"));
    fireEvent.click(screen.getByTestId("report-csv"));
    await waitFor(() => expect(invalidate).toHaveBeenCalledWith({ queryKey: queryKeys.appStatus() }));
    expect(api.exportReport).toHaveBeenCalledTimes(1);
  });

  it("leaves no figure of the range before on screen when the back end refuses a range", async () => {
    page();
    await screen.findByTestId("report-table");
    api.runReport.mockRejectedValue(new CommandError("validation", "errors.dateRange"));
    fireEvent.click(screen.getByTestId("preset-lastMonth"));
    expect((await screen.findByTestId("report-error")).textContent).toBe("Check the dates (from must not be after to).");
    expect(screen.queryByTestId("report-table")).toBeNull();
    expect(screen.queryByTestId("report-csv")).toBeNull();
  });

  it("shows a dash, never the other rows' sum, for a stock group and a total it could not value", async () => {
    const cell = (text: string | null, value: number | null) => ({ text, value });
    const stockValue: Report = {
      id: "stock_value", dateFrom: "2026-12-13", dateTo: "2026-12-13", undated: true, costHidden: false, leftEmpty: [],
      columns: [{ key: "category", kind: "text", total: false }, { key: "items", kind: "int", total: true },
        { key: "qty", kind: "qty", total: true }, { key: "value", kind: "money", total: true }],
      rows: [[cell("Oil", null), cell(null, 1), cell(null, 4000), cell(null, 360000)],
        [cell("Bullion", null), cell(null, 2), cell(null, 1_000_001_000), cell(null, null)]],
      totals: [cell("2", null), cell(null, 3), cell(null, 1_000_005_000), cell(null, null)],
    };
    api.listReports.mockResolvedValue([...catalogue,
      { id: "stock_value", group: "purchasing", undated: true, filters: ["category", "brand", "supplier"] }]);
    api.runReport.mockImplementation(async (id, f) =>
      (id === "stock_value" ? stockValue : salesReport(f.dateFrom, f.dateTo)));
    page({ canAddInventory: true });
    await screen.findByTestId("report-table");
    fireEvent.click(screen.getByTestId("report-stock_value"));
    const texts = (row: Element) => [...row.querySelectorAll("td")].map((td) => td.textContent);
    const bullion = (await screen.findByText("Bullion")).closest("tr") as Element;
    expect(texts(bullion)).toEqual(["Bullion", "2", "1000001", "—"]);
    expect(texts(screen.getByText("Oil").closest("tr") as Element)).toEqual(["Oil", "1", "4", "Rs. 3,600"]);
    expect(texts(screen.getByTestId("report-totals"))).toEqual(["Total (2 rows)", "3", "1000005", "—"]);
  });

  it("offers the filters the catalogue names and says which figures a person's filter leaves empty", async () => {
    const cell = (text: string | null, value: number | null) => ({ text, value });
    const daily = (f: { userId: number | null }): Report => ({
      id: "daily", dateFrom: "2026-12-13", dateTo: "2026-12-13", undated: false, costHidden: false,
      leftEmpty: f.userId == null ? [] : ["expenses", "netProfit"],
      columns: [{ key: "date", kind: "date", total: false }, { key: "grossProfit", kind: "money", total: true },
        { key: "expenses", kind: "money", total: f.userId == null }, { key: "netProfit", kind: "money", total: f.userId == null }],
      rows: [[cell("2026-12-13", null), cell(null, 10000),
        ...(f.userId == null ? [cell(null, 15000), cell(null, 8000)] : [cell("", null), cell("", null)])]],
      totals: [cell("1", null), cell(null, 10000), ...(f.userId == null ? [cell(null, 15000), cell(null, 8000)]
        : [cell(null, null), cell(null, null)])],
    });
    api.listReports.mockResolvedValue([{ id: "daily", group: "sales", undated: false, filters: ["customer", "user", "staff"] }]);
    api.runReport.mockImplementation(async (_id, f) => daily(f));
    api.listStaff.mockResolvedValue([]);
    page();
    await screen.findByTestId("report-table");
    expect(screen.queryByTestId("report-left-empty")).toBeNull();
    expect(screen.queryByTestId("report-filter-category")).toBeNull();
    expect(screen.getByTestId("report-filter-staff")).toBeTruthy();
    fireEvent.change(screen.getByTestId("report-filter-user"), { target: { value: "1" } });
    await waitFor(() => expect(api.runReport).toHaveBeenLastCalledWith("daily", expect.objectContaining({ userId: 1 })));
    expect((await screen.findByTestId("report-left-empty")).textContent)
      .toBe("Expenses, Net profit: left empty, as they are not recorded per user.");
    const texts = [...screen.getByTestId("report-totals").querySelectorAll("td")].map((td) => td.textContent);
    expect(texts).toEqual(["Total (1 row)", "Rs. 100", "", ""]);
  });

  it("hides the dates of an undated report and offers analytics to those allowed", async () => {
    page({ canSeeAnalytics: true });
    await screen.findByTestId("report-table");
    fireEvent.click(screen.getByTestId("report-receivables"));
    expect((await screen.findByTestId("report-subtitle")).textContent).toBe("As of 13-12-2026");
    expect(screen.queryByTestId("preset-today")).toBeNull();
    expect(screen.getByTestId("reports-tab-analytics")).toBeTruthy();
  });
});
