// The shop's regional settings as the page holds them: the built-in
// defaults, the seventeen country presets and the one *active* record that
// every formatting helper reads. The active record also feeds the default
// variables of the text catalogue (tax words, currency symbol).

/** Mirrors the back end's RegionalSettings record (keys as they travel). */
export interface RegionalSettings {
  countryCode: string;
  currencyCode: string;
  currencySymbol: string;
  symbolAfter: boolean;
  symbolSpace: boolean;
  moneyDecimals: number;
  numberFormat: string;
  dateFormat: string;
  timezone: string;
  taxName: string;
  taxInvoiceTitle: string;
  taxIdLabel: string;
  taxRegLabel: string;
  idDocLabel: string;
  cashDenominations: number[];
}

export interface NumberFormat {
  id: string;
  group: string;
  decimal: string;
  indian: boolean;
  label: string;
}

export const numberFormats: readonly NumberFormat[] = [
  { id: "comma_dot", group: ",", decimal: ".", indian: false, label: "1,234,567.89" },
  { id: "dot_comma", group: ".", decimal: ",", indian: false, label: "1.234.567,89" },
  { id: "space_comma", group: "\u00a0", decimal: ",", indian: false, label: "1\u00a0234\u00a0567,89" },
  { id: "indian", group: ",", decimal: ".", indian: true, label: "12,34,567.89 (lakh)" },
];

/** The number format of an id; unknown ids read as "comma_dot". */
export function numberFormatOf(id: string): NumberFormat {
  return numberFormats.find((f) => f.id === id) ?? numberFormats[0];
}

export const dateFormats: readonly string[] = ["DD-MM-YYYY", "DD/MM/YYYY", "MM/DD/YYYY", "YYYY-MM-DD"];

/** The date pattern to use; unknown patterns read as "DD-MM-YYYY". */
export function dateFormatOf(pattern: string): string {
  return dateFormats.includes(pattern) ? pattern : "DD-MM-YYYY";
}

/** Active until the first application status arrives. */
export const regionalDefaults: RegionalSettings = Object.freeze({
  countryCode: "PK",
  currencyCode: "PKR",
  currencySymbol: "Rs.",
  symbolAfter: false,
  symbolSpace: true,
  moneyDecimals: 0,
  numberFormat: "comma_dot",
  dateFormat: "DD-MM-YYYY",
  timezone: "Asia/Karachi",
  taxName: "GST",
  taxInvoiceTitle: "Sales Tax Invoice",
  taxIdLabel: "NTN",
  taxRegLabel: "GST no.",
  idDocLabel: "CNIC",
  cashDenominations: [500000, 100000, 50000, 10000, 5000, 2000, 1000, 500, 200, 100],
}) as RegionalSettings;

export interface CountryPreset {
  code: string;
  name: string;
  settings: RegionalSettings;
  timezone: string;
  /** Suggested tax rate in basis points. */
  taxRateBp: number;
  paymentMethods: string[];
}

const major = (list: number[]) => list.map((v) => Math.round(v * 100));
const baseDenominations = [100, 50, 20, 10, 5, 2, 1, 0.25, 0.1, 0.05, 0.01];
const euroDenominations = [500, 200, 100, 50, 20, 10, 5, 2, 1, 0.5, 0.2, 0.1, 0.05, 0.02, 0.01];

function preset(
  code: string,
  name: string,
  currencyCode: string,
  currencySymbol: string,
  timezone: string,
  taxRateBp: number,
  paymentMethods: string[],
  denominations: number[],
  diff: Partial<RegionalSettings>,
): CountryPreset {
  const settings: RegionalSettings = {
    countryCode: code,
    currencyCode,
    currencySymbol,
    symbolAfter: false,
    symbolSpace: false,
    moneyDecimals: 2,
    numberFormat: "comma_dot",
    dateFormat: "DD/MM/YYYY",
    timezone,
    taxName: "VAT",
    taxInvoiceTitle: "Tax invoice",
    taxIdLabel: "Tax ID",
    taxRegLabel: "VAT number",
    idDocLabel: "ID number",
    cashDenominations: major(denominations),
    ...diff,
  };
  return { code, name, settings, timezone, taxRateBp, paymentMethods };
}

