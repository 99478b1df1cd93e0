// Money, quantities, numbers, dates and times as the shop's region shows
// and reads them. Money travels as integer minor units (100 to the major
// unit), quantities as integer milli-units (1000 to the unit); these helpers
// convert only for display and entry. Formatting never fails: unreadable
// input gives an empty text, unreadable entries give null.

import { westernDigits } from "./digits";
import {
  activeRegion,
  dateFormatOf,
  deviceTimeZone,
  numberFormatOf,
  type RegionalSettings,
} from "./region";

/** Groups the digits of an integer part: threes, or "indian" (last three, then twos). */
export function groupDigits(digits: string, separator: string, indian: boolean): string {
  if (digits.length <= 3) return digits;
  if (!indian) {
    return digits.replace(/\B(?=(\d{3})+(?!\d))/g, separator);
  }
  const head = digits.slice(0, -3);
  const tail = digits.slice(-3);
  return head.replace(/\B(?=(\d{2})+(?!\d))/g, separator) + separator + tail;
}

/** A plain number (quantities, kilometres, counts) with at most `decimals` decimals. */
export function formatNumber(value: number, decimals = 3, settings: RegionalSettings = activeRegion()): string {
  if (typeof value !== "number" || !Number.isFinite(value)) return "";
  const nf = numberFormatOf(settings.numberFormat);
  const fixed = Math.abs(value).toFixed(decimals);
  const [intPart, fracDigits = ""] = fixed.split(".");
  const frac = fracDigits.replace(/0+$/, "");
  let out = groupDigits(intPart, nf.group, nf.indian);
  if (frac) out += nf.decimal + frac;
  return value < 0 ? "-" + out : out;
}

/** Money without symbol. */
export function formatAmount(minor: number, settings: RegionalSettings = activeRegion()): string {
  if (typeof minor !== "number" || !Number.isFinite(minor)) return "";
  const nf = numberFormatOf(settings.numberFormat);
  const abs = Math.trunc(Math.abs(minor));
  const majorPart = Math.floor(abs / 100);
  const minorPart = abs % 100;
  let out = groupDigits(String(majorPart), nf.group, nf.indian);
  if (!(minorPart === 0 && settings.moneyDecimals === 0)) {
    out += nf.decimal + String(minorPart).padStart(2, "0");
  }
  return minor < 0 && abs !== 0 ? "-" + out : out;
}

/** Money with the region's symbol in its place. */
export function formatMoney(minor: number, settings: RegionalSettings = activeRegion()): string {
  const amount = formatAmount(minor, settings);
  const symbol = settings.currencySymbol;
  if (!symbol || amount === "") return amount;
  const space = settings.symbolSpace ? " " : "";
  if (settings.symbolAfter) return amount + space + symbol;
  if (amount.startsWith("-") && !settings.symbolSpace) return "-" + symbol + amount.slice(1);
  return symbol + space + amount;
}

/**
 * The ways the shop's own currency is written beside an amount: its symbol,
 * the symbol without its closing dot ("Rs" for "Rs."), and its code; longest
 * first, so "Rs." is taken whole before "Rs".
 */
function currencyMarks(settings: RegionalSettings): string[] {
  const marks = new Set<string>();
  const symbol = settings.currencySymbol.trim();
  if (symbol !== "") {
    marks.add(symbol);
    const bare = symbol.replace(/\.$/, "");
    if (bare !== "") marks.add(bare);
  }
  const code = settings.currencyCode.trim();
  if (code !== "") marks.add(code);
  return [...marks].sort((a, b) => b.length - a.length);
}

/** `s` without one of `marks` at its start (or end), in any case; null when none is there. */
function withoutMark(s: string, marks: readonly string[], atEnd: boolean): string | null {
  for (const mark of marks) {
    const part = atEnd ? s.slice(s.length - mark.length) : s.slice(0, mark.length);
    if (s.length >= mark.length && part.toLowerCase() === mark.toLowerCase()) {
      return (atEnd ? s.slice(0, s.length - mark.length) : s.slice(mark.length)).trim();
    }
  }
  return null;
}

/**
 * Reads a typed amount into minor units; null when it is not an amount.
 * Besides the digits (0–9, Urdu and Arabic-Indic), the group and decimal
 * marks and blanks, a text may carry only a leading "-", the shop's own
 * currency mark once before or after the amount ("Rs 45,000", "12,50 €")
 * and the closing "/-" of a written rupee amount. Anything else makes it
 * no amount: "10%" is a percentage, "$45" another currency, "16o" and
 * "1,5o0" typing slips, "350 only" words; none is read as a shorter
 * amount.
 */
