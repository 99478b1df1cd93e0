// @vitest-environment jsdom
// The Shop and Region tabs on a fake command layer: what a save sends, a logo
// refused before sending, refusals shown with the entries kept, and the cache
// and status refreshed after a save.
import { cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { QueryClientProvider, type QueryClient } from "@tanstack/react-query";
import { I18nextProvider } from "react-i18next";
import { afterEach, describe, expect, it, vi } from "vitest";
import { regionForCountry } from "../format/region";
import { i18n } from "../i18n/i18n";
import { CommandError } from "../shell/commandError";
import { makeQueryClient, queryKeys } from "../shell/queryClient";
import type { ShopProfileView } from "../generated/bindings";
import { LOGO_MAX_BYTES } from "./shopRegion";

const api = vi.hoisted(() => ({
  shopProfile: vi.fn(),
  saveShopProfile: vi.fn(),
  regionalSettings: vi.fn(),
  saveRegionalSettings: vi.fn(),
}));
vi.mock("../shell/commands", () => ({ api, commandBindings: {} }));

const { ShopProfileTab } = await import("./ShopTab");
const { RegionTab } = await import("./RegionTab");

const view: ShopProfileView = {
  profile: {
    shopName: "Al-Noor Oil", ownerName: "Imran", branchName: "", city: "Lahore", address: "", phone: "0300",
    phone2: "", email: "shop@example.com", ntn: "", gstNumber: "", tagline: "", footerText: "", bankDetails: "",
  },
  logoDataUrl: "data:image/png;base64,iVBORw0KGgo=",
  idleLockMinutes: 15,
};

function mount(node: React.ReactNode): QueryClient {
  const client = makeQueryClient();
  render(
    <I18nextProvider i18n={i18n}>
      <QueryClientProvider client={client}>{node}</QueryClientProvider>
    </I18nextProvider>,
  );
  return client;
}

const input = (name: string) => document.querySelector<HTMLInputElement>(`[name="${name}"]`)!;
const pngFile = (bytes: number) => new File([new Uint8Array(bytes)], "logo.png", { type: "image/png" });

afterEach(() => {
  cleanup();
  vi.clearAllMocks();
});

describe("shop tab", () => {
  it("sends the edited texts, the e-mail as read, the logo kept and the minutes; shows a refusal keeping the entries", async () => {
    api.shopProfile.mockResolvedValue(view);
    api.saveShopProfile.mockRejectedValue(new CommandError("validation", "errors.idleLock"));
    mount(<ShopProfileTab />);
    await screen.findByTestId("shop-tab");
    expect(input("email")).toBeNull();
    fireEvent.change(input("shopName"), { target: { value: "Al-Noor Lube" } });
    fireEvent.change(input("idleLockMinutes"), { target: { value: "" } });
    fireEvent.click(screen.getByRole("button", { name: "Save" }));
    expect(await screen.findByText("Choose between 1 and 240 minutes.")).toBeTruthy();
    expect(api.saveShopProfile).toHaveBeenCalledWith({
      profile: { ...view.profile, shopName: "Al-Noor Lube" },
      logo: { kind: "keep" },
      idleLockMinutes: 0,
    });
    expect(input("shopName").value).toBe("Al-Noor Lube");
    expect(input("idleLockMinutes").value).toBe("");
    // Editing again clears the refusal.
    fireEvent.change(input("idleLockMinutes"), { target: { value: "2x0" } });
    expect(input("idleLockMinutes").value).toBe("20");
    expect(screen.queryByText("Choose between 1 and 240 minutes.")).toBeNull();
  });

  it("refuses a logo over 512 KB before sending and keeps the stored one", async () => {
    api.shopProfile.mockResolvedValue(view);
    api.saveShopProfile.mockResolvedValue(view);
    mount(<ShopProfileTab />);
    await screen.findByTestId("shop-tab");
    fireEvent.change(input("logo"), { target: { files: [pngFile(LOGO_MAX_BYTES + 1)] } });
    expect(screen.getByText("The image is larger than 512 KB.")).toBeTruthy();
    expect(screen.getByTestId("logo-preview").querySelector("img")!.getAttribute("src")).toBe(view.logoDataUrl);
    fireEvent.click(screen.getByRole("button", { name: "Save" }));
    await waitFor(() => expect(api.saveShopProfile).toHaveBeenCalledTimes(1));
    expect(api.saveShopProfile.mock.calls[0][0].logo).toEqual({ kind: "keep" });
  });

  it("sends a chosen logo as its data URL, and Remove hides the preview and sends remove", async () => {
    api.shopProfile.mockResolvedValue(view);
    api.saveShopProfile.mockResolvedValue(view);
    mount(<ShopProfileTab />);
    await screen.findByTestId("shop-tab");
    fireEvent.change(input("logo"), { target: { files: [pngFile(LOGO_MAX_BYTES)] } });
    await waitFor(() =>
      expect(screen.getByTestId("logo-preview").querySelector("img")!.getAttribute("src")).not.toBe(view.logoDataUrl),
    );
    fireEvent.click(screen.getByRole("button", { name: "Save" }));
    await waitFor(() => expect(api.saveShopProfile).toHaveBeenCalledTimes(1));
    const sent = api.saveShopProfile.mock.calls[0][0].logo;
    expect(sent.kind).toBe("set");
    expect(atob(sent.dataUrl.split(",")[1]).length).toBe(LOGO_MAX_BYTES);

    fireEvent.click(screen.getByRole("button", { name: "Remove logo" }));
    expect(screen.queryByTestId("logo-preview")).toBeNull();
    fireEvent.click(screen.getByRole("button", { name: "Save" }));
    await waitFor(() => expect(api.saveShopProfile).toHaveBeenCalledTimes(2));
    expect(api.saveShopProfile.mock.calls[1][0].logo).toEqual({ kind: "remove" });
  });

  it("refills from the saved view, says Saved and refreshes the status", async () => {
    const saved: ShopProfileView = {
      ...view, profile: { ...view.profile, shopName: "Al-Noor Lube" }, logoDataUrl: null, idleLockMinutes: 30,
    };
    api.shopProfile.mockResolvedValue(view);
    api.saveShopProfile.mockResolvedValue(saved);
    const client = mount(<ShopProfileTab />);
    const invalidate = vi.spyOn(client, "invalidateQueries");
    await screen.findByTestId("shop-tab");
    fireEvent.change(input("shopName"), { target: { value: "  Al-Noor Lube " } });
    fireEvent.click(screen.getByRole("button", { name: "Save" }));
    expect(await screen.findByText("Saved")).toBeTruthy();
    await waitFor(() => expect(input("shopName").value).toBe("Al-Noor Lube"));
    expect(input("idleLockMinutes").value).toBe("30");
    expect(screen.queryByTestId("logo-preview")).toBeNull();
    expect(client.getQueryData(queryKeys.shopProfile())).toEqual(saved);
    expect(invalidate).toHaveBeenCalledWith({ queryKey: queryKeys.appStatus() });
  });
});

describe("region tab", () => {
  it("applies a country's preset keeping the zone, names its payment methods and saves the record", async () => {
    const stored = regionForCountry("PK", "Asia/Karachi");
    const saved = regionForCountry("SA", "Asia/Karachi");
    api.regionalSettings.mockResolvedValue(stored);
    api.saveRegionalSettings.mockResolvedValue(saved);
    const client = mount(<RegionTab />);
    const invalidate = vi.spyOn(client, "invalidateQueries");
    expect(screen.getByText("Loading…")).toBeTruthy();
    await screen.findByText("Region & currency");
    const country = screen.getByLabelText("Country") as HTMLSelectElement;
    fireEvent.change(country, { target: { value: "SA" } });
    expect(screen.getByTestId("payment-methods-hint").textContent).toContain("mada, STC Pay");
    fireEvent.change(country, { target: { value: "GB" } });
    expect(screen.queryByTestId("payment-methods-hint")).toBeNull();
    fireEvent.change(country, { target: { value: "SA" } });
    fireEvent.click(screen.getByRole("button", { name: "Save" }));
    expect(await screen.findByText("Saved. Screens and bills now use these settings.")).toBeTruthy();
    expect(api.saveRegionalSettings).toHaveBeenCalledWith(saved);
    expect(client.getQueryData(queryKeys.regionalSettings())).toEqual(saved);
    expect(invalidate).toHaveBeenCalledWith({ queryKey: queryKeys.appStatus() });
    // The notes field follows the saved record.
    expect((screen.getByLabelText("Notes and coins counted at day close") as HTMLTextAreaElement).value)
      .toBe("500 200 100 50 10 5 1 0.50 0.25 0.10 0.05");
  });

  it("shows a refusal and keeps the entries", async () => {
    api.regionalSettings.mockResolvedValue(regionForCountry("PK", "Asia/Karachi"));
    api.saveRegionalSettings.mockRejectedValue(new CommandError("validation", "errors.regionalSettings"));
    mount(<RegionTab />);
    await screen.findByText("Region & currency");
    fireEvent.change(screen.getByLabelText("Tax name"), { target: { value: "Sales tax" } });
    fireEvent.click(screen.getByRole("button", { name: "Save" }));
    await waitFor(() => expect(api.saveRegionalSettings).toHaveBeenCalledTimes(1));
    expect(await screen.findByText(/^Check the region settings/)).toBeTruthy();
    expect(api.saveRegionalSettings.mock.calls[0][0].taxName).toBe("Sales tax");
    expect((screen.getByLabelText("Tax name") as HTMLInputElement).value).toBe("Sales tax");
  });
});
