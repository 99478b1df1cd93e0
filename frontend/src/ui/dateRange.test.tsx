// @vitest-environment jsdom
// The one rule for a date box with a limit. The pair and day rules on their
// own; then the screens' sources, walked: no date box drops, clamps or swaps
// a day itself (every limit goes through the rule), and every screen that
// holds a From/To pair or a limited box is one the cases below drive. On a
// fake command layer, each such screen keeps the refused day in its box,
// marks the box with its reason, runs and saves nothing with it and shows no
// figure of another range; its heading names what the boxes show; a day put
// back within the limit is used again.
import { cleanup, fireEvent, screen, waitFor, within } from "@testing-library/react";
import { readdirSync, readFileSync, statSync } from "node:fs";
import { join, relative } from "node:path";
import ts from "typescript";
import type { Mock } from "vitest";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { useState } from "react";
import { applyRegion, regionForCountry } from "../format/region";
import type { CashDay, CashLine, PaymentType, Report } from "../generated/bindings";
import { i18n } from "../i18n/i18n";
import { api } from "../test/apiMock";
import { renderScreen } from "../test/render";
import { boxBound, dayLimit, dayRefusal, dayRefusalText, rangeRefusal, rangeReversed, todayBound } from "./dateRange";

vi.mock("../api/commands", () => import("../test/apiMock"));
const { Reports } = await import("../reports/Reports");
const { Sales } = await import("../sales/Sales");
const { MoneyTab } = await import("../accounts/MoneyTab");
const { RecoveryTab } = await import("../accounts/RecoveryTab");
const { CashTab } = await import("../accounts/CashTab");
const { MoneyEntryDialog } = await import("../accounts/MoneyDialogs");
const { CouponEditor } = await import("../retail/CouponsTab");
const { PaymentPanel } = await import("../pos/PaymentPanel");
const { PrintHost } = await import("../print/PrintHost");

const TODAY = "2026-12-13";
const REFUSAL = "Check the dates (from must not be after to).";
const cell = (text: string | null, value: number | null) => ({ text, value });
const salesReport = (): Report => ({
  id: "sales", dateFrom: TODAY, dateTo: TODAY, undated: false, costHidden: false, leftEmpty: [],
  columns: [{ key: "invoice", kind: "text", total: false }, { key: "total", kind: "money", total: true }],
  rows: [[cell("INV-1", null), cell(null, 120_000)]], totals: [cell("1", null), cell(null, 120_000)],
});
const owner = {
  session: { id: 1, name: "Owner", username: "owner", role: "admin", authKind: "pin" }, permissions: null, users: [],
  modules: ["coupons"], industry: "general_store", region: regionForCountry("PK", "Asia/Karachi"),
};

const byName = (name: string, within: string = "") => async () => {
  const selector = `${within} input[name="${name}"]`.trim();
  await waitFor(() => expect(document.querySelector(selector)).not.toBeNull());
  return document.querySelector<HTMLInputElement>(selector)!;
};
const byLabel = (label: string) => async () => (await screen.findAllByLabelText(label))[0] as HTMLInputElement;
const byTestId = (id: string) => async () => (await screen.findByTestId(id)) as HTMLInputElement;
const type = (box: HTMLInputElement, text: string) => fireEvent.change(box, { target: { value: text } });

