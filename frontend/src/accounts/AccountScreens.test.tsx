// @vitest-environment jsdom
// The customer account dialog on a fake command layer: a cashier only takes
// payments and sees no delete buttons, a manager has the four actions, an
// advance entered as an opening balance is sent negative, a receipt is
// printed from the back end's answer, every way out asks while a payment is
// typed, and what was typed is kept for its user where the account was opened.
import { act, cleanup, fireEvent, screen, waitFor, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { applyRegion, regionForCountry } from "../format/region";
import type { CustomerAccount, PaymentReceipt, Role } from "../generated/bindings";
import type { AppStatus } from "../shell/appStatus";
import { api } from "../test/apiMock";
import { renderScreen } from "../test/render";
import { expectTypedBack, keptFormWays, typeInEvery } from "../test/keptBoxes";
import { makeKeptDrafts } from "../ui/keptDrafts";

vi.mock("../api/commands", () => import("../test/apiMock"));

const { CustomerAccountDialog } = await import("./CustomerAccountDialog");
const { PrintHost } = await import("../print/PrintHost");
const { ReceivablesTab } = await import("./ReceivablesTab");
const { CustomersPage } = await import("../customers/Customers");

const account: CustomerAccount = {
  customerId: 4, name: "Asad Ali", phone: "0300-1234567", balancePaisa: 150_000, creditLimitPaisa: null,
  ageing: [100_000, 0, 0, 50_000],
  entries: [
    { date: "2026-06-01", kind: "opening", id: 1, reference: "", note: "", amountPaisa: 200_000, balancePaisa: 200_000, totalPaisa: null },
    { date: "2026-12-01", kind: "receipt", id: 7, reference: "", note: "Cash", amountPaisa: -50_000, balancePaisa: 150_000, totalPaisa: null },
  ],
};

function status(role: Role, modules: string[] = []): Partial<AppStatus> {
  return {
    modules, customerFields: [], productFields: [], industry: "",
    session: { id: 1, name: "Owner", username: "owner", role, authKind: "pin" },
  } as Partial<AppStatus>;
}

function open(role: Role, modules: string[] = [], onClose = () => {}) {
  return renderScreen(<PrintHost><CustomerAccountDialog customerId={4} onClose={onClose} /></PrintHost>,
    { status: status(role, modules) });
}

beforeEach(() => {
  applyRegion(regionForCountry("PK", "Asia/Karachi"));
  api.customerAccount.mockResolvedValue(account);
  api.listPaymentTypes.mockResolvedValue([]);
  window.print = vi.fn();
});
afterEach(() => {
  cleanup();
  vi.clearAllMocks();
});

describe("customer account dialog", () => {
  it("gives a cashier only Receive payment and no delete buttons, a manager all four actions", async () => {
    open("cashier");
    await screen.findByText("Owes Rs. 1,500");
    expect(screen.queryByRole("tab")).toBeNull();
    expect(screen.queryAllByTestId("entry-delete")).toHaveLength(0);
    expect(screen.getByTestId("account-submit").textContent).toBe("Receive and print receipt");
    cleanup();
    open("manager");
    await screen.findByText("Owes Rs. 1,500");
    expect(screen.getAllByRole("tab").map((t) => t.textContent))
      .toEqual(["Receive payment", "Pay back advance", "Opening balance", "Adjust"]);
    expect(screen.getAllByTestId("entry-delete")).toHaveLength(2);
    expect(screen.getAllByTestId("entry-print")).toHaveLength(1);
  });

  it("shows the loyalty box only with the loyalty module on", async () => {
    api.loyaltyAccount.mockResolvedValue({
      customerId: 4, cardNo: "LC-9", points: 120, valuePaisa: 12_000, minRedeemPoints: 0,
      history: [{ at: "2026-12-01T10:00:00.000Z", kind: "earn", points: 120, invoiceNo: "INV-7", expiresOn: null, note: "" }],
    });
    open("admin");
    await screen.findByText("Owes Rs. 1,500");
    expect(screen.queryByTestId("loyalty-box")).toBeNull();
    cleanup();
    open("admin", ["loyalty"]);
    const box = await screen.findByTestId("loyalty-box");
    await within(box).findByText("120 points");
    expect(within(box).getByText("Earned")).toBeTruthy();
    expect(within(box).getByText("+120")).toBeTruthy();
    expect(within(box).getByRole("button", { name: "Add / remove" }).hasAttribute("disabled")).toBe(true);
  });

  it("sends an advance entered as an opening balance negative", async () => {
    api.addOpeningBalance.mockResolvedValue({ ...account, balancePaisa: 100_000 });
    open("manager");
    await screen.findByText("Owes Rs. 1,500");
    fireEvent.click(screen.getByTestId("account-action-opening"));
    const box = screen.getByTestId("account-actions");
    fireEvent.change(within(box).getByLabelText("Direction"), { target: { value: "less" } });
    fireEvent.change(within(box).getByLabelText("Amount"), { target: { value: "500" } });
    fireEvent.change(within(box).getByLabelText("As of date"), { target: { value: "01-12-2026" } });
    fireEvent.click(screen.getByTestId("account-submit"));
    await waitFor(() => expect(api.addOpeningBalance).toHaveBeenCalledWith({
      customerId: 4, amountPaisa: -50_000, asOfDate: "2026-12-01", note: "",
    }));
    await screen.findByText("Owes Rs. 1,000");
  });

  it("prints the receipt the back end answers", async () => {
    const receipt: PaymentReceipt = {
      id: 9, kind: "receipt", businessDate: "2026-12-13", createdAt: "2026-12-13T08:00:00.000Z", customerName: "Asad Ali",
      customerPhone: "", amountPaisa: 30_000, paymentType: "Cash", reference: "", note: "", balanceAfterPaisa: 120_000,
      receivedBy: "Owner",
    };
    api.receivePayment.mockResolvedValue(receipt);
    api.shopProfile.mockResolvedValue({ profile: { shopName: "Shop" }, logoDataUrl: null });
    api.invoiceSettings.mockResolvedValue({ pageSize: "a5" });
    open("cashier");
    await screen.findByText("Owes Rs. 1,500");
    fireEvent.change(screen.getByLabelText("Amount"), { target: { value: "300" } });
    fireEvent.click(screen.getByTestId("account-submit"));
    await waitFor(() => expect(api.receivePayment).toHaveBeenCalledWith({
      customerId: 4, amountPaisa: 30_000, paymentTypeId: null, reference: "", note: "",
    }));
    await waitFor(() => expect(window.print).toHaveBeenCalled());
    expect(document.querySelector(".print-root")?.textContent).toContain("Balance now");
  });
});

describe("the account dialog with a payment typed", () => {
  const ways: [string, () => void][] = [
    ["Escape", () => fireEvent.keyDown(screen.getByLabelText("Amount"), { key: "Escape" })],
    ["a press outside", () => fireEvent.mouseDown(document.querySelector(".modal-backdrop") as Element)],
    ["its Close button", () => fireEvent.click(screen.getByTestId("account-close"))],
  ];

  it.each(ways)("asks on %s; keeping it keeps the amount, discarding closes", async (_way, leave) => {
    const onClose = vi.fn();
    open("cashier", [], onClose);
    await screen.findByText("Owes Rs. 1,500");
    leave();
    expect(screen.queryByTestId("discard-question")).toBeNull();
    expect(onClose).toHaveBeenCalledTimes(1);

    fireEvent.change(screen.getByLabelText("Amount"), { target: { value: "2,000" } });
    leave();
    expect(screen.getByTestId("discard-question")).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Keep editing" }));
    expect((screen.getByLabelText("Amount") as HTMLInputElement).value).toBe("2,000");
    leave();
    fireEvent.click(screen.getByRole("button", { name: "Discard changes" }));
    expect(onClose).toHaveBeenCalledTimes(2);
  });
});

describe("a customer's account kept for its user", () => {
  const as = (id: number, role: Role) =>
    ({ ...status(role, ["loyalty"]), session: { ...status(role).session!, id } } as Partial<AppStatus>);
  const value = (label: string) => (screen.getByLabelText(label) as HTMLInputElement).value;
  const typeIn = (label: string, text: string) => fireEvent.change(screen.getByLabelText(label), { target: { value: text } });
  beforeEach(() => {
    localStorage.clear();
    api.receivables.mockResolvedValue({
      asOf: "2026-12-13", totalPaisa: 150_000, ageingTotal: [100_000, 0, 0, 50_000],
      rows: [{ customerId: 4, name: "Asad Ali", phone: "0300-1234567", balancePaisa: 150_000, creditLimitPaisa: null,
        lastPaymentDate: null, ageing: [100_000, 0, 0, 50_000] }],
    });
    api.promises.mockResolvedValue([]);
    api.searchCustomers.mockResolvedValue({ rows: [], total: 0 });
    api.loyaltyAccount.mockResolvedValue({
      customerId: 4, cardNo: "LC-9", points: 120, valuePaisa: 12_000, minRedeemPoints: 0, history: [],
    });
  });

  it("opens again on the same customer from the receivables only, for the same user, and a close forgets it", async () => {
    const drafts = makeKeptDrafts();
    renderScreen(<PrintHost><ReceivablesTab /></PrintHost>, { status: as(1, "admin"), keptDrafts: drafts });
    fireEvent.click(await screen.findByTestId("receivable-row"));
    await screen.findByText("Owes Rs. 1,500");
    fireEvent.click(screen.getByTestId("account-action-adjust"));
    typeIn("Direction", "less");
    typeIn("Amount", "200");
    typeIn("Reason", "goodwill");
    await screen.findByText("120 points");
    typeIn("± points", "-20");
    typeIn("Why (e.g. birthday gift)", "card expired");
    cleanup();

    renderScreen(<PrintHost><ReceivablesTab /></PrintHost>, { status: as(2, "admin"), keptDrafts: drafts });
    await screen.findByTestId("receivable-row");
    expect(screen.queryByTestId("account-dialog")).toBeNull();
    cleanup();
    renderScreen(<PrintHost><CustomersPage /></PrintHost>, { status: as(1, "admin"), keptDrafts: drafts });
    await screen.findByTestId("customer-list-empty");
    expect(screen.queryByTestId("account-dialog")).toBeNull();
    cleanup();

    renderScreen(<PrintHost><ReceivablesTab /></PrintHost>, { status: as(1, "admin"), keptDrafts: drafts });
    await screen.findByText("Owes Rs. 1,500");
    expect(screen.getByTestId("account-action-adjust").getAttribute("aria-selected")).toBe("true");
    expect([value("Direction"), value("Amount"), value("Reason")]).toEqual(["less", "200", "goodwill"]);
    await screen.findByText("120 points");
    expect([value("± points"), value("Why (e.g. birthday gift)")]).toEqual(["-20", "card expired"]);
    // Its close asks first: the typed work goes only when the person says so.
    fireEvent.click(screen.getByTestId("account-close"));
    fireEvent.click(screen.getByRole("button", { name: "Discard changes" }));
    expect(screen.queryByTestId("account-dialog")).toBeNull();
    expect(drafts.find(1, "receivableAccount")).toBeNull();
  });

  it("opens as it stands what the user may no longer do: a cashier gets no adjustment and no points correction", async () => {
    const drafts = makeKeptDrafts();
    drafts.keep(1, "customerAccount", {
      customerId: 4,
      action: { action: "adjust", amount: 20_000, less: true, typeId: null, reference: "", asOfDate: "", text: "goodwill" },
      loyalty: { card: "LC-10", points: "-20", why: "card expired" },
    });
    renderScreen(<PrintHost><CustomersPage /></PrintHost>, { status: as(1, "cashier"), keptDrafts: drafts });
    await screen.findByText("Owes Rs. 1,500");
    expect(screen.getByTestId("account-submit").textContent).toBe("Receive and print receipt");
    expect([value("Amount"), value("Notes")]).toEqual(["", ""]);
    await screen.findByText("120 points");
    expect(value("Card number")).toBe("LC-10");
    expect(screen.queryByLabelText("± points")).toBeNull();
    await waitFor(() => expect(drafts.find(1, "customerAccount")).toEqual({
      customerId: 4, action: null, loyalty: { card: "LC-10", points: "", why: "" },
    }));
  });
});

describe("a kept customer's account keeps what each of its boxes showed", () => {
  const signedIn = status("admin", ["loyalty"]);
  const kept = keptFormWays();
  // Each action tab, and what else it needs before it may be saved.
  const actions: [string, () => void][] = [
    ["account-action-receive", () => undefined],
    ["account-action-adjust", () => fireEvent.change(screen.getByLabelText("Reason"), { target: { value: "goodwill" } })],
  ];
  const table = actions.flatMap((a) => [true, false].flatMap((refused) => kept.ways.map((w) => [a[0], refused, w[0], a[1], w[1]] as const)));
  const openTab = () => renderScreen(<PrintHost><ReceivablesTab /></PrintHost>, { status: signedIn, keptDrafts: kept.drafts() });

  it.each(table)("%s typed with refused texts: %s, comes back as typed after %s", async (action, refused, _way, fill, back) => {
    api.receivables.mockResolvedValue({
      asOf: "2026-12-13", totalPaisa: 150_000, ageingTotal: [100_000, 0, 0, 50_000],
      rows: [{ customerId: 4, name: "Asad Ali", phone: "0300-1234567", balancePaisa: 150_000, creditLimitPaisa: null,
        lastPaymentDate: null, ageing: [100_000, 0, 0, 50_000] }],
    });
    api.promises.mockResolvedValue([]);
    api.loyaltyAccount.mockResolvedValue({
      customerId: 4, cardNo: "LC-9", points: 120, valuePaisa: 12_000, minRedeemPoints: 0, history: [],
    });
    kept.fresh();
    openTab();
    fireEvent.click(await screen.findByTestId("receivable-row"));
    await screen.findByText("Owes Rs. 1,500");
    await screen.findByText("120 points");
    fireEvent.click(screen.getByTestId(action));
    fill();
    const typed = typeInEvery(screen.getByTestId("account-dialog"), refused);
    expect(typed.length).toBeGreaterThan(0);
    await act(async () => undefined);
    cleanup();
    back();
    openTab();
    const again = await screen.findByTestId("account-dialog");
    await screen.findByText("120 points");
    await expectTypedBack(again, typed, refused, () => screen.getByTestId("account-submit") as HTMLButtonElement);
  });
});