export function parseMoney(text: string, settings: RegionalSettings = activeRegion()): number | null {
  if (typeof text !== "string") return null;
  const nf = numberFormatOf(settings.numberFormat);
  const marks = currencyMarks(settings);
  let s = westernDigits(text).trim();
  let negative = false;
  const takeSign = () => {
    if (negative || !s.startsWith("-")) return;
    negative = true;
    s = s.slice(1).trim();
  };
  takeSign();
  const afterLeading = withoutMark(s, marks, false);
  if (afterLeading !== null) {
    s = afterLeading;
    takeSign();
  }
  if (s.endsWith("/-")) s = s.slice(0, -2).trim();
  if (afterLeading === null) s = withoutMark(s, marks, true) ?? s;
  if (!/^[0-9.,\s\u00a0\u202f']+$/.test(s)) return null;
  s = s.replace(/[\s\u00a0\u202f']/g, "");
  if (nf.decimal === ",") {
    if (s.includes(",")) {
      s = s.replace(/\./g, "").replace(",", ".");
    } else if (nf.group === "." && /^\d{1,3}(\.\d{3})+$/.test(s)) {
      s = s.replace(/\./g, "");
    }
  } else {
    s = s.replace(/,/g, "");
  }
  const m = /^(\d*)(?:\.(\d{1,2}))?$/.exec(s);
  if (!m || (m[1] === "" && m[2] === undefined)) return null;
  const value = Number(m[1] || "0") * 100 + Number((m[2] ?? "").padEnd(2, "0") || "0");
  // Beyond 2^53 the number would silently lose digits: refuse it instead.
  if (!Number.isSafeInteger(value)) return null;
  if (value === 0) return 0;
  return negative ? -value : value;
}

/** The text a money field starts with; reads back through parseMoney to the same value. */
export function moneyInputText(minor: number | null | undefined, settings: RegionalSettings = activeRegion()): string {
  if (minor === null || minor === undefined || !Number.isFinite(minor)) return "";
  const nf = numberFormatOf(settings.numberFormat);
  const abs = Math.trunc(Math.abs(minor));
  let out = String(Math.floor(abs / 100));
  const minorPart = abs % 100;
  if (minorPart !== 0) out += nf.decimal + String(minorPart).padStart(2, "0");
  return minor < 0 && abs !== 0 ? "-" + out : out;
}

/** Reads a quantity ("." as the decimal mark in every region) into milli-units. */
export function parseQty(text: string): number | null {
  if (typeof text !== "string") return null;
  const m = /^(-)?(\d+)(?:\.(\d{1,3}))?$/.exec(westernDigits(text).trim());
  if (!m) return null;
  const value = Number(m[2]) * 1000 + Number((m[3] ?? "").padEnd(3, "0") || "0");
  if (!Number.isSafeInteger(value)) return null;
  if (value === 0) return 0;
  return m[1] ? -value : value;
}

/** The plain quantity text ('1.5', '2', '0.125', '1250'); reads back through parseQty. */
export function formatQty(milli: number): string {
  if (typeof milli !== "number" || !Number.isFinite(milli)) return "";
  const abs = Math.trunc(Math.abs(milli));
  let out = String(Math.floor(abs / 1000));
  const part = abs % 1000;
  if (part !== 0) out += "." + String(part).padStart(3, "0").replace(/0+$/, "");
  return milli < 0 && abs !== 0 ? "-" + out : out;
}

/** A quantity grouped and with the region's decimal mark. */
export function formatQtyGrouped(milli: number, settings: RegionalSettings = activeRegion()): string {
  return formatNumber(milli / 1000, 3, settings);
}

/**
 * formatQtyGrouped followed by a space and the unit code when there is one.
 * The unit is asked for, not optional: a quantity the stock screens show
 * says what it counts (an item without a unit gives null).
 */
export function formatQtyWithUnit(milli: number, unit: string | null | undefined, settings: RegionalSettings = activeRegion()): string {
  const q = formatQtyGrouped(milli, settings);
  return unit ? `${q} ${unit}` : q;
}

function arrangeDate(y: string, m: string, d: string, pattern: string): string {
  switch (dateFormatOf(pattern)) {
    case "DD/MM/YYYY":
      return `${d}/${m}/${y}`;
    case "MM/DD/YYYY":
      return `${m}/${d}/${y}`;
    case "YYYY-MM-DD":
      return `${y}-${m}-${d}`;
    default:
      return `${d}-${m}-${y}`;
  }
}

/** A "YYYY-MM-DD…" text in the region's date order; other texts unchanged. */
export function formatDate(text: string, settings: RegionalSettings = activeRegion()): string {
  if (typeof text !== "string") return "";
  const m = /^(\d{4})-(\d{2})-(\d{2})/.exec(text);
  if (!m) return text;
  return arrangeDate(m[1], m[2], m[3], settings.dateFormat);
}

/**
 * Reads a date typed in the region's date order ("09-10-2026" in
 * "DD-MM-YYYY"; "-", "/", "." or a space between the parts) into
 * "YYYY-MM-DD"; a text that starts with a four-digit year is read year first
 * in every region. Null when it is no day of the calendar.
 */
export function parseDate(text: string, settings: RegionalSettings = activeRegion()): string | null {
  if (typeof text !== "string") return null;
  const parts = westernDigits(text).trim().split(/[-/. ]+/);
  if (parts.length !== 3 || !parts.every((p) => /^\d+$/.test(p))) return null;
  let y: string, m: string, d: string;
  const pattern = dateFormatOf(settings.dateFormat);
  if (parts[0].length === 4 || pattern === "YYYY-MM-DD") [y, m, d] = parts;
  else if (pattern === "MM/DD/YYYY") [m, d, y] = parts;
  else [d, m, y] = parts;
  if (y.length !== 4 || m.length > 2 || d.length > 2) return null;
  const year = Number(y), month = Number(m), day = Number(d);
  if (month < 1 || month > 12 || day < 1) return null;
  const daysInMonth = new Date(Date.UTC(year, month, 0)).getUTCDate();
  if (day > daysInMonth) return null;
  return `${y}-${m.padStart(2, "0")}-${d.padStart(2, "0")}`;
}

const zoneOk = new Map<string, boolean>();

/** The settings' zone when the engine accepts it, else "UTC". */
export function effectiveZone(settings: RegionalSettings = activeRegion()): string {
  const zone = settings.timezone;
  if (!zone) return "UTC";
  let ok = zoneOk.get(zone);
  if (ok === undefined) {
    try {
      new Intl.DateTimeFormat("en-GB", { timeZone: zone });
      ok = true;
    } catch {
      ok = false;
    }
    zoneOk.set(zone, ok);
  }
  return ok ? zone : "UTC";
}

function zonedParts(timestamp: string, settings: RegionalSettings) {
  if (typeof timestamp !== "string" || timestamp === "") return null;
  const ms = Date.parse(timestamp);
  if (Number.isNaN(ms)) return null;
  const fmt = new Intl.DateTimeFormat("en-GB", {
    timeZone: effectiveZone(settings),
    year: "numeric",
    month: "2-digit",
    day: "2-digit",
    hour: "2-digit",
    minute: "2-digit",
    hourCycle: "h23",
  });
  const parts: Record<string, string> = {};
  for (const p of fmt.formatToParts(new Date(ms))) parts[p.type] = p.value;
  return parts;
}

/** "HH:MM" of a timestamp in the shop's zone; empty when unreadable. */
export function formatTime(timestamp: string, settings: RegionalSettings = activeRegion()): string {
  const p = zonedParts(timestamp, settings);
  return p ? `${p.hour}:${p.minute}` : "";
}

/** The date in the region's order and "HH:MM", in the shop's zone; empty when unreadable. */
export function formatDateTime(timestamp: string, settings: RegionalSettings = activeRegion()): string {
  const p = zonedParts(timestamp, settings);
  if (!p) return "";
  return `${arrangeDate(p.year.padStart(4, "0"), p.month, p.day, settings.dateFormat)} ${p.hour}:${p.minute}`;
}

/** Every zone the engine knows plus "UTC", the device zone and the active zone, sorted. */
export function timeZoneChoices(settings: RegionalSettings = activeRegion()): string[] {
  let known: string[] = [];
  try {
    const supported = (Intl as unknown as { supportedValuesOf?: (k: string) => string[] }).supportedValuesOf;
    if (supported) known = supported("timeZone");
  } catch {
    known = [];
  }
  const all = new Set<string>([...known, "UTC", deviceTimeZone()]);
  if (settings.timezone) all.add(settings.timezone);
  return [...all].sort();
}

/** The denominations as a money-entry text ('5000 1000 500 …'). */
export function denominationsText(settings: RegionalSettings = activeRegion()): string {
  return settings.cashDenominations.map((v) => moneyInputText(v, settings)).join(" ");
}

/** Reads a denominations text: the distinct amounts, largest first; null when any piece is bad. */
export function parseDenominations(text: string, settings: RegionalSettings = activeRegion()): number[] | null {
  const pieces = (text ?? "").split(/[\s;]+/).filter((p) => p !== "");
  if (pieces.length === 0) return null;
  const values = new Set<number>();
  for (const piece of pieces) {
    const v = parseMoney(piece, settings);
    if (v === null || v <= 0) return null;
    values.add(v);
  }
  return [...values].sort((a, b) => b - a);
}
