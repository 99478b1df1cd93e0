// @vitest-environment jsdom
// The retail programme panels on a fake command layer: a reminder card's
// number boxes, the retail form sent whole with the loyalty card hidden, and
// a new coupon saved with its defaults.
import { cleanup, fireEvent, screen, waitFor, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { applyRegion, regionForCountry } from "../format/region";
import type { RetailSettings } from "../generated/bindings";
import type { AppStatus } from "../shell/appStatus";
import { api } from "../test/apiMock";
import { renderScreen } from "../test/render";
import { makeKeptDrafts } from "../ui/keptDrafts";
import { newCoupon } from "./logic";

vi.mock("../api/commands", () => import("../test/apiMock"));

const { ReminderRulesTab } = await import("./ReminderRulesTab");
const { RetailSettingsTab } = await import("./RetailSettingsTab");
const { CouponsTab } = await import("./CouponsTab");
const { TargetsTab } = await import("./TargetsTab");

const status = (modules: string[]) => ({ modules } as Partial<AppStatus>);
const type = (el: Element, value: string) => fireEvent.change(el, { target: { value } });

beforeEach(() => applyRegion(regionForCountry("PK", "Asia/Karachi")));
afterEach(() => {
  cleanup();
  vi.clearAllMocks();
});

describe("reminder rules", () => {
  it("reads 12a as 0 days early, sends a cleared interval as none, and saves only a changed card", async () => {
    const dormant = { kind: "dormant", isEnabled: true, daysBefore: 3, intervalDays: 90, intervalKm: null, thresholdPaisa: null, minAgeDays: null };
    api.reminderRules.mockResolvedValue([dormant]);
    api.saveReminderRule.mockImplementation(async (rule) => [rule]);
    renderScreen(<ReminderRulesTab />, { status: status([]) });
    const card = await screen.findByTestId("rule-dormant");
    const save = card.querySelector("button.primary") as HTMLButtonElement;
    expect(save.disabled).toBe(true);
    type(card.querySelector('[name="daysBefore"]')!, "12a");
    type(card.querySelector('[name="intervalDays"]')!, "");
    expect(save.disabled).toBe(false);
    fireEvent.click(save);
    await waitFor(() => expect(api.saveReminderRule).toHaveBeenCalledWith({ ...dormant, daysBefore: 0, intervalDays: null }));
    await waitFor(() => expect(save.disabled).toBe(true));
  });
});

describe("retail settings", () => {
  it("keeps the scale prefix to four digits and sends the loyalty values unchanged while its card is hidden", async () => {
    const stored: RetailSettings = {
      returnPolicyDays: 7, scaleBarcodePrefix: "", scaleItemDigits: 5, scaleValueKind: "weight", scaleValueDigits: 5,
      loyaltyRupeesPerPoint: 100, loyaltyPointValuePaisa: 100, loyaltyMinRedeemPoints: 50, loyaltyExpiryDays: 365,
    };
    api.retailSettings.mockResolvedValue(stored);
    api.saveRetailSettings.mockImplementation(async (s) => s);
    renderScreen(<RetailSettingsTab />, { status: status([]) });
    const prefix = (await screen.findByLabelText("Prefix")) as HTMLInputElement;
    expect(screen.queryByText("Loyalty points")).toBeNull();
    type(prefix, "2x1345");
    expect(prefix.value).toBe("2134");
    fireEvent.click(screen.getByRole("button", { name: "Save" }));
    await waitFor(() => expect(api.saveRetailSettings).toHaveBeenCalledWith({ ...stored, scaleBarcodePrefix: "2134" }));
    expect(await screen.findByText("Saved")).toBeTruthy();
    type(prefix, "21");
    expect(screen.queryByText("Saved")).toBeNull();
  });
});

describe("coupons", () => {
  it("saves a new coupon with 10% off and the code in capitals", async () => {
    api.listCoupons.mockResolvedValue([]);
    api.listCategories.mockResolvedValue([]);
    api.saveCoupon.mockResolvedValue({});
    renderScreen(<CouponsTab />, { status: status(["coupons"]) });
    expect(await screen.findByText("No coupons yet.")).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "New coupon" }));
    type(document.querySelector('[name="code"]')!, " eid25 ");
    fireEvent.click(screen.getByRole("button", { name: "Save" }));
    await waitFor(() => expect(api.saveCoupon).toHaveBeenCalled());
    expect(api.saveCoupon.mock.calls[0][0]).toBeNull();
    expect(api.saveCoupon.mock.calls[0][1]).toMatchObject({ code: "EID25", discountKind: "percent", discountValue: 1000, isActive: true });
    await waitFor(() => expect(screen.queryByTestId("coupon-editor")).toBeNull());
    expect(api.listCoupons).toHaveBeenCalledTimes(2);
  });

  it("lets Save go again once an unreadable amount box is switched away", async () => {
    api.listCoupons.mockResolvedValue([]);
    api.listCategories.mockResolvedValue([]);
    renderScreen(<CouponsTab />, { status: status(["coupons"]) });
    fireEvent.click(await screen.findByRole("button", { name: "New coupon" }));
    type(document.querySelector('[name="code"]')!, "EID25");
    type(document.querySelector('[name="discountKind"]')!, "amount");
    type(document.querySelector('[name="amountOff"]')!, "12x");
    const save = screen.getByRole("button", { name: "Save" }) as HTMLButtonElement;
    expect(save.disabled).toBe(true);
    type(document.querySelector('[name="discountKind"]')!, "percent");
    expect(save.disabled).toBe(false);
  });
});

