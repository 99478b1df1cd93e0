// A buy-back line's chips: one a unit, whatever spaces, dashes or case the
// serial is typed with, and beside each the word the preview gave of it.
import { describe, expect, it } from "vitest";
import type { UnitIn } from "../generated/bindings";
import { t } from "../i18n/i18n";
import { unitInText, withChip, wordOf } from "./unitsIn";

const word = (over: Partial<UnitIn>): UnitIn => ({
  serial: "356938035640029", fate: "new_unit", invoiceNo: null, customer: null, status: null, messageKey: "", detailKey: "",
  detailValues: [], ...over,
});

describe("a serial box's chips", () => {
  it.each([
    ["a first serial", [], " 3569 3803 ", ["3569 3803"]],
    ["a second unit", ["AB-1"], "AB-2", ["AB-1", "AB-2"]],
    ["the same unit with spaces", ["356938035640029"], "3569 3803 5640 029", null],
    ["the same unit in small letters and dashes", ["IMEI7"], "imei-7", null],
    ["a blank box", ["AB-1"], "   ", null],
    ["a text without letters or digits, twice", ["--"], " -- ", null],
    ["a text without letters or digits, another", ["--"], "//", ["--", "//"]],
  ])("%s", (_name, chosen, typed, want) => {
    expect(withChip(chosen, typed)).toEqual(want);
  });

  it("finds a chip's word by its unit, and none for a serial the preview has not read yet", () => {
    const words = [word({ serial: "IMEI 7", fate: "kept" })];
    expect(wordOf(words, "imei7")?.fate).toBe("kept");
    expect(wordOf(words, "IMEI8")).toBeUndefined();
    expect(wordOf(undefined, "IMEI 7")).toBeUndefined();
  });
});

describe("what the preview says of a unit before Save", () => {
  it.each<[string, Partial<UnitIn>, string, boolean]>([
    ["a new unit", { fate: "new_unit" }, "New to the shop: comes into stock.", false],
    ["a unit sold to a customer", { fate: "from_sale", invoiceNo: "INV-0007", customer: "Asma" },
      "Sold on INV-0007 to Asma: comes back from that sale, whose warranty and return end.", false],
    ["a unit sold to an unnamed walk-in", { fate: "from_sale", invoiceNo: "INV-0007" },
      "Sold on INV-0007: comes back from that sale, whose warranty and return end.", false],
    ["a unit written off", { fate: "back_in", status: "written_off" }, "Was written off: comes into stock again.", false],
    ["a unit of a status without a text of its own", { fate: "back_in", status: "lost" },
      "Known to the shop: comes into stock again.", false],
    ["a unit the corrected bill bought back", { fate: "kept" }, "Already bought back on this bill: stays in stock.", false],
    ["a unit in stock", {
      fate: "refused", messageKey: "errors.serialInStock", detailKey: "errors.serialInWarehouse",
      detailValues: [{ name: "serial", value: "356938035640029" }, { name: "warehouse", value: "Main" }],
    }, "Cannot be taken in: That serial number is already in stock. 356938035640029 is in Main.", true],
    ["a refusal without a detail", { fate: "refused", messageKey: "errors.serialInStock" },
      "Cannot be taken in: That serial number is already in stock.", true],
  ])("%s", (_name, over, text, refused) => {
    expect(unitInText(t, word(over))).toEqual({ text, refused });
  });
});
