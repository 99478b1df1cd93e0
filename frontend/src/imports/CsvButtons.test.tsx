// @vitest-environment jsdom
// The CSV buttons on a fake command layer and fake file dialogs: the preview
// summary with and without vehicles, an issue line that blocks the import,
// the import's notice and the stale lists, a failed export in red, and a
// lost session during an export or a preview that returns to sign-in.
import { cleanup, fireEvent, screen, waitFor, within } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { CommandError } from "../api/commandError";
import { api } from "../test/apiMock";
import { renderScreen } from "../test/render";

vi.mock("../api/commands", () => import("../test/apiMock"));
const dialogs = vi.hoisted(() => ({ showOpenDialog: vi.fn(), showSaveDialog: vi.fn() }));
vi.mock("../api/platform", () => dialogs);

const { CsvButtons } = await import("./CsvButtons");

afterEach(() => {
  cleanup();
  vi.clearAllMocks();
});

const preview = (over: object = {}) =>
  ({ rows: 120, created: 100, updated: 20, vehicles: 35, issues: [], ignoredColumns: [], ...over });

describe("CsvButtons", () => {
  it("previews the chosen file, imports it and marks the customer lists stale", async () => {
    dialogs.showOpenDialog.mockResolvedValue("/home/shop/customers.csv");
    api.previewCustomerImport.mockResolvedValue(preview());
    api.importCustomers.mockResolvedValue(preview({ vehicles: 35 }));
    const { client } = renderScreen(<CsvButtons list="customers" canExport canImport />);
    const stale = vi.spyOn(client, "invalidateQueries");
    fireEvent.click(screen.getByRole("button", { name: "Import CSV…" }));
    const dialog = await screen.findByTestId("csv-preview");
    expect(dialogs.showOpenDialog).toHaveBeenCalledWith(
      { multiple: false, directory: false, filters: [{ name: "CSV", extensions: ["csv", "txt"] }] });
    expect(api.previewCustomerImport).toHaveBeenCalledWith("/home/shop/customers.csv");
    expect(within(dialog).getByTestId("csv-summary").textContent).toBe("120 rows: 100 new, 20 updated · 35 vehicles");
    fireEvent.click(within(dialog).getByRole("button", { name: "Import" }));
    await waitFor(() => expect(screen.queryByTestId("csv-preview")).toBeNull());
    expect(api.importCustomers).toHaveBeenCalledWith("/home/shop/customers.csv");
    expect(screen.getByTestId("csv-notice").textContent).toBe("Imported: 100 new, 20 updated.");
    expect(stale).toHaveBeenCalledWith({ queryKey: ["customers"] });
  });

  it("lists each issue by line and column and keeps Import disabled", async () => {
    dialogs.showOpenDialog.mockResolvedValue("/tmp/p.csv");
    api.previewProductImport.mockResolvedValue(
      preview({ vehicles: 0, issues: [{ line: 7, column: "phone", messageKey: "errors.importKind" }] }));
    renderScreen(<CsvButtons list="products" canExport={false} canImport />);
    expect(screen.queryByRole("button", { name: "Export CSV…" })).toBeNull();
    fireEvent.click(screen.getByRole("button", { name: "Import CSV…" }));
    const dialog = await screen.findByTestId("csv-preview");
    expect(within(dialog).getByTestId("csv-summary").textContent).toBe("120 rows: 100 new, 20 updated");
    expect(within(dialog).getByTestId("csv-issues").textContent).toContain("Line 7, phone: Check the kind.");
    expect((within(dialog).getByRole("button", { name: "Import" }) as HTMLButtonElement).disabled).toBe(true);
  });

  it("names the file's columns it will not import above the counts, and only when there are some", async () => {
    dialogs.showOpenDialog.mockResolvedValue("/tmp/c.csv");
    api.previewCustomerImport.mockResolvedValueOnce(preview({ created: 4, updated: 0, rows: 4, ignoredColumns: ["Mobile"] }))
      .mockResolvedValueOnce(preview({ ignoredColumns: ["Mobile", "Notes"] }))
      .mockResolvedValueOnce(preview());
    renderScreen(<CsvButtons list="customers" canExport={false} canImport />);
    fireEvent.click(screen.getByRole("button", { name: "Import CSV…" }));
    let dialog = await screen.findByTestId("csv-preview");
    const ignored = within(dialog).getByTestId("csv-ignored");
    expect(ignored.textContent).toBe(
      "This column of the file will not be imported: Mobile. Only the columns named below are read.");
    // Above the counts, so it is read before Import.
    expect(ignored.compareDocumentPosition(within(dialog).getByTestId("csv-summary")) & Node.DOCUMENT_POSITION_FOLLOWING)
      .toBeTruthy();
    fireEvent.click(within(dialog).getByRole("button", { name: "Close" }));
    await waitFor(() => expect(screen.queryByTestId("csv-preview")).toBeNull());
    fireEvent.click(screen.getByRole("button", { name: "Import CSV…" }));
    dialog = await screen.findByTestId("csv-preview");
    expect(within(dialog).getByTestId("csv-ignored").textContent).toContain("These columns of the file will not be imported: Mobile, Notes.");
    fireEvent.click(within(dialog).getByRole("button", { name: "Close" }));
    await waitFor(() => expect(screen.queryByTestId("csv-preview")).toBeNull());
    fireEvent.click(screen.getByRole("button", { name: "Import CSV…" }));
    dialog = await screen.findByTestId("csv-preview");
    expect(within(dialog).queryByTestId("csv-ignored")).toBeNull();
  });

  it("shows the export's count and path, and a failure in red", async () => {
    dialogs.showSaveDialog.mockResolvedValue("/tmp/products.csv");
    api.exportProducts.mockResolvedValueOnce(42).mockRejectedValueOnce(new CommandError("validation", "errors.exportFailed"));
    renderScreen(<CsvButtons list="products" canExport canImport={false} />);
    fireEvent.click(screen.getByRole("button", { name: "Export CSV…" }));
    await waitFor(() => expect(screen.getByTestId("csv-notice").textContent).toBe("42 rows saved to /tmp/products.csv"));
    expect(dialogs.showSaveDialog.mock.calls[0][0].defaultPath).toMatch(/^products-\d{4}-\d{2}-\d{2}\.csv$/);
    fireEvent.click(screen.getByRole("button", { name: "Export CSV…" }));
    await waitFor(() => expect(screen.getByTestId("csv-notice").className).toContain("alert-error"));
    expect(screen.getByTestId("csv-notice").textContent).toBe("The file could not be saved there. Choose another folder.");
  });

  it.each([
    ["an export", "exportCustomers", "Export CSV…", "showSaveDialog"],
    ["a preview", "previewCustomerImport", "Import CSV…", "showOpenDialog"],
  ] as const)("returns to sign-in when the session is lost during %s", async (_what, command, button, dialog) => {
    dialogs[dialog].mockResolvedValueOnce("/tmp/customers.csv");
    api[command].mockRejectedValueOnce(new CommandError("session_expired", "errors.sessionExpired"));
    const { client } = renderScreen(<CsvButtons list="customers" canExport canImport />);
    const invalidate = vi.spyOn(client, "invalidateQueries");
    fireEvent.click(screen.getByRole("button", { name: button }));
    await waitFor(() => expect(invalidate).toHaveBeenCalledWith({ queryKey: ["appStatus"] }));
  });
});
