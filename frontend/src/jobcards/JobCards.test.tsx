// @vitest-environment jsdom
// The job board and dialog on a fake command layer: the columns and tiles,
// the key N (not while typing), the admin's commission box, a customer with
// two vehicles keeping "Save" off until one is chosen, the part search that
// lists and takes only stock items at their discounted price, a box that does
// not read holding every save with its reason, the promise typed in the
// shop's date order, what was typed kept when the card is read again, Escape
// and Close from anywhere in the dialog, a delivered job that opens
// read-only with only its print and Close, and a job action or the
// commission that finds the session lost returning to the sign-in screen.
import { act, cleanup, fireEvent, screen, waitFor, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { CommandError } from "../api/commandError";
import { applyRegion, regionForCountry } from "../format/region";
import type { JobCardView, JobRow } from "../generated/bindings";
import { api } from "../test/apiMock";
import { renderScreen } from "../test/render";
import { makeKeptDrafts } from "../ui/keptDrafts";

vi.mock("../api/commands", () => import("../test/apiMock"));

const { JobCards } = await import("./JobCards");
const { PrintHost } = await import("../print/PrintHost");

function jobRow(over: Partial<JobRow> = {}): JobRow {
  return {
    id: 1, jobNo: "JC-2612-00001", status: "open", estimateStatus: "none", regNo: "LEA-1234", vehicle: "Toyota Corolla",
    customer: "Bilal", mechanic: null, bay: null, promisedAt: null, estimatePaisa: 0, businessDate: "2026-12-13",
    invoiceNo: null, ...over,
  };
}

function jobView(over: Partial<JobCardView> = {}): JobCardView {
  return {
    id: 5, jobNo: "JC-2612-00005", status: "open", estimateStatus: "none", businessDate: "2026-12-13", customerId: 4,
    customer: "Bilal", phone: "0300", vehicleId: 9, regNo: "LEA-1234", vehicle: "Toyota Corolla", odometerKm: null,
    fuelLevel: "1/2", complaints: "", checklist: [], parts: [], labour: [], partsPaisa: 0, labourPaisa: 0,
    estimatePaisa: 0, mechanicStaffId: null, mechanic: null, bay: null, promisedAt: null, invoiceId: null,
    invoiceNo: null, notes: "", createdAt: "", version: "2026-12-13T09:00:00.000Z", ...over,
  };
}

const vehicle = (id: number, regNo: string) => ({ id, data: { customerId: 4, regNo, make: "", model: "" } });

const page = (role = "admin") =>
  renderScreen(<PrintHost><JobCards /></PrintHost>, {
    route: "/job-cards", status: { modules: ["job_cards", "vehicles"], industry: "auto_workshop", session: { role } as never },
  });

/** Opens job 5 (of Bilal's car LEA-1234) from the board; answers its dialog. */
async function openJob(view: Partial<JobCardView> = {}, row: Partial<JobRow> = { id: 5 }) {
  api.jobBoard.mockResolvedValue([jobRow(row)]);
  api.getJobCard.mockResolvedValue(jobView(view));
  api.visitSummary.mockResolvedValue({ customer: { name: "Bilal", phone: "" }, vehicles: [vehicle(9, "LEA-1234")] });
  page();
  fireEvent.click(await screen.findByTestId("job-tile"));
  return screen.findByTestId("job-dialog");
}

/** The open job's complaints box, once drawn. waitFor retries only while its
 *  callback throws: a box not drawn yet must throw, not answer null. */
function complaintsBox(dialog: HTMLElement) {
  return waitFor(() => {
    const box = dialog.querySelector("textarea[name=complaints]");
    if (!box) throw new Error("the complaints box is not drawn yet");
    return box;
  });
}

beforeEach(() => {
  applyRegion(regionForCountry("PK", "Asia/Karachi"));
  api.labourCommission.mockResolvedValue(250);
  api.posContext.mockResolvedValue({ staff: [] });
  api.searchCustomers.mockResolvedValue({ rows: [], total: 0 });
  api.findVehicle.mockResolvedValue(null);
});
afterEach(() => {
  cleanup();
  vi.clearAllMocks();
});

describe("job board", () => {
  it("puts each job in its column and words its tile", async () => {
    api.jobBoard.mockResolvedValue([
      jobRow({ promisedAt: "2026-12-13T17:30", bay: 3, mechanic: "Asif", estimateStatus: "approved", estimatePaisa: 600000 }),
      jobRow({ id: 2, jobNo: "JC-2", status: "delivered", invoiceNo: "INV-7" }),
      jobRow({ id: 3, jobNo: "JC-3", status: "cancelled", estimateStatus: "rejected" }),
      jobRow({ id: 4, jobNo: "JC-4", status: "ready" }),
    ]);
    page();
    await screen.findAllByTestId("job-tile");
    const heading = (col: string) => within(screen.getByTestId(`jobs-col-${col}`)).getByRole("heading").textContent;
    expect([heading("open"), heading("in_progress"), heading("ready"), heading("done")])
      .toEqual(["Open (1)", "In progress (0)", "Ready (1)", "Done today (2)"]);
    const open = within(screen.getByTestId("jobs-col-open")).getByTestId("job-tile").textContent;
    expect(open).toContain("Asif · Bay 3 · Promised 13-12-2026 17:30");
    expect(open).toContain("Approved Rs. 6,000");
    const done = within(screen.getByTestId("jobs-col-done")).getAllByTestId("job-tile").map((t) => t.textContent);
    expect(done[0]).toContain("Billed INV-7");
    expect(done[1]).toContain("Cancelled");
  });

  it("opens the picker on N, but not while typing in the search", async () => {
    api.jobBoard.mockResolvedValue([]);
    page();
    const search = await screen.findByTestId("jobs-search");
    fireEvent.keyDown(search, { key: "n" });
    expect(screen.queryByTestId("customer-picker")).toBeNull();
    fireEvent.keyDown(document.body, { key: "N" });
    expect(await screen.findByTestId("customer-picker")).toBeTruthy();
  });

  it("does nothing on N while a question is open over the page", async () => {
    api.jobBoard.mockResolvedValue([]);
    page();
    await screen.findByTestId("jobs-search");
    // A question over the page (the leave question is an alert dialog, not a dialog).
    const question = document.createElement("div");
    question.setAttribute("role", "alertdialog");
    question.setAttribute("aria-modal", "true");
    document.body.append(question);
    fireEvent.keyDown(document.body, { key: "n" });
    expect(screen.queryByTestId("customer-picker")).toBeNull();
    question.remove();
    fireEvent.keyDown(document.body, { key: "n" });
    expect(await screen.findByTestId("customer-picker")).toBeTruthy();
  });

  it("sends the commission only for a changed rate from 0 to 100", async () => {
    api.jobBoard.mockResolvedValue([]);
    api.setLabourCommission.mockResolvedValue(1250);
    page();
    const box = await screen.findByLabelText("Mechanic commission on labour");
    await waitFor(() => expect((box as HTMLInputElement).value).toBe("2.5"));
    fireEvent.change(box, { target: { value: "101" } });
    fireEvent.blur(box);
    expect(api.setLabourCommission).not.toHaveBeenCalled();
    fireEvent.change(box, { target: { value: "12.5" } });
    fireEvent.keyDown(box, { key: "Enter" });
    await waitFor(() => expect(api.setLabourCommission).toHaveBeenCalledWith(1250));
  });

  it("shows no commission box to a cashier", async () => {
    api.jobBoard.mockResolvedValue([]);
    page("cashier");
    await screen.findByTestId("new-job");
    expect(screen.queryByTestId("labour-commission")).toBeNull();
  });
});

describe("job dialog", () => {
  it("keeps Save off until one of two vehicles is chosen, and takes only stock parts at their discounted price", async () => {
    api.jobBoard.mockResolvedValue([jobRow({ id: 5 })]);
    api.getJobCard.mockResolvedValue(jobView({ vehicleId: 0 }));
    api.visitSummary.mockResolvedValue({ customer: { name: "Bilal", phone: "" }, vehicles: [vehicle(9, "LEA-1234"), vehicle(10, "LHR-7")] });
    api.searchProducts.mockResolvedValue({
      rows: [
        { variantId: 20, kind: "service", name: "Wash", code: "W", rackLocation: "", retailPricePaisa: 100, discountedPricePaisa: null },
        { variantId: 21, kind: "stock", name: "Pad", code: "P", rackLocation: "B2", retailPricePaisa: 5000, discountedPricePaisa: 4500 },
      ],
      total: 2,
    });
    page();
    fireEvent.click(await screen.findByTestId("job-tile"));
    const dialog = await screen.findByTestId("job-dialog");
    const save = await within(dialog).findByRole("button", { name: "Save" });
    await within(dialog).findByRole("option", { name: "LHR-7" });
    expect((save as HTMLButtonElement).disabled).toBe(true);
    fireEvent.change(dialog.querySelector("select[name=vehicle]")!, { target: { value: "10" } });
    expect((save as HTMLButtonElement).disabled).toBe(false);

    const search = within(dialog).getByTestId("job-part-search");
    fireEvent.change(search, { target: { value: "W" } });
    fireEvent.mouseDown(await within(dialog).findByText("Wash"));
    expect(within(dialog).queryAllByTestId("job-part")).toEqual([]);
    fireEvent.change(search, { target: { value: "P" } });
    fireEvent.mouseDown(await within(dialog).findByText("Pad"));
    const row = await within(dialog).findByTestId("job-part");
    expect(within(row).getByLabelText("Price")).toHaveProperty("value", "45");
    // The search asks for stock items only.
    expect(api.searchProducts).toHaveBeenCalledWith(expect.objectContaining({ kind: "stock" }));

    api.saveJobCard.mockResolvedValue(jobView({ vehicleId: 10 }));
    fireEvent.click(save);
    await waitFor(() => expect(api.saveJobCard).toHaveBeenCalledWith(5, expect.objectContaining({
      vehicleId: 10, parts: [{ variantId: 21, qtyMilli: 1000, pricePaisa: 4500, notes: "" }],
    })));
  });

  it("asks before Escape throws unsaved edits away", async () => {
    const dialog = await openJob();
    const complaints = await complaintsBox(dialog);
    fireEvent.change(complaints, { target: { value: "Noise at speed" } });
    fireEvent.keyDown(complaints, { key: "Escape" });
    fireEvent.click(await screen.findByTestId("keep-editing"));
    expect((dialog.querySelector("textarea[name=complaints]") as HTMLTextAreaElement).value).toBe("Noise at speed");
    expect(within(dialog).getByTestId("job-totals").textContent).toContain("Not saved yet");
  });

  it("takes no Ctrl+S or Ctrl+I beneath the discard question or the cancel's question, only once it is on top again", async () => {
    api.deletionRefusal.mockResolvedValue(null);
    const dialog = await openJob();
    const complaints = await complaintsBox(dialog);
    fireEvent.change(complaints, { target: { value: "Noise at speed" } });
    const shortcuts = () => {
      fireEvent.keyDown(window, { key: "s", ctrlKey: true });
      fireEvent.keyDown(window, { key: "i", ctrlKey: true });
    };
    const focused = document.activeElement;
    fireEvent.keyDown(complaints, { key: "Escape" });
    await screen.findByTestId("discard-question");
    shortcuts();
    fireEvent.click(screen.getByTestId("keep-editing"));
    // Keep editing hands the focus back where it was a moment later: the next step waits for it, or that late
    // focus lands beneath the cancel's question and its Escape reaches the job dialog instead.
    await waitFor(() => expect(document.activeElement).toBe(focused));
    fireEvent.click(within(dialog).getByRole("button", { name: "Cancel job" }));
    await screen.findByRole("dialog", { name: "Cancel job JC-2612-00005" });
    shortcuts();
    await act(async () => {});
    expect(api.saveJobCard).not.toHaveBeenCalled();
    expect(screen.getByTestId("job-dialog")).toBeTruthy();
    fireEvent.keyDown(document.activeElement!, { key: "Escape" });
    await waitFor(() => expect(screen.queryByRole("dialog", { name: "Cancel job JC-2612-00005" })).toBeNull());
    api.saveJobCard.mockResolvedValue(jobView({ complaints: "Noise at speed" }));
    fireEvent.keyDown(window, { key: "s", ctrlKey: true });
    await waitFor(() => expect(api.saveJobCard).toHaveBeenCalledTimes(1));
  });

  it("warns as the counter does of a reading below the vehicle's last, and still saves it", async () => {
    api.jobBoard.mockResolvedValue([jobRow({ id: 5 })]);
    api.getJobCard.mockResolvedValue(jobView());
    api.visitSummary.mockResolvedValue({
      customer: { name: "Bilal", phone: "" },
      vehicles: [{ id: 9, data: { customerId: 4, regNo: "LEA-1234", make: "", model: "", lastOdometerKm: 86_200 } }],
    });
    page();
    fireEvent.click(await screen.findByTestId("job-tile"));
    const dialog = await screen.findByTestId("job-dialog");
    const odometer = await waitFor(() => {
      const box = dialog.querySelector<HTMLInputElement>("input[name=odometer]");
      if (!box || box.placeholder !== "86200") throw new Error("the odometer box does not show the last reading yet");
      return box;
    });
    expect(within(dialog).queryByTestId("job-odometer-back")).toBeNull();

    fireEvent.change(odometer, { target: { value: "8620" } });
    expect(within(dialog).getByTestId("job-odometer-back").textContent)
      .toBe("The odometer is lower than last time. Check the reading.");
    fireEvent.change(odometer, { target: { value: "86300" } });
    expect(within(dialog).queryByTestId("job-odometer-back")).toBeNull();

    fireEvent.change(odometer, { target: { value: "8620" } });
    api.saveJobCard.mockResolvedValue(jobView({ odometerKm: 8620 }));
    fireEvent.click(within(dialog).getByRole("button", { name: "Save" }));
    await waitFor(() => expect(api.saveJobCard).toHaveBeenCalledWith(5, expect.objectContaining({ odometerKm: 8620 })));
    // Saved as it stands, the job's own reading is not questioned again.
    await waitFor(() => expect(within(dialog).queryByTestId("job-odometer-back")).toBeNull());
  });

  it("holds every save while a box does not read, with its reason, and saves the promise typed day first", async () => {
    const dialog = await openJob({
      parts: [{ variantId: 21, name: "Pad", code: "P", rackLocation: "", qtyMilli: 1000, pricePaisa: 4500, notes: "", lineTotalPaisa: 4500 }] as never,
    });
    const qty = await within(dialog).findByLabelText("Qty");
    const save = within(dialog).getByRole("button", { name: "Save" }) as HTMLButtonElement;
    const bill = within(dialog).getByRole("button", { name: "Make bill" }) as HTMLButtonElement;

    fireEvent.change(qty, { target: { value: "0" } });
    expect(qty.getAttribute("aria-invalid")).toBe("true");
    expect((qty as HTMLInputElement).value).toBe("0");
    await waitFor(() => expect(save.disabled).toBe(true));
    expect(bill.disabled).toBe(true);
    expect(within(dialog).getByTestId("save-reason").textContent).toBe("Not saved until these boxes are corrected: Qty (a quantity above 0).");
    fireEvent.keyDown(window, { key: "s", ctrlKey: true });
    expect(api.saveJobCard).not.toHaveBeenCalled();

    fireEvent.change(qty, { target: { value: "2" } });
    const promise = within(dialog).getByLabelText("Promised for");
    fireEvent.change(promise, { target: { value: "12-15-2026 14:30" } });
    await waitFor(() => expect(save.disabled).toBe(true));
    expect(within(dialog).getByTestId("save-reason").textContent).toContain("Promised for");
    fireEvent.change(promise, { target: { value: "15-12-2026 14:30" } });
    await waitFor(() => expect(save.disabled).toBe(false));
    expect(within(dialog).queryByTestId("save-reason")).toBeNull();

    api.saveJobCard.mockResolvedValue(jobView({ promisedAt: "2026-12-15T14:30" }));
    fireEvent.click(save);
    await waitFor(() => expect(api.saveJobCard).toHaveBeenCalledWith(5, expect.objectContaining({
      promisedAt: "2026-12-15T14:30", parts: [{ variantId: 21, qtyMilli: 2000, pricePaisa: 4500, notes: "" }],
    })));
    await waitFor(() => expect((within(dialog).getByLabelText("Promised for") as HTMLInputElement).value).toBe("15-12-2026 14:30"));
  });

  it("puts the focus in a new labour line, and closes by Escape with the focus outside every box, and by Close", async () => {
    const dialog = await openJob();
    await within(dialog).findByTestId("job-close");
    // "Add labour" hands the focus to the new line's text.
    fireEvent.click(within(dialog).getByRole("button", { name: "Add labour" }));
    await waitFor(() => expect(document.activeElement).toBe(within(dialog).getByLabelText("Labour (what was done)")));
    fireEvent.click(within(dialog).getByRole("button", { name: "Remove line 1" }));
    (document.activeElement as HTMLElement | null)?.blur();
    fireEvent.keyDown(document.body, { key: "Escape" });
    // The line added and taken away counts as an edit: the question comes first.
    fireEvent.click(await screen.findByTestId("discard-changes"));
    await waitFor(() => expect(screen.queryByTestId("job-dialog")).toBeNull());

    fireEvent.click(await screen.findByTestId("job-tile"));
    fireEvent.click(await within(await screen.findByTestId("job-dialog")).findByTestId("job-close"));
    await waitFor(() => expect(screen.queryByTestId("job-dialog")).toBeNull());
  });

  it("types over what a quantity or Hours box holds when it takes the focus: 2 reads 2, not 02 or 12", async () => {
    const dialog = await openJob({
      parts: [{ variantId: 21, name: "Pad", code: "P", rackLocation: "", qtyMilli: 1000, pricePaisa: 4500, notes: "", lineTotalPaisa: 4500 }] as never,
    });
    fireEvent.click(await within(dialog).findByRole("button", { name: "Add labour" }));
    // A key typed where the box's selection is, as the engine does.
    const typeKey = (box: HTMLInputElement, key: string) => {
      const at = box.selectionStart ?? box.value.length;
      fireEvent.change(box, { target: { value: box.value.slice(0, at) + key + box.value.slice(box.selectionEnd ?? at) } });
    };
    const boxes: [string, string][] = [["Hours", "0"], ["Qty", "1"]];
    for (const [label, start] of boxes) {
      const box = within(dialog).getByLabelText(label) as HTMLInputElement;
      expect(box.value).toBe(start);
      fireEvent.focus(box);
      typeKey(box, "2");
      expect(box.value, label).toBe("2");
    }
    api.saveJobCard.mockResolvedValue(jobView());
    fireEvent.click(within(dialog).getByRole("button", { name: "Save" }));
    await waitFor(() => expect(api.saveJobCard).toHaveBeenCalledWith(5, expect.objectContaining({
      parts: [expect.objectContaining({ qtyMilli: 2000 })],
      labour: [expect.objectContaining({ hoursMilli: 2000 })],
    })));
  });

  it("keeps what was typed when the card is read again, and takes its new status", async () => {
    api.jobBoard.mockResolvedValue([jobRow({ id: 5 })]);
    api.getJobCard.mockResolvedValue(jobView());
    api.visitSummary.mockResolvedValue({ customer: { name: "Bilal", phone: "" }, vehicles: [vehicle(9, "LEA-1234")] });
    const { client } = page();
    fireEvent.click(await screen.findByTestId("job-tile"));
    const dialog = await screen.findByTestId("job-dialog");
    const notes = await within(dialog).findByLabelText("Notes");
    fireEvent.change(notes, { target: { value: "Call first" } });
    api.getJobCard.mockResolvedValue(jobView({ status: "in_progress", notes: "Other" }));
    await act(() => client.refetchQueries());
    await waitFor(() => expect(within(dialog).getByTestId("job-heading").textContent).toContain("In progress"));
    expect((notes as HTMLInputElement).value).toBe("Call first");
    expect(within(dialog).getByTestId("job-totals").textContent).toContain("Not saved yet");
  });

  it("offers a new customer in the picker of a new job", async () => {
    api.jobBoard.mockResolvedValue([]);
    page();
    fireEvent.click(await screen.findByTestId("new-job"));
    const picker = await screen.findByTestId("customer-picker");
    expect(within(picker).getByRole("button", { name: /^New / })).toBeTruthy();
  });

  it("opens a delivered job read-only with only its print", async () => {
    const dialog = await openJob({ status: "delivered", invoiceId: 9, invoiceNo: "INV-9" }, { id: 5, status: "delivered", invoiceNo: "INV-9" });
    await within(dialog).findByText(/Billed INV-9/);
    const buttons = within(dialog).getAllByRole("button").filter((b) => !b.matches(":disabled"))
      .map((b) => b.textContent);
    expect(buttons).toEqual(["Print job card", "Close"]);
    expect(within(dialog).queryByTestId("job-part-search")).toBeNull();
  });
});

describe("a job card with edits kept for its user", () => {
  const as = (id: number, drafts: ReturnType<typeof makeKeptDrafts>) =>
    renderScreen(<PrintHost><JobCards /></PrintHost>, {
      route: "/job-cards", keptDrafts: drafts,
      status: { modules: ["job_cards", "vehicles"], industry: "auto_workshop", session: { role: "admin", id } as never },
    });

  it("opens again over the card as it is now for the same user only, and a save forgets it", async () => {
    api.jobBoard.mockResolvedValue([jobRow({ id: 5 })]);
    api.getJobCard.mockResolvedValue(jobView());
    api.visitSummary.mockResolvedValue({ customer: { name: "Bilal", phone: "" }, vehicles: [vehicle(9, "LEA-1234")] });
    const drafts = makeKeptDrafts();
    as(1, drafts);
    fireEvent.click(await screen.findByTestId("job-tile"));
    const first = await screen.findByTestId("job-dialog");
    fireEvent.change(await within(first).findByLabelText("Notes"), { target: { value: "Call first" } });
    cleanup();

    as(2, drafts);
    await screen.findByTestId("job-tile");
    expect(screen.queryByTestId("job-dialog")).toBeNull();
    cleanup();

    api.getJobCard.mockResolvedValue(jobView({ status: "in_progress", notes: "Other" }));
    as(1, drafts);
    const dialog = await screen.findByTestId("job-dialog");
    await waitFor(() => expect(within(dialog).getByTestId("job-heading").textContent).toContain("In progress"));
    expect((within(dialog).getByLabelText("Notes") as HTMLInputElement).value).toBe("Call first");
    expect(within(dialog).getByTestId("job-totals").textContent).toContain("Not saved yet");
    api.saveJobCard.mockResolvedValue(jobView({ status: "in_progress", notes: "Call first" }));
    fireEvent.click(within(dialog).getByRole("button", { name: "Save" }));
    await waitFor(() => expect(api.saveJobCard).toHaveBeenCalledWith(5, expect.objectContaining({ notes: "Call first" })));
    await waitFor(() => expect(drafts.find(1, "jobCard")).toBeNull());
  });
});

describe("a kept job card keeps what its boxes showed", () => {
  const as = (drafts: ReturnType<typeof makeKeptDrafts>) =>
    renderScreen(<PrintHost><JobCards /></PrintHost>, {
      route: "/job-cards", keptDrafts: drafts,
      status: { modules: ["job_cards", "vehicles"], industry: "auto_workshop", session: { role: "admin", id: 1 } as never },
    });
  // Every kind of box of the card, each given a good text first (the card then holds edits) and then the text under test.
  const boxes: [string, string, string, boolean][] = [
    ["Labour amount", "1500", "15oo", false],
    ["Labour amount", "1500", "1,500", true],
    ["Price", "45", "10%", false],
    ["Qty", "2", "0", false],
    ["Qty", "2", "02", true],
    ["Hours", "2", "2h", false],
    ["Promised for", "15-12-2026 14:30", "12-15-2026 14:30", false],
  ];
  const ways: [string, (d: ReturnType<typeof makeKeptDrafts>) => ReturnType<typeof makeKeptDrafts>][] = [
    ["a lock and the PIN", (d) => d],
    ["a reload", () => makeKeptDrafts()],
  ];
  const table = ways.flatMap(([way, back]) => boxes.map((b) => [b[0], b[2], way, b[1], b[3], back] as const));

  it.each(table)("%s typed %j comes back so after %s", async (name, typed, _way, first, reads, back) => {
    api.jobBoard.mockResolvedValue([jobRow({ id: 5 })]);
    api.getJobCard.mockResolvedValue(jobView({
      parts: [{ variantId: 21, name: "Pad", code: "P", rackLocation: "", qtyMilli: 1000, pricePaisa: 4500, notes: "", lineTotalPaisa: 4500 }] as never,
      labour: [{ description: "Tuning", mechanicStaffId: null, hoursMilli: 1000, amountPaisa: 100_000, lineTotalPaisa: 100_000 }] as never,
    }));
    api.visitSummary.mockResolvedValue({ customer: { name: "Bilal", phone: "" }, vehicles: [vehicle(9, "LEA-1234")] });
    let drafts = makeKeptDrafts();
    as(drafts);
    fireEvent.click(await screen.findByTestId("job-tile"));
    const opened = await screen.findByTestId("job-dialog");
    const box = async (dialog: HTMLElement) => (await within(dialog).findByLabelText(name)) as HTMLInputElement;
    fireEvent.change(await box(opened), { target: { value: first } });
    fireEvent.change(await box(opened), { target: { value: typed } });
    await act(async () => undefined);
    cleanup();
    drafts = back(drafts);
    as(drafts);
    const dialog = await screen.findByTestId("job-dialog");
    const again = await box(dialog);
    expect(again.value).toBe(typed);
    expect(again.getAttribute("aria-invalid")).toBe(String(!reads));
    const save = within(dialog).getByRole("button", { name: "Save" }) as HTMLButtonElement;
    if (reads) {
      expect(within(dialog).queryByTestId("save-reason")?.textContent ?? "").not.toContain(name);
      return;
    }
    await waitFor(() => expect(save.disabled).toBe(true));
    expect(within(dialog).getByTestId("save-reason").textContent).toContain(name);
    fireEvent.keyDown(window, { key: "s", ctrlKey: true });
    fireEvent.click(within(dialog).getByRole("button", { name: "Make bill" }));
    expect(api.saveJobCard).not.toHaveBeenCalled();
  });
});

describe("job board and dialog: a lost session", () => {
  it("returns to the sign-in screen when the commission finds the session lost", async () => {
    api.jobBoard.mockResolvedValue([]);
    api.setLabourCommission.mockRejectedValue(new CommandError("session_expired", "errors.sessionExpired"));
    const { client } = page();
    const invalidate = vi.spyOn(client, "invalidateQueries");
    const box = await screen.findByLabelText("Mechanic commission on labour");
    await waitFor(() => expect((box as HTMLInputElement).value).toBe("2.5"));
    fireEvent.change(box, { target: { value: "12.5" } });
    fireEvent.keyDown(box, { key: "Enter" });
    fireEvent.blur(box);
    await waitFor(() => expect(invalidate).toHaveBeenCalledWith({ queryKey: ["appStatus"] }));
    expect(api.setLabourCommission).toHaveBeenCalledTimes(1);
  });


  const labour = [{ description: "Brakes", mechanicStaffId: null, mechanic: null, hoursMilli: 1000, amountPaisa: 5000 }];

  // The sign-in screen comes back when the application status is read again.
  it.each([
    ["Save", "saveJobCard", true],
    ["Start work", "setJobStatus", false],
    ["Make bill", "saveJobCard", true],
  ] as const)("returns to the sign-in screen when %s finds the session lost", async (button, command, edited) => {
    api.jobBoard.mockResolvedValue([jobRow({ id: 5 })]);
    api.getJobCard.mockResolvedValue(jobView({ labour }));
    api.visitSummary.mockResolvedValue({ customer: { name: "Bilal", phone: "" }, vehicles: [vehicle(9, "LEA-1234")] });
    api[command].mockRejectedValue(new CommandError("session_expired", "errors.sessionExpired"));
    const { client } = page();
    const invalidate = vi.spyOn(client, "invalidateQueries");
    fireEvent.click(await screen.findByTestId("job-tile"));
    const dialog = await screen.findByTestId("job-dialog");
    const notes = await within(dialog).findByLabelText("Notes");
    if (edited) fireEvent.change(notes, { target: { value: "Call first" } });
    fireEvent.click(within(dialog).getByRole("button", { name: button }));
    await waitFor(() => expect(invalidate).toHaveBeenCalledWith({ queryKey: ["appStatus"] }));
    expect(api[command]).toHaveBeenCalledTimes(1);
  });
});
