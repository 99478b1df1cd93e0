import { beforeEach, describe, expect, it } from "vitest";
import { applyRegion, regionForCountry } from "../format/region";
import type { JobCardView, JobRow } from "../generated/bindings";
import {
  boardColumns, canBill, commissionBp, commissionText, digitsOrNull, estimateActions, jobInputFromView, newJobInput,
  nextCheckState, odometerGoesBack, promiseBoxText, promisedText, jobQtyWants, readJobQty, readPromise, statusActions, vehicleChoice,
} from "./logic";

beforeEach(() => applyRegion(regionForCountry("PK", "Asia/Karachi")));

const row = (id: number, status: string): JobRow => ({
  id, jobNo: `JC-${id}`, status, estimateStatus: "none", regNo: "LEA-1", vehicle: "", customer: "Bilal",
  mechanic: null, bay: null, promisedAt: null, estimatePaisa: 0, businessDate: "2026-12-13", invoiceNo: null,
});

describe("job card rules", () => {
  it("puts delivered and cancelled jobs in the done column and keeps the board's order", () => {
    const cols = boardColumns([row(3, "ready"), row(1, "delivered"), row(2, "open"), row(4, "cancelled"), row(5, "ready")]);
    expect(cols.open.map((r) => r.id)).toEqual([2]);
    expect(cols.in_progress).toEqual([]);
    expect(cols.ready.map((r) => r.id)).toEqual([3, 5]);
    expect(cols.done.map((r) => r.id)).toEqual([1, 4]);
  });

  it("moves a check chip ok → attention → na → ok", () => {
    expect(["ok", "attention", "na", "odd"].map(nextCheckState)).toEqual(["attention", "na", "ok", "ok"]);
  });

  it.each([
    ["none", ["approved", "pending"]],
    ["pending", ["approved", "rejected"]],
    ["approved", ["rejected"]],
    ["rejected", ["approved"]],
  ])("offers the estimate buttons of %s", (estimate, actions) => {
    expect(estimateActions(estimate)).toEqual(actions);
  });

  it.each([
    ["open", ["in_progress", "ready"]],
    ["in_progress", ["ready"]],
    ["ready", []],
  ])("offers the status buttons of %s", (status, actions) => {
    expect(statusActions(status)).toEqual(actions);
  });

  it.each([
    ["101", null],
    ["12.5", 1250],
    ["0", 0],
    ["100", 10000],
    ["2,5", 250],
    ["-1", null],
    ["abc", null],
    ["", null],
  ])("reads the commission text %j as %j basis points", (text, bp) => {
    expect(commissionBp(text)).toBe(bp);
  });

  it("shows the stored rate in percent", () => {
    expect(commissionText(250)).toBe("2.5");
    expect(commissionText(1250)).toBe("12.5");
  });

  it.each([
    // reading, vehicle's last, the stored job's reading, warned
    [8_620, 86_200, undefined, true],
    [86_199, 86_200, null, true],
    [86_200, 86_200, undefined, false],
    [90_000, 86_200, undefined, false],
    [8_620, 86_200, 8_620, false],
    [8_600, 86_200, 8_620, true],
    [8_620, null, undefined, false],
    [null, 86_200, 90_000, false],
    [0, 1, undefined, true],
  ])("odometer %s after a last reading of %s (stored %s) warns: %s", (reading, last, stored, warned) => {
    expect(odometerGoesBack(reading, last, stored)).toBe(warned);
  });

  it("shows the promised time in the shop's date format with its minute", () => {
    expect(promisedText("2026-12-14T17:30")).toBe("14-12-2026 17:30");
    expect(promisedText("2026-12-14")).toBe("14-12-2026");
    expect(promiseBoxText("2026-12-14T17:30:15")).toBe("14-12-2026 17:30");
    expect(promiseBoxText("2026-12-14")).toBe("14-12-2026");
    expect(promiseBoxText(null)).toBe("");
  });

  it.each([
    ["15-12-2026 14:30", "2026-12-15T14:30"],
    ["  15/12/2026   9.05 ", "2026-12-15T09:05"],
    ["15.12.2026 00:00", "2026-12-15T00:00"],
    ["15-12-2026", "2026-12-15"],
    ["2026-12-15T14:30", "2026-12-15T14:30"],
    ["", null],
    ["   ", null],
  ])("reads the promise %j in the shop's day-first order as %j", (text, stored) => {
    expect(readPromise(text)).toEqual({ valid: true, value: stored });
  });

  it.each([
    "12-15-2026 14:30", // month first: there is no 15th month
    "31-11-2026",
    "15-12-2026 24:00",
    "15-12-2026 14:60",
    "15-12-2026 2pm",
    "15-12-2026 14",
    "tomorrow",
  ])("refuses the promise %j", (text) => {
    expect(readPromise(text)).toEqual({ valid: false });
  });

  it("reads the promise in a month-first shop's own order and shows it back the same way", () => {
    const us = regionForCountry("US", "America/New_York");
    applyRegion(us);
    expect(readPromise("12/15/2026 14:30")).toEqual({ valid: true, value: "2026-12-15T14:30" });
    expect(readPromise("15/12/2026 14:30")).toEqual({ valid: false });
    expect(promiseBoxText("2026-12-15T14:30")).toBe("12/15/2026 14:30");
  });

  it.each([
    // text, least milli, empty is 0, read, the reason's key when it does not read
    ["2", 1, false, 2000, null],
    ["0.5", 1, false, 500, null],
    ["0", 1, false, null, "validation.qtyAboveZero"],
    ["0.000", 1, false, null, "validation.qtyAboveZero"],
    ["-1", 1, false, null, "validation.qtyAboveZero"],
    ["", 1, false, null, "validation.qtyAs"],
    ["1,5", 1, false, null, "validation.qtyAs"],
    ["0", 0, true, 0, null],
    ["", 0, true, 0, null],
    ["1.25", 0, true, 1250, null],
    ["-0.5", 0, true, null, "validation.qtyZeroOrMore"],
  ] as const)("reads the quantity %j (at least %d, empty as 0: %s) as %j", (text, min, emptyIsZero, read, wants) => {
    expect(readJobQty(text, min, emptyIsZero)).toBe(read);
    expect(jobQtyWants(text, min, emptyIsZero)).toBe(wants);
  });

  it("starts a new job with the six checks, fuel at half, and the chosen vehicle or none", () => {
    const input = newJobInput(4, null, (c) => `checks.${c}`);
    expect(input.vehicleId).toBe(0);
    expect(input.fuelLevel).toBe("1/2");
    expect(input.checklist).toEqual(
      ["spare", "tools", "documents", "stereo", "scratches", "lights"].map((c) => ({ name: `checks.${c}`, state: "ok" })));
    expect(canBill(input)).toBe(false);
    expect(newJobInput(4, 9, String).vehicleId).toBe(9);
  });

  it("builds the form of a saved job from its view", () => {
    const view = {
      id: 1, jobNo: "JC-1", status: "open", estimateStatus: "none", businessDate: "2026-12-13", customerId: 4,
      customer: "Bilal", phone: "", vehicleId: 9, regNo: "LEA-1", vehicle: "", odometerKm: 42000, fuelLevel: "F",
      complaints: "Noise", checklist: [{ name: "Lights", state: "na" }],
      parts: [{ variantId: 10, name: "Filter", code: "F", rackLocation: "A1", qtyMilli: 2000, pricePaisa: 500,
        totalPaisa: 1000, stockMilli: 0, notes: "n" }],
      labour: [{ description: "Brakes", mechanicStaffId: 7, mechanic: "Asif", hoursMilli: 1500, amountPaisa: 3000 }],
      partsPaisa: 1000, labourPaisa: 3000, estimatePaisa: 4000, mechanicStaffId: 12, mechanic: "Chand", bay: 3,
      promisedAt: "2026-12-14T10:00", invoiceId: null, invoiceNo: null, notes: "x", createdAt: "", version: "2026-12-13T09:00:00.000Z",
    } satisfies JobCardView;
    const input = jobInputFromView(view);
    expect(input).toEqual({
      customerId: 4, vehicleId: 9, odometerKm: 42000, fuelLevel: "F", complaints: "Noise",
      checklist: [{ name: "Lights", state: "na" }],
      parts: [{ variantId: 10, qtyMilli: 2000, pricePaisa: 500, notes: "n" }],
      labour: [{ description: "Brakes", mechanicStaffId: 7, hoursMilli: 1500, amountPaisa: 3000 }],
      mechanicStaffId: 12, bay: 3, promisedAt: "2026-12-14T10:00", notes: "x", version: "2026-12-13T09:00:00.000Z",
    });
    expect(canBill(input)).toBe(true);
  });

  it("takes digits only in the odometer and bay boxes, and joins the vehicle's parts", () => {
    expect([digitsOrNull("42000"), digitsOrNull(" 7 "), digitsOrNull("4.5"), digitsOrNull("")]).toEqual([42000, 7, null, null]);
    expect(vehicleChoice("LEA-1", "Toyota", "")).toBe("LEA-1 · Toyota");
  });
});
