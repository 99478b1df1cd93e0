import { describe, expect, it } from "vitest";
import { applyRegion, regionForCountry } from "../format/region";
import { hasText, i18n, t } from "./i18n";

describe("catalogue", () => {
  it("fills default variables from the active region and follows a change at once", () => {
    applyRegion(regionForCountry("PK", "Asia/Karachi"));
    expect(t("modules.gst.name")).toBe("GST invoices");
    expect(t("errors.gstCustomer")).toBe("A GST invoice needs a customer with a NTN or GST no..");
    applyRegion({ ...regionForCountry("GB", "Europe/London"), taxName: "VAT", taxIdLabel: "Tax ID", taxRegLabel: "VAT number" });
    expect(t("errors.gstCustomer")).toBe("A VAT invoice needs a customer with a Tax ID or VAT number.");
    expect(t("reports.cols.ntn")).toBe("Tax ID");
    applyRegion(regionForCountry("PK", "Asia/Karachi"));
  });

  it("prefers the caller's values over the default variables", () => {
    expect(t("modules.gst.name", { tax: "SST" })).toBe("SST invoices");
    expect(t("common.showing", { shown: 100, total: 1234 })).toBe("Showing 100 of 1234");
  });

  it("keeps single braces as plain text", () => {
    expect(t("errors.numberFormat")).toBe("The number format must contain {SEQ} (GST invoice format: NN).");
  });

  it("inserts values unescaped", () => {
    expect(t("modules.requires", { list: "Vehicles & <b>Jobs</b>" })).toBe("Needs: Vehicles & <b>Jobs</b>");
  });

  it("picks the plural form by count, 0 taking _other", () => {
    i18n.addResourceBundle("en", "translation", { test: { days_one: "{{count}} day", days_other: "{{count}} days" } }, true);
    expect(t("test.days", { count: 0 })).toBe("0 days");
    expect(t("test.days", { count: 1 })).toBe("1 day");
    expect(t("test.days", { count: 2 })).toBe("2 days");
  });

  it("shows the key itself, or the caller's default, when a text is missing", () => {
    expect(t("errors.noSuchThing")).toBe("errors.noSuchThing");
    expect(t("errors.noSuchThing", { defaultValue: "Fallback" })).toBe("Fallback");
    expect(hasText("errors.internal")).toBe(true);
    expect(hasText("errors")).toBe(false);
    expect(hasText("errors.noSuchThing")).toBe(false);
  });
});