describe("the rule", () => {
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

  it.each([
    ["after today", "2026-12-31", { notAfter: todayBound(TODAY) }, "a day no later than today, 13-12-2026"],
    ["today itself", TODAY, { notAfter: todayBound(TODAY) }, null],
    ["before today", "2026-12-01", { notBefore: todayBound(TODAY) }, "a day no earlier than today, 13-12-2026"],
    ["after the other box", "2026-12-20", { notAfter: boxBound("2026-12-10", "Until") },
      "a day no later than the Until date, 10-12-2026"],
    ["before the other box", "2026-12-01", { notBefore: boxBound("2026-12-10", "From") },
      "a day no earlier than the From date, 10-12-2026"],
    ["an open other end", "2026-12-01", { notBefore: boxBound("", "From") }, null],
    ["past both ends, the later one first", "2027-01-01",
      { notBefore: boxBound("2027-02-01", "From"), notAfter: todayBound(TODAY) }, "a day no later than today, 13-12-2026"],
    ["no day", "", { notAfter: todayBound(TODAY) }, null],
  ] as const)("a day %s", (_, day, bounds, wants) => {
    const refusal = dayRefusal(day, dayLimit(bounds));
    expect(refusal && dayRefusalText(i18n.t, refusal)).toBe(wants);
  });

  it.each([
    ["in order", "2026-12-01", TODAY, TODAY, null],
    ["reversed", "2026-12-14", TODAY, undefined, { reversed: true, boxes: [] }],
    ["To after today", "2026-12-01", "2026-12-31", TODAY, { reversed: false, boxes: ["to"] }],
    ["To after today without that rule", "2026-12-01", "2026-12-31", undefined, null],
    ["reversed and after today", "2027-01-02", "2027-01-01", TODAY, { reversed: true, boxes: ["to"] }],
    ["open at both ends", "", "", TODAY, null],
  ] as const)("a pair %s", (_, from, to, today, refused) => {
    const refusal = rangeRefusal({ from, to }, { labels: { from: "From", to: "To" }, today });
    expect(refusal && { reversed: refusal.reversed, boxes: refusal.boxes.map((b) => b.end) }).toEqual(refused);
  });
});

// ---- the screens' sources -------------------------------------------------

const srcRoot = join(__dirname, "..");

function* screenSources(dir: string): Generator<string> {
  for (const name of readdirSync(dir)) {
    const path = join(dir, name);
    if (statSync(path).isDirectory()) {
      if (name !== "generated" && name !== "test") yield* screenSources(path);
    } else if (/\.tsx?$/.test(name) && !/\.test\.tsx?$/.test(name)) {
      yield path;
    }
  }
}

const relational = new Set([
  ts.SyntaxKind.LessThanToken, ts.SyntaxKind.LessThanEqualsToken, ts.SyntaxKind.GreaterThanToken,
  ts.SyntaxKind.GreaterThanEqualsToken,
]);
const namedToday = (e: ts.Expression) =>
  (ts.isIdentifier(e) && e.text === "today") || (ts.isPropertyAccessExpression(e) && e.name.text === "today");

interface DateBoxUse {
  file: string;
  line: number;
  /** A handler of the box that weighs one day against another itself. */
  ownLimit: boolean;
  /** The box is given a limit of its own from the rule. */
  limited: boolean;
}

/** Every `DateField` drawn by a screen, and every comparison with today outside the rule. */
function readSources() {
  const boxes: DateBoxUse[] = [];
  const todayCompared: string[] = [];
  const ranges = new Set<string>();
  for (const path of screenSources(srcRoot)) {
    const file = relative(srcRoot, path);
    if (file === "ui/dateRange.ts" || file === "format/DateField.tsx") continue;
    const text = readFileSync(path, "utf8");
    const source = ts.createSourceFile(file, text, ts.ScriptTarget.Latest, true,
      file.endsWith(".tsx") ? ts.ScriptKind.TSX : ts.ScriptKind.TS);
    const lineOf = (n: ts.Node) => source.getLineAndCharacterOfPosition(n.getStart()).line + 1;
    const comparesDays = (n: ts.Node): boolean =>
      (ts.isBinaryExpression(n) && relational.has(n.operatorToken.kind)) || ts.forEachChild(n, comparesDays) === true;
    const visit = (n: ts.Node) => {
      if (ts.isBinaryExpression(n) && relational.has(n.operatorToken.kind) && (namedToday(n.left) || namedToday(n.right))) {
        todayCompared.push(`${file}:${lineOf(n)}`);
      }
      if (ts.isCallExpression(n) && ts.isIdentifier(n.expression) && n.expression.text === "useDateRange") ranges.add(file);
      if ((ts.isJsxSelfClosingElement(n) || ts.isJsxOpeningElement(n)) && n.tagName.getText(source) === "DateField") {
        let ownLimit = false;
        let limited = false;
        for (const a of n.attributes.properties) {
          // A pair's boxes take theirs through a spread of the pair's box (its screen calls useDateRange).
          if (ts.isJsxSpreadAttribute(a)) continue;
          const name = a.name.getText(source);
          if (name === "limit") limited = true;
          if (name === "min" || name === "max") ownLimit = true;
          if ((name === "onChange" || name === "onValidity") && a.initializer && comparesDays(a.initializer)) ownLimit = true;
        }
        boxes.push({ file, line: lineOf(n), ownLimit, limited });
      }
      ts.forEachChild(n, visit);
    };
    visit(source);
  }
  return { boxes, todayCompared, ranges };
}

