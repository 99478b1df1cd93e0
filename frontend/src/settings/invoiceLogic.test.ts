import { describe, expect, it } from "vitest";
import { countValue, digitsOnly, readGstRate, shownFields, type InvoiceSettingsRecord } from "./invoiceLogic";

describe("invoice settings fields", () => {
  it.each([
    ["17.5", 1800, 1750],
    ["", 1800, 0],
    ["  ", 1800, 0],
    ["1.2.3", 1800, 1800],
    ["abc", 1800, 1800],
    ["12.", 1800, 1200],
    [".5", 1800, 50],
    ["0.125", 0, 13],
    ["-5", 1800, -500],
  ])("tax rate text %j over %i bp gives %i bp", (text, before, after) => {
    expect(readGstRate(text, before)).toBe(after);
  });

  it("keeps digits only in the bays field and reads empty as 0", () => {
    expect(digitsOnly("1a2 -3")).toBe("123");
    expect(countValue("")).toBe(0);
    expect(countValue("07")).toBe(7);
  });

  it("shows the tax and credit fields by module, delivery and caption by their switches", () => {
    const record = { shippingEnabled: false, additionalTextEnabled: true } as InvoiceSettingsRecord;
    expect(shownFields(record, ["gst"])).toEqual({ gst: true, shipping: false, creditLimit: false, caption: true });
    expect(shownFields({ ...record, shippingEnabled: true, additionalTextEnabled: false }, ["credit"]))
      .toEqual({ gst: false, shipping: true, creditLimit: true, caption: false });
  });
});
