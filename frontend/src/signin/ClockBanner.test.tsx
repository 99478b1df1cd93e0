// @vitest-environment jsdom
// The clock banner's confirmation: it goes to the back end as the chosen
// admin and the typed secret, and a refusal stays in the dialog.
import { cleanup, fireEvent, screen, waitFor } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { CommandError } from "../api/commandError";
import type { ClockStatus, UserPublic } from "../generated/bindings";
import { api } from "../test/apiMock";
import { renderScreen } from "../test/render";

vi.mock("../api/commands", () => import("../test/apiMock"));

const { ClockBanner } = await import("./ClockBanner");

const clock: ClockStatus = {
  state: "behind", now: "2026-12-14T08:00:00", lastSeen: "2026-12-14T10:00:00", minutesBehind: 120, daysAhead: 0,
};
const users: UserPublic[] = [
  { id: 1, name: "Cashier", username: "c", role: "cashier", authKind: "pin" },
  { id: 2, name: "Owner", username: "o", role: "admin", authKind: "pin" },
  { id: 3, name: "Partner", username: "p", role: "admin", authKind: "password" },
];

afterEach(() => {
  cleanup();
  vi.clearAllMocks();
});

function confirmAs(adminId: string, secret: string) {
  renderScreen(<ClockBanner clock={clock} users={users} />);
  fireEvent.click(screen.getByTestId("clock-confirm"));
  const dialog = screen.getByRole("dialog");
  const admin = dialog.querySelector("select") as HTMLSelectElement;
  expect([...admin.options].map((o) => o.text)).toEqual(["Owner", "Partner"]);
  fireEvent.change(admin, { target: { value: adminId } });
  fireEvent.change(dialog.querySelector('input[type="password"]') as HTMLInputElement, { target: { value: secret } });
  fireEvent.submit(dialog.querySelector("form") as HTMLFormElement);
}

describe("confirming the clock", () => {
  it("sends the chosen admin and the secret, then closes", async () => {
    api.confirmClock.mockResolvedValue({ ...clock, state: "ok" });
    confirmAs("3", "secret7");
    await waitFor(() => expect(screen.queryByRole("dialog")).toBeNull());
    expect(api.confirmClock).toHaveBeenCalledWith(3, "secret7");
  });

  it("keeps the dialog open with the refusal's text", async () => {
    api.confirmClock.mockRejectedValue(new CommandError("invalid_pin", "errors.invalidPin"));
    confirmAs("2", "0000");
    await waitFor(() => expect(screen.getByRole("dialog").textContent).toContain("Wrong PIN or password."));
    expect(api.confirmClock).toHaveBeenCalledWith(2, "0000");
  });
});