// ---- the screens ------------------------------------------------------------

interface RangeCase {
  name: string;
  /** The file that holds the pair, as the walk finds it. */
  file: string;
  open: () => void;
  /** The call that runs the range; its calls are searched for a refused day. */
  command: () => Mock;
  from: () => Promise<HTMLInputElement>;
  to: () => Promise<HTMLInputElement>;
  /** The figures of the range on screen, or null. */
  figures: () => HTMLElement | null;
  /** Whether To may not fall after today. */
  upToToday: boolean;
  /** The heading that names the range, when the screen has one. */
  heading?: () => string | null | undefined;
}

const rangeCases: RangeCase[] = [
  {
    name: "reports", file: "reports/ReportsTab.tsx",
    open: () => renderScreen(<PrintHost><Reports /></PrintHost>, { route: "/reports", status: owner as never }),
    command: () => api.runReport,
    from: async () => {
      fireEvent.click(await screen.findByTestId("preset-custom"));
      return byName("from")();
    },
    to: byName("to"),
    figures: () => screen.queryByTestId("report-table"),
    upToToday: true,
    heading: () => screen.getByTestId("report-subtitle").textContent,
  },
  {
    name: "analytics", file: "reports/AnalyticsTab.tsx",
    open: () => renderScreen(<Reports />, { route: "/reports?tab=analytics", status: owner as never }),
    command: () => api.analytics,
    from: byName("from"),
    to: byName("to"),
    figures: () => document.querySelector(".stat-tiles"),
    upToToday: true,
  },
  {
    name: "sales list", file: "sales/Sales.tsx",
    open: () => renderScreen(<PrintHost><Sales /></PrintHost>, { route: "/sales", status: owner as never }),
    command: () => api.listInvoices,
    from: byTestId("date-from"),
    to: byTestId("date-to"),
    figures: () => screen.queryByTestId("invoice-table"),
    upToToday: true,
  },
  {
    name: "expenses", file: "accounts/MoneyTab.tsx",
    open: () => renderScreen(<MoneyTab kind="expense" today={TODAY} />, { status: owner as never }),
    command: () => api.listMoney,
    from: byLabel("From"),
    to: byLabel("To"),
    figures: () => document.querySelector(".money-total"),
    upToToday: false,
  },
  {
    name: "recovery", file: "accounts/RecoveryTab.tsx",
    open: () => renderScreen(<RecoveryTab today={TODAY} />, { status: owner as never }),
    command: () => api.recovery,
    from: byLabel("From"),
    to: byLabel("To"),
    figures: () => screen.queryByTestId("recovery-sum"),
    upToToday: true,
  },
];

const cashLines = (): CashLine[] => ["sales", "expenses"].map((kind) => ({ kind, amountPaisa: 0, count: 0 }));
const cashDay = (date: string): CashDay => ({
  businessDate: date, isToday: date === TODAY,
  summary: {
    businessDate: date, openingPaisa: 100_000, openingSource: "entered", openingFrom: null, lines: cashLines(),
    cashInPaisa: 0, cashOutPaisa: 0, expectedPaisa: 100_000, nonCash: [],
  },
  movements: [], entries: [], close: null, shifts: [],
} as unknown as CashDay);

const payTypes: PaymentType[] = [{ id: 2, code: "cash", name: "Cash", isCash: true, isSystem: true, isActive: true }];
function CreditPanel() {
  const [date, setDate] = useState<string | null>(null);
  return (
    <PaymentPanel amountToPay={100_000} payments={{ creditPaisa: 100_000 } as never} paymentTypes={payTypes}
      split={[]} onSplit={() => {}} tendered={null} onTendered={() => {}} creditAllowed
      promissoryDate={date} onPromissoryDate={setDate} today={TODAY} />
  );
}

