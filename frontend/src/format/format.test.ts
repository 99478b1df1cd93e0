import { describe, expect, it } from "vitest";
import {
  denominationsText,
  formatAmount,
  formatDate,
  parseDate,
  formatDateTime,
  formatMoney,
  formatNumber,
  formatQty,
  formatQtyGrouped,
  formatTime,
  groupDigits,
  moneyInputText,
  parseDenominations,
  parseMoney,
  parseQty,
  timeZoneChoices,
} from "./format";
import { countryPresets, guessCountry, presetFor, regionForCountry, regionalDefaults, type RegionalSettings } from "./region";

const PK = regionForCountry("PK", "Asia/Karachi");
const IN = regionForCountry("IN", "Asia/Kolkata");
const DE = regionForCountry("DE", "Europe/Berlin");
const FR = regionForCountry("FR", "Europe/Paris");
const US = regionForCountry("US", "America/New_York");
const NBSP = "\u00a0";

describe("formatMoney and formatAmount", () => {
  const cases: [string, RegionalSettings, number, string][] = [
    ["PK grouped with paisa", PK, 123456789, "Rs. 1,234,567.89"],
    ["PK whole amount hides decimals", PK, 125000, "Rs. 1,250"],
    ["PK paisa shown with 0 decimals", PK, 125050, "Rs. 1,250.50"],
    ["PK tiny amount", PK, 5, "Rs. 0.05"],
    ["PK negative with space", PK, -150, "Rs. -1.50"],
    ["IN lakh grouping", IN, 123456789, "₹12,34,567.89"],
    ["IN negative without space", IN, -150, "-₹1.50"],
    ["DE symbol after", DE, 123456789, "1.234.567,89 €"],
    ["FR no-break group separator", FR, 125000, `1${NBSP}250,00 €`],
    ["US two decimals always", US, 125000, "$1,250.00"],
    ["zero", PK, 0, "Rs. 0"],
  ];
  it.each(cases)("%s", (_name, settings, minor, expected) => {
    expect(formatMoney(minor, settings)).toBe(expected);
  });

  it("shows the bare amount when the symbol is empty", () => {
    expect(formatMoney(125000, { ...US, currencySymbol: "" })).toBe("1,250.00");
  });

  it("truncates fractions of a minor unit", () => {
    expect(formatAmount(150.9, PK)).toBe("1.50");
  });

  it("groups Indian digits in twos before the last three", () => {
    expect(groupDigits("1234", ",", true)).toBe("1,234");
    expect(groupDigits("123456", ",", true)).toBe("1,23,456");
    expect(groupDigits("12345678", ",", true)).toBe("1,23,45,678");
    expect(groupDigits("1234567", ",", false)).toBe("1,234,567");
  });

  it("uses the built-in Pakistani defaults when no region was applied", () => {
    expect(formatMoney(125000)).toBe("Rs. 1,250");
    expect(regionalDefaults.cashDenominations[0]).toBe(500000);
  });
});

