import { describe, expect, it } from "vitest";
import {
  buildSetupInput,
  chooseIndustry,
  filterIndustries,
  initialSetupForm,
  invoiceNumberExample,
  resolveModuleChange,
  validateSetupStep,
  type SetupForm,
} from "./logic";
import type { IndustryCard, ModuleInfo } from "../generated/bindings";

const device = { systemLanguage: "en-PK", screen: "1366x768" };

function filled(over: Partial<SetupForm> = {}): SetupForm {
  return {
    ...initialSetupForm("PK", "Asia/Karachi"),
    industry: "spare_parts",
    adminName: "Imran",
    adminUsername: "imran",
    secret: "1234",
    secretConfirm: "1234",
    ...over,
  };
}

describe("the wizard's starting form", () => {
  it("starts a Karachi device on Pakistan and an unknown one on Other", () => {
    const pk = initialSetupForm("PK", "Asia/Karachi");
    expect(pk.region.currencySymbol).toBe("Rs.");
    expect(pk.region.moneyDecimals).toBe(0);
    expect(pk.gstRate).toBe("18");
    expect(pk.paymentMethods).toBe("JazzCash, Easypaisa");
    const other = initialSetupForm("OTHER", "Etc/Unknown");
    expect(other.region.currencySymbol).toBe("$");
    expect(other.region.moneyDecimals).toBe(2);
    expect(other.gstRate).toBe("0");
    expect(other.paymentMethods).toBe("Mobile wallet");
  });
});

describe("step checks", () => {
  it.each<[string, Partial<SetupForm>, string, string | undefined]>([
    ["shop", { shop: { ...initialSetupForm().shop, shopName: "  " } }, "shopName", "validation.required"],
    ["business", { industry: "" }, "industry", "validation.required"],
    ["admin", { adminUsername: " Imran " }, "adminUsername", undefined],
    ["admin", { adminUsername: " imran x" }, "adminUsername", "validation.usernameFormat"],
    ["admin", { adminUsername: "im" }, "adminUsername", "validation.usernameFormat"],
    ["admin", { adminName: " " }, "adminName", "validation.required"],
    ["admin", { secret: "123", secretConfirm: "123" }, "secret", "validation.pinFormat"],
    ["admin", { secretConfirm: "1235" }, "secretConfirm", "validation.pinMismatch"],
    ["admin", { authKind: "password", secret: " secret12", secretConfirm: " secret12" }, "secret", "validation.passwordFormat"],
    ["admin", { authKind: "password", secret: "secret12 ", secretConfirm: "secret12 " }, "secret", "validation.passwordFormat"],
    ["admin", { authKind: "password", secret: "abcde", secretConfirm: "abcde" }, "secret", "validation.passwordFormat"],
    ["admin", { authKind: "password", secret: "abc def", secretConfirm: "abc dex" }, "secretConfirm", "validation.passwordMismatch"],
    ["invoice", { invoicePrefix: "inv-1" }, "invoicePrefix", undefined],
    ["invoice", { invoicePrefix: "INV_1" }, "invoicePrefix", "validation.prefixFormat"],
    ["invoice", { invoicePrefix: "ABCDEFGHIJK" }, "invoicePrefix", "validation.prefixFormat"],
    ["invoice", { gstEnabled: true, gstRate: "" }, "gstRate", "validation.gstRate"],
    ["invoice", { gstEnabled: true, gstRate: "101" }, "gstRate", "validation.gstRate"],
    ["invoice", { gstEnabled: true, gstRate: "17.5" }, "gstRate", undefined],
    ["invoice", { gstEnabled: false, gstRate: "500" }, "gstRate", undefined],
  ])("%s with %j: %s → %s", (step, over, field, message) => {
    expect(validateSetupStep(step as never, filled(over))[field]).toBe(message);
  });

  it("has nothing to check on the region, modules and data steps", () => {
    const empty = initialSetupForm();
    for (const step of ["region", "modules", "data"] as const) expect(validateSetupStep(step, empty)).toEqual({});
  });
});

describe("module switches", () => {
  const table: ModuleInfo[] = [
    { id: "vehicles", requires: [] },
    { id: "service_due", requires: ["vehicles"] },
    { id: "job_cards", requires: ["services", "vehicles"] },
    { id: "services", requires: [] },
  ];

  it("switching on adds what it needs, in order, at the end", () => {
    expect(resolveModuleChange(["gst"], "job_cards", true, table)).toEqual(["gst", "job_cards", "services", "vehicles"]);
    expect(resolveModuleChange(["vehicles"], "service_due", true, table)).toEqual(["vehicles", "service_due"]);
    expect(resolveModuleChange([], "loyalty", true, table)).toEqual(["loyalty"]);
  });

  it("switching off drops every module left without what it needs", () => {
    expect(resolveModuleChange(["vehicles", "service_due", "services", "job_cards", "gst"], "vehicles", false, table))
      .toEqual(["services", "gst"]);
    expect(resolveModuleChange(["vehicles", "service_due"], "service_due", false, table)).toEqual(["vehicles"]);
  });

  it("choosing another profile replaces the switches by its defaults", () => {
    const card: IndustryCard = {
      id: "oil_change", version: 1, group: "automotive", icon: "droplet", layout: "service", startScreen: "pos",
      pageSize: "thermal80", modules: ["vehicles", "credit"], categoryNames: [], serviceNames: [], packageNames: [],
      freeServices: [], productFields: [], customerFields: [],
    };
    const f = chooseIndustry(filled({ modules: ["loyalty"], gstEnabled: true }), card);
    expect(f.modules).toEqual(["vehicles", "credit"]);
    expect(f.pageSize).toBe("thermal80");
    expect(f.creditAllowed).toBe(true);
    expect(f.gstEnabled).toBe(false);
  });

  it("filters cards on name and description", () => {
    const cards = [{ id: "a" }, { id: "b" }] as IndustryCard[];
    const text = (c: IndustryCard) => (c.id === "a" ? "Tyre shop Tyres by size" : "Clothing Sizes and colours");
    expect(filterIndustries(cards, "  SIZE ", text).map((c) => c.id)).toEqual(["a", "b"]);
    expect(filterIndustries(cards, "tyre", text).map((c) => c.id)).toEqual(["a"]);
    expect(filterIndustries(cards, "", text)).toHaveLength(2);
  });
});

describe("the setup input", () => {
  it("is built field by field from the form", () => {
    const input = buildSetupInput(
      filled({
        adminName: " Imran Ali ", adminUsername: " Imran ", invoicePrefix: " inv-1 ", gstEnabled: true, gstRate: "17.5",
        paymentMethods: " JazzCash, , Easypaisa ,", modules: ["vehicles"],
      }),
      device,
    );
    expect(input.adminName).toBe("Imran Ali");
    expect(input.adminUsername).toBe("imran");
    expect(input.invoice.invoicePrefix).toBe("INV-1");
    expect(input.invoice.gstRateBp).toBe(1750);
    expect(input.paymentMethods).toEqual(["JazzCash", "Easypaisa"]);
    expect(input.lead).toEqual({ heardFrom: "", teamSize: "", systemLanguage: "en-PK", screen: "1366x768" });
    expect(buildSetupInput(filled({ gstRate: "" }), device).invoice.gstRateBp).toBe(0);
  });

  it("shows invoice numbers with the prefix, the year and the month", () => {
    expect(invoiceNumberExample(" inv ", new Date(2026, 9, 9))).toBe("INV-2610-00001");
    expect(invoiceNumberExample("", new Date(2027, 0, 1))).toBe("INV-2701-00001");
  });
});