interface BoxCase {
  name: string;
  file: string;
  open: () => void;
  /** The limited box, once the screen shows it (and anything typed before it). */
  box: () => Promise<HTMLInputElement>;
  /** A day past the limit, as typed, and what the box then wants. */
  refused: string;
  wants: string;
  /** Nothing is run or saved with the refused day, and nothing of another day shows. */
  unused: () => Promise<void>;
  /** A day within the limit, as typed; once it is, the screen uses it. */
  within: string;
  used: () => Promise<void>;
  /** The other box the limit moves with, when it is a pair's. */
  other?: () => HTMLInputElement;
}

const saveButton = (testId: string, name: string) =>
  within(screen.getByTestId(testId)).getByRole<HTMLButtonElement>("button", { name });

const boxCases: BoxCase[] = [
  {
    name: "the cash day", file: "accounts/CashTab.tsx",
    open: () => renderScreen(<PrintHost><CashTab today={TODAY} /></PrintHost>, { status: owner as never }),
    box: byLabel("Date"),
    refused: "20-12-2026", wants: "a day no later than today, 13-12-2026",
    unused: async () => {
      expect((await screen.findByTestId("date-refused")).textContent).toBe("Date: a day no later than today, 13-12-2026.");
      expect(screen.queryByTestId("cash-summary")).toBeNull();
      expect(JSON.stringify(api.cashDay.mock.calls)).not.toContain("2026-12-20");
    },
    within: "12-12-2026",
    used: async () => {
      await waitFor(() => expect(api.cashDay).toHaveBeenLastCalledWith("2026-12-12"));
      await screen.findByTestId("cash-summary");
    },
  },
  {
    name: "a money entry", file: "accounts/MoneyDialogs.tsx",
    open: () => renderScreen(<MoneyEntryDialog kind="expense" row={null} today={TODAY} onClose={() => {}} onSaved={() => {}} />,
      { status: owner as never }),
    box: async () => {
      await screen.findByRole("option", { name: "Rent" });
      type(document.querySelector<HTMLInputElement>('input[name="amount"]')!, "500");
      return byName("date")();
    },
    refused: "20-12-2026", wants: "a day no later than today, 13-12-2026",
    unused: async () => {
      expect(saveButton("money-entry-dialog", "Save").disabled).toBe(true);
      expect(screen.getByTestId("save-reason").textContent)
        .toBe("Not saved until these boxes are corrected: Date (a day no later than today, 13-12-2026).");
      fireEvent.submit(screen.getByTestId("money-entry-dialog").querySelector("form")!);
      expect(api.saveMoney).not.toHaveBeenCalled();
    },
    within: "12-12-2026",
    used: async () => {
      fireEvent.click(saveButton("money-entry-dialog", "Save"));
      await waitFor(() => expect(api.saveMoney).toHaveBeenCalled());
      expect(api.saveMoney.mock.calls[0][2]).toMatchObject({ businessDate: "2026-12-12", amountPaisa: 50_000 });
    },
  },
  {
    name: "a coupon's dates", file: "retail/CouponsTab.tsx",
    open: () => renderScreen(<CouponEditor view={null} onClose={() => {}} />, { status: owner as never }),
    box: async () => {
      type(await byName("expiresOn")(), "10-12-2026");
      type(await byName("code")(), "EID");
      type(document.querySelector<HTMLInputElement>('input[name="percentOff"]')!, "10");
      return byName("startsOn")();
    },
    refused: "20-12-2026", wants: "a day no later than the Until date, 10-12-2026",
    other: () => document.querySelector<HTMLInputElement>('input[name="expiresOn"]')!,
    unused: async () => {
      expect(saveButton("coupon-editor", "Save").disabled).toBe(true);
      expect(screen.getByTestId("save-reason").textContent).toContain("From (a day no later than the Until date, 10-12-2026)");
      expect(api.saveCoupon).not.toHaveBeenCalled();
    },
    within: "01-12-2026",
    used: async () => {
      fireEvent.click(saveButton("coupon-editor", "Save"));
      await waitFor(() => expect(api.saveCoupon).toHaveBeenCalled());
      expect(api.saveCoupon.mock.calls[0][1]).toMatchObject({ startsOn: "2026-12-01", expiresOn: "2026-12-10" });
    },
  },
  {
    name: "the promised date", file: "pos/PaymentPanel.tsx",
    open: () => renderScreen(<CreditPanel />),
    box: byTestId("promised-date"),
    refused: "10-12-2026", wants: "a day no earlier than today, 13-12-2026",
    unused: async () => {},
    within: "20-12-2026",
    used: async () => {},
  },
];

