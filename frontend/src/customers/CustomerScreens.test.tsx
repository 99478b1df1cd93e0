// @vitest-environment jsdom
// The customer list and forms on a fake command layer: what each role may
// do, the search sent after the pause with earlier rows kept, the
// duplicate-mobile warning, the form staying open for vehicles, the tax
// number of a company, the discount reset, the next-due line of the vehicle
// form and the merge button's rules.
import { act, cleanup, fireEvent, screen, waitFor, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { applyRegion, regionForCountry } from "../format/region";
import type { CustomerDetail, CustomerRow, Role } from "../generated/bindings";
import type { AppStatus } from "../shell/appStatus";
import { api } from "../test/apiMock";
import { makeQueryClient } from "../api/queryClient";
import { renderScreen } from "../test/render";
import { expectTypedBack, keptFormWays, typeInEvery } from "../test/keptBoxes";
import { makeKeptDrafts } from "../ui/keptDrafts";
import { newCustomerData } from "./logic";

vi.mock("../api/commands", () => import("../test/apiMock"));

const { CustomersPage } = await import("./Customers");
const { CustomerFormDialog } = await import("./CustomerFormDialog");
const { VehicleFormDialog } = await import("./VehicleFormDialog");
const { MergeCustomersDialog } = await import("./MergeCustomersDialog");
const { CustomerPicker } = await import("../ui/CustomerPicker");
const { counterCustomerForm, jobCustomerForm } = await import("./newCustomerForm");

const row: CustomerRow = {
  id: 4, kind: "individual", name: "Asad Ali", companyName: "", phone: "0300-1234567", area: "Gulberg", city: "Lahore",
  balancePaisa: 250_000, lastVisitDate: null, vehicles: ["LEA-1234"], salesPerson: null, isActive: true,
};

const saved: CustomerDetail = {
  id: 12, data: { ...newCustomerData(), name: "Bilal", phone: "0321-7654321" }, balancePaisa: 0, firstVisitDate: null,
  lastVisitDate: null, vehicles: [], createdAt: "2026-12-13T10:00:00+05:00",
};

function status(role: Role = "admin", modules: string[] = [], customerFields: string[] = []): Partial<AppStatus> {
  return {
    modules, customerFields, productFields: [], industry: "",
    session: { id: 1, name: "Owner", username: "owner", role, authKind: "pin" },
  } as Partial<AppStatus>;
}

const input = (name: string) => document.querySelector<HTMLInputElement>(`[name="${name}"]`)!;

beforeEach(() => {
  applyRegion(regionForCountry("PK", "Asia/Karachi"));
  api.listStaff.mockResolvedValue([]);
  api.customersWithPhone.mockResolvedValue([]);
});
afterEach(() => {
  cleanup();
  vi.clearAllMocks();
  vi.useRealTimers();
});

describe("customer list", () => {
  it.each([
    ["cashier", false, false],
    ["manager", true, false],
    ["admin", true, true],
  ] as const)("a %s sees Delete: %s, Merge duplicates: %s", async (role, del, merge) => {
    api.searchCustomers.mockResolvedValue({ rows: [row], total: 1 });
    renderScreen(<CustomersPage />, { status: status(role, ["vehicles"]) });
    const line = await screen.findByTestId("customer-row");
    expect(within(line).queryByRole("button", { name: "Delete" }) !== null).toBe(del);
    expect(within(line).queryByRole("button", { name: "Merge duplicates…" }) !== null).toBe(merge);
    expect(within(line).getByText("LEA-1234")).toBeTruthy();
    expect(within(line).getByText("Gulberg, Lahore")).toBeTruthy();
    expect(line.querySelector(".owes")?.textContent).toBe("Rs. 2,500");
    expect(screen.getByTestId("add-customer")).toBeTruthy();
  });

  it("searches 200 ms after the last key with the limit back at 100, keeping the rows meanwhile", async () => {
    api.searchCustomers.mockResolvedValue({ rows: [row], total: 150 });
    renderScreen(<CustomersPage />, { status: status() });
    await screen.findByTestId("customer-row");
    fireEvent.click(screen.getByTestId("show-more"));
    await waitFor(() => expect(api.searchCustomers).toHaveBeenLastCalledWith(expect.objectContaining({ limit: 200 })));
    vi.useFakeTimers();
    fireEvent.change(screen.getByTestId("customer-search"), { target: { value: "lea" } });
    act(() => vi.advanceTimersByTime(150));
    expect(api.searchCustomers).not.toHaveBeenCalledWith(expect.objectContaining({ q: "lea" }));
    act(() => vi.advanceTimersByTime(60));
    vi.useRealTimers();
    await waitFor(() => expect(api.searchCustomers).toHaveBeenLastCalledWith(expect.objectContaining({ q: "lea", limit: 100 })));
    expect(screen.getByTestId("customer-row")).toBeTruthy();
  });

  it("opens the form with the fetched customer on a double click, and says so when nothing matches", async () => {
    api.searchCustomers.mockResolvedValueOnce({ rows: [row], total: 1 }).mockResolvedValue({ rows: [], total: 0 });
    api.getCustomer.mockResolvedValue({ ...saved, id: 4, data: { ...saved.data, name: "Asad Ali" } });
    renderScreen(<CustomersPage />, { status: status() });
    fireEvent.doubleClick(await screen.findByTestId("customer-row"));
    const form = await screen.findByTestId("customer-form");
    expect(api.getCustomer).toHaveBeenCalledWith(4);
    expect(within(form).getByRole("heading").textContent).toBe("Edit customer");
    expect(input("name").value).toBe("Asad Ali");
    fireEvent.click(within(form).getByRole("button", { name: "Close" }));
    fireEvent.change(screen.getByTestId("customer-search"), { target: { value: "zzz" } });
    expect((await screen.findByTestId("customer-list-empty")).textContent).toBe("Nothing found.");
  });
});

describe("customer form", () => {
  it("asks about the mobile number from its seventh digit and warns without blocking the save", async () => {
    api.customersWithPhone.mockResolvedValue([{ ...row, name: "Asad Ali" }, { ...row, id: 5, name: "Asad (old)" }]);
    api.saveCustomer.mockResolvedValue(saved);
    renderScreen(<CustomerFormDialog initial={null} onClose={() => {}} onSaved={() => {}} />, { status: status() });
    fireEvent.change(input("phone"), { target: { value: "030012" } });
    await new Promise((r) => setTimeout(r, 400));
    expect(api.customersWithPhone).not.toHaveBeenCalled();
    fireEvent.change(input("phone"), { target: { value: "0300123" } });
    const warning = await screen.findByTestId("phone-taken");
    expect(api.customersWithPhone).toHaveBeenCalledWith("0300123", null);
    expect(warning.textContent).toContain("This number is already saved for: Asad Ali, Asad (old)");
    fireEvent.change(input("name"), { target: { value: "Bilal" } });
    const save = screen.getByRole("button", { name: "Save" }) as HTMLButtonElement;
    expect(save.disabled).toBe(false);
    fireEvent.click(save);
    await waitFor(() => expect(api.saveCustomer).toHaveBeenCalledWith(null, expect.objectContaining({ phone: "0300123", name: "Bilal" })));
  });

  it("asks again about an edited customer's own number, leaving the customer out, even after an earlier answer", async () => {
    const client = makeQueryClient();
    client.setQueryData(["customersWithPhone", "0321-7654321", 12], []);
    api.customersWithPhone.mockResolvedValue([{ ...row, name: "Bilal (shop)" }]);
    renderScreen(<CustomerFormDialog initial={saved} onClose={() => {}} onSaved={() => {}} />, { status: status(), client });
    expect((await screen.findByTestId("phone-taken")).textContent).toContain("Bilal (shop)");
    expect(api.customersWithPhone).toHaveBeenCalledWith("0321-7654321", 12);
  });

  it.each([
    [["vehicles"], true],
    [[], false],
  ])("after saving a new customer with modules %j it stays open for vehicles: %s", async (modules, stays) => {
    api.saveCustomer.mockResolvedValue(saved);
    const onClose = vi.fn();
    const onSaved = vi.fn();
    renderScreen(<CustomerFormDialog initial={null} onClose={onClose} onSaved={onSaved} />, { status: status("cashier", modules) });
    fireEvent.change(input("name"), { target: { value: "Bilal" } });
    fireEvent.click(screen.getByRole("button", { name: "Save" }));
    await waitFor(() => expect(onSaved).toHaveBeenCalledWith(saved));
    expect(onClose).toHaveBeenCalledTimes(stays ? 0 : 1);
    if (stays) {
      expect(screen.getByRole("heading", { name: "Edit customer" })).toBeTruthy();
      const section = screen.getByTestId("customer-vehicles");
      expect(within(section).queryAllByTestId("vehicle-button")).toHaveLength(0);
      // A second save edits the same customer.
      fireEvent.change(input("city"), { target: { value: "Lahore" } });
      fireEvent.click(screen.getByRole("button", { name: "Save" }));
      await waitFor(() => expect(api.saveCustomer).toHaveBeenLastCalledWith(12, expect.objectContaining({ city: "Lahore" })));
    }
  });

  it("shows the tax number for a company, and starts the discount again at 0 when its kind changes", async () => {
    api.saveCustomer.mockResolvedValue(saved);
    renderScreen(<CustomerFormDialog initial={null} onClose={() => {}} onSaved={() => {}} />, { status: status() });
    expect(input("ntn")).toBeNull();
    fireEvent.change(input("kind"), { target: { value: "company" } });
    expect(screen.getByLabelText("NTN")).toBeTruthy();
    fireEvent.change(input("name"), { target: { value: "Raza Motors" } });
    fireEvent.change(input("discountKind"), { target: { value: "amount" } });
    fireEvent.change(input("maxDiscountValue"), { target: { value: "500" } });
    fireEvent.change(input("discountKind"), { target: { value: "percent" } });
    expect(input("maxDiscountPercent").value).toBe("0");
    fireEvent.click(screen.getByRole("button", { name: "Save" }));
    await waitFor(() => expect(api.saveCustomer).toHaveBeenCalledWith(null,
      expect.objectContaining({ kind: "company", discountKind: "percent", maxDiscountValue: 0 })));
  });

  it("holds the save while the credit limit does not read, and shows a refusal until the next change", async () => {
    const { CommandError } = await import("../api/commandError");
    api.saveCustomer.mockRejectedValue(new CommandError("validation", "errors.emailFormat"));
    renderScreen(<CustomerFormDialog initial={null} onClose={() => {}} onSaved={() => {}} />,
      { status: status("admin", ["credit"], ["email"]) });
    fireEvent.change(input("name"), { target: { value: "Bilal" } });
    fireEvent.change(input("creditLimit"), { target: { value: "abc" } });
    const save = screen.getByRole("button", { name: "Save" }) as HTMLButtonElement;
    expect(save.disabled).toBe(true);
    fireEvent.change(input("creditLimit"), { target: { value: "" } });
    expect(save.disabled).toBe(false);
    fireEvent.change(input("email"), { target: { value: "bilal" } });
    fireEvent.click(save);
    expect((await screen.findByRole("alert")).textContent).not.toBe("");
    expect(api.saveCustomer.mock.calls[0][1]).toMatchObject({ creditLimitPaisa: null, email: "bilal" });
    fireEvent.change(input("email"), { target: { value: "bilal@x.pk" } });
    expect(screen.queryByRole("alert")).toBeNull();
  });
});

describe("closing the customer form", () => {
  it("asks before typed changes go, says why Save is off, and after a save that keeps the form open closes at once", async () => {
    api.saveCustomer.mockResolvedValue(saved);
    const onClose = vi.fn();
    renderScreen(<CustomerFormDialog initial={null} onClose={onClose} onSaved={() => {}} />,
      { status: status("admin", ["vehicles"], ["vehicles"]) });
    expect(screen.getByTestId("save-reason").textContent).toBe("Type the name to save.");
    fireEvent.change(input("name"), { target: { value: "Bilal" } });
    expect(screen.queryByTestId("save-reason")).toBeNull();
    fireEvent.click(screen.getByRole("button", { name: "Close" }));
    fireEvent.click(within(screen.getByTestId("discard-question")).getByRole("button", { name: "Keep editing" }));
    expect(input("name").value).toBe("Bilal");
    expect(onClose).not.toHaveBeenCalled();
    fireEvent.click(screen.getByRole("button", { name: "Save" }));
    // A new customer stays open for its vehicles; what it holds now is saved.
    await screen.findByTestId("customer-vehicles");
    fireEvent.keyDown(input("name"), { key: "Escape" });
    expect(screen.queryByTestId("discard-question")).toBeNull();
    expect(onClose).toHaveBeenCalledTimes(1);
  });
});

describe("vehicle form", () => {
  it("shows the next due reading for a preset and sends the vehicle as typed", async () => {
    api.saveVehicle.mockResolvedValue({ ...saved, vehicles: [] });
    const onSaved = vi.fn();
    renderScreen(<VehicleFormDialog customerId={12} vehicle={null} onClose={() => {}} onSaved={onSaved} />, { status: status() });
    fireEvent.change(input("regNo"), { target: { value: "lea 1234" } });
    fireEvent.change(input("lastOdometerKm"), { target: { value: "41,000" } });
    expect(screen.queryByTestId("next-due")).toBeNull();
    fireEvent.click(screen.getByRole("button", { name: "5k" }));
    expect(screen.getByTestId("next-due").textContent).toBe("Next due at 46,000 km");
    expect(screen.getByRole("button", { name: "5k" }).getAttribute("aria-pressed")).toBe("true");
    fireEvent.change(input("modelYear"), { target: { value: "20a18" } });
    fireEvent.click(screen.getByRole("button", { name: "Save" }));
    await waitFor(() => expect(api.saveVehicle).toHaveBeenCalledWith(null, expect.objectContaining({
      customerId: 12, regNo: "lea 1234", lastOdometerKm: 41000, intervalKm: 5000, modelYear: 2018, vehicleType: "car",
    })));
    await waitFor(() => expect(onSaved).toHaveBeenCalled());
  });
});

describe("merge dialog", () => {
  it("searches from the mobile number, keeps ticks across searches and needs a 3-character reason", async () => {
    const dup1 = { ...row, id: 7, name: "Asad A." };
    const dup2 = { ...row, id: 9, name: "Asad Ali 2" };
    api.searchCustomers.mockResolvedValueOnce({ rows: [row, dup1, dup2], total: 3 })
      .mockResolvedValue({ rows: [dup2], total: 1 });
    api.mergeCustomers.mockResolvedValue(saved);
    const onDone = vi.fn();
    renderScreen(<MergeCustomersDialog keep={row} onClose={() => {}} onDone={onDone} />, { status: status() });
    expect((screen.getByTestId("merge-search") as HTMLInputElement).value).toBe("0300-1234567");
    const rows = await screen.findAllByTestId("merge-row");
    expect(rows.map((r) => r.querySelector("strong")?.textContent)).toEqual(["Asad A.", "Asad Ali 2"]);
    expect(api.searchCustomers).toHaveBeenCalledWith(expect.objectContaining({ q: "0300-1234567", includeInactive: true, limit: 50 }));
    fireEvent.click(within(rows[1]).getByRole("checkbox"));
    fireEvent.click(within(rows[0]).getByRole("checkbox"));
    fireEvent.change(screen.getByTestId("merge-search"), { target: { value: "Asad Ali 2" } });
    await waitFor(() => expect(screen.getAllByTestId("merge-row")).toHaveLength(1));
    const button = screen.getByTestId("merge-confirm") as HTMLButtonElement;
    expect(button.textContent).toBe("Merge (2)");
    fireEvent.change(input("reason"), { target: { value: "ab" } });
    expect(button.disabled).toBe(true);
    fireEvent.change(input("reason"), { target: { value: "same person" } });
    expect(button.disabled).toBe(false);
    fireEvent.click(button);
    await waitFor(() => expect(api.mergeCustomers).toHaveBeenCalledWith({ keepId: 4, mergeIds: [9, 7], reason: "same person" }));
    await waitFor(() => expect(onDone).toHaveBeenCalled());
  });
});

describe("a changed customer form kept for its user", () => {
  const as = (id: number) => ({ ...status(), session: { ...status().session!, id } } as Partial<AppStatus>);

  it("opens again on the customers page for the same user only, and is forgotten once discarded", async () => {
    api.searchCustomers.mockResolvedValue({ rows: [row], total: 1 });
    const drafts = makeKeptDrafts();
    renderScreen(<CustomersPage />, { status: as(1), keptDrafts: drafts });
    fireEvent.click(await screen.findByTestId("add-customer"));
    fireEvent.change(input("name"), { target: { value: "Kashif" } });
    fireEvent.change(input("phone"), { target: { value: "0333-5550001" } });
    cleanup();

    renderScreen(<CustomersPage />, { status: as(2), keptDrafts: drafts });
    await screen.findByTestId("customer-table");
    expect(screen.queryByTestId("customer-form")).toBeNull();
    cleanup();

    renderScreen(<CustomersPage />, { status: as(1), keptDrafts: drafts });
    const form = await screen.findByTestId("customer-form");
    expect(within(form).getByRole("heading").textContent).toBe("Add customer");
    expect(input("name").value).toBe("Kashif");
    expect(input("phone").value).toBe("0333-5550001");
    // Still a change: Close asks, and discarding forgets the draft.
    fireEvent.click(within(form).getByRole("button", { name: "Close" }));
    fireEvent.click(screen.getByRole("button", { name: "Discard changes" }));
    expect(screen.queryByTestId("customer-form")).toBeNull();
    expect(drafts.find(1, "customerForm")).toBeNull();
  });

  it("an edit opens again on the customer it was typed for, and a save forgets it", async () => {
    api.searchCustomers.mockResolvedValue({ rows: [row], total: 1 });
    api.saveCustomer.mockResolvedValue(saved);
    const drafts = makeKeptDrafts();
    renderScreen(<CustomerFormDialog initial={saved} keptAs="customerForm" onClose={() => {}} onSaved={() => {}} />,
      { status: as(1), keptDrafts: drafts });
    fireEvent.change(input("city"), { target: { value: "Multan" } });
    cleanup();

    renderScreen(<CustomersPage />, { status: as(1), keptDrafts: drafts });
    const form = await screen.findByTestId("customer-form");
    expect(within(form).getByRole("heading").textContent).toBe("Edit customer");
    expect(input("name").value).toBe("Bilal");
    expect(input("city").value).toBe("Multan");
    fireEvent.click(within(form).getByRole("button", { name: "Save" }));
    await waitFor(() => expect(api.saveCustomer).toHaveBeenCalledWith(12, expect.objectContaining({ city: "Multan" })));
    await waitFor(() => expect(screen.queryByTestId("customer-form")).toBeNull());
    expect(drafts.find(1, "customerForm")).toBeNull();
  });

  it("a vehicle typed over a customer form opens again over it for the same user only, and its save forgets both", async () => {
    api.searchCustomers.mockResolvedValue({ rows: [row], total: 1 });
    api.saveVehicle.mockImplementation(async (_id, data) => ({ ...saved, vehicles: [{ id: 40, data }] }));
    const drafts = makeKeptDrafts();
    const withVehicles = (id: number) => ({ ...status("admin", ["vehicles"]), session: { ...status().session!, id } } as Partial<AppStatus>);
    renderScreen(<CustomerFormDialog initial={saved} keptAs="customerForm" onClose={() => {}} onSaved={() => {}} />,
      { status: withVehicles(1), keptDrafts: drafts });
    fireEvent.click(screen.getByTestId("add-vehicle"));
    fireEvent.change(input("regNo"), { target: { value: "LEA-77" } });
    fireEvent.click(screen.getByRole("button", { name: "5k" }));
    cleanup();

    renderScreen(<CustomersPage />, { status: withVehicles(2), keptDrafts: drafts });
    await screen.findByTestId("customer-table");
    expect(screen.queryByTestId("customer-form")).toBeNull();
    expect(screen.queryByTestId("vehicle-form")).toBeNull();
    cleanup();

    renderScreen(<CustomersPage />, { status: withVehicles(1), keptDrafts: drafts });
    const form = await screen.findByTestId("vehicle-form");
    within(screen.getByTestId("customer-form")).getByRole("heading", { name: "Edit customer" });
    expect(input("regNo").value).toBe("LEA-77");
    fireEvent.click(within(form).getByRole("button", { name: "Save" }));
    await waitFor(() => expect(api.saveVehicle).toHaveBeenCalledWith(null, expect.objectContaining({
      customerId: 12, regNo: "LEA-77", intervalKm: 5000,
    })));
    await waitFor(() => expect(screen.queryByTestId("vehicle-form")).toBeNull());
    // The customer form stays, showing the new vehicle; with nothing typed in it, neither draft is left.
    expect(within(screen.getByTestId("customer-vehicles")).getByTestId("vehicle-button").textContent).toContain("LEA-77");
    expect(drafts.find(1, "customerFormVehicle")).toBeNull();
    expect(drafts.find(1, "customerForm")).toBeNull();
  });

  it("a new customer typed in the counter's picker opens again there, and not on the customers page or the job board", async () => {
    api.searchCustomers.mockResolvedValue({ rows: [row], total: 1 });
    const drafts = makeKeptDrafts();
    const picker = (form: typeof counterCustomerForm) => (
      <CustomerPicker newCustomerForm={form} onPick={() => {}} onWalkIn={() => {}} onClose={() => {}} />
    );
    renderScreen(picker(counterCustomerForm), { status: as(1), keptDrafts: drafts });
    fireEvent.click(screen.getByRole("button", { name: /^New / }));
    fireEvent.change(input("name"), { target: { value: "Walk-in Zara" } });
    cleanup();

    renderScreen(<CustomersPage />, { status: as(1), keptDrafts: drafts });
    await screen.findByTestId("customer-table");
    expect(screen.queryByTestId("customer-form")).toBeNull();
    cleanup();
    renderScreen(picker(jobCustomerForm), { status: as(1), keptDrafts: drafts });
    expect(screen.getByTestId("customer-picker")).toBeTruthy();
    expect(screen.queryByTestId("customer-form")).toBeNull();
    cleanup();
    renderScreen(picker(counterCustomerForm), { status: as(2), keptDrafts: drafts });
    expect(screen.queryByTestId("customer-form")).toBeNull();
    cleanup();

    renderScreen(picker(counterCustomerForm), { status: as(1), keptDrafts: drafts });
    expect(screen.queryByTestId("customer-picker")).toBeNull();
    expect(input("name").value).toBe("Walk-in Zara");
    // Closed without a save: the picker's search comes back and the draft is gone.
    fireEvent.click(within(screen.getByTestId("customer-form")).getByRole("button", { name: "Close" }));
    fireEvent.click(screen.getByRole("button", { name: "Discard changes" }));
    expect(screen.getByTestId("customer-picker")).toBeTruthy();
    expect(drafts.find(1, "counterCustomerForm")).toBeNull();
  });
});

describe("a kept customer form keeps what each of its boxes showed", () => {
  const withCredit = status("admin", ["credit"]);
  const kept = keptFormWays();

  it.each(kept.table)("typed with refused texts: %s, comes back as typed after %s", async (refused, _way, back) => {
    api.searchCustomers.mockResolvedValue({ rows: [row], total: 1 });
    kept.fresh();
    renderScreen(<CustomersPage />, { status: withCredit, keptDrafts: kept.drafts() });
    fireEvent.click(await screen.findByTestId("add-customer"));
    fireEvent.change(input("name"), { target: { value: "Kashif" } });
    // A discount in rupees draws its money box beside the credit limit.
    fireEvent.change(input("discountKind"), { target: { value: "amount" } });
    const typed = typeInEvery(await screen.findByTestId("customer-form"), refused);
    expect(typed.length).toBe(2);
    await act(async () => undefined);
    cleanup();
    back();
    renderScreen(<CustomersPage />, { status: withCredit, keptDrafts: kept.drafts() });
    const again = await screen.findByTestId("customer-form");
    await expectTypedBack(again, typed, refused, () => within(again).getByRole("button", { name: "Save" }) as HTMLButtonElement);
  });
});
