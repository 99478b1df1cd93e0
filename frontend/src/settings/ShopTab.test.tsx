// @vitest-environment jsdom
// The Shop tab on a fake command layer: what a save sends, a logo refused
// before sending, a refusal shown with the entries kept, and the cache and
// status refreshed after a save.
import { cleanup, fireEvent, screen, waitFor } from "@testing-library/react";
import type { QueryClient } from "@tanstack/react-query";
import { afterEach, describe, expect, it, vi } from "vitest";
import { CommandError } from "../api/commandError";
import { queryKeys } from "../api/queryClient";
import type { ShopProfileView } from "../generated/bindings";
import { LOGO_MAX_BYTES } from "../ui/imageFile";
import { api } from "../test/apiMock";
import { renderScreen } from "../test/render";

vi.mock("../api/commands", () => import("../test/apiMock"));

const { ShopProfileTab } = await import("./ShopTab");

const view: ShopProfileView = {
  profile: {
    shopName: "Al-Noor Oil", ownerName: "Imran", branchName: "", city: "Lahore", address: "", phone: "0300",
    phone2: "", email: "shop@example.com", ntn: "", gstNumber: "", tagline: "", footerText: "", bankDetails: "",
  },
  logoDataUrl: "data:image/png;base64,iVBORw0KGgo=",
  idleLockMinutes: 15,
};

const mount = (node: React.ReactNode): QueryClient => renderScreen(node).client;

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