beforeEach(() => {
  applyRegion(regionForCountry("PK", "Asia/Karachi"));
  api.posContext.mockResolvedValue({ today: TODAY, paymentTypes: [], staff: [] });
  api.listReports.mockResolvedValue([{ id: "sales", group: "sales", undated: false, filters: [] }]);
  api.runReport.mockResolvedValue(salesReport());
  api.searchCustomers.mockResolvedValue({ rows: [], total: 0 });
  api.listStaff.mockResolvedValue([]);
  api.analytics.mockResolvedValue({
    months: [], topCustomers: [], customers: 3, repeatRateBp: 5000, averagePaisa: 40_000, salesPaisa: 120_000,
    brands: { ...salesReport(), rows: [] },
  });
  api.listInvoices.mockResolvedValue({
    rows: [{
      id: 7, invoiceNo: "INV-00007", businessDate: TODAY, createdAt: "2026-12-13T10:15:00+05:00", customerName: null,
      customerPhone: null, regNo: null, items: 1, totalPaisa: 120_000, paidPaisa: 120_000, creditPaisa: 0, returnedPaisa: 0,
      createdByName: "Owner", deleted: false,
    }],
    total: 1,
  });
  api.moneyCategories.mockResolvedValue([{ id: 1, name: "Rent", isActive: true }]);
  api.listPaymentTypes.mockResolvedValue([]);
  api.listMoney.mockResolvedValue({ rows: [], total: 2, amountPaisa: 50_000 });
  api.saveMoney.mockResolvedValue(null);
  api.recovery.mockResolvedValue([]);
  api.cashDay.mockImplementation(async (date: string | null) => cashDay(date ?? TODAY));
  api.listCategories.mockResolvedValue([]);
  api.saveCoupon.mockResolvedValue({});
});
afterEach(() => {
  cleanup();
  vi.clearAllMocks();
});

describe("every date box with a limit goes through the one rule", () => {
  const { boxes, todayCompared, ranges } = readSources();

  it("finds the date boxes of the screens, and none that weighs a day itself", () => {
    expect(boxes.length).toBeGreaterThanOrEqual(15);
    expect(boxes.filter((b) => b.ownLimit).map((b) => `${b.file}:${b.line}`)).toEqual([]);
    expect(todayCompared).toEqual([]);
  });

  it("drives every screen that holds a pair or a limited box", () => {
    const limitedFiles = new Set(boxes.filter((b) => b.limited).map((b) => b.file));
    expect([...ranges].sort()).toEqual(rangeCases.map((c) => c.file).sort());
    expect([...limitedFiles].filter((f) => !ranges.has(f)).sort()).toEqual(boxCases.map((c) => c.file).sort());
  });

  it("tells a box that compares a day in its handler from one that takes a limit", () => {
    const walk = (text: string) => {
      const source = ts.createSourceFile("x.tsx", text, ts.ScriptTarget.Latest, true, ts.ScriptKind.TSX);
      let own = false;
      const visit = (n: ts.Node): void => {
        if (ts.isBinaryExpression(n) && relational.has(n.operatorToken.kind)) own = true;
        ts.forEachChild(n, visit);
      };
      visit(source);
      return own;
    };
    expect(walk("<DateField value={to} onChange={(v) => { if (v && v <= props.today) setTo(v); }} />")).toBe(true);
    expect(walk("<DateField value={to} onChange={(d) => setTo(d > today ? today : d)} />")).toBe(true);
    expect(walk("<DateField {...dates.box(\"to\")} />")).toBe(false);
  });
});

