// @vitest-environment jsdom
// The wizard under the root on a fake command layer: a step with a missing
// field stays, the chosen profile survives going back, a refusal keeps the
// form, finishing shows the recovery code and starting refreshes the status
// into the sign-in screen. Also the country choice and the logo's size limit.
import { cleanup, fireEvent, screen, waitFor } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { IndustryCard, IndustryCatalog } from "../generated/bindings";
import type { AppStatus } from "../shell/appStatus";
import { CommandError } from "../api/commandError";
import { api } from "../test/apiMock";
import { renderScreen } from "../test/render";

vi.mock("../api/commands", () => import("../test/apiMock"));
vi.mock("../signin/SignIn", () => ({ SignIn: () => <div data-testid="sign-in" /> }));

const { Root } = await import("../shell/Root");

function card(over: Partial<IndustryCard> & Pick<IndustryCard, "id" | "group">): IndustryCard {
  return {
    version: 1, icon: "store", layout: "retail", startScreen: "pos", pageSize: "a5", modules: [], categoryNames: [],
    serviceNames: [], packageNames: [], freeServices: [], productFields: [], customerFields: [], ...over,
  };
}

const catalog: IndustryCatalog = {
  industries: [
    card({ id: "spare_parts", group: "automotive", icon: "cog", layout: "service", pageSize: "a4",
      modules: ["part_numbers", "credit"], categoryNames: ["Filters", "Brakes"] }),
    card({ id: "general_store", group: "retail", pageSize: "thermal80", modules: ["quick_sale"] }),
  ],
  modules: [{ id: "part_numbers", requires: [] }, { id: "quick_sale", requires: [] }, { id: "credit", requires: [] }],
};

// The back end as the fake sees it: setup is complete once complete_setup succeeds.
let setupDone = false;
beforeEach(() => {
  setupDone = false;
  api.appStatus.mockImplementation(async () => ({
    setupComplete: setupDone, session: null, users: [], permissions: null,
    region: { countryCode: "OTHER", currencyCode: "USD", currencySymbol: "$", symbolAfter: false, symbolSpace: false,
      moneyDecimals: 2, numberFormat: "comma_dot", dateFormat: "DD/MM/YYYY", timezone: "UTC", taxName: "Tax",
      taxInvoiceTitle: "Tax invoice", taxIdLabel: "Tax ID", taxRegLabel: "Tax registration", idDocLabel: "ID number",
      cashDenominations: [] },
  }) as unknown as AppStatus);
  api.industryCatalog.mockResolvedValue(catalog);
  api.sendRegistration.mockResolvedValue({ sent: true });
});
afterEach(() => {
  cleanup();
  vi.clearAllMocks();
});

function renderRoot() {
  renderScreen(<Root />);
}

const next = () => fireEvent.click(screen.getByTestId("setup-next"));
// Generous waits: the suite runs beside other builds on a shared machine.
const onStep = (name: string) => screen.findByTestId(`setup-step-${name}`, {}, { timeout: 10_000 });