describe("parseMoney", () => {
  const DC = { ...PK, numberFormat: "dot_comma" };
  const cases: [string, RegionalSettings, string, number | null][] = [
    ["symbol and grouping", PK, "Rs. 1,250", 125000],
    ["one decimal", PK, "1,250.5", 125050],
    ["only a fraction", PK, ".5", 50],
    ["comma is a group separator", PK, "1,5", 1500],
    ["three decimals refused", PK, "1.234", null],
    ["negative", PK, "-20", -2000],
    ["words refused", PK, "abc", null],
    ["empty refused", PK, "", null],
    ["dot_comma grouped thousand", DC, "1.234", 123400],
    ["dot_comma decimal comma", DC, "1,5", 150],
    ["dot_comma both", DC, "1.234,5", 123450],
    ["French spaces and comma", FR, "1 250,50", 125050],
    ["French typed in Pakistan", PK, "1 250,50", 12505000],
    ["French no-break spaces", FR, `1${NBSP}250,50 €`, 125050],
    ["symbol after", DE, "12,50 €", 1250],
    ["three decimals refused in comma_dot", US, "1.234", null],
    ["three decimals refused in space_comma", FR, "1,234", null],
    ["too many digits to hold exactly", PK, "999999999999999999", null],
    ["a letter after the digits is a slip", PK, "16o", null],
    ["a letter inside the digits", PK, "1o0", null],
    ["a letter before the digits", PK, "o50", null],
    ["a letter after the decimal mark", PK, "12.o", null],
    ["grouped with decimals", PK, "1,250.50", 125050],
    ["spaces around", PK, " 350 ", 35000],
    ["blank refused", PK, "   ", null],
    ["a word apart from the amount is no amount", PK, "350 only", null],
    ["signs after the amount are dropped", PK, "Rs. 500/-", 50000],
    ["symbol touching the amount", PK, "Rs.500", 50000],
    ["Urdu digits", PK, "Rs. ۱,۲۵۰.۵", 125050],
    ["Arabic-Indic digits", PK, "٣٥٠", 35000],
    ["Urdu digits in a comma region", DC, "۱.۲۳۴,۵", 123450],
    ["an Urdu letter touching the digits is a slip", PK, "۱۶ہ", null],
    // A rupee box reads an amount and the shop's own currency mark, nothing else.
    ["a percentage is no amount", PK, "10%", null],
    ["a percentage with a space", PK, "10 %", null],
    ["a letter among grouped digits", PK, "1,5o0", null],
    ["the symbol without its dot, grouped", PK, "Rs 45,000", 4500000],
    ["the symbol and paisa", PK, "Rs. 45,000.50", 4500050],
    ["the symbol in small letters", PK, "rs. 45,000", 4500000],
    ["the currency code", PK, "PKR 45,000", 4500000],
    ["the symbol after the amount", PK, "45,000 Rs", 4500000],
    ["the symbol twice", PK, "Rs. 500 Rs.", null],
    ["a sign before the symbol", PK, "-Rs. 20", -2000],
    ["a sign after the symbol", PK, "Rs. -20", -2000],
    ["another region's dollar", PK, "$45", null],
    ["another region's euro", PK, "45 €", null],
    ["another region's rupee", PK, "₹45", null],
    ["rupees in a dollar shop", US, "Rs 45", null],
    ["the dollar in a dollar shop", US, "$45.50", 4550],
    ["India's own symbol", IN, "₹12,34,567.89", 123456789],
    ["Urdu digits with the symbol", PK, "Rs ۴۵,۰۰۰", 4500000],
    ["a sign between the digits", PK, "45-000", null],
    ["a sign at the end", PK, "500-", null],
    ["the symbol alone", PK, "Rs.", null],
  ];
  it.each(cases)("%s: %s", (_name, settings, text, expected) => {
    expect(parseMoney(text, settings)).toBe(expected);
  });

  it("reads back every moneyInputText", () => {
    for (const settings of [PK, IN, DE, FR, US]) {
      for (const v of [0, 5, 125000, 125050, -2000, 123456789]) {
        expect(parseMoney(moneyInputText(v, settings), settings)).toBe(v);
      }
    }
    expect(moneyInputText(125000, PK)).toBe("1250");
    expect(moneyInputText(125050, PK)).toBe("1250.50");
    expect(moneyInputText(125050, DE)).toBe("1250,50");
    expect(moneyInputText(null, PK)).toBe("");
  });

  it("reads back every amount as the shop's own region shows it, symbol and all", () => {
    for (const preset of countryPresets) {
      const settings = regionForCountry(preset.code, "UTC");
      for (const v of [0, 5, 125000, 125050, -150, 123456789]) {
        expect(parseMoney(formatMoney(v, settings), settings), `${preset.code} ${formatMoney(v, settings)}`).toBe(v);
      }
    }
  });
});

