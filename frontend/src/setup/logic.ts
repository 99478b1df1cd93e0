// The setup wizard's form and its rules: the starting values, the checks of
// each step, the module switches with their requirements and the record sent
// to `complete_setup`.
import { deviceTimeZone, guessCountry, presetFor, regionForCountry, type RegionalSettings } from "../format/region";
import { secretProblem } from "../ui/secretRule";
import type { GstMode, IndustryCard, Module, ModuleInfo, PageSize, SetupInput, ShopProfile } from "../generated/bindings";

export const setupSteps = ["region", "shop", "business", "modules", "admin", "invoice", "data"] as const;
export type SetupStep = (typeof setupSteps)[number];

export interface SetupForm {
  region: RegionalSettings;
  paymentMethods: string;
  shop: ShopProfile;
  logoDataUrl: string | null;
  industry: string;
  modules: Module[];
  adminName: string;
  adminUsername: string;
  authKind: "pin" | "password";
  secret: string;
  secretConfirm: string;
  pageSize: PageSize;
  invoicePrefix: string;
  gstEnabled: boolean;
  gstRate: string;
  gstMode: GstMode;
  serviceCharges: boolean;
  creditAllowed: boolean;
  sellZeroStock: boolean;
  startingData: boolean;
  heardFrom: string;
  teamSize: string;
}

/** The tax rate of a country's preset in percent, as text ("18", "17.5"). */
export function presetRateText(code: string): string {
  return String(presetFor(code).taxRateBp / 100);
}

/** The country's extra payment methods as the form's text. */
export function presetPaymentText(code: string): string {
  return presetFor(code).paymentMethods.join(", ");
}

/** The form the wizard opens with, for the guessed country and the device's zone. */
export function initialSetupForm(country: string = guessCountry(), zone: string = deviceTimeZone()): SetupForm {
  const region = regionForCountry(country, zone);
  return {
    region,
    paymentMethods: presetPaymentText(region.countryCode),
    shop: {
      shopName: "", ownerName: "", branchName: "", city: "", address: "", phone: "", phone2: "", email: "",
      ntn: "", gstNumber: "", tagline: "", footerText: "", bankDetails: "",
    },
    logoDataUrl: null,
    industry: "",
    modules: [],
    adminName: "",
    adminUsername: "",
    authKind: "pin",
    secret: "",
    secretConfirm: "",
    pageSize: "a5",
    invoicePrefix: "INV",
    gstEnabled: false,
    gstRate: presetRateText(region.countryCode),
    gstMode: "inclusive",
    serviceCharges: false,
    creditAllowed: true,
    sellZeroStock: true,
    startingData: true,
    heardFrom: "",
    teamSize: "",
  };
}

/** The form after choosing an industry card: its modules, paper and the credit and tax switches. */
export function chooseIndustry(form: SetupForm, card: IndustryCard): SetupForm {
  return {
    ...form,
    industry: card.id,
    modules: [...card.modules],
    pageSize: card.pageSize,
    creditAllowed: card.modules.includes("credit"),
    gstEnabled: card.modules.includes("gst"),
  };
}

/** Field name → catalogue key of its message; empty when the step may be left. */
export type StepErrors = Partial<Record<string, string>>;

const USERNAME = /^[a-z0-9._-]{3,32}$/;
const PREFIX = /^[A-Za-z0-9-]{1,10}$/;

/** The messages of one step's fields. */
export function validateSetupStep(step: SetupStep, form: SetupForm): StepErrors {
  const errors: StepErrors = {};
  if (step === "shop") {
    if (!form.shop.shopName.trim()) errors.shopName = "validation.required";
  } else if (step === "business") {
    if (!form.industry) errors.industry = "validation.required";
  } else if (step === "admin") {
    if (!form.adminName.trim()) errors.adminName = "validation.required";
    if (!USERNAME.test(form.adminUsername.trim().toLowerCase())) errors.adminUsername = "validation.usernameFormat";
    const secretError = secretProblem(form.authKind, form.secret);
    if (secretError) errors.secret = secretError;
    if (form.secretConfirm !== form.secret) {
      errors.secretConfirm = form.authKind === "pin" ? "validation.pinMismatch" : "validation.passwordMismatch";
    }
  } else if (step === "invoice") {
    if (!PREFIX.test(form.invoicePrefix.trim())) errors.invoicePrefix = "validation.prefixFormat";
    if (form.gstEnabled) {
      const text = form.gstRate.trim();
      const rate = Number(text);
      if (text === "" || !/^\d*\.?\d*$/.test(text) || !Number.isFinite(rate) || rate < 0 || rate > 100) {
        errors.gstRate = "validation.gstRate";
      }
    }
  }
  return errors;
}

