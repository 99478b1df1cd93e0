// @vitest-environment jsdom
// The sign-in screen on a fake command layer: who is chosen on arrival, the
// PIN boxes signing in on the fourth digit, a refusal's message and the
// links offered.
import { cleanup, fireEvent, screen, waitFor } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { UserPublic } from "../generated/bindings";
import type { AppStatus } from "../shell/appStatus";
import { CommandError } from "../api/commandError";
import { api } from "../test/apiMock";
import { renderScreen } from "../test/render";
import { makeSessionChannel, type SessionMessage } from "../shell/sessionChannel";

vi.mock("../api/commands", () => import("../test/apiMock"));

const { SignIn } = await import("./SignIn");

const admin: UserPublic = { id: 1, name: "Sana", username: "sana", role: "admin", authKind: "pin" };
const cashier: UserPublic = { id: 2, name: "Ali", username: "ali", role: "cashier", authKind: "password" };

function status(users: UserPublic[]): AppStatus {
  return {
    shopName: "Raza Autos", users, idleLockMinutes: 5, appVersion: "1.0.3", session: null,
    clock: { state: "ok", now: "", lastSeen: null, minutesBehind: 0, daysAhead: 0 },
  } as unknown as AppStatus;
}

function show(users: UserPublic[], idle = false) {
  return renderScreen(<SignIn status={status(users)} lockedAfterIdle={idle} />);
}

beforeEach(() => {
  vi.clearAllMocks();
  window.sessionStorage.clear();
});
afterEach(cleanup);

describe("sign-in screen", () => {
  it("shows the entry at once for a single user, without a change of user, and signs in on the fourth digit", async () => {
    api.login.mockResolvedValue(admin);
    show([admin], true);
    expect(screen.getByText("Enter PIN for Sana")).toBeTruthy();
    expect(screen.getByTestId("idle-notice").textContent).toContain("5 minutes");
    expect(screen.queryByTestId("switch-user")).toBeNull();
    fireEvent.paste(screen.getByTestId("pin-2"), { clipboardData: { getData: () => "1 2-3x4" } });
    await waitFor(() => expect(api.login).toHaveBeenCalledWith(1, "1234"));
    expect(api.login).toHaveBeenCalledTimes(1);
    await waitFor(() => expect(window.sessionStorage.getItem("zuq.lastUserId")).toBe("1"));
  });

  it("tells the program's other tabs who signed in, and nothing of a refused attempt", async () => {
    const other = makeSessionChannel();
    const heard: SessionMessage[] = [];
    other.listen((m) => heard.push(m));
    api.login.mockRejectedValueOnce(new CommandError("invalid_pin", "errors.invalidPin")).mockResolvedValueOnce(admin);
    show([admin]);
    fireEvent.paste(screen.getByTestId("pin-0"), { clipboardData: { getData: () => "9999" } });
    await screen.findByText("Wrong PIN or password.");
    fireEvent.paste(screen.getByTestId("pin-0"), { clipboardData: { getData: () => "1234" } });
    await waitFor(() => expect(heard).toEqual([{ kind: "signedIn", userId: 1 }]));
  });

  it("clears the entry and shows the refusal's text; typing again removes it", async () => {
    api.login.mockRejectedValue(new CommandError("invalid_pin", "errors.invalidPin"));
    show([admin]);
    for (const [i, d] of ["1", "2", "3", "4"].entries()) fireEvent.change(screen.getByTestId(`pin-${i}`), { target: { value: d } });
    await screen.findByText("Wrong PIN or password.");
    expect((screen.getByTestId("pin-0") as HTMLInputElement).value).toBe("");
    fireEvent.change(screen.getByTestId("pin-0"), { target: { value: "5" } });
    expect(screen.queryByTestId("sign-in-error")).toBeNull();
  });

  it("offers the choice to several users; a cashier with a password gets no recovery link and no automatic sign-in", async () => {
    show([admin, cashier]);
    expect(screen.getByText("Who is at the counter?")).toBeTruthy();
    fireEvent.click(screen.getByTestId("user-2"));
    expect(screen.getByText("Enter password for Ali")).toBeTruthy();
    expect(screen.queryByTestId("forgot")).toBeNull();
    expect((screen.getByTestId("sign-in-button") as HTMLButtonElement).disabled).toBe(true);
    fireEvent.submit(screen.getByTestId("sign-in-entry"));
    expect(api.login).not.toHaveBeenCalled();
    fireEvent.click(screen.getByTestId("switch-user"));
    fireEvent.click(screen.getByTestId("user-1"));
    expect(screen.getByTestId("forgot")).toBeTruthy();
  });

  it("starts on the remembered user", () => {
    window.sessionStorage.setItem("zuq.lastUserId", "2");
    show([admin, cashier]);
    expect(screen.getByText("Enter password for Ali")).toBeTruthy();
  });
});
