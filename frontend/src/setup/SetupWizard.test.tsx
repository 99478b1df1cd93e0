// @vitest-environment jsdom
// The wizard on a fake command layer: a step with a missing field stays,
// the chosen profile survives going back, and finishing sends the form and
// shows the recovery code.
import { cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { QueryClientProvider } from "@tanstack/react-query";
import { I18nextProvider } from "react-i18next";
import { afterEach, describe, expect, it, vi } from "vitest";
import type { AppStatus } from "../shell/appStatus";
import { i18n } from "../i18n/i18n";
import { CommandError } from "../shell/commandError";
import { makeQueryClient } from "../shell/queryClient";
import type { IndustryCatalog } from "./types";

const setupApi = vi.hoisted(() => ({ industryCatalog: vi.fn(), completeSetup: vi.fn(), sendRegistration: vi.fn() }));
vi.mock("./commands", () => ({ setupApi }));

const { SetupWizard } = await import("./SetupWizard");

const catalog: IndustryCatalog = {
  industries: [
    { id: "spare_parts", group: "automotive", icon: "cog", pageSize: "a4", modules: ["part_numbers", "credit"],
      categoryNames: ["Filters", "Brakes"], serviceNames: [], packageNames: [], freeServices: [] },
    { id: "general_store", group: "retail", icon: "store", pageSize: "thermal80", modules: ["quick_sale"],
      categoryNames: [], serviceNames: [], packageNames: [], freeServices: [] },
  ],
  modules: [{ id: "part_numbers", requires: [] }, { id: "quick_sale", requires: [] }, { id: "credit", requires: [] }],
};

afterEach(cleanup);

const next = () => fireEvent.click(screen.getByTestId("setup-next"));
const onStep = (name: string) => screen.findByTestId(`setup-step-${name}`);

describe("setup wizard", () => {
  it("walks the steps, keeps the profile when going back, and finishes with the recovery code", async () => {
    setupApi.industryCatalog.mockResolvedValue(catalog);
    setupApi.sendRegistration.mockResolvedValue({ sent: true });
    setupApi.completeSetup
      .mockRejectedValueOnce(new CommandError("username_taken", "errors.usernameTaken"))
      .mockResolvedValue({ adminUserId: 1, recoveryCode: "ABCD-EFGH-JKLM", defaultsAdded: { categories: 2, services: 0, packages: 0 } });
    render(
      <I18nextProvider i18n={i18n}>
        <QueryClientProvider client={makeQueryClient()}>
          <SetupWizard status={{} as AppStatus} />
        </QueryClientProvider>
      </I18nextProvider>,
    );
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
    next();
    expect((await screen.findByTestId("recovery-code")).textContent).toBe("ABCD-EFGH-JKLM");
    const input = setupApi.completeSetup.mock.calls[1][0];
    expect(input).toMatchObject({
      industry: "spare_parts", modules: ["part_numbers", "credit"], adminUsername: "imran", adminSecret: "1234",
      invoice: { pageSize: "a4", creditAllowed: true, gstEnabled: false },
    });
    expect(input.shop.shopName).toBe("Raza Parts");
    expect((screen.getByTestId("start-app") as HTMLButtonElement).disabled).toBe(true);
    fireEvent.click(screen.getByTestId("recovery-ack"));
    expect((screen.getByTestId("start-app") as HTMLButtonElement).disabled).toBe(false);
    await waitFor(() => expect(setupApi.sendRegistration).toHaveBeenCalledTimes(1));
  });
});