/**
 * The module list after switching `id` on or off: switching on adds what it
 * needs (and what that needs), at the end; switching off also drops every
 * module left without something it needs. Unknown modules need nothing.
 */
export function resolveModuleChange(current: readonly Module[], id: Module, on: boolean, table: readonly ModuleInfo[]): Module[] {
  const needs = (m: Module) => table.find((x) => x.id === m)?.requires ?? [];
  if (on) {
    const list = current.includes(id) ? [...current] : [...current, id];
    for (let i = 0; i < list.length; i++) {
      for (const r of needs(list[i])) if (!list.includes(r)) list.push(r);
    }
    return list;
  }
  let list = current.filter((m) => m !== id);
  for (;;) {
    const broken = list.filter((m) => needs(m).some((r) => !list.includes(r)));
    if (broken.length === 0) return list;
    list = list.filter((m) => !broken.includes(m));
  }
}

/** The tax rate text in basis points: "17.5" → 1750; empty counts as 0. */
export function rateBasisPoints(text: string): number {
  const t = text.trim();
  return t === "" ? 0 : Math.round(Number(t) * 100);
}

/** The invoice number example under the prefix, e.g. "INV-2610-00001" in October 2026. */
export function invoiceNumberExample(prefix: string, today: Date = new Date()): string {
  const p = prefix.trim().toUpperCase() || "INV";
  const yy = String(today.getFullYear() % 100).padStart(2, "0");
  const mm = String(today.getMonth() + 1).padStart(2, "0");
  return `${p}-${yy}${mm}-00001`;
}

/** The web engine's language tag and screen size, for the lead. */
export function deviceFacts(): { systemLanguage: string; screen: string } {
  const nav = typeof navigator !== "undefined" ? navigator : undefined;
  const scr = typeof screen !== "undefined" ? screen : undefined;
  return { systemLanguage: nav?.language ?? "", screen: scr ? `${scr.width}x${scr.height}` : "" };
}

/** The record `complete_setup` receives, built field by field from the form. */
export function buildSetupInput(form: SetupForm, device = deviceFacts()): SetupInput {
  return {
    region: form.region,
    paymentMethods: form.paymentMethods.split(",").map((s) => s.trim()).filter((s) => s !== ""),
    shop: { ...form.shop },
    logoDataUrl: form.logoDataUrl,
    industry: form.industry,
    modules: [...form.modules],
    adminName: form.adminName.trim(),
    adminUsername: form.adminUsername.trim().toLowerCase(),
    adminAuthKind: form.authKind,
    adminSecret: form.secret,
    invoice: {
      pageSize: form.pageSize,
      invoicePrefix: form.invoicePrefix.trim().toUpperCase(),
      gstEnabled: form.gstEnabled,
      gstRateBp: rateBasisPoints(form.gstRate),
      gstMode: form.gstMode,
      serviceChargesEnabled: form.serviceCharges,
      creditAllowed: form.creditAllowed,
      sellZeroStock: form.sellZeroStock,
    },
    startingData: form.startingData,
    lead: { heardFrom: form.heardFrom, teamSize: form.teamSize, ...device },
  };
}

/** The cards whose name and description (joined by a space, lower-cased) hold the query. */
export function filterIndustries(
  cards: readonly IndustryCard[],
  query: string,
  text: (card: IndustryCard) => string,
): IndustryCard[] {
  const q = query.trim().toLowerCase();
  if (!q) return [...cards];
  return cards.filter((c) => text(c).toLowerCase().includes(q));
}