export const countryPresets: readonly CountryPreset[] = [
  preset("US", "United States", "USD", "$", "America/New_York", 0, ["Mobile wallet"], baseDenominations, {
    dateFormat: "MM/DD/YYYY", taxName: "Sales tax", taxIdLabel: "EIN", taxRegLabel: "Sales tax permit",
  }),
  preset("GB", "United Kingdom", "GBP", "£", "Europe/London", 2000, [],
    [50, 20, 10, 5, 2, 1, 0.5, 0.2, 0.1, 0.05, 0.02, 0.01], {
      taxInvoiceTitle: "VAT invoice", taxIdLabel: "Company no.",
    }),
  preset("DE", "Germany (euro)", "EUR", "€", "Europe/Berlin", 1900, [], euroDenominations, {
    symbolAfter: true, symbolSpace: true, numberFormat: "dot_comma", taxIdLabel: "Tax number", taxRegLabel: "VAT ID",
  }),
  preset("FR", "France (euro)", "EUR", "€", "Europe/Paris", 2000, [], euroDenominations, {
    symbolAfter: true, symbolSpace: true, numberFormat: "space_comma", taxIdLabel: "SIRET",
  }),
  preset("AE", "United Arab Emirates", "AED", "AED", "Asia/Dubai", 500, [],
    [1000, 500, 200, 100, 50, 20, 10, 5, 1, 0.5, 0.25], {
      symbolSpace: true, taxIdLabel: "Trade licence no.", taxRegLabel: "TRN", idDocLabel: "Emirates ID",
    }),
  preset("SA", "Saudi Arabia", "SAR", "SAR", "Asia/Riyadh", 1500, ["mada", "STC Pay"],
    [500, 200, 100, 50, 10, 5, 1, 0.5, 0.25, 0.1, 0.05], {
      symbolSpace: true, taxIdLabel: "CR number", idDocLabel: "ID / Iqama no.",
    }),
  preset("IN", "India", "INR", "₹", "Asia/Kolkata", 1800, ["UPI"], [500, 200, 100, 50, 20, 10, 5, 2, 1], {
    numberFormat: "indian", taxName: "GST", taxInvoiceTitle: "Tax Invoice", taxIdLabel: "PAN", taxRegLabel: "GSTIN",
  }),
  preset("PK", "Pakistan", "PKR", "Rs.", "Asia/Karachi", 1800, ["JazzCash", "Easypaisa"],
    [5000, 1000, 500, 100, 50, 20, 10, 5, 2, 1], {
      symbolSpace: true, moneyDecimals: 0, dateFormat: "DD-MM-YYYY", taxName: "GST",
      taxInvoiceTitle: "Sales Tax Invoice", taxIdLabel: "NTN", taxRegLabel: "GST no.", idDocLabel: "CNIC",
    }),
  preset("BD", "Bangladesh", "BDT", "৳", "Asia/Dhaka", 1500, ["bKash", "Nagad"],
    [1000, 500, 200, 100, 50, 20, 10, 5, 2, 1], {
      moneyDecimals: 0, numberFormat: "indian", taxIdLabel: "TIN", taxRegLabel: "BIN", idDocLabel: "NID",
    }),
  preset("KE", "Kenya", "KES", "KSh", "Africa/Nairobi", 1600, ["M-Pesa"], [1000, 500, 200, 100, 50, 20, 10, 5, 1], {
    symbolSpace: true, taxIdLabel: "KRA PIN",
  }),
  preset("NG", "Nigeria", "NGN", "₦", "Africa/Lagos", 750, ["Mobile money", "POS transfer"],
    [1000, 500, 200, 100, 50, 20, 10, 5], { taxIdLabel: "TIN", idDocLabel: "NIN" }),
  preset("ZA", "South Africa", "ZAR", "R", "Africa/Johannesburg", 1500, ["SnapScan"],
    [200, 100, 50, 20, 10, 5, 2, 1, 0.5, 0.2, 0.1], {
      numberFormat: "space_comma", dateFormat: "YYYY-MM-DD", taxIdLabel: "Company reg. no.",
    }),
  preset("CA", "Canada", "CAD", "$", "America/Toronto", 1300, ["Interac"],
    [100, 50, 20, 10, 5, 2, 1, 0.25, 0.1, 0.05], {
      dateFormat: "YYYY-MM-DD", taxName: "Sales tax", taxIdLabel: "Business no.", taxRegLabel: "GST/HST no.",
    }),
  preset("AU", "Australia", "AUD", "$", "Australia/Sydney", 1000, ["EFTPOS"],
    [100, 50, 20, 10, 5, 2, 1, 0.5, 0.2, 0.1, 0.05], { taxName: "GST", taxIdLabel: "ABN", taxRegLabel: "ACN" }),
  preset("MY", "Malaysia", "MYR", "RM", "Asia/Kuala_Lumpur", 800, ["DuitNow QR", "Touch 'n Go eWallet"],
    [100, 50, 20, 10, 5, 1, 0.5, 0.2, 0.1, 0.05], {
      taxName: "SST", taxIdLabel: "Business reg. no.", taxRegLabel: "SST no.", idDocLabel: "MyKad no.",
    }),
  preset("PH", "Philippines", "PHP", "₱", "Asia/Manila", 1200, ["GCash", "Maya"],
    [1000, 500, 200, 100, 50, 20, 10, 5, 1, 0.25], {
      dateFormat: "MM/DD/YYYY", taxInvoiceTitle: "Sales invoice", taxIdLabel: "TIN", taxRegLabel: "VAT reg. no.",
    }),
  preset("OTHER", "Other", "USD", "$", "UTC", 0, ["Mobile wallet"], baseDenominations, {
    taxName: "Tax", taxRegLabel: "Tax reg. no.",
  }),
];

