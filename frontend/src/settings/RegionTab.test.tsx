// @vitest-environment jsdom
// The Region tab on a fake command layer: a country's preset, what a save
// sends, the cache and status refreshed after it, and a refusal that keeps
// the entries.
import { cleanup, fireEvent, screen, waitFor } from "@testing-library/react";
import type { QueryClient } from "@tanstack/react-query";
import { afterEach, describe, expect, it, vi } from "vitest";
import { regionForCountry } from "../format/region";
import { CommandError } from "../api/commandError";
import { queryKeys } from "../api/queryClient";
import { api } from "../test/apiMock";
import { renderScreen } from "../test/render";

vi.mock("../api/commands", () => import("../test/apiMock"));

const { RegionTab } = await import("./RegionTab");

const mount = (node: React.ReactNode): QueryClient => renderScreen(node).client;

afterEach(() => {
  cleanup();
  vi.clearAllMocks();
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