describe("setup wizard", () => {
  it("walks the steps, keeps the profile when going back, and ends on the sign-in screen", async () => {
    api.completeSetup
      .mockRejectedValueOnce(new CommandError("username_taken", "errors.usernameTaken"))
      .mockImplementation(async () => {
        setupDone = true;
        return { adminUserId: 1, recoveryCode: "ABCD-EFGH-JKLM", defaultsAdded: { categories: 2, services: 0, packages: 0, freeServices: 0 } };
      });
    renderRoot();
    await onStep("region");
    next();
    await onStep("shop");
    next();
    expect(screen.getByText("Required")).toBeTruthy();
    fireEvent.change(screen.getByTestId("shop-shopName"), { target: { value: "Raza Parts" } });
    next();
    await onStep("business");
    next();
    expect(screen.getByText("Required")).toBeTruthy();
    fireEvent.click(await screen.findByTestId("industry-spare_parts"));
    expect(screen.queryByText("Required")).toBeNull();
    fireEvent.click(screen.getByText("Back"));
    await onStep("shop");
    next();
    await onStep("business");
    next();
    await onStep("modules");
    expect((screen.getByTestId("module-part_numbers") as HTMLInputElement).checked).toBe(true);
    expect(screen.queryByTestId("module-credit")).toBeNull();
    next();
    await onStep("admin");
    fireEvent.change(screen.getByTestId("admin-name"), { target: { value: "Imran" } });
    fireEvent.change(screen.getByTestId("admin-username"), { target: { value: " Imran " } });
    fireEvent.change(screen.getByTestId("admin-secret"), { target: { value: "12a34" } });
    fireEvent.change(screen.getByTestId("admin-secret-confirm"), { target: { value: "1234" } });
    next();
    await onStep("invoice");
    next();
    await onStep("data");
    expect(screen.getByText("Filters · Brakes")).toBeTruthy();
    next();
    await screen.findByText("That username is already taken.");
    expect(screen.getByTestId("setup-step-data")).toBeTruthy();
    next();
    expect((await screen.findByTestId("recovery-code")).textContent).toBe("ABCD-EFGH-JKLM");
    expect(screen.getByText("Added 2 categories, 0 services and 0 packages.")).toBeTruthy();
    const input = api.completeSetup.mock.calls[1][0];
    expect(input).toMatchObject({
      industry: "spare_parts", modules: ["part_numbers", "credit"], adminUsername: "imran", adminSecret: "1234",
      invoice: { pageSize: "a4", creditAllowed: true, gstEnabled: false },
    });
    expect(input.shop.shopName).toBe("Raza Parts");
    await waitFor(() => expect(api.sendRegistration).toHaveBeenCalledTimes(1));

    const start = screen.getByTestId("start-app") as HTMLButtonElement;
    expect(start.disabled).toBe(true);
    // Until the code is written down, a reload or close of the page asks first.
    const leave = () => {
      const event = new Event("beforeunload", { cancelable: true });
      window.dispatchEvent(event);
      return event.defaultPrevented;
    };
    expect(leave()).toBe(true);
    fireEvent.click(screen.getByTestId("recovery-ack"));
    expect(start.disabled).toBe(false);
    expect(leave()).toBe(false);
    fireEvent.click(start);
    await screen.findByTestId("sign-in");
    expect(screen.queryByTestId("recovery-code-screen")).toBeNull();
    expect(api.sendRegistration).toHaveBeenCalledTimes(1);
  }, 30_000);

  it("overwrites the edited payment methods with the list of a newly chosen country", async () => {
    renderRoot();
    await onStep("region");
    const methods = screen.getByTestId("payment-methods") as HTMLInputElement;
    fireEvent.change(methods, { target: { value: "Cheque book" } });
    const country = screen.getByLabelText("Country");
    fireEvent.change(country, { target: { value: "SA" } });
    expect(methods.value).toBe("mada, STC Pay");
    fireEvent.change(methods, { target: { value: "Cheque book" } });
    fireEvent.change(country, { target: { value: "PK" } });
    expect(methods.value).toBe("JazzCash, Easypaisa");
  }, 15_000);

  it("sets the time zone of a country that has one, and keeps the zone for a country of several", async () => {
    renderRoot();
    await onStep("region");
    const country = screen.getByLabelText("Country");
    const zone = screen.getByLabelText("Time zone") as HTMLSelectElement;
    fireEvent.change(country, { target: { value: "GB" } });
    expect(zone.value).toBe("Europe/London");
    fireEvent.change(country, { target: { value: "US" } });
    expect(zone.value).toBe("Europe/London");
    fireEvent.change(country, { target: { value: "PK" } });
    expect(zone.value).toBe("Asia/Karachi");
  }, 15_000);

  it("refuses a logo over 512 KB and keeps the one before", async () => {
    renderRoot();
    await onStep("region");
    next();
    await onStep("shop");
    const chooser = screen.getByLabelText("Choose a logo");
    const logo = (kb: number) => new File([new Uint8Array(kb * 1024)], "logo.png", { type: "image/png" });
    fireEvent.change(chooser, { target: { files: [logo(500)] } });
    await screen.findByRole("button", { name: "Remove logo" }, { timeout: 10_000 });
    expect(screen.queryByText("The image is larger than 512 KB.")).toBeNull();
    fireEvent.change(chooser, { target: { files: [logo(600)] } });
    await screen.findByText("The image is larger than 512 KB.");
    expect(screen.getByRole("button", { name: "Remove logo" })).toBeTruthy();
  }, 30_000);
});