/** The preset of a country code (any case); "OTHER" when none matches. */
export function presetFor(code: string): CountryPreset {
  const upper = (code ?? "").toUpperCase();
  return countryPresets.find((p) => p.code === upper) ?? countryPresets[countryPresets.length - 1];
}

/** The zone the web engine runs in; "UTC" when it does not say. */
export function deviceTimeZone(): string {
  try {
    return Intl.DateTimeFormat().resolvedOptions().timeZone || "UTC";
  } catch {
    return "UTC";
  }
}

/**
 * A preset's settings for a new shop: its code, and the given zone (the
 * device zone when none is given), or the preset's own zone when that is
 * empty.
 */
export function regionForCountry(code: string, zone?: string): RegionalSettings {
  const p = presetFor(code);
  const tz = zone ?? deviceTimeZone();
  return { ...p.settings, cashDenominations: [...p.settings.cashDenominations], countryCode: p.code, timezone: tz || p.timezone };
}

// The preset countries that span more than one time zone; every other
// preset keeps one zone (or zones of one offset) for the whole country.
const manyZoneCountries = new Set(["US", "CA", "AU", "OTHER"]);

/** The country's one zone (its preset's), or null for a country of several zones. */
export function singleZoneOf(code: string): string | null {
  const p = presetFor(code);
  return manyZoneCountries.has(p.code) ? null : p.timezone;
}

const zoneCountries: Record<string, string> = {
  "Asia/Karachi": "PK",
  "Asia/Kolkata": "IN",
  "Asia/Calcutta": "IN",
  "Asia/Dhaka": "BD",
  "Asia/Dubai": "AE",
  "Asia/Riyadh": "SA",
  "Africa/Nairobi": "KE",
  "Africa/Lagos": "NG",
  "Africa/Johannesburg": "ZA",
  "Europe/London": "GB",
  "Europe/Berlin": "DE",
  "Europe/Paris": "FR",
  "Asia/Kuala_Lumpur": "MY",
  "Asia/Manila": "PH",
};

/** A best guess of the shop's country from the engine's language and zone. */
export function guessCountry(
  languageTag: string = typeof navigator !== "undefined" ? navigator.language : "",
  zone: string = deviceTimeZone(),
): string {
  if (zoneCountries[zone]) return zoneCountries[zone];
  if (zone.startsWith("Australia/")) return "AU";
  const m = /[-_]([A-Za-z]{2})(?![A-Za-z])/.exec(languageTag ?? "");
  if (m) {
    const region = m[1].toUpperCase();
    if (region !== "OTHER" && countryPresets.some((p) => p.code === region)) return region;
  }
  if (zone.startsWith("America/")) return "US";
  return "OTHER";
}

// ---- the active record and the catalogue's default variables ----

let active: RegionalSettings = regionalDefaults;

/** The default variables of the text catalogue; updated in place. */
export const catalogueVariables: Record<string, string> = {};

function fillVariables(s: RegionalSettings) {
  catalogueVariables.tax = s.taxName;
  catalogueVariables.taxInvoice = s.taxInvoiceTitle;
  catalogueVariables.taxId = s.taxIdLabel;
  catalogueVariables.taxReg = s.taxRegLabel;
  catalogueVariables.idDoc = s.idDocLabel;
  catalogueVariables.cur = s.currencySymbol || s.currencyCode;
  catalogueVariables.curCode = s.currencyCode;
}
fillVariables(active);

function sameRecord(a: RegionalSettings, b: RegionalSettings): boolean {
  return a === b || JSON.stringify(a) === JSON.stringify(b);
}

/** Makes `settings` the active record; applying the active record again does nothing. */
export function applyRegion(settings: RegionalSettings): void {
  if (sameRecord(active, settings)) return;
  active = settings;
  fillVariables(settings);
}

/** The active regional settings. */
export function activeRegion(): RegionalSettings {
  return active;
}
