import { beforeEach, describe, expect, it } from "vitest";
import { applyRegion, regionForCountry } from "../format/region";
import {
  changeDiscountKind, customerAccess, customerFieldOn, customerFilter, keptVehicleOf, mergeReady, mergeStartText,
  newCustomerData, newVehicleData, nextDueKm, phoneWorthChecking, placeText, readVehicleDraft, toggleTick, vehicleReading,
  vehicleTitle, type VehicleDraft,
} from "./logic";
import type { CustomerDetail, Vehicle } from "../generated/bindings";

beforeEach(() => applyRegion(regionForCountry("PK", "Asia/Karachi")));

describe("customer fields", () => {
  it.each([
    ["phone", [], [], true],
    ["company", [], [], true],
    ["vehicles", [], ["vehicles"], false],
    ["vehicles", ["vehicles"], [], true],
    ["credit_limit", ["credit"], [], true],
    ["credit_limit", [], ["credit_limit"], false],
    ["loyalty_card", ["loyalty"], [], true],
    ["cnic", [], ["cnic"], true],
    ["cnic", ["vehicles"], [], false],
  ])("%s with modules %j and profile fields %j shows: %s", (name, modules, fields, shown) => {
    expect(customerFieldOn(name, modules, fields)).toBe(shown);
  });
});

describe("who may do what", () => {
  it.each([
    ["cashier", false, false],
    ["manager", true, false],
    ["admin", true, true],
    [null, false, false],
  ] as const)("%s: delete %s, merge %s", (role, canDelete, canMerge) => {
    const access = customerAccess(role);
    expect([access.canDelete, access.canMerge, access.canCsv]).toEqual([canDelete, canMerge, canDelete]);
  });
});

describe("duplicate-phone check", () => {
  it.each([
    ["030012", false],
    ["0300123", true],
    ["0300-12", false],
    ["0300-123", true],
    ["+92 300", false],
  ])("%s is checked: %s", (phone, asked) => {
    expect(phoneWorthChecking(phone)).toBe(asked);
  });
});

describe("the list and merge", () => {
  it("sends the list filter with 60 days for the not-seen box", () => {
    expect(customerFilter({ q: "ali", owes: true, notSeen: true, limit: 200 })).toEqual({
      q: "ali", kind: null, salesPersonId: null, outstanding: true, dormantDays: 60, today: null, includeInactive: false,
      limit: 200, offset: 0,
    });
    expect(customerFilter({ q: "", owes: false, notSeen: false, limit: 100 }).dormantDays).toBeNull();
  });

  it("keeps ticks in ticking order and starts the search from the mobile number, else the name", () => {
    let ticks = toggleTick([], 7);
    ticks = toggleTick(ticks, 3);
    ticks = toggleTick(ticks, 9);
    ticks = toggleTick(ticks, 3);
    expect(ticks).toEqual([7, 9]);
    expect(mergeStartText({ phone: "0300-1234567", name: "Ali" })).toBe("0300-1234567");
    expect(mergeStartText({ phone: " ", name: "Ali" })).toBe("Ali");
  });

  it.each([
    [[1], "abc", false, true],
    [[1], " ab ", false, false],
    [[], "duplicate", false, false],
    [[1, 2], "duplicate", true, false],
  ])("merge with %j, reason %j, busy %s: enabled %s", (ticked, reason, busy, ready) => {
    expect(mergeReady(ticked, reason, busy)).toBe(ready);
  });

  it("joins area and city without blanks", () => {
    expect(placeText("Gulberg", "Lahore")).toBe("Gulberg, Lahore");
    expect(placeText(" ", "Lahore")).toBe("Lahore");
    expect(placeText("", "")).toBe("");
  });
});

describe("vehicles and discounts", () => {
  it("adds odometer and interval only when both are set", () => {
    expect(nextDueKm({ lastOdometerKm: 41000, intervalKm: 5000 })).toBe(46000);
    expect(nextDueKm({ lastOdometerKm: 41000, intervalKm: null })).toBeNull();
    expect(nextDueKm({ lastOdometerKm: null, intervalKm: 5000 })).toBeNull();
  });

  it("shows the next-due reading, else the odometer, else nothing", () => {
    expect(vehicleReading({ nextDueKm: 46000, data: { lastOdometerKm: 41000 } })).toEqual({ kind: "due", km: "46,000" });
    expect(vehicleReading({ nextDueKm: null, data: { lastOdometerKm: 41000 } })).toEqual({ kind: "odometer", km: "41,000" });
    expect(vehicleReading({ nextDueKm: null, data: { lastOdometerKm: null } })).toBeNull();
    expect(vehicleTitle({ make: "Toyota", model: " ", modelYear: 2018 })).toBe("Toyota 2018");
  });

  it("starts the discount again at 0 when its kind changes, and keeps it otherwise", () => {
    const amount = { ...newCustomerData(), discountKind: "amount" as const, maxDiscountValue: 50_000 };
    expect(changeDiscountKind(amount, "percent")).toMatchObject({ discountKind: "percent", maxDiscountValue: 0 });
    expect(changeDiscountKind(amount, "amount").maxDiscountValue).toBe(50_000);
  });
});

describe("a kept vehicle form", () => {
  const car = { id: 40, data: { ...newVehicleData(12), regNo: "LEA-1" } } as Vehicle;
  const typed: VehicleDraft = { customerId: 12, vehicle: car, data: { ...car.data, lastOdometerKm: 41000 } };

  it("reads back what it kept and refuses what no longer reads as a vehicle draft", () => {
    expect(readVehicleDraft(JSON.parse(JSON.stringify(typed)))).toEqual(typed);
    for (const broken of [
      null, [], { ...typed, customerId: "12" }, { ...typed, vehicle: { id: "40", data: {} } }, { ...typed, data: null },
      { ...typed, data: { ...typed.data, customerId: 13 } }, { ...typed, data: { ...typed.data, vehicleType: "boat" } },
      { ...typed, data: { ...typed.data, lastOdometerKm: "41000" } }, { ...typed, data: { ...typed.data, regNo: 7 } },
    ]) expect(readVehicleDraft(broken)).toBeNull();
  });

  it.each([
    ["a new vehicle of the same customer", { ...typed, vehicle: null }, { id: 12, vehicles: [] }, null],
    ["the vehicle as the customer now has it", typed, { id: 12, vehicles: [{ ...car, dailyKm: 30 }] }, { ...car, dailyKm: 30 }],
    ["a vehicle the customer no longer has", typed, { id: 12, vehicles: [] }, undefined],
    ["another customer", { ...typed, vehicle: null }, { id: 13, vehicles: [car] }, undefined],
  ])("opens again on %s", (_what, draft, customer, vehicle) => {
    expect(keptVehicleOf(draft, customer as Pick<CustomerDetail, "id" | "vehicles">)).toEqual(vehicle);
  });
});