describe("a coupon kept for its user", () => {
  it("opens the coupon being edited again for the same user only, and a save forgets it", async () => {
    const eid = { id: 6, data: { ...newCoupon(), code: "EID25" }, customer: null, used: 0, discountGivenPaisa: 0, createdAt: "" };
    api.listCoupons.mockResolvedValue([eid]);
    api.listCategories.mockResolvedValue([{ id: 3, name: "Oils" }]);
    api.saveCoupon.mockResolvedValue({});
    const drafts = makeKeptDrafts();
    const as = (id: number) => ({ ...status(["coupons"]), session: { id } } as Partial<AppStatus>);
    renderScreen(<CouponsTab />, { status: as(1), keptDrafts: drafts });
    fireEvent.click(await screen.findByTestId("coupon-row"));
    type(document.querySelector('[name="percentOff"]')!, "12.5");
    fireEvent.click(await screen.findByRole("checkbox", { name: "Oils" }));
    cleanup();

    renderScreen(<CouponsTab />, { status: as(2), keptDrafts: drafts });
    await screen.findByTestId("coupon-row");
    expect(screen.queryByTestId("coupon-editor")).toBeNull();
    cleanup();

    renderScreen(<CouponsTab />, { status: as(1), keptDrafts: drafts });
    const editor = await screen.findByTestId("coupon-editor");
    screen.getByRole("heading", { name: "Coupon EID25" });
    expect((document.querySelector('[name="percentOff"]') as HTMLInputElement).value).toBe("12.5");
    expect((await screen.findByRole("checkbox", { name: "Oils" }) as HTMLInputElement).checked).toBe(true);
    fireEvent.click(within(editor).getByRole("button", { name: "Save" }));
    await waitFor(() => expect(api.saveCoupon).toHaveBeenCalledWith(6, expect.objectContaining({ discountValue: 1250, categoryIds: [3] })));
    await waitFor(() => expect(screen.queryByTestId("coupon-editor")).toBeNull());
    expect(drafts.find(1, "couponEditor")).toBeNull();
  });
});

describe("sales targets", () => {
  it("saves one person's twelve targets, marks the months against them and walks back a year at a time", async () => {
    const year = new Date().getFullYear();
    const row = {
      staffId: 4, staff: "Bilal", targetsPaisa: [0, 500_000, ...Array(10).fill(0)],
      achievedPaisa: [100_000, 400_000, 700_000, ...Array(9).fill(0)],
    };
    api.salesTargets.mockResolvedValue([row]);
    api.saveSalesTargets.mockImplementation(async (_id, _y, targetsPaisa) => [{ ...row, targetsPaisa }]);
    renderScreen(<TargetsTab />, { status: status(["targets"]) });
    const block = await screen.findByTestId("target-row");
    const save = screen.getByRole("button", { name: "Save" }) as HTMLButtonElement;
    expect(save.disabled).toBe(true);
    expect(block.querySelector(".target-short")?.textContent).toBe("Rs. 4,000");
    fireEvent.change(screen.getByLabelText("Target for Mar"), { target: { value: "5000" } });
    expect(block.querySelector(".target-reached")?.textContent).toBe("Rs. 7,000");
    fireEvent.click(save);
    await waitFor(() => expect(api.saveSalesTargets).toHaveBeenCalledWith(4, year, [0, 500_000, 500_000, ...Array(9).fill(0)]));
    await waitFor(() => expect(save.disabled).toBe(true));
    const choice = screen.getByLabelText("Year") as HTMLSelectElement;
    fireEvent.change(choice, { target: { value: String(year - 1) } });
    fireEvent.change(choice, { target: { value: String(year - 2) } });
    await waitFor(() => expect(api.salesTargets).toHaveBeenLastCalledWith(year - 2));
  });
});
