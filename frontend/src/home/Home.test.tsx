// @vitest-environment jsdom
// The home screen on a fake command layer: the sixth tile follows the right
// to see purchase prices, switched-off modules leave their attention entries
// out, a count of 0 shows without the warning, and a user without graphs
// reads why.
import { cleanup, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { applyRegion, regionForCountry } from "../format/region";
import type { Dashboard } from "../generated/bindings";
import { api } from "../test/apiMock";
import { renderScreen } from "../test/render";

vi.mock("../api/commands", () => import("../test/apiMock"));
const { Home } = await import("./Home");

function dashboard(over: Partial<Dashboard> = {}): Dashboard {
  const days = Array.from({ length: 30 }, (_, k) => ({ label: `2026-11-${String(k + 1).padStart(2, "0")}`, value: k }));
  return {
    today: "2026-11-30",
    stats: {
      salesPaisa: 170000, invoices: 2, averagePaisa: 85000, returnsPaisa: 5000, cashExpectedPaisa: 170000,
      receivablesPaisa: 0, grossProfitPaisa: null,
    },
    attention: { lowStock: 3, belowZero: 0, vehiclesDue: null, promisesDue: 0, expiring: null, remindersDue: 1, jobsOpen: null },
    bestSellers: [],
    graphs: { sales: days, invoices: days, customers: days },
    ...over,
  };
}

const page = () =>
  renderScreen(<Home />, {
    route: "/",
    status: { modules: [], industry: "general_store", appVersion: "1.0.3", session: { id: 1, name: "Ali", username: "ali", role: "cashier", authKind: "pin" } },
  });

beforeEach(() => applyRegion(regionForCountry("PK", "Asia/Karachi")));
afterEach(() => {
  cleanup();
  vi.clearAllMocks();
});

describe("home", () => {
  it("shows returns instead of gross profit and only the counts of switched-on modules", async () => {
    api.dashboard.mockResolvedValue(dashboard());
    page();
    expect((await screen.findByTestId("dash-sales")).textContent).toContain("Rs. 1,700");
    expect(screen.getByTestId("dash-returns").textContent).toContain("Returns today");
    expect(screen.queryByTestId("dash-profit")).toBeNull();
    const entries = screen.getAllByRole("link").filter((a) => a.dataset.testid?.startsWith("attention-"));
    expect(entries.map((a) => a.dataset.testid)).toEqual([
      "attention-lowStock", "attention-belowZero", "attention-remindersDue", "attention-promisesDue",
    ]);
    expect(screen.getByTestId("attention-lowStock").querySelector("svg")).not.toBeNull();
    expect(screen.getByTestId("attention-belowZero").querySelector("svg")).toBeNull();
    expect(screen.getByTestId("attention-belowZero").textContent).toContain("0");
    expect(screen.getByText("No sales yet this week.")).toBeTruthy();
    expect(screen.getByTestId("chart-sales").querySelectorAll("rect")).toHaveLength(30);
  });

  it("shows gross profit to a user who may see it, and why there are no graphs", async () => {
    const d = dashboard({ graphs: null });
    api.dashboard.mockResolvedValue({ ...d, stats: { ...d.stats!, grossProfitPaisa: 40000 } });
    page();
    expect((await screen.findByTestId("dash-profit")).textContent).toContain("Rs. 400");
    expect(screen.getByTestId("graphs-off").textContent).toContain("Graphs are switched off for your user.");
  });
});
