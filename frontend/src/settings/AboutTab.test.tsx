// @vitest-environment jsdom
// The About tab on a fake command layer: the stock repair and the integrity lines.
import { cleanup, fireEvent, screen, waitFor } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { api } from "../test/apiMock";
import { renderScreen } from "../test/render";

vi.mock("../api/commands", () => import("../test/apiMock"));

const { AboutTab } = await import("./AboutTab");

function mount() {
  api.about.mockResolvedValue({
    appVersion: "1.0.3", schemaVersion: 9, dataDir: "/data/qalix", dbSizeBytes: 10_485_760,
    invoices: 4, customers: 2, products: 3, firstDate: null, lastDate: null,
  });
  renderScreen(<AboutTab />);
}

afterEach(() => {
  cleanup();
  vi.clearAllMocks();
});

describe("about tab", () => {
  it("recounts mismatched stock and reports the repair after a clean re-check", async () => {
    const mismatch = { variantId: 1, warehouseId: 1, batchId: null, levelMilli: 1000, logMilli: 0 };
    api.stockCheck.mockResolvedValueOnce([mismatch, mismatch]).mockResolvedValueOnce([]);
    api.recountStock.mockResolvedValue(3);
    mount();
    expect(await screen.findByText("10.0 MB")).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Check stock" }));
    await screen.findByText(/2 stock levels do not match their history/);
    fireEvent.click(screen.getByRole("button", { name: "Recount from history" }));
    await screen.findByText("Repaired 3 levels; stock now matches its history.");
    expect(api.stockCheck).toHaveBeenCalledTimes(2);
  });

  it("shows only the audit line when the chain is broken on a healthy database", async () => {
    api.checkIntegrity.mockResolvedValue({ databaseOk: true, databaseMessage: "ok", audit: { ok: false, checked: 10, firstBadId: 7 } });
    mount();
    fireEvent.click(screen.getByRole("button", { name: "Verify integrity" }));
    const alert = await screen.findByText("The audit log was changed outside the app (first changed entry: #7).");
    await waitFor(() => expect(alert.closest(".alert-error")).toBeTruthy());
    expect(screen.queryByText(/Database problem/)).toBeNull();
  });
});