describe("a From/To pair", () => {
  it.each(rangeCases)("on the $name screen refuses a From after the To in words and shows nothing of the range before",
    async (c) => {
      c.open();
      const from = await c.from();
      await waitFor(() => expect(c.figures()).not.toBeNull());
      expect(screen.queryByTestId("date-range-refused")).toBeNull();

      type(from, "20-12-2026");
      expect((await screen.findByTestId("date-range-refused")).textContent).toBe(REFUSAL);
      expect(c.figures()).toBeNull();
      expect(screen.queryByText("Nothing in these dates.")).toBeNull();
      expect(from.value).toBe("20-12-2026");
      expect(from.getAttribute("aria-invalid")).toBe("true");
      expect((await c.to()).getAttribute("aria-invalid")).toBe("true");
      expect(JSON.stringify(c.command().mock.calls)).not.toContain("2026-12-20");
      if (c.heading) expect(c.heading()).toBe("20-12-2026 to 13-12-2026");

      type(from, "01-12-2026");
      await waitFor(() => expect(c.figures()).not.toBeNull());
      expect(screen.queryByTestId("date-range-refused")).toBeNull();
      expect(from.getAttribute("aria-invalid")).toBe("false");
      expect(JSON.stringify(c.command().mock.calls.at(-1))).toContain("2026-12-01");
    });

  it.each(rangeCases.filter((c) => c.upToToday))(
    "on the $name screen marks a To after today with its reason, runs nothing and names only what the boxes show",
    async (c) => {
      c.open();
      const from = await c.from();
      const to = await c.to();
      await waitFor(() => expect(c.figures()).not.toBeNull());
      type(from, "01-12-2026");
      await waitFor(() => expect(JSON.stringify(c.command().mock.calls.at(-1))).toContain("2026-12-01"));

      type(to, "31-12-2026");
      expect((await screen.findByTestId("date-range-refused")).textContent).toBe("To: a day no later than today, 13-12-2026.");
      expect(to.value).toBe("31-12-2026");
      expect(to.getAttribute("aria-invalid")).toBe("true");
      expect(to.getAttribute("data-invalid-reason")).toBe("a day no later than today, 13-12-2026");
      expect(from.getAttribute("aria-invalid")).toBe("false");
      expect(c.figures()).toBeNull();
      expect(screen.queryByText("Nothing in these dates.")).toBeNull();
      if (c.heading) expect(c.heading()).toBe("01-12-2026 to 31-12-2026");
      expect(JSON.stringify(c.command().mock.calls)).not.toContain("2026-12-31");

      type(to, "13-12-2026");
      await waitFor(() => expect(c.figures()).not.toBeNull());
      expect(screen.queryByTestId("date-range-refused")).toBeNull();
      expect(to.getAttribute("aria-invalid")).toBe("false");
      expect(JSON.stringify(c.command().mock.calls.at(-1))).toContain("2026-12-13");
      if (c.heading) expect(c.heading()).toBe("01-12-2026 to 13-12-2026");
    });

  it("on Reports, after \"Last month\", a From in this month and a To after today run neither range", async () => {
    api.listReports.mockResolvedValue([
      { id: "sales", group: "sales", undated: false, filters: [] },
      { id: "receivables", group: "money", undated: true, filters: [] },
    ]);
    rangeCases[0].open();
    fireEvent.click(await screen.findByTestId("preset-lastMonth"));
    await waitFor(() => expect(JSON.stringify(api.runReport.mock.calls.at(-1))).toContain("2026-11-30"));
    fireEvent.click(screen.getByTestId("preset-custom"));
    const from = await byName("from")();
    const to = await byName("to")();
    expect([from.value, to.value]).toEqual(["01-11-2026", "30-11-2026"]);
    const runs = api.runReport.mock.calls.length;

    type(from, "01-12-2026");
    type(to, "31-12-2026");
    expect(screen.getByTestId("report-subtitle").textContent).toBe("01-12-2026 to 31-12-2026");
    expect(screen.getByTestId("date-range-refused").textContent).toBe("To: a day no later than today, 13-12-2026.");
    expect(screen.queryByTestId("report-table")).toBeNull();
    expect(screen.queryByTestId("report-csv")).toBeNull();
    expect(api.runReport.mock.calls.length).toBe(runs);

    // An undated report is still sent the range: its marked boxes stay in sight, and it runs nothing either.
    fireEvent.click(screen.getByTestId("report-receivables"));
    expect(screen.getByTestId("report-subtitle").textContent).toBe("As of 13-12-2026");
    expect(to.getAttribute("aria-invalid")).toBe("true");
    expect(api.runReport.mock.calls.length).toBe(runs);
    fireEvent.click(screen.getByTestId("report-sales"));

    type(to, "13-12-2026");
    await screen.findByTestId("report-table");
    expect(api.runReport.mock.calls.at(-1)?.[1]).toMatchObject({ dateFrom: "2026-12-01", dateTo: "2026-12-13" });
    expect(screen.getByTestId("report-subtitle").textContent).toBe("01-12-2026 to 13-12-2026");
  });

  it("says when a box reads as no day, and keeps the last range it read", async () => {
    rangeCases[2].open();
    const from = await byTestId("date-from")();
    await screen.findByTestId("invoice-table");
    type(from, "31-11-2026");
    expect((await screen.findByTestId("date-unread")).textContent).toBe("Not a day of the calendar: type it as DD-MM-YYYY.");
    expect(from.getAttribute("data-invalid-reason")).toBe("a date written DD-MM-YYYY");
    expect(screen.getByTestId("invoice-table")).not.toBeNull();
    type(from, "13-12-2026");
    await waitFor(() => expect(screen.queryByTestId("date-unread")).toBeNull());
  });
  it.each(rangeCases)("on the $name screen names each refusal by its own cause: a From that is no day is not a From after the To",
    async (c) => {
      c.open();
      const from = await c.from();
      const to = await c.to();
      await waitFor(() => expect(c.figures()).not.toBeNull());
      type(to, "28-02-2025");
      expect((await screen.findByTestId("date-range-refused")).textContent).toBe(REFUSAL);

      type(from, "31-02-2025");
      expect((await screen.findByTestId("date-unread")).textContent).toBe("Not a day of the calendar: type it as DD-MM-YYYY.");
      expect(screen.queryByTestId("date-range-refused")).toBeNull();
      expect(from.getAttribute("data-invalid-reason")).toBe("a date written DD-MM-YYYY");
      expect(to.getAttribute("aria-invalid")).toBe("false");
      expect(to.getAttribute("data-invalid-reason")).toBeNull();
      // The day From last read still makes a reversed pair: nothing runs.
      expect(c.figures()).toBeNull();
      expect(JSON.stringify(c.command().mock.calls)).not.toContain("2025-02-28");

      type(from, "01-03-2025");
      expect((await screen.findByTestId("date-range-refused")).textContent).toBe(REFUSAL);
      expect(screen.queryByTestId("date-unread")).toBeNull();
      expect(to.getAttribute("aria-invalid")).toBe("true");

      type(from, "01-02-2025");
      await waitFor(() => expect(c.figures()).not.toBeNull());
      expect(screen.queryByTestId("date-range-refused")).toBeNull();
      expect(JSON.stringify(c.command().mock.calls.at(-1))).toContain("2025-02-01");
      expect(JSON.stringify(c.command().mock.calls.at(-1))).toContain("2025-02-28");
    });
});

describe("a single date box with a limit", () => {
  it.each(boxCases)("($name) keeps a day past its limit, marked with its reason, and uses it only once it keeps the limit",
    async (c) => {
      c.open();
      const box = await c.box();
      if (c.other) expect(c.other().getAttribute("aria-invalid")).toBe("false");

      type(box, c.refused);
      expect(box.value).toBe(c.refused);
      await waitFor(() => expect(box.getAttribute("aria-invalid")).toBe("true"));
      expect(box.getAttribute("data-invalid-reason")).toBe(c.wants);
      if (c.other) expect(c.other().getAttribute("aria-invalid")).toBe("true");
      await c.unused();

      type(box, c.within);
      await waitFor(() => expect(box.getAttribute("aria-invalid")).toBe("false"));
      expect(box.getAttribute("data-invalid-reason")).toBeNull();
      if (c.other) expect(c.other().getAttribute("aria-invalid")).toBe("false");
      await c.used();
    });
});
