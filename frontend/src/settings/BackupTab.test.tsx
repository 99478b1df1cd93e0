// @vitest-environment jsdom
// The backup tab on a fake command layer: the copy to a chosen folder is the admin's action only.
import { cleanup, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { api } from "../test/apiMock";
import { renderScreen } from "../test/render";

vi.mock("../api/commands", () => import("../test/apiMock"));

const { BackupTab } = await import("./BackupTab");

function mount(role: "admin" | "manager" | "cashier") {
  api.listBackups.mockResolvedValue({ folder: "/data/backups", backups: [], autoBackupEnabled: true, secondFolder: "" });
  renderScreen(<BackupTab />, { status: { session: { id: 1, name: "U", username: "u", role, authKind: "pin" } } });
}

afterEach(() => {
  cleanup();
  vi.clearAllMocks();
});

describe("backup tab", () => {
  it("offers the copy to a folder to the admin only", async () => {
    for (const role of ["manager", "cashier"] as const) {
      mount(role);
      await screen.findByText("Back up now");
      expect(screen.queryByRole("button", { name: "Back up to USB…" })).toBeNull();
      cleanup();
    }
    mount("admin");
    expect(await screen.findByRole("button", { name: "Back up to USB…" })).toBeTruthy();
  });
});