describe("numbers and quantities", () => {
  it("formats plain numbers in the region's style", () => {
    expect(formatNumber(1234.5, 3, PK)).toBe("1,234.5");
    expect(formatNumber(2, 3, PK)).toBe("2");
    expect(formatNumber(1234567.891, 3, { ...PK, numberFormat: "dot_comma" })).toBe("1.234.567,891");
    expect(formatNumber(Number.NaN, 3, PK)).toBe("");
    expect(formatNumber(-1234.5, 3, PK)).toBe("-1,234.5");
  });

  const qty: [string, number | null][] = [
    ["1.5", 1500],
    ["2", 2000],
    ["0.125", 125],
    ["1250", 1250000],
    ["-3.25", -3250],
    [" 7 ", 7000],
    ["1,5", null],
    ["1.2345", null],
    [".5", null],
    ["99999999999999999", null],
    ["", null],
    ["۲.۵", 2500],
    ["-٣", -3000],
  ];
  it.each(qty)("parseQty(%j)", (text, expected) => {
    expect(parseQty(text)).toBe(expected);
  });

  it("writes quantities that read back", () => {
    expect(formatQty(1500)).toBe("1.5");
    expect(formatQty(2000)).toBe("2");
    expect(formatQty(125)).toBe("0.125");
    expect(formatQty(1250000)).toBe("1250");
    for (const v of [0, 1, 999, 1500, -3250, 1250000]) expect(parseQty(formatQty(v))).toBe(v);
  });

  it("groups quantities only in formatQtyGrouped", () => {
    expect(formatQtyGrouped(1234500, { ...PK, numberFormat: "dot_comma" })).toBe("1.234,5");
    expect(formatQty(1234500)).toBe("1234.5");
  });
});

describe("parseDate", () => {
  const ISO = { ...PK, dateFormat: "YYYY-MM-DD" };
  const cases: [string, RegionalSettings, string, string | null][] = [
    ["day first", PK, "09-10-2026", "2026-10-09"],
    ["day first with slashes and short parts", PK, "9/10/2026", "2026-10-09"],
    ["month first", US, "10/09/2026", "2026-10-09"],
    ["year first in a day-first region", PK, "2026-10-09", "2026-10-09"],
    ["year first region", ISO, "2026.10.9", "2026-10-09"],
    ["no such day", PK, "31-04-2026", null],
    ["29 February of a leap year", PK, "29-02-2028", "2028-02-29"],
    ["29 February of another year", PK, "29-02-2026", null],
    ["month 13", PK, "01-13-2026", null],
    ["two-digit year", PK, "09-10-26", null],
    ["letters", PK, "9 Oct 2026", null],
    ["empty", PK, "", null],
    ["Urdu digits", PK, "۰۹-۱۰-۲۰۲۶", "2026-10-09"],
    ["Arabic-Indic digits month first", US, "١٠/٠٩/٢٠٢٦", "2026-10-09"],
    ["Urdu digits, no such day", PK, "۳۱-۰۴-۲۰۲۶", null],
  ];
  it.each(cases)("%s: %s", (_name, settings, text, expected) => {
    expect(parseDate(text, settings)).toBe(expected);
  });

  it("reads back what formatDate shows in every date format", () => {
    for (const dateFormat of ["DD-MM-YYYY", "DD/MM/YYYY", "MM/DD/YYYY", "YYYY-MM-DD"]) {
      const settings = { ...PK, dateFormat };
      expect(parseDate(formatDate("2026-01-31", settings), settings)).toBe("2026-01-31");
    }
  });
});

