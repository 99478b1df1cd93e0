// @vitest-environment jsdom
// The due list on a fake command layer: the columns of the customer kinds,
// a call outcome sent with its note and the list fetched again, a refused
// outcome under its row, the buttons of an empty list, one request per
// pause in the area box, the export through the save dialog (a lost session
// returns to sign-in), and the print.
import { act, cleanup, fireEvent, screen, waitFor, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { applyRegion, regionForCountry } from "../format/region";
import type { DueList, DueRow } from "../generated/bindings";
import { CommandError } from "../api/commandError";
import { api } from "../test/apiMock";
import { renderScreen } from "../test/render";

vi.mock("../api/commands", () => import("../test/apiMock"));
const platform = vi.hoisted(() => ({ save: vi.fn(), copy: vi.fn() }));
vi.mock("../api/platform", () => ({ showSaveDialog: platform.save, copyText: platform.copy }));

const { DueListPage } = await import("./DueList");
const { PrintHost } = await import("../print/PrintHost");

function dueRow(over: Partial<DueRow> = {}): DueRow {
  return {
    id: 31, kind: "service_due", status: "open", customerId: 4, customer: "Asad Ali", phone: "0300-1234567",
    area: "Gulberg", vehicleId: 2, regNo: "LEA-1234", vehicle: "Toyota Corolla", vehicleType: "car", product: null,
    dueDate: "2026-12-10", dueKm: 46000, amountPaisa: null, lastVisit: "2026-06-10", daysLate: 3, lastOutcome: null,
    lastNote: null, lastCalledAt: null, ...over,
  };
}

function result(rows: DueRow[]): DueList {
  return { today: "2026-12-13", dateTo: "2026-12-20", rows, counts: [["service_due", rows.length], ["credit_due", 2]] };
}

const page = (route = "/due") =>
  renderScreen(<PrintHost><DueListPage /></PrintHost>, { route, status: { modules: [], industry: "" } });

beforeEach(() => {
  applyRegion(regionForCountry("PK", "Asia/Karachi"));
});
afterEach(() => {
  cleanup();
  vi.clearAllMocks();
  vi.useRealTimers();
});

describe("due list", () => {
  it("shows the counts on the tabs and words the lateness of each row", async () => {
    api.dueList.mockResolvedValue(result([
      dueRow(), dueRow({ id: 32, daysLate: 1 }), dueRow({ id: 33, daysLate: 0 }), dueRow({ id: 34, daysLate: -3 }),
    ]));
    page();
    await screen.findAllByTestId("due-row");
    expect(screen.getByTestId("due-tab-service_due").textContent).toBe("Service due (4)");
    expect(screen.getByTestId("due-tab-dormant").textContent).toBe("Not seen lately (0)");
    const cells = screen.getAllByTestId("due-when");
    expect(cells.map((c) => c.lastChild?.textContent)).toEqual(["3 days late", "1 day late", "today", "in 3 days"]);
    expect(cells.map((c) => c.classList.contains("late"))).toEqual([true, true, false, false]);
    expect(screen.getAllByTestId("due-row")[0].textContent).toContain("LEA-1234 · Toyota Corolla");
    expect(screen.getAllByTestId("due-row")[0].textContent).toContain("46,000 km");
    expect(api.dueList).toHaveBeenCalledWith(expect.objectContaining({ kind: "service_due", dateTo: null, dateFrom: null }));
  });

  it("on the payments tab shows the last visit and what is owed, without the type choice", async () => {
    api.dueList.mockResolvedValue(result([
      dueRow({ kind: "credit_due", regNo: null, vehicle: null, dueKm: null, amountPaisa: 750_000, lastVisit: "2026-11-02" }),
    ]));
    page("/due?tab=credit_due");
    const line = await screen.findByTestId("due-row");
    const heads = screen.getAllByRole("columnheader").map((h) => h.textContent);
    expect(heads[2]).toBe("Last visit");
    expect(heads[4]).toBe("Owes");
    expect(document.querySelector('[name="vehicleType"]')).toBeNull();
    expect(line.textContent).toContain("02-11-2026");
    expect(line.textContent).toContain("Rs. 7,500");
    expect(api.dueList).toHaveBeenCalledWith(expect.objectContaining({ kind: "credit_due" }));
  });

  it("records an outcome with the row's note, clears the note and fetches the list again", async () => {
    api.dueList.mockResolvedValue(result([dueRow()]));
    let finish: () => void = () => {};
    api.recordOutcome.mockImplementation(() => new Promise((r) => { finish = () => r(null); }));
    page();
    const line = await screen.findByTestId("due-row");
    const note = within(line).getByPlaceholderText("Note") as HTMLInputElement;
    fireEvent.change(note, { target: { value: "comes Friday" } });
    fireEvent.click(within(line).getByRole("button", { name: "Will come" }));
    await waitFor(() => expect(api.recordOutcome).toHaveBeenCalledWith(31, "will_come", "comes Friday"));
    const buttons = within(line).getAllByRole("button").filter((b) => b.dataset.outcome);
    expect(buttons.map((b) => (b as HTMLButtonElement).disabled)).toEqual([true, true, true, true]);
    const fetched = api.dueList.mock.calls.length;
    await act(async () => finish());
    await waitFor(() => expect(note.value).toBe(""));
    await waitFor(() => expect(api.dueList.mock.calls.length).toBeGreaterThan(fetched));
  });

  it("shows a refused outcome under its row and keeps the note", async () => {
    api.dueList.mockResolvedValue(result([dueRow()]));
    api.recordOutcome.mockRejectedValue(new CommandError("validation", "errors.tooLong"));
    page();
    const line = await screen.findByTestId("due-row");
    fireEvent.change(within(line).getByPlaceholderText("Note"), { target: { value: "x" } });
    fireEvent.click(within(line).getByRole("button", { name: "Not interested" }));
    expect((await within(line).findByRole("alert")).textContent).not.toBe("");
    expect((within(line).getByPlaceholderText("Note") as HTMLInputElement).value).toBe("x");
  });

  it("disables print and export for an empty list and says nobody is due", async () => {
    api.dueList.mockResolvedValue(result([]));
    page();
    await screen.findByTestId("due-empty");
    expect((screen.getByTestId("due-print") as HTMLButtonElement).disabled).toBe(true);
    expect((screen.getByTestId("due-export") as HTMLButtonElement).disabled).toBe(true);
    // The due-by box shows the date the result used, in the shop's date order.
    expect((document.querySelector('[name="dateTo"]') as HTMLInputElement).value).toBe("20-12-2026");
  });

  it("sends one request 250 ms after the last key in the area box", async () => {
    api.dueList.mockResolvedValue(result([dueRow()]));
    page();
    await screen.findByTestId("due-row");
    const before = api.dueList.mock.calls.length;
    vi.useFakeTimers();
    const area = document.querySelector('[name="area"]') as HTMLInputElement;
    for (const text of ["G", "Gu", "Gul"]) {
      fireEvent.change(area, { target: { value: text } });
      act(() => vi.advanceTimersByTime(100));
    }
    act(() => vi.advanceTimersByTime(200));
    vi.useRealTimers();
    await waitFor(() => expect(api.dueList.mock.calls.length).toBe(before + 1));
    expect(api.dueList).toHaveBeenLastCalledWith(expect.objectContaining({ area: "Gul" }));
  });

  it("exports through the save dialog with the translated headings, and stops silently when cancelled", async () => {
    api.dueList.mockResolvedValue(result([dueRow()]));
    api.exportDue.mockResolvedValue(1);
    platform.save.mockResolvedValueOnce(null).mockResolvedValueOnce("/tmp/due.csv");
    page();
    await screen.findByTestId("due-row");
    fireEvent.click(screen.getByTestId("due-export"));
    await waitFor(() => expect(platform.save).toHaveBeenCalledWith({
      defaultPath: "due-service_due-2026-12-13.csv", filters: [{ name: "CSV", extensions: ["csv"] }],
    }));
    expect(api.exportDue).not.toHaveBeenCalled();
    expect(screen.queryByTestId("due-message")).toBeNull();
    fireEvent.click(screen.getByTestId("due-export"));
    expect((await screen.findByTestId("due-message")).textContent).toBe("1 rows saved to /tmp/due.csv");
    expect(api.exportDue).toHaveBeenCalledWith(expect.objectContaining({ kind: "service_due" }),
      ["Customer", "Phone", "Area", "Reg. no", "Vehicle / item", "Due", "Km / amount", "Last call"], "/tmp/due.csv");
  });

  it("returns to sign-in when the session is lost during the export", async () => {
    api.dueList.mockResolvedValue(result([dueRow()]));
    api.exportDue.mockRejectedValueOnce(new CommandError("session_expired", "errors.sessionExpired"));
    platform.save.mockResolvedValueOnce("/tmp/due.csv");
    const { client } = page();
    await screen.findByTestId("due-row");
    const invalidate = vi.spyOn(client, "invalidateQueries");
    fireEvent.click(screen.getByTestId("due-export"));
    await waitFor(() => expect(invalidate).toHaveBeenCalledWith({ queryKey: ["appStatus"] }));
  });

  it("copies the phone number and prints the list with the shop's name", async () => {
    api.dueList.mockResolvedValue(result([dueRow({ lastOutcome: "no_answer" })]));
    api.shopProfile.mockResolvedValue({ profile: { shopName: "Flow Shop" } });
    platform.copy.mockResolvedValue(undefined);
    let sheet = "";
    window.print = vi.fn(() => { sheet = document.querySelector(".print-content")?.textContent ?? ""; });
    page();
    const line = await screen.findByTestId("due-row");
    fireEvent.click(within(line).getByTitle("Copy phone number"));
    expect((await screen.findByTestId("due-message")).textContent).toBe("Copied 0300-1234567.");
    expect(platform.copy).toHaveBeenCalledWith("0300-1234567");
    fireEvent.click(screen.getByTestId("due-print"));
    await waitFor(() => expect(window.print).toHaveBeenCalled());
    expect(sheet).toContain("Service due");
    expect(sheet).toContain("Due by 20-12-2026");
    expect(sheet).toContain("Flow Shop");
    expect(sheet).toContain("46,000");
    expect(sheet).toContain("No answer");
  });
});
