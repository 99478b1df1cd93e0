// @vitest-environment jsdom
// Settings kept for their user on a fake command layer: a page tab's
// changes laid over the record as read again, on the tab they were typed
// in; the staff form waiting for its member; the new-user form without its PIN.
import { cleanup, fireEvent, screen, waitFor, within } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import type { AppStatus } from "../shell/appStatus";
import type { ShopProfileView, StaffMember } from "../generated/bindings";
import type { InvoiceSettingsRecord } from "./invoiceLogic";
import { api } from "../test/apiMock";
import { storedInvoiceSettings } from "../test/invoiceSettingsFixture";
import { renderScreen } from "../test/render";
import { makeKeptDrafts } from "../ui/keptDrafts";

vi.mock("../api/commands", () => import("../test/apiMock"));

const { Settings } = await import("./Settings");
const { StaffTab } = await import("./StaffTab");
const { UsersTab } = await import("./UsersTab");

const as = (id: number) => ({ modules: [], session: { id, role: "admin" } } as unknown as Partial<AppStatus>);
const input = (name: string) => document.querySelector(`[name="${name}"]`) as HTMLInputElement;
const type = (name: string, value: string) => fireEvent.change(input(name), { target: { value } });

const invoice = storedInvoiceSettings({ invoiceNumberFormat: "{PREFIX}-{SEQ:5}" });
const shop: ShopProfileView = {
  profile: {
    shopName: "Al-Noor Oil", ownerName: "Imran", branchName: "", city: "Lahore", address: "", phone: "0300",
    phone2: "", email: "", ntn: "", gstNumber: "", tagline: "", footerText: "", bankDetails: "",
  },
  logoDataUrl: null,
  idleLockMinutes: 15,
};

afterEach(() => {
  cleanup();
  vi.clearAllMocks();
});

describe("a settings tab's changes kept for their user", () => {
  it("opens on the tab typed in, lays the changes over the record read again, holds the page, and a save forgets them", async () => {
    api.shopProfile.mockResolvedValue(shop);
    api.invoiceSettings.mockResolvedValue(invoice);
    const drafts = makeKeptDrafts();
    renderScreen(<Settings />, { status: as(1), route: "/settings", keptDrafts: drafts });
    fireEvent.click(await screen.findByTestId("settings-tab-invoice"));
    await screen.findByTestId("invoice-tab");
    type("invoicePrefix", "abc");
    // Only what differs is kept, and while it differs a reload asks.
    await waitFor(() => expect(drafts.find(1, "invoiceSettings")).toEqual({ changes: { invoicePrefix: "ABC" } }));
    const reload = new Event("beforeunload", { cancelable: true });
    window.dispatchEvent(reload);
    expect(reload.defaultPrevented).toBe(true);
    cleanup();

    renderScreen(<Settings />, { status: as(2), route: "/settings", keptDrafts: drafts });
    expect((await screen.findByTestId("settings-tab-shop")).getAttribute("aria-selected")).toBe("true");
    cleanup();

    // Someone else saved the number format meanwhile: it stays as they saved it.
    api.invoiceSettings.mockResolvedValue({ ...invoice, invoiceNumberFormat: "{SEQ:6}" });
    api.saveInvoiceSettings.mockImplementation(async (r: InvoiceSettingsRecord) => r);
    renderScreen(<Settings />, { status: as(1), route: "/settings", keptDrafts: drafts });
    expect(screen.getByTestId("settings-tab-invoice").getAttribute("aria-selected")).toBe("true");
    await screen.findByTestId("invoice-tab");
    expect(input("invoicePrefix").value).toBe("ABC");
    expect(input("invoiceNumberFormat").value).toBe("{SEQ:6}");
    fireEvent.click(screen.getByRole("button", { name: "Save" }));
    await waitFor(() => expect(api.saveInvoiceSettings).toHaveBeenCalledWith({
      ...invoice, invoicePrefix: "ABC", invoiceNumberFormat: "{SEQ:6}",
    }));
    await waitFor(() => expect(drafts.find(1, "invoiceSettings")).toBeNull());
    const after = new Event("beforeunload", { cancelable: true });
    window.dispatchEvent(after);
    expect(after.defaultPrevented).toBe(false);
  });
});

describe("the staff form kept for its user", () => {
  const member: StaffMember = {
    id: 4, userName: null,
    data: { name: "Aslam", role: "mechanic", phone: "", cnic: "", userId: null, joiningDate: null, isActive: true },
  };
  it.each([
    ["still listed", [member], true],
    ["gone from the list", [], false],
  ] as const)("an edit of a member %s opens again only then", async (_case, listed, opens) => {
    api.listUsers.mockResolvedValue([]);
    api.listStaff.mockResolvedValue([member]);
    const drafts = makeKeptDrafts();
    renderScreen(<StaffTab />, { status: as(1), keptDrafts: drafts });
    fireEvent.click(within(await screen.findByTestId("staff-row")).getByRole("button", { name: "Edit" }));
    type("phone", "0301-1234567");
    cleanup();

    api.listStaff.mockResolvedValue([...listed]);
    renderScreen(<StaffTab />, { status: as(1), keptDrafts: drafts });
    if (!opens) {
      await waitFor(() => expect(drafts.find(1, "staffForm")).toBeNull());
      expect(screen.queryByTestId("staff-dialog")).toBeNull();
      return;
    }
    const dialog = await screen.findByTestId("staff-dialog");
    expect(input("name").value).toBe("Aslam");
    expect(input("phone").value).toBe("0301-1234567");
    fireEvent.click(within(dialog).getByRole("button", { name: "Cancel" }));
    fireEvent.click(within(screen.getByTestId("discard-question")).getByRole("button", { name: "Discard changes" }));
    expect(screen.queryByTestId("staff-dialog")).toBeNull();
    expect(drafts.find(1, "staffForm")).toBeNull();
  });
});

describe("the new-user form kept for its user", () => {
  it("keeps the name and role but never the PIN, for the same user only", async () => {
    api.listUsers.mockResolvedValue([]);
    const drafts = makeKeptDrafts();
    renderScreen(<UsersTab />, { status: as(1), keptDrafts: drafts });
    fireEvent.click(await screen.findByRole("button", { name: /Add/ }));
    type("name", "Sana");
    type("role", "manager");
    const pin = document.querySelector('[data-testid="add-user-dialog"] input[type="password"]') as HTMLInputElement;
    fireEvent.change(pin, { target: { value: "4826" } });
    await waitFor(() => expect(drafts.find(1, "userForm")).not.toBeNull());
    expect(JSON.stringify(drafts.find(1, "userForm"))).not.toContain("4826");
    cleanup();

    renderScreen(<UsersTab />, { status: as(2), keptDrafts: drafts });
    await screen.findByTestId("users-tab");
    expect(screen.queryByTestId("add-user-dialog")).toBeNull();
    cleanup();

    renderScreen(<UsersTab />, { status: as(1), keptDrafts: drafts });
    const dialog = await screen.findByTestId("add-user-dialog");
    expect(input("name").value).toBe("Sana");
    expect(input("role").value).toBe("manager");
    expect((dialog.querySelector('input[type="password"]') as HTMLInputElement).value).toBe("");
  });
});