describe("dates and times", () => {
  it("rearranges business dates by the date format", () => {
    expect(formatDate("2026-10-09", PK)).toBe("09-10-2026");
    expect(formatDate("2026-10-09", US)).toBe("10/09/2026");
    expect(formatDate("2026-10-09", { ...PK, dateFormat: "YYYY-MM-DD" })).toBe("2026-10-09");
    expect(formatDate("2026-10-09T10:00:00+05:00", { ...PK, dateFormat: "DD/MM/YYYY" })).toBe("09/10/2026");
    expect(formatDate("2026-10-09", { ...PK, dateFormat: "bogus" })).toBe("09-10-2026");
    expect(formatDate("yesterday", PK)).toBe("yesterday");
  });

  it("shows moments in the shop's zone", () => {
    expect(formatDateTime("2026-10-09T13:05:00.000Z", PK)).toBe("09-10-2026 18:05");
    expect(formatDateTime("2026-10-09T18:05:00+05:00", PK)).toBe("09-10-2026 18:05");
    expect(formatTime("2026-10-09T13:05:00.000Z", PK)).toBe("18:05");
    expect(formatDateTime("2026-10-09T23:30:00.000Z", { ...US, timezone: "Asia/Karachi" })).toBe("10/10/2026 04:30");
  });

  it("falls back to UTC for unknown zones and to empty text for unreadable moments", () => {
    expect(formatDateTime("2026-10-09T13:05:00.000Z", { ...PK, timezone: "Mars/Base" })).toBe("09-10-2026 13:05");
    expect(formatDateTime("not a time", PK)).toBe("");
    expect(formatTime("", PK)).toBe("");
  });

  it("offers UTC and the active zone among the zone choices", () => {
    const choices = timeZoneChoices({ ...PK, timezone: "Asia/Karachi" });
    expect(choices).toContain("UTC");
    expect(choices).toContain("Asia/Karachi");
    expect(new Set(choices).size).toBe(choices.length);
    expect([...choices].sort()).toEqual(choices);
  });
});

describe("presets and denominations", () => {
  it("finds presets by code in any case, else OTHER", () => {
    expect(presetFor("pk").name).toBe("Pakistan");
    expect(presetFor("XX").code).toBe("OTHER");
  });

  it("keeps the chosen zone when a country is picked", () => {
    const de = regionForCountry("DE", "Asia/Karachi");
    expect(de.timezone).toBe("Asia/Karachi");
    expect(de.currencySymbol).toBe("€");
    expect(de.countryCode).toBe("DE");
    expect(regionForCountry("DE", "").timezone).toBe("Europe/Berlin");
  });

  it("guesses the country from zone, then language, then America", () => {
    expect(guessCountry("en-US", "Asia/Karachi")).toBe("PK");
    expect(guessCountry("en-US", "Australia/Perth")).toBe("AU");
    expect(guessCountry("en-GB", "Etc/UTC")).toBe("GB");
    expect(guessCountry("en_ZZ", "America/Chicago")).toBe("US");
    expect(guessCountry("en", "Etc/UTC")).toBe("OTHER");
  });

  it("writes and reads denomination lists", () => {
    expect(denominationsText(PK)).toBe("5000 1000 500 100 50 20 10 5 2 1");
    expect(parseDenominations("100 100 50", PK)).toEqual([10000, 5000]);
    expect(parseDenominations("100; 0.25 50", US)).toEqual([10000, 5000, 25]);
    expect(parseDenominations("100 0 50", PK)).toBeNull();
    expect(parseDenominations("100 ten", PK)).toBeNull();
    expect(parseDenominations("   ", PK)).toBeNull();
  });
});

describe("money field reading and the region form's texts", async () => {
  const { readMoneyText } = await import("./MoneyField");
  const { dateExample, regionPreview } = await import("./RegionForm");

  it("reads a money field's text", () => {
    expect(readMoneyText("", true, PK)).toEqual({ valid: true, value: null });
    expect(readMoneyText("  ", false, PK)).toEqual({ valid: false });
    expect(readMoneyText("1,250", false, PK)).toEqual({ valid: true, value: 125000 });
    expect(readMoneyText("-5", false, PK)).toEqual({ valid: false });
    expect(readMoneyText("abc", true, PK)).toEqual({ valid: false });
  });

  it("shows the sample date in each pattern and the preview line", () => {
    expect(dateExample("DD-MM-YYYY")).toBe("09-10-2026");
    expect(dateExample("MM/DD/YYYY")).toBe("10/09/2026");
    expect(regionPreview(PK)).toBe("Rs. 1,234,567.89 · Rs. 1,250 · 09-10-2026 18:05");
  });
});
