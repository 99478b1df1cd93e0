// @vitest-environment jsdom
// The users and payment-types tabs on a fake command layer: what the edit
// dialog sends, when Save is held back, and refusals shown with the entries kept.
import { cleanup, fireEvent, screen, waitFor } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import type { PaymentType, Permissions, UserAdminRow } from "../generated/bindings";
import { CommandError } from "../api/commandError";
import { api } from "../test/apiMock";
import { renderScreen } from "../test/render";

vi.mock("../api/commands", () => import("../test/apiMock"));

const { UsersTab } = await import("./UsersTab");
const { PaymentTypesTab } = await import("./PaymentTypesTab");

const perms: Permissions = {
  canAddInventory: true, canEditInvoice: false, canDeleteInvoice: false, canDeleteSupplier: false,
  canSeeAnalytics: false, canSeeExpenses: false, canSeeReports: true, canEditExpense: false, canDeleteExpense: false,
  canDownloadProducts: false, canDownloadSales: false, canDownloadPurchases: false, showDashboardGraphs: false,
  showDashboardStats: false, maxDiscountKind: "amount", maxDiscountValue: 50000,
};
const manager: UserAdminRow = {
  id: 7, name: "Bilal", username: "bilal", role: "manager", authKind: "pin", isActive: true,
  createdAt: "2026-10-01T08:00:00.000Z", lastLoginAt: null, lockedUntil: null, permissions: perms,
};

const mount = (node: React.ReactNode) => renderScreen(node);

afterEach(() => {
  cleanup();
  vi.clearAllMocks();
});

describe("edit user", () => {
  it("hides the flags for an owner but still sends them as they stand", async () => {
    api.listUsers.mockResolvedValue([manager]);
    api.updateUser.mockResolvedValue([manager]);
    mount(<UsersTab />);
    fireEvent.click(await screen.findByRole("button", { name: "Edit" }));
    const dialog = screen.getByTestId("edit-user-dialog");
    fireEvent.click(dialog.querySelector('input[name="canDeleteInvoice"]')!);
    fireEvent.change(dialog.querySelector('select[name="role"]')!, { target: { value: "admin" } });
    expect(dialog.querySelector('input[name="canDeleteInvoice"]')).toBeNull();
    expect(screen.getByText("The owner has every permission.")).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Save" }));
    await waitFor(() => expect(api.updateUser).toHaveBeenCalledTimes(1));
    expect(api.updateUser.mock.calls[0][0]).toEqual({
      id: 7, name: "Bilal", role: "admin", isActive: true,
      permissions: { ...perms, canDeleteInvoice: true },
    });
  });

  it("holds Save back while the limit gives no value and shows a refusal in the dialog", async () => {
    api.listUsers.mockResolvedValue([manager]);
    api.updateUser.mockRejectedValue(new CommandError("validation", "errors.lastAdmin"));
    mount(<UsersTab />);
    fireEvent.click(await screen.findByRole("button", { name: "Edit" }));
    const dialog = screen.getByTestId("edit-user-dialog");
    const value = () => dialog.querySelector<HTMLInputElement>('input[name="maxDiscountValue"]')!;
    expect(value().value).toBe("500");
    fireEvent.change(dialog.querySelector('select[name="maxDiscountKind"]')!, { target: { value: "percent" } });
    expect(value().value).toBe("");
    const save = screen.getByRole("button", { name: "Save" }) as HTMLButtonElement;
    expect(save.disabled).toBe(true);
    fireEvent.change(value(), { target: { value: "101" } });
    expect(save.disabled).toBe(true);
    fireEvent.change(value(), { target: { value: "12.75" } });
    expect(save.disabled).toBe(false);
    fireEvent.click(save);
    await screen.findByText("There must be at least one active owner (admin).");
    expect(api.updateUser.mock.calls[0][0].permissions).toMatchObject({ maxDiscountKind: "percent", maxDiscountValue: 1275 });
    expect(value().value).toBe("12.75");
  });
});

describe("payment types", () => {
  const cash: PaymentType = { id: 1, code: "cash", name: "Cash", isCash: true, isSystem: true, isActive: true };
  it("locks built-in types and keeps a refused name in the field", async () => {
    api.listPaymentTypes.mockResolvedValue([cash]);
    api.savePaymentType.mockRejectedValue(new CommandError("conflict", "errors.paymentTypeTaken"));
    mount(<PaymentTypesTab />);
    const row = await screen.findByTestId("payment-type-row");
    expect((row.querySelector('input[type="checkbox"]') as HTMLInputElement).disabled).toBe(true);
    expect(row.querySelectorAll("button")).toHaveLength(0);
    const field = screen.getByLabelText("Payment type name") as HTMLInputElement;
    fireEvent.change(field, { target: { value: "Cash" } });
    fireEvent.click(screen.getByRole("button", { name: "Add payment type" }));
    await screen.findByText("That payment type already exists.");
    expect(api.savePaymentType).toHaveBeenCalledWith(null, "Cash", false, true);
    expect(field.value).toBe("Cash");
  });
});
