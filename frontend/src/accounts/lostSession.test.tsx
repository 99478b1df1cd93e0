// @vitest-environment jsdom
// Every write a person starts from these screens runs through the result
// cache: a session lost during it brings back the sign-in screen (the
// application status is asked again), while any other refusal stays where
// it was made, the button busy only while the command runs.
import { cleanup, fireEvent, screen, waitFor } from "@testing-library/react";
import type { QueryClient } from "@tanstack/react-query";
import { afterEach, beforeEach, describe, expect, it, vi, type MockInstance } from "vitest";
import { CommandError } from "../api/commandError";
import { makeQueryClient, queryKeys } from "../api/queryClient";
import { applyRegion, regionForCountry } from "../format/region";
import type { CashDay, CashLine } from "../generated/bindings";
import type { AppStatus } from "../shell/appStatus";
import { api, type ApiMock } from "../test/apiMock";
import { renderScreen } from "../test/render";

vi.mock("../api/commands", () => import("../test/apiMock"));

const { CashEntryDialog, CloseDayDialog, EndShiftDialog } = await import("./CashDialogs");
const { CashTab } = await import("./CashTab");
const { MoneyCategoriesDialog, MoneyEntryDialog } = await import("./MoneyDialogs");
const { TipsTab } = await import("./TipsTab");
const { CustomerAccountDialog } = await import("./CustomerAccountDialog");
const { InvoiceTips } = await import("../sales/InvoiceTips");
const { BackupTab } = await import("../settings/BackupTab");
const { ProductFormDialog } = await import("../products/ProductFormDialog");
const { PrintHost } = await import("../print/PrintHost");

const manager = {
  session: { id: 1, name: "Owner", username: "owner", role: "manager", authKind: "pin" }, users: [], modules: [], productFields: [],
} as Partial<AppStatus>;

function cashDay(): CashDay {
  const lines: CashLine[] = [{ kind: "sales", amountPaisa: 540_000, count: 1 }];
  return {
    businessDate: "2026-12-13", isToday: true,
    summary: {
      businessDate: "2026-12-13", openingPaisa: 0, openingSource: "entered", openingFrom: null, lines,
      cashInPaisa: 540_000, cashOutPaisa: 0, expectedPaisa: 540_000, nonCash: [],
    },
    movements: [], entries: [], close: null, shifts: [],
  };
}

const typeInto = (name: string, value: string) =>
  fireEvent.change(document.querySelector<HTMLInputElement>(`[name="${name}"]`)!, { target: { value } });
const button = (name: string) => screen.findByRole<HTMLButtonElement>("button", { name });

/** A screen, the command its submit sends, and how a person gets to the control that sends it. */
interface Case {
  command: keyof ApiMock;
  open: (client: QueryClient) => void;
  ready: () => Promise<HTMLButtonElement | HTMLInputElement>;
}

