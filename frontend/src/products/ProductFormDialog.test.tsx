// @vitest-environment jsdom
// The product form over a refetch of the lists it chooses from: the new
// choices show, and what the person typed (a readable box and one still
// marked) stays as typed, the save still held with its reason.
import { act, cleanup, fireEvent, screen } from "@testing-library/react";
import { afterEach, beforeEach, expect, it, vi } from "vitest";
import { queryKeys } from "../api/queryClient";
import { applyRegion, regionForCountry } from "../format/region";
import type { ProductLookups } from "../generated/bindings";
import type { AppStatus } from "../shell/appStatus";
import { api } from "../test/apiMock";
import { renderScreen } from "../test/render";

vi.mock("../api/commands", () => import("../test/apiMock"));

const { ProductFormDialog } = await import("./ProductFormDialog");

const piece = { id: 1, code: "pcs", name: "Piece", isFractional: false };
const lookups = (units: ProductLookups["units"]): ProductLookups => ({ categories: [], brands: [], units, suppliers: [] });
const box = (name: string) => document.querySelector<HTMLInputElement>(`[name="${name}"]`)!;

beforeEach(() => applyRegion(regionForCountry("PK", "Asia/Karachi")));
afterEach(() => {
  cleanup();
  vi.clearAllMocks();
});

it("keeps what was typed when its lists are fetched again", async () => {
  api.productLookups.mockResolvedValue(lookups([piece]));
  const { client } = renderScreen(<ProductFormDialog detail={null} onClose={() => {}} onSaved={() => {}} />, {
    status: { modules: [], productFields: [], industry: "" } as Partial<AppStatus>,
  });
  await screen.findByRole("option", { name: "Piece" });
  fireEvent.change(box("name"), { target: { value: "Filter" } });
  fireEvent.change(box("unitId"), { target: { value: "1" } });
  fireEvent.change(box("cost"), { target: { value: "9x" } });
  expect(screen.getByTestId("save-reason").textContent).toBe("Correct the boxes marked in red to save.");

  api.productLookups.mockResolvedValue(lookups([piece, { id: 2, code: "box", name: "Box", isFractional: false }]));
  await act(() => client.invalidateQueries({ queryKey: queryKeys.productLookups() }));
  await screen.findByRole("option", { name: "Box" });
  expect([box("name").value, (box("unitId") as unknown as HTMLSelectElement).value, box("cost").value]).toEqual(["Filter", "1", "9x"]);
  expect(screen.getByTestId("save-reason").textContent).toBe("Correct the boxes marked in red to save.");
  expect(screen.getByRole("button", { name: "Save" })).toHaveProperty("disabled", true);
});
