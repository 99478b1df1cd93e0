import { describe, expect, it } from "vitest";
import { commissionBp, digitsOrNull as jobDigits } from "../jobcards/logic";
import { copiesText } from "../print/labels";
import { digitsOrNull, percentToBp, readLineQty } from "../pos/logic";
import { decimalText, digitsValue, percentBasisPoints } from "../products/logic";
import { percentBp, scalePrefix, wholeNumber, wholeOrNone } from "../retail/logic";
import { limitValue } from "../settings/logic";
import { digitsOnly, readGstRate } from "../settings/invoiceLogic";
import { idleLockValue } from "../settings/shopLogic";
import { pinPasted, pinTyped } from "../signin/logic";
import { parseQtyCode } from "../ui/itemEntry";
import { westernDigits } from "./digits";

describe("westernDigits", () => {
  it.each([
    ["Urdu digits", "۰۱۲۳۴۵۶۷۸۹", "0123456789"],
    ["Arabic-Indic digits", "٠١٢٣٤٥٦٧٨٩", "0123456789"],
    ["mixed with Western digits and signs", "Rs. ۱,2٥0.۵-", "Rs. 1,250.5-"],
    ["Urdu letters stay", "۱۶ہ ے", "16ہ ے"],
    ["nothing to change", "12-10-2026", "12-10-2026"],
  ])("%s", (_name, text, expected) => {
    expect(westernDigits(text)).toBe(expected);
  });
});

// Every box that reads a number reads what an Urdu or Arabic keyboard types
// exactly as it reads the same number in 0–9.
describe("number boxes read Urdu and Arabic-Indic digits", () => {
  const readers: [string, (text: string) => unknown, string][] = [
    ["counter line quantity", (s) => readLineQty(s, false), "۳"],
    ["counter line quantity, fractional", (s) => readLineQty(s, true), "-۱.۲۵"],
    ["counter bill discount percent", percentToBp, "۱۲.۵"],
    ["counter odometer / points", digitsOrNull, "۸۶۲۰۰"],
    ["job card odometer", jobDigits, "٨٦٢٠٠"],
    ["job commission percent", commissionBp, "۷.۵"],
    ["labels copies", copiesText, "۱۲"],
    ["product digits box", (s) => digitsValue(s).value, "۲۰۲۴"],
    ["product decimal box", decimalText, "۱.۵"],
    ["category percent", percentBasisPoints, "۲.۵"],
    ["retail whole number", wholeNumber, "۳۰"],
    ["retail whole or none", wholeOrNone, "٣٠"],
    ["retail percent", percentBp, "۱۰"],
    ["scale prefix", scalePrefix, "۲۱"],
    ["discount limit percent", (s) => limitValue("percent", s), "۱۵"],
    ["discount limit amount", (s) => limitValue("amount", s), "۵۰۰"],
    ["tax rate", (s) => readGstRate(s, -1), "۱۷"],
    ["invoice digits box", digitsOnly, "۴"],
    ["idle lock minutes", idleLockValue, "۱۵"],
    ["PIN box", (s) => pinTyped("", 0, s)?.value, "۱۲۳۴"],
    ["PIN pasted", pinPasted, "١٢٣٤"],
    ["item box count", (s) => parseQtyCode(`${s}*OIL4`).qtyMilli, "۳"],
  ];
  it.each(readers)("%s", (_name, read, typed) => {
    const western = westernDigits(typed);
    expect(western).not.toBe(typed);
    const expected = read(western);
    // A reader that refuses its Western digits would make this case prove nothing.
    expect(expected === null || expected === 0 || expected === "" || expected === undefined).toBe(false);
    expect(read(typed)).toEqual(expected);
  });

  it("keeps the code after an Urdu count as typed", () => {
    expect(parseQtyCode("۳*OIL4")).toEqual({ qtyMilli: 3000, code: "OIL4" });
  });
});