const cases: [string, Case][] = [
  ["the day close", {
    command: "closeDay",
    open: (client) => renderScreen(<CloseDayDialog day={cashDay()} onClose={() => {}} onSaved={() => {}} />, { client }),
    ready: async () => {
      fireEvent.change(screen.getByLabelText("How many Rs. 5,000"), { target: { value: "1" } });
      return button("Close day");
    },
  }],
  ["a cash entry", {
    command: "addCashEntry",
    open: (client) => renderScreen(<CashEntryDialog kind="to_owner" onClose={() => {}} onSaved={() => {}} />, { client }),
    ready: async () => {
      typeInto("amount", "500");
      return button("Save");
    },
  }],
  ["the end of a shift", {
    command: "endShift",
    open: (client) => renderScreen(<EndShiftDialog onClose={() => {}} onSaved={() => {}} />, { client, status: manager }),
    ready: async () => {
      typeInto("counted", "500");
      return button("End shift");
    },
  }],
  ["a shift started on the cash tab", {
    command: "startShift",
    open: (client) => {
      api.cashDay.mockResolvedValue(cashDay());
      renderScreen(<PrintHost><CashTab today="2026-12-13" /></PrintHost>, { client, status: manager });
    },
    ready: () => button("Start my shift"),
  }],
  ["a money entry", {
    command: "saveMoney",
    open: (client) => {
      api.moneyCategories.mockResolvedValue([{ id: 1, kind: "expense", name: "Rent", isActive: true }]);
      api.listPaymentTypes.mockResolvedValue([]);
      api.listStaff.mockResolvedValue([]);
      renderScreen(<MoneyEntryDialog kind="expense" row={null} today="2026-12-13" onClose={() => {}} onSaved={() => {}} />, { client });
    },
    ready: async () => {
      await screen.findByRole("option", { name: "Rent" });
      typeInto("amount", "500");
      return button("Save");
    },
  }],
  ["a money category", {
    command: "saveMoneyCategory",
    open: (client) => {
      api.moneyCategories.mockResolvedValue([]);
      renderScreen(<MoneyCategoriesDialog kind="expense" onClose={() => {}} />, { client });
    },
    ready: async () => {
      fireEvent.change(screen.getByLabelText("New category"), { target: { value: "Tea" } });
      return button("Add");
    },
  }],
  ["tips paid out", {
    command: "payTips",
    open: (client) => {
      api.listTips.mockResolvedValue([{ id: 1, invoiceId: 1, invoiceNo: "INV-1", businessDate: "2026-12-13", staffId: 2, staff: "Asif",
        amountPaisa: 10_000, paidOutDate: null }]);
      renderScreen(<TipsTab />, { client, status: manager });
    },
    ready: () => button("Pay out"),
  }],
  ["a payment receipt printed again", {
    command: "paymentReceipt",
    open: (client) => {
      api.customerAccount.mockResolvedValue({
        customerId: 4, name: "Asad Ali", phone: "", balancePaisa: 0, creditLimitPaisa: null, ageing: [0, 0, 0, 0],
        entries: [{ date: "2026-12-01", kind: "receipt", id: 7, reference: "", note: "", amountPaisa: -50_000, balancePaisa: 0,
          totalPaisa: null }],
      });
      api.listPaymentTypes.mockResolvedValue([]);
      renderScreen(<PrintHost><CustomerAccountDialog customerId={4} onClose={() => {}} /></PrintHost>, { client, status: manager });
    },
    ready: () => screen.findByTestId<HTMLButtonElement>("entry-print"),
  }],
  ["a tip on an invoice", {
    command: "addTip",
    open: (client) => {
      api.listStaff.mockResolvedValue([{ id: 2, data: { name: "Asif" } }]);
      api.listTips.mockResolvedValue([]);
      renderScreen(<InvoiceTips invoiceId={7} />, { client });
    },
    ready: async () => {
      await screen.findByTestId("invoice-tips");
      typeInto("tipAmount", "100");
      return button("Add tip");
    },
  }],
  ["a backup made now", {
    command: "backupNow",
    open: (client) => {
      api.listBackups.mockResolvedValue({ folder: "/data/backups", backups: [], autoBackupEnabled: true, secondFolder: "" });
      renderScreen(<BackupTab />, { client, status: manager });
    },
    ready: () => button("Back up now"),
  }],
  ["the backup settings", {
    command: "saveBackupSettings",
    open: (client) => {
      api.listBackups.mockResolvedValue({ folder: "/data/backups", backups: [], autoBackupEnabled: true, secondFolder: "" });
      renderScreen(<BackupTab />, { client, status: manager });
    },
    ready: () => screen.findByRole<HTMLInputElement>("checkbox", { name: /Back up automatically/ }),
  }],
  ["a product saved", {
    command: "saveProduct",
    open: (client) => {
      api.productLookups.mockResolvedValue({ categories: [], brands: [], units: [], suppliers: [] });
      renderScreen(<ProductFormDialog detail={null} onClose={() => {}} onSaved={() => {}} />, { client, status: manager });
    },
    ready: async () => {
      await waitFor(() => expect(api.productLookups).toHaveBeenCalled());
      typeInto("name", "Filter");
      return button("Save");
    },
  }],
];

let client: QueryClient;
let invalidate: MockInstance<QueryClient["invalidateQueries"]>;
const askedStatus = () => invalidate.mock.calls.some(([filters]) => filters?.queryKey?.[0] === queryKeys.appStatus()[0]);

beforeEach(() => {
  applyRegion(regionForCountry("PK", "Asia/Karachi"));
  client = makeQueryClient();
  invalidate = vi.spyOn(client, "invalidateQueries");
});
afterEach(() => {
  cleanup();
  vi.clearAllMocks();
});

describe("a submit on a lost session", () => {
  it.each(cases)("%s returns to the sign-in screen", async (_name, c) => {
    api[c.command].mockRejectedValue(new CommandError("session_expired", "errors.sessionExpired"));
    c.open(client);
    fireEvent.click(await c.ready());
    await waitFor(() => expect(invalidate).toHaveBeenCalledWith({ queryKey: queryKeys.appStatus() }));
    expect(api[c.command]).toHaveBeenCalledTimes(1);
  });

  it.each(cases)("%s keeps any other refusal on its screen, busy only while it runs", async (_name, c) => {
    let refuse: (e: unknown) => void = () => {};
    api[c.command].mockReturnValue(new Promise((_resolve, reject) => { refuse = reject; }));
    c.open(client);
    const control = await c.ready();
    fireEvent.click(control);
    expect(control.disabled).toBe(true);
    refuse(new CommandError("forbidden", "errors.forbidden"));
    await screen.findByText("You don't have permission to do this.");
    await waitFor(() => expect(control.disabled).toBe(false));
    expect(askedStatus()).toBe(false);
    expect(api[c.command]).toHaveBeenCalledTimes(1);
  });
});
