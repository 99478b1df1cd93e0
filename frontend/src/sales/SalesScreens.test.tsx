// @vitest-environment jsdom
// The invoice list, the invoice view with its return, the receipt check, and
// a return and warranty notes kept for their user, on a fake command layer.
import { cleanup, fireEvent, screen, waitFor, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { applyRegion, regionForCountry } from "../format/region";
import { CommandError } from "../api/commandError";
import { i18n } from "../i18n/i18n";
import { api } from "../test/apiMock";
import { invoiceView, storedItem } from "../test/invoiceFixture";
import { renderScreen } from "../test/render";
import type { ReturnView } from "../print/invoiceRecords";
import { makeKeptDrafts } from "../ui/keptDrafts";

vi.mock("../api/commands", () => import("../test/apiMock"));

const { PrintHost } = await import("../print/PrintHost");
const { Sales } = await import("./Sales");
const { ReturnDialog } = await import("./ReturnDialog");

const owner = { session: { id: 1, role: "admin", name: "Owner" }, permissions: null, modules: ["exchanges"], industry: "general_store" };
const shop = {
  profile: { shopName: "Rafiq Autos", ownerName: "", branchName: "", city: "", address: "", phone: "", phone2: "", email: "",
    ntn: "", gstNumber: "", tagline: "", footerText: "", bankDetails: "" },
  logoDataUrl: null, idleLockMinutes: 5,
};
const row = (over: object) => ({
  id: 7, invoiceNo: "INV-00007", businessDate: "2026-12-13", createdAt: "2026-12-13T10:15:00+05:00", customerName: null,
  customerPhone: null, regNo: null, items: 2, totalPaisa: 600_000, paidPaisa: 600_000, creditPaisa: 0, returnedPaisa: 0,
  createdByName: "Owner", deleted: false, ...over,
});
const note: ReturnView = {
  id: 1, returnNo: "CN-00001", businessDate: "2026-12-13", createdAt: "2026-12-13T11:00:00+05:00", invoiceNo: "INV-00007",
  customerName: null, refundMethod: "cash", paymentTypeName: null, reason: "changed mind", items: [], totalPaisa: 600_000,
  taxPaisa: 0,
};

// Two phones of three still out on one line (the newest came back already), beside the oil of the usual invoice.
const older = "356938035643908";
const newer = "356938035644005";
const phones = storedItem({ id: 13, lineNo: 3, description: "Phone X", code: "PX", qtyMilli: 3000, saleQtyMilli: 3000,
  returnedMilli: 1000, unitPricePaisa: 120_000, chargedPricePaisa: 120_000, lineTotalPaisa: 360_000,
  serials: [older, newer, "356938035640777"], returnedSerials: ["356938035640777"] });
const withPhones = () => {
  const view = invoiceView();
  return { ...view, items: [...view.items, phones] };
};

let printed: string[] = [];

beforeEach(() => {
  // Every deletion is let go unless a case says otherwise.
  api.deletionRefusal.mockResolvedValue(null);
  applyRegion(regionForCountry("PK", "Asia/Karachi"));
  printed = [];
  window.print = vi.fn(() => {
    printed.push(document.querySelector<HTMLElement>(".print-root")?.dataset.printSize ?? "");
  });
  api.posContext.mockResolvedValue({ today: "2026-12-13", paymentTypes: [], staff: [] });
  api.listInvoices.mockResolvedValue({ rows: [row({}), row({ id: 8, invoiceNo: "INV-00008", totalPaisa: 100_000, deleted: true }),
    row({ id: 9, invoiceNo: "INV-00009", totalPaisa: 200_000, returnedPaisa: 50_000, customerName: "Ali" })], total: 3 });
  api.getInvoice.mockResolvedValue(invoiceView());
  api.listReturns.mockResolvedValue([]);
  api.listStaff.mockResolvedValue([]);
  api.shopProfile.mockResolvedValue(shop);
  api.invoiceSettings.mockResolvedValue({ pageSize: "thermal80", additionalTextEnabled: false, additionalTextOnInvoice: false,
    additionalTextCaption: "", cnicOnInvoice: false });
});
afterEach(() => {
  cleanup();
  vi.clearAllMocks();
  // The owner's return left open is kept in the page's storage; each case starts without it.
  window.localStorage.clear();
});

function open(route = "/sales") {
  return renderScreen(<PrintHost><Sales /></PrintHost>, { status: owner as never, route });
}

describe("invoice list", () => {
  it("lists today's invoices with net sales that leave deleted ones out and take returns off", async () => {
    open();
    await screen.findByText("INV-00009");
    expect(api.listInvoices).toHaveBeenCalledWith({ dateFrom: "2026-12-13", dateTo: "2026-12-13", q: "", customerId: null,
      includeDeleted: false, limit: 100, offset: 0 });
    expect(screen.getByTestId("net-sales").textContent).toBe("Net sales Rs. 7,500");
    expect(screen.getByText("Showing 3 of 3")).toBeTruthy();
    // Read aloud or copied, the footer keeps its words apart.
    expect(screen.getByTestId("net-sales").parentElement?.textContent).toBe("Showing 3 of 3 Net sales Rs. 7,500");
    expect(screen.getAllByTestId("invoice-row")[1].className).toContain("struck");
    expect(screen.getAllByText("Walk-in")).toHaveLength(2);
  });

  it("opens the invoice of a row and prints it on the shop's roll", async () => {
    open();
    fireEvent.click(await screen.findByText("INV-00007"));
    const dialog = await screen.findByTestId("invoice-view");
    await within(dialog).findByText("Invoice INV-00007");
    const buttons = within(dialog).getAllByRole("button").map((b) => b.textContent);
    expect(buttons.slice(0, 5)).toEqual(["Print", "A4", "A5", "A6", "Pick list"]);
    expect(buttons).toEqual(expect.arrayContaining(["Return", "Exchange", "Correct", "Delete"]));
    await within(dialog).findByTestId("invoice-screen");
    fireEvent.click(within(dialog).getByRole("button", { name: "Print" }));
    await waitFor(() => expect(printed).toEqual(["thermal80"]));
    fireEvent.click(within(dialog).getByRole("button", { name: "A5" }));
    await waitFor(() => expect(printed).toEqual(["thermal80", "a5"]));
  });
});

describe("deleting", () => {
  it("deletes with a reason, closes the view and lists again; a refusal stays in the prompt", async () => {
    api.deleteInvoice.mockRejectedValueOnce(new CommandError("validation", "errors.invoiceHasReturns")).mockResolvedValue(null);
    open("/sales?open=7");
    const dialog = await screen.findByTestId("invoice-view");
    fireEvent.click(await within(dialog).findByRole("button", { name: "Delete" }));
    const prompt = await screen.findByRole("dialog", { name: "Delete invoice INV-00007" });
    fireEvent.change(within(prompt).getByLabelText("Reason"), { target: { value: "  entered twice " } });
    fireEvent.click(within(prompt).getByRole("button", { name: "Delete" }));
    await within(prompt).findByText("This invoice has returns, so it can no longer be corrected or deleted.");
    const listed = api.listInvoices.mock.calls.length;
    fireEvent.click(within(prompt).getByRole("button", { name: "Delete" }));
    await waitFor(() => expect(screen.queryByTestId("invoice-view")).toBeNull());
    expect(api.deleteInvoice).toHaveBeenLastCalledWith(7, "entered twice");
    await waitFor(() => expect(api.listInvoices.mock.calls.length).toBeGreaterThan(listed));
  });
});

describe("an exchange's new bill", () => {
  // The new bill of an exchange, whether or not it took any of the credit.
  const exchangeBill = invoiceView({ fromExchange: true });
  const manager = { ...owner, session: { id: 2, role: "manager", name: "Manager" }, permissions: { canEditInvoice: true, canDeleteInvoice: false } };
  it.each([
    ["to an owner: the refusal of its deletion says why", owner, "delete-refused"],
    ["to a manager who may correct but not delete: the bill itself says why", manager, "correct-refused"],
  ])("offers no Correct %s", async (_name, status, noteId) => {
    api.getInvoice.mockResolvedValue(exchangeBill);
    api.deletionRefusal.mockResolvedValue("errors.exchangeLocked");
    renderScreen(<PrintHost><Sales /></PrintHost>, { status: status as never, route: "/sales?open=7" });
    const dialog = await screen.findByTestId("invoice-view");
    expect((await within(dialog).findByTestId(noteId)).textContent).toBe(i18n.t("errors.exchangeLocked"));
    expect(within(dialog).getByRole("button", { name: "Return" })).toBeTruthy();
    expect(within(dialog).queryByRole("button", { name: "Correct" })).toBeNull();
    expect(within(dialog).queryByRole("button", { name: "Delete" })).toBeNull();
  });
});

describe("a bill whose phone was taken into stock again since", () => {
  // The phone of the first line was bought back and booked in again; the filter is still on the bill.
  const boughtBack = invoiceView({ items: invoiceView().items.map((i, n) => n === 0
    ? { ...i, description: "Phone X", qtyMilli: 1000, saleQtyMilli: 1000, serials: ["356938035643908"],
      offBillSerials: ["356938035643908"] } : i) });
  it("says so, offers no Correct, and its return lists only what is still with the customer", async () => {
    api.getInvoice.mockResolvedValue(boughtBack);
    open("/sales?open=7");
    const dialog = await screen.findByTestId("invoice-view");
    const note = await within(dialog).findByTestId("units-off-bill");
    expect(note.textContent).toContain(i18n.t("errors.invoiceUnitBack"));
    expect(note.textContent).toContain(i18n.t("errors.serialOffBill", { serial: "356938035643908", item: "Phone X" }));
    expect(within(dialog).queryByRole("button", { name: "Correct" })).toBeNull();
    fireEvent.click(within(dialog).getByRole("button", { name: "Return" }));
    const ret = await screen.findByTestId("return-dialog");
    const lines = within(ret).getAllByTestId("return-line");
    expect(lines.map((l) => l.textContent?.includes("Phone X"))).toEqual([false]);
  });
});

describe("a bill whose trade-in phone has left the shop since", () => {
  const traded = invoiceView({ items: [...invoiceView().items, { ...invoiceView().items[0], id: 13, lineNo: 3, kind: "buyback",
    description: "Used phone", qtyMilli: -1000, serials: ["356938035643916"], movedOnSerials: ["356938035643916"] }] });
  it("says which unit and offers no Correct", async () => {
    api.getInvoice.mockResolvedValue(traded);
    open("/sales?open=7");
    const dialog = await screen.findByTestId("invoice-view");
    const note = await within(dialog).findByTestId("units-moved-on");
    expect(note.textContent).toContain(i18n.t("sales.tradeInMovedOn"));
    expect(note.textContent).toContain(i18n.t("sales.unitMovedOn", { serial: "356938035643916", item: "Used phone" }));
    expect(within(dialog).getByRole("button", { name: "Return" })).toBeTruthy();
    expect(within(dialog).queryByRole("button", { name: "Correct" })).toBeNull();
  });
});

describe("returns", () => {
  it("returns everything after one check of the refund the back end priced, and prints the credit note", async () => {
    api.createReturn.mockResolvedValue(note);
    api.exchangeValue.mockResolvedValue(600_000);
    open("/sales?open=7");
    const dialog = await screen.findByTestId("invoice-view");
    fireEvent.click(await within(dialog).findByRole("button", { name: "Return" }));
    const ret = await screen.findByTestId("return-dialog");
    expect(within(ret).getByText("Walk-in sales are refunded in cash.")).toBeTruthy();
    const all = within(ret).getByRole("button", { name: "Return everything" }) as HTMLButtonElement;
    expect(all.disabled).toBe(true);
    fireEvent.change(within(ret).getByLabelText("Reason"), { target: { value: "changed mind" } });
    fireEvent.click(all);
    const check = await within(ret).findByTestId("return-confirm");
    expect(api.exchangeValue).toHaveBeenCalledWith(7, []);
    expect(within(check).getByTestId("refund-preview").textContent).toBe("Refund Rs. 6,000: Cash back");
    expect(within(check).getByText("Every item still on this invoice comes back.")).toBeTruthy();
    expect(api.createReturn).not.toHaveBeenCalled();
    fireEvent.click(within(check).getByRole("button", { name: "Make the return" }));
    await waitFor(() => expect(printed).toEqual(["thermal80"]));
    expect(api.createReturn).toHaveBeenCalledTimes(1);
    expect(api.createReturn).toHaveBeenCalledWith({ invoiceId: 7, lines: [], refundMethod: "cash", paymentTypeId: null,
      reason: "changed mind" });
    expect(document.querySelector(".print-root [data-testid=credit-note]")).not.toBeNull();
  });

  it("refuses half a whole unit, sends a valid line, and shows a refusal in the dialog", async () => {
    api.createReturn.mockRejectedValue(new CommandError("validation", "errors.returnQuantity"));
    open("/sales?open=7");
    fireEvent.click(await within(await screen.findByTestId("invoice-view")).findByRole("button", { name: "Return" }));
    const ret = await screen.findByTestId("return-dialog");
    fireEvent.change(within(ret).getByLabelText("Reason"), { target: { value: "faulty" } });
    const box = within(ret).getByLabelText("Returning Oil filter");
    fireEvent.change(box, { target: { value: "1.5" } });
    expect(within(ret).getByText("Check the quantities: you cannot return more than is left.")).toBeTruthy();
    expect((within(ret).getByRole("button", { name: /^Return \d+ items?$/ }) as HTMLButtonElement).disabled).toBe(true);
    fireEvent.change(box, { target: { value: "1" } });
    fireEvent.click(within(ret).getByRole("button", { name: "Return 1 item" }));
    fireEvent.click(await within(ret).findByRole("button", { name: "Make the return" }));
    await within(ret).findByRole("alert");
    expect(api.createReturn.mock.calls[0][0].lines).toEqual([{ invoiceItemId: 12, qtyMilli: 1000, restock: true }]);
    expect(printed).toEqual([]);
  });
});

describe("a return of units sold by serial", () => {
  const phoneLine = (ret: HTMLElement) =>
    within(ret).getAllByTestId("return-line").find((row) => row.textContent?.startsWith("Phone X"))!;
  const tickOf = (ret: HTMLElement, serial: string) => within(ret).getByRole("checkbox", { name: serial }) as HTMLInputElement;
  const scanBox = (ret: HTMLElement) => within(ret).getByRole("textbox", { name: "Serial or IMEI of Phone X" }) as HTMLInputElement;
  const openReturn = async (mode: "return" | "exchange", onExchange = vi.fn()) => {
    renderScreen(<ReturnDialog view={withPhones()} mode={mode} onClose={() => {}} onReturned={() => {}} onExchange={onExchange} />,
      { status: owner as never });
    const ret = await screen.findByTestId("return-dialog");
    fireEvent.change(within(ret).getByLabelText("Reason"), { target: { value: "wrong colour" } });
    return ret;
  };
  const olderBack = { invoiceItemId: 13, qtyMilli: 1000, restock: true, serials: [older] };

  it("lists the units still out and sends exactly the one ticked, with its quantity, to the refund and the return", async () => {
    api.exchangeValue.mockResolvedValue(120_000);
    api.createReturn.mockResolvedValue(note);
    const ret = await openReturn("return");
    const line = phoneLine(ret);
    expect(within(line).getAllByRole("checkbox").map((b) => b.parentElement?.textContent)).toEqual([older, newer, ""]);
    // No quantity box on the phones: the units ticked are the quantity.
    expect(within(line).queryByLabelText("Returning Phone X")).toBeNull();
    expect(within(line).getByTestId("return-count").textContent).toBe("0 pcs");
    fireEvent.click(tickOf(ret, older));
    expect(within(line).getByTestId("return-count").textContent).toBe("1 pcs");
    fireEvent.click(within(ret).getByRole("button", { name: "Return 1 item" }));
    await within(ret).findByTestId("return-confirm");
    expect(api.exchangeValue).toHaveBeenCalledWith(7, [olderBack]);
    fireEvent.click(within(ret).getByRole("button", { name: "Make the return" }));
    await waitFor(() => expect(api.createReturn).toHaveBeenCalledWith({ invoiceId: 7, lines: [olderBack], refundMethod: "cash",
      paymentTypeId: null, reason: "wrong colour" }));
  });

  it("hands the counter the unit ticked for an exchange, beside a line counted as before", async () => {
    api.exchangeValue.mockResolvedValue(220_000);
    const onExchange = vi.fn();
    const ret = await openReturn("exchange", onExchange);
    fireEvent.click(tickOf(ret, older));
    fireEvent.change(within(ret).getByLabelText("Returning Oil filter"), { target: { value: "1" } });
    fireEvent.click(within(ret).getByRole("button", { name: "Exchange 2 lines" }));
    const filter = { invoiceItemId: 12, qtyMilli: 1000, restock: true };
    await waitFor(() => expect(onExchange).toHaveBeenCalledWith({ invoiceId: 7, invoiceNo: "INV-00007", customerId: null,
      lines: [filter, olderBack], reason: "wrong colour", valuePaisa: 220_000 }));
    expect(api.exchangeValue).toHaveBeenCalledWith(7, [filter, olderBack]);
  });

  it("ticks the unit a scanned serial names by its key, and keeps a serial of no unit still out in the box, marked", async () => {
    const ret = await openReturn("return");
    const box = scanBox(ret);
    fireEvent.change(box, { target: { value: " 3569-3803-5644-005" } });
    fireEvent.keyDown(box, { key: "Enter" });
    expect(tickOf(ret, newer).checked).toBe(true);
    expect(tickOf(ret, older).checked).toBe(false);
    expect(box.value).toBe("");
    expect(box.getAttribute("aria-invalid")).toBe("false");
    // The unit that came back already is not on the line any more.
    fireEvent.change(box, { target: { value: "356938035640777" } });
    fireEvent.keyDown(box, { key: "Enter" });
    expect(box.value).toBe("356938035640777");
    expect(box.getAttribute("aria-invalid")).toBe("true");
    expect(within(ret).getByText("356938035640777 is not among this line's units still out.")).toBeTruthy();
    expect(within(phoneLine(ret)).getByTestId("return-count").textContent).toBe("1 pcs");
  });

  it.each([
    ["a serial that came back meanwhile", new CommandError("validation", "errors.returnSerial", "errors.returnSerialBack",
      { serial: older, item: "Phone X" }),
    `That serial number cannot come back on this bill. ${older} of Phone X has already come back.`, [older]],
    ["the units of a line asked for", new CommandError("validation", "errors.returnWhichSerials", "errors.returnWhichSerialsOf",
      { item: "Phone X", units: "1", left: "2" }),
    "Which ones came back? Tick the serial number of each unit the customer brought. Phone X: 1 of the 2 still out.", []],
  ])("shows a refusal of %s and marks the line it concerns", async (_name, refusal, said, marked) => {
    api.exchangeValue.mockRejectedValue(refusal);
    const ret = await openReturn("return");
    fireEvent.click(tickOf(ret, older));
    fireEvent.click(tickOf(ret, newer));
    fireEvent.click(within(ret).getByRole("button", { name: "Return 2 items" }));
    expect((await within(ret).findByRole("alert")).textContent).toBe(said);
    expect(within(ret).getAllByTestId("return-line").map((row) => row.dataset.refused ?? "")).toEqual(["", "", "true"]);
    const ticksMarked = [older, newer].filter((s) => tickOf(ret, s).dataset.refused === "true");
    expect(ticksMarked).toEqual(marked);
    expect(scanBox(ret).dataset.refused).toBe(marked.length > 0 ? "true" : undefined);
    // Unticked, the refused unit is no longer marked.
    fireEvent.click(tickOf(ret, older));
    expect(tickOf(ret, older).dataset.refused).toBeUndefined();
  });
});

it("reads the bill again when another till took a ticked unit back first, and keeps the rest of the choice", async () => {
  // The older phone goes back at another till while this one is being ticked.
  const afterOther = { ...withPhones(), returnedPaisa: 120_000 };
  afterOther.items = afterOther.items.map((i) => i.id === 13
    ? { ...i, returnedMilli: 2000, returnedSerials: [...i.returnedSerials, older] } : i);
  let bill = withPhones();
  api.getInvoice.mockImplementation(async () => bill);
  api.exchangeValue.mockImplementation(async () => {
    bill = afterOther;
    throw new CommandError("validation", "errors.returnSerial", "errors.returnSerialBack", { serial: older, item: "Phone X" });
  });
  open("/sales?open=7");
  fireEvent.click(await within(await screen.findByTestId("invoice-view")).findByRole("button", { name: "Return" }));
  const ret = await screen.findByTestId("return-dialog");
  const phoneLine = () => within(ret).getAllByTestId("return-line").find((r) => r.textContent?.startsWith("Phone X"))!;
  const tick = (serial: string) => within(ret).getByRole("checkbox", { name: serial }) as HTMLInputElement;
  fireEvent.change(within(ret).getByLabelText("Reason"), { target: { value: "wrong colour" } });
  fireEvent.click(tick(older));
  fireEvent.click(tick(newer));
  expect(within(phoneLine()).getByTestId("return-count").textContent).toBe("2 pcs");
  const reads = api.getInvoice.mock.calls.length;
  const notes = api.listReturns.mock.calls.length;
  fireEvent.click(within(ret).getByRole("button", { name: "Return 2 items" }));
  expect((await within(ret).findByRole("alert")).textContent)
    .toBe(`That serial number cannot come back on this bill. ${older} of Phone X has already come back.`);
  // Read again: one phone can come back now; the refused tick stays in sight, marked, and counts for nothing.
  await waitFor(() => expect(phoneLine().querySelector("td.num")?.textContent).toBe("1 pcs"));
  expect(api.getInvoice.mock.calls.length).toBeGreaterThan(reads);
  expect(api.listReturns.mock.calls.length).toBeGreaterThan(notes);
  expect([tick(older).checked, tick(older).disabled, tick(older).dataset.refused]).toEqual([true, true, "true"]);
  expect([tick(newer).checked, tick(newer).disabled, tick(newer).dataset.refused]).toEqual([true, false, undefined]);
  expect(phoneLine().dataset.refused).toBe("true");
  expect(within(phoneLine()).getByTestId("return-count").textContent).toBe("1 pcs");
  expect((within(ret).getByLabelText("Reason") as HTMLInputElement).value).toBe("wrong colour");
  api.exchangeValue.mockResolvedValue(120_000);
  fireEvent.click(within(ret).getByRole("button", { name: "Return 1 item" }));
  await within(ret).findByTestId("return-confirm");
  expect(api.exchangeValue).toHaveBeenLastCalledWith(7, [{ invoiceItemId: 13, qtyMilli: 1000, restock: true, serials: [newer] }]);
});

// A bill of one phone, and the same bill once another till has taken the phone back.
const onePhone = () => invoiceView({ items: [storedItem({ id: 21, description: "Phone Y", code: "PY", qtyMilli: 1000,
  saleQtyMilli: 1000, unitPricePaisa: 600_000, chargedPricePaisa: 600_000, lineTotalPaisa: 600_000, serials: [older] })] });
const phoneBack = () => {
  const view = onePhone();
  return { ...view, returnedPaisa: 600_000, items: view.items.map((i) => ({ ...i, returnedMilli: 1000, returnedSerials: [older] })) };
};

describe("a bill another till has taken everything back from", () => {
  it.each([
    ["the phone ticked: its refusal names it", "Return 1 item", () => {
      throw new CommandError("validation", "errors.returnSerial", "errors.returnSerialBack", { serial: older, item: "Phone Y" });
    }, null, `That serial number cannot come back on this bill. ${older} of Phone Y has already come back.`],
    ["everything, refused at the return itself", "Return everything", async () => 600_000,
      new CommandError("validation", "errors.nothingToReturn"), null],
  ])("keeps the return open and says why: %s", async (_name, button, pricing, refusal, said) => {
    let bill = onePhone();
    api.getInvoice.mockImplementation(async () => bill);
    // The other till's return lands while this one is being made.
    api.exchangeValue.mockImplementation(async () => {
      if (refusal === null) bill = phoneBack();
      return pricing();
    });
    api.createReturn.mockImplementation(async () => {
      bill = phoneBack();
      throw refusal;
    });
    open("/sales?open=7");
    fireEvent.click(await within(await screen.findByTestId("invoice-view")).findByRole("button", { name: "Return" }));
    const ret = await screen.findByTestId("return-dialog");
    fireEvent.change(within(ret).getByLabelText("Reason"), { target: { value: "not wanted" } });
    if (button === "Return 1 item") fireEvent.click(within(ret).getByRole("checkbox", { name: older }));
    fireEvent.click(within(ret).getByRole("button", { name: button }));
    if (refusal !== null) fireEvent.click(within(await within(ret).findByTestId("return-confirm")).getByRole("button", { name: "Make the return" }));
    // Read again, the bill has nothing left: the dialog stays and says so, beside the refusal that names the phone.
    expect((await within(ret).findByTestId("nothing-left")).textContent)
      .toBe("Everything on this invoice has already come back: nothing is left to return.");
    expect(screen.getByTestId("return-dialog")).toBe(ret);
    const alerts = within(ret).getAllByRole("alert").map((a) => a.textContent);
    expect(alerts.slice(1)).toEqual(said === null ? [] : [said]);
    expect(within(ret).queryByTestId("return-confirm")).toBeNull();
    expect(within(ret).getByRole("button", { name: "Return everything" })).toHaveProperty("disabled", true);
    expect((within(ret).getByLabelText("Reason") as HTMLInputElement).value).toBe("not wanted");
    // Cancel (what was typed let go) goes back to the invoice, which offers no return now.
    fireEvent.click(within(ret).getByRole("button", { name: "Cancel" }));
    fireEvent.click(await screen.findByTestId("discard-changes"));
    const view = await screen.findByTestId("invoice-view");
    await within(view).findByTestId("invoice-screen");
    expect(within(view).queryByRole("button", { name: "Return" })).toBeNull();
  });
});

it("counts the units a return sends on its button and in its check, as each line shows its quantity", async () => {
  api.exchangeValue.mockResolvedValue(240_000);
  renderScreen(<ReturnDialog view={withPhones()} mode="return" onClose={() => {}} onReturned={() => {}} onExchange={() => {}} />,
    { status: owner as never });
  const ret = await screen.findByTestId("return-dialog");
  fireEvent.change(within(ret).getByLabelText("Reason"), { target: { value: "wrong colour" } });
  fireEvent.click(within(ret).getByRole("checkbox", { name: older }));
  fireEvent.click(within(ret).getByRole("checkbox", { name: newer }));
  fireEvent.change(within(ret).getByLabelText("Returning Oil filter"), { target: { value: "1" } });
  fireEvent.click(within(ret).getByRole("button", { name: "Return 3 items" }));
  expect(within(await within(ret).findByTestId("return-confirm")).getByText("3 items come back.")).toBeTruthy();
});

it("says by the reason box why the return waits for a longer reason", async () => {
  renderScreen(<ReturnDialog view={invoiceView()} mode="return" onClose={() => {}} onReturned={() => {}} onExchange={() => {}} />,
    { status: owner as never });
  const ret = await screen.findByTestId("return-dialog");
  const all = within(ret).getByRole("button", { name: "Return everything" }) as HTMLButtonElement;
  const said = "Please type a reason (at least 3 characters).";
  for (const [reason, waits] of [["", true], [" ok ", true], ["bad", false]] as const) {
    fireEvent.change(within(ret).getByLabelText("Reason"), { target: { value: reason } });
    expect([all.disabled, within(ret).queryByText(said) !== null]).toEqual([waits, waits]);
  }
});

it("marks the line whose item was deleted since the sale when it would go back to stock, and keeps what was typed", async () => {
  api.exchangeValue.mockRejectedValue(new CommandError("validation", "errors.returnRestockDeleted", "errors.returnRestockDeletedOf",
    { item: "Oil filter" }));
  renderScreen(<ReturnDialog view={invoiceView()} mode="return" onClose={() => {}} onReturned={() => {}} onExchange={() => {}} />,
    { status: owner as never });
  const ret = await screen.findByTestId("return-dialog");
  fireEvent.change(within(ret).getByLabelText("Reason"), { target: { value: "faulty" } });
  fireEvent.change(within(ret).getByLabelText("Returning Oil filter"), { target: { value: "1" } });
  fireEvent.click(within(ret).getByRole("button", { name: "Return 1 item" }));
  expect((await within(ret).findByRole("alert")).textContent).toBe(
    `${i18n.t("errors.returnRestockDeleted")} ${i18n.t("errors.returnRestockDeletedOf", { item: "Oil filter" })}`);
  expect(within(ret).getAllByTestId("return-line").map((row) => row.dataset.refused ?? "")).toEqual(["", "true"]);
  const restock = within(ret).getByLabelText("Back to stock Oil filter") as HTMLInputElement;
  expect(restock.dataset.refused).toBe("true");
  expect((within(ret).getByLabelText("Returning Oil filter") as HTMLInputElement).value).toBe("1");
  // Not back to stock, the line is let go.
  fireEvent.click(restock);
  expect(restock.dataset.refused).toBeUndefined();
  api.exchangeValue.mockResolvedValue(100_000);
  fireEvent.click(within(ret).getByRole("button", { name: "Return 1 item" }));
  await within(ret).findByTestId("return-confirm");
  expect(api.exchangeValue).toHaveBeenLastCalledWith(7, [{ invoiceItemId: 12, qtyMilli: 1000, restock: false }]);
});

it("says how each credit note of an invoice went back", async () => {
  api.listReturns.mockResolvedValue([
    { ...note, id: 1, refundMethod: "exchange" },
    { ...note, id: 2, paymentTypeName: "Card" },
    { ...note, id: 3 },
  ]);
  open("/sales?open=7");
  await within(await screen.findByTestId("invoice-view")).findAllByTestId("credit-note-line");
  expect(screen.getAllByTestId("credit-note-refund").map((s) => s.textContent))
    .toEqual(["Refund (Exchange)", "Refund (Card)", "Refund (Cash back)"]);
});

it("lists under each credit note of an invoice the serials it took back", async () => {
  api.listReturns.mockResolvedValue([{ ...note, items: [
    { description: "Oil filter", qtyMilli: 1000, unitCode: "pcs", refundPaisa: 100_000, restock: true, serials: [] },
    { description: "Phone X", qtyMilli: 2000, unitCode: "pcs", refundPaisa: 240_000, restock: true, serials: [older, newer] },
  ] }]);
  open("/sales?open=7");
  const line = await within(await screen.findByTestId("invoice-view")).findByTestId("credit-note-line");
  expect(within(line).getAllByTestId("credit-note-serials").map((s) => s.textContent))
    .toEqual([`Phone X · S/N: ${older}, ${newer}`]);
});

describe("the refund before a return", () => {
  it("names the amount and the method also where the shop takes no exchanges", async () => {
    api.exchangeValue.mockResolvedValue(200_000);
    renderScreen(<PrintHost><Sales /></PrintHost>, { status: { ...owner, modules: [] } as never, route: "/sales?open=7" });
    fireEvent.click(await within(await screen.findByTestId("invoice-view")).findByRole("button", { name: "Return" }));
    const ret = await screen.findByTestId("return-dialog");
    fireEvent.change(within(ret).getByLabelText("Reason"), { target: { value: "faulty" } });
    fireEvent.change(within(ret).getByLabelText("Returning Oil filter"), { target: { value: "1" } });
    fireEvent.click(within(ret).getByRole("button", { name: "Return 1 item" }));
    const check = await within(ret).findByTestId("return-confirm");
    expect(api.exchangeValue).toHaveBeenCalledWith(7, [{ invoiceItemId: 12, qtyMilli: 1000, restock: true }]);
    expect(within(check).getByTestId("refund-preview").textContent).toBe("Refund Rs. 2,000: Cash back");
    expect((within(ret).getByLabelText("Returning Oil filter") as HTMLInputElement).disabled).toBe(true);
    fireEvent.click(within(check).getByRole("button", { name: "Change" }));
    expect(within(ret).queryByTestId("return-confirm")).toBeNull();
    expect((within(ret).getByLabelText("Returning Oil filter") as HTMLInputElement).value).toBe("1");
    expect(api.createReturn).not.toHaveBeenCalled();
  });
});

describe("receipt check", () => {
  it.each([
    [{ genuine: true, matchesRecords: true, invoiceNo: "INV-00007", businessDate: "2026-12-13", totalPaisa: 600_000 },
      "✓ Genuine: matches this shop's records.INV-00007 · 13-12-2026 · Rs. 6,000", "alert-success"],
    [{ genuine: true, matchesRecords: false, invoiceNo: "INV-00007", businessDate: "2026-12-13", totalPaisa: 600_000 },
      "Signed by this shop, but no matching invoice (deleted or changed).INV-00007 · 13-12-2026 · Rs. 6,000", "alert-error"],
    [{ genuine: false, matchesRecords: false, invoiceNo: null, businessDate: null, totalPaisa: null },
      "Not genuine: this code was not made by this shop or has been changed.", "alert-error"],
  ])("reports %j", async (answer, text, style) => {
    api.verifyInvoiceCode.mockResolvedValue(answer);
    open();
    fireEvent.click(await screen.findByTestId("verify-receipt"));
    const dialog = await screen.findByTestId("verify-dialog");
    const box = within(dialog).getByLabelText("Receipt code");
    expect(document.activeElement).toBe(box);
    fireEvent.change(box, { target: { value: "  ZUQ1|INV-00007|2026-12-13|600000|sig \n" } });
    fireEvent.keyDown(box, { key: "Enter" });
    const result = await within(dialog).findByTestId("verify-result");
    expect(api.verifyInvoiceCode).toHaveBeenCalledWith("ZUQ1|INV-00007|2026-12-13|600000|sig");
    expect(result.textContent).toBe(text);
    expect(result.className).toContain(style);
    fireEvent.change(box, { target: { value: "other" } });
    expect(within(dialog).queryByTestId("verify-result")).toBeNull();
  });
});

describe("a return and warranty notes kept for their user", () => {
  const as = (id: number, over: object = {}) => ({ ...owner, session: { ...owner.session, id }, ...over }) as never;
  const show = (status: never, drafts: ReturnType<typeof makeKeptDrafts>, route = "/sales") =>
    renderScreen(<PrintHost><Sales /></PrintHost>, { status, route, keptDrafts: drafts });

  it("opens the return again on its invoice for the same user only, and the return made forgets it", async () => {
    const drafts = makeKeptDrafts();
    show(as(1), drafts, "/sales?open=7");
    fireEvent.click(await within(await screen.findByTestId("invoice-view")).findByRole("button", { name: "Return" }));
    const ret = await screen.findByTestId("return-dialog");
    fireEvent.change(within(ret).getByLabelText("Returning Oil filter"), { target: { value: "1" } });
    fireEvent.click(within(ret).getByLabelText("Back to stock Oil filter"));
    fireEvent.change(within(ret).getByLabelText("Reason"), { target: { value: "faulty" } });
    cleanup();

    // Another user: the list alone.
    show(as(2), drafts);
    await screen.findByText("INV-00009");
    expect(screen.queryByTestId("invoice-view")).toBeNull();
    expect(screen.queryByTestId("return-dialog")).toBeNull();
    cleanup();

    // The same user, on the list without the invoice in the address.
    api.exchangeValue.mockResolvedValue(100_000);
    api.createReturn.mockResolvedValue(note);
    show(as(1), drafts);
    const again = await screen.findByTestId("return-dialog");
    expect((within(again).getByLabelText("Returning Oil filter") as HTMLInputElement).value).toBe("1");
    expect((within(again).getByLabelText("Back to stock Oil filter") as HTMLInputElement).checked).toBe(false);
    expect((within(again).getByLabelText("Reason") as HTMLInputElement).value).toBe("faulty");
    fireEvent.click(within(again).getByRole("button", { name: "Return 1 item" }));
    fireEvent.click(await within(again).findByRole("button", { name: "Make the return" }));
    await waitFor(() => expect(api.createReturn).toHaveBeenCalledWith({ invoiceId: 7, refundMethod: "cash",
      paymentTypeId: null, reason: "faulty", lines: [{ invoiceItemId: 12, qtyMilli: 1000, restock: false }] }));
    await waitFor(() => expect(screen.queryByTestId("return-dialog")).toBeNull());
    expect(drafts.find(1, "saleReturn")).toBeNull();
  });

  it("opens a return again with its units ticked and the serial left in the box", async () => {
    api.getInvoice.mockResolvedValue(withPhones());
    const drafts = makeKeptDrafts();
    show(as(1), drafts, "/sales?open=7");
    fireEvent.click(await within(await screen.findByTestId("invoice-view")).findByRole("button", { name: "Return" }));
    const ret = await screen.findByTestId("return-dialog");
    fireEvent.click(within(ret).getByRole("checkbox", { name: older }));
    fireEvent.change(within(ret).getByRole("textbox", { name: "Serial or IMEI of Phone X" }), { target: { value: "3569 3803" } });
    fireEvent.change(within(ret).getByLabelText("Reason"), { target: { value: "wrong colour" } });
    await waitFor(() => expect(drafts.find(1, "saleReturn")).toMatchObject({ fields: { ticked: { 13: [older] } } }));
    cleanup();

    api.exchangeValue.mockResolvedValue(120_000);
    show(as(1), drafts);
    const again = await screen.findByTestId("return-dialog");
    expect((within(again).getByRole("checkbox", { name: older }) as HTMLInputElement).checked).toBe(true);
    expect((within(again).getByRole("checkbox", { name: newer }) as HTMLInputElement).checked).toBe(false);
    expect((within(again).getByRole("textbox", { name: "Serial or IMEI of Phone X" }) as HTMLInputElement).value).toBe("3569 3803");
    fireEvent.click(within(again).getByRole("button", { name: "Return 1 item" }));
    await within(again).findByTestId("return-confirm");
    expect(api.exchangeValue).toHaveBeenCalledWith(7, [{ invoiceItemId: 13, qtyMilli: 1000, restock: true, serials: [older] }]);
  });

  it.each([
    ["on an invoice deleted since", "return", invoiceView({}, { deletedAt: "2026-12-13T12:00:00+05:00" }), {}],
    ["for a user who may no longer take returns", "return", invoiceView(),
      { session: { id: 1, role: "cashier", name: "Ali" }, permissions: { canEditInvoice: false } }],
    ["as an exchange where the shop no longer takes them", "exchange", invoiceView(), { modules: [] }],
  ])("shows the invoice alone for a kept return %s, and forgets the return", async (_name, mode, view, over) => {
    api.getInvoice.mockResolvedValue(view);
    const drafts = makeKeptDrafts();
    drafts.keep(1, "saleReturn", { invoiceId: 7, mode, fields: { typed: { 12: "1" }, restock: {}, refund: "cash",
      paymentTypeId: null, reason: "faulty" } });
    show(as(1, over), drafts);
    await within(await screen.findByTestId("invoice-view")).findByText("Invoice INV-00007");
    await waitFor(() => expect(drafts.find(1, "saleReturn")).toBeNull());
    expect(screen.queryByTestId("return-dialog")).toBeNull();
  });

  it("opens the warranty look-up again with its note, and a claim marked forgets it", async () => {
    const phone = { id: 4, product: "Phone X", serial: "356938035643809", invoiceId: 7, invoiceNo: "INV-00007", customer: null,
      phone: null, startsOn: "2026-12-13", endsOn: "2027-12-13", status: "active", daysLeft: 365, notes: "" };
    api.warrantyLookup.mockResolvedValue([phone]);
    const drafts = makeKeptDrafts();
    show(as(1), drafts);
    fireEvent.click(await screen.findByRole("button", { name: "Warranty" }));
    fireEvent.change(within(screen.getByTestId("warranty-dialog")).getByRole("searchbox"), { target: { value: "3569" } });
    fireEvent.change(await screen.findByRole("textbox", { name: "What was done" }), { target: { value: "screen swapped" } });
    cleanup();

    api.setWarrantyStatus.mockResolvedValue(null);
    show(as(1), drafts);
    const note = await within(await screen.findByTestId("warranty-dialog")).findByRole("textbox", { name: "What was done" });
    expect((note as HTMLInputElement).value).toBe("screen swapped");
    fireEvent.click(screen.getByRole("button", { name: "Mark claimed" }));
    await waitFor(() => expect(api.setWarrantyStatus).toHaveBeenCalledWith(4, "claimed", "screen swapped"));
    await waitFor(() => expect(drafts.find(1, "warrantyNotes")).toBeNull());
  });
});

describe("the warranty look-up read again", () => {
  it("lets no card act on an answer older than the bills until the new one lands", async () => {
    const { WarrantyDialog } = await import("./WarrantyDialog");
    const claimed = { id: 4, product: "Phone X", serial: "356938035643809", invoiceId: 7, invoiceNo: "INV-00007", customer: null,
      phone: null, startsOn: "2026-12-13", endsOn: "2027-12-13", status: "claimed", daysLeft: 365, notes: "" };
    api.warrantyLookup.mockResolvedValueOnce([claimed]);
    const { client } = renderScreen(<WarrantyDialog onClose={() => {}} />, { status: owner as never });
    fireEvent.change(within(screen.getByTestId("warranty-dialog")).getByRole("searchbox"), { target: { value: "3569" } });
    const reopen = await screen.findByRole("button", { name: "Reopen" }) as HTMLButtonElement;
    expect(reopen.disabled).toBe(false);
    // A return voided it meanwhile: the look-up is read again.
    let answer: (rows: unknown[]) => void = () => {};
    api.warrantyLookup.mockReturnValueOnce(new Promise((resolve) => { answer = resolve; }));
    void client.invalidateQueries({ queryKey: ["warranties"] });
    await waitFor(() => expect((screen.getByRole("button", { name: "Reopen" }) as HTMLButtonElement).disabled).toBe(true));
    answer([{ ...claimed, status: "void" }]);
    await waitFor(() => expect(screen.queryByRole("button", { name: "Reopen" })).toBeNull());
    expect(screen.getByTestId("warranty-card").getAttribute("aria-busy")).toBeNull();
  });
});
