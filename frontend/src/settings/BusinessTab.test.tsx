// @vitest-environment jsdom
// The business tab on a fake command layer: a switch that pulls in its
// requirements, and the change of business type from preview to apply.
import { cleanup, fireEvent, screen, waitFor, within } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import type { BusinessProfileView } from "../generated/bindings";
import { CommandError } from "../api/commandError";
import { api } from "../test/apiMock";
import { renderScreen } from "../test/render";

vi.mock("../api/commands", () => import("../test/apiMock"));

const { BusinessTab } = await import("./BusinessTab");

const table = [
  { id: "vehicles", requires: [] },
  { id: "services", requires: [] },
  { id: "job_cards", requires: ["vehicles", "services"] },
  { id: "wash_packages", requires: ["services"] },
] as const;

function view(on: string[], over: Partial<BusinessProfileView> = {}): BusinessProfileView {
  return {
    industry: "oil_change", profileVersion: 1, latestVersion: 1,
    modules: table.map((m) => ({ id: m.id, enabled: on.includes(m.id), requires: [...m.requires] })),
    counts: { categories: 3, products: 0, services: 2, packages: 0, freeServices: 1 },
    ...over,
  };
}

function mount(start: BusinessProfileView) {
  api.businessProfile.mockResolvedValue(start);
  api.industryCatalog.mockResolvedValue({
    industries: [
      { id: "oil_change", group: "automotive", icon: "droplet", modules: [] },
      { id: "car_wash", group: "automotive", icon: "sparkles", modules: [] },
    ],
    modules: table,
  });
  return renderScreen(<BusinessTab />).client;
}

const checked = (root: HTMLElement, id: string) => (within(root).getByTestId(`module-${id}`) as HTMLInputElement).checked;

afterEach(() => {
  cleanup();
  vi.clearAllMocks();
});

describe("business tab", () => {
  it("switches a module's requirements on at once but sends only the switched module", async () => {
    let answer: (v: BusinessProfileView) => void = () => {};
    api.setModule.mockReturnValue(new Promise((resolve) => { answer = resolve; }));
    const client = mount(view([]));
    const box = await screen.findByTestId("business-modules");
    expect(screen.queryByText(/newer profile/)).toBeNull();
    fireEvent.click(within(box).getByTestId("module-job_cards"));
    expect(["vehicles", "services", "job_cards"].map((id) => checked(box, id))).toEqual([true, true, true]);
    expect((within(box).getByTestId("module-vehicles") as HTMLInputElement).disabled).toBe(true);
    await waitFor(() => expect(api.setModule).toHaveBeenCalledExactlyOnceWith("job_cards", true));
    // The back end decides: here it left services off.
    answer(view(["vehicles", "job_cards"]));
    await waitFor(() => expect(checked(box, "services")).toBe(false));
    expect(checked(box, "job_cards")).toBe(true);
    expect((client.getQueryData(["businessProfile"]) as BusinessProfileView).modules[2].enabled).toBe(true);
  });

  it("returns the switches to the stored state and shows the refusal when a switch fails", async () => {
    api.setModule.mockRejectedValue(new CommandError("forbidden", "errors.forbidden"));
    mount(view(["vehicles", "services", "job_cards"], { latestVersion: 2 }));
    const box = await screen.findByTestId("business-modules");
    screen.getByText("A newer profile (version 2) is available. Re-apply it to get new defaults.");
    fireEvent.click(within(box).getByTestId("module-services"));
    await within(box).findByText("You don't have permission to do this.");
    expect(["services", "job_cards"].map((id) => checked(box, id))).toEqual([true, true]);
  });

  it("previews another business type and applies it with the switches and the defaults choice as shown", async () => {
    api.previewIndustryChange.mockResolvedValue({
      from: "oil_change", to: "car_wash", modules: ["services", "wash_packages"],
      modulesAdded: ["services", "wash_packages"], modulesRemoved: ["vehicles"],
      defaultsToAdd: { categories: 2, services: 3, packages: 4, freeServices: 0 },
    });
    api.applyIndustryChange.mockResolvedValue(view(["services"], { industry: "car_wash" }));
    mount(view(["vehicles"]));
    fireEvent.click(await screen.findByRole("button", { name: "Change business type…" }));
    const dialog = await screen.findByTestId("industry-change-dialog");
    expect((within(dialog).getByTestId("change-to-oil_change") as HTMLButtonElement).disabled).toBe(true);
    fireEvent.click(within(dialog).getByTestId("change-to-car_wash"));
    await within(dialog).findByText("Will be switched on: Services and labour, Wash packages");
    within(dialog).getByText("Will be switched off (data kept): Vehicles");
    within(dialog).getByText(/2 categories, 3 services, 4 packages, 0 free services/);
    fireEvent.click(within(dialog).getByTestId("module-wash_packages"));
    fireEvent.click(within(dialog).getByRole("checkbox", { name: /Also add/ }));
    fireEvent.click(within(dialog).getByRole("button", { name: "Change business type" }));
    await waitFor(() => expect(screen.queryByTestId("industry-change-dialog")).toBeNull());
    expect(api.applyIndustryChange).toHaveBeenCalledExactlyOnceWith({
      industry: "car_wash", modules: ["services"], addDefaults: false,
    });
    expect(screen.getByTestId("current-industry").textContent).toBe("Car wash and detailing");
  });
});
