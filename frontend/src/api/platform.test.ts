// The file choosers on the two roads: in a browser the bridge has no dialogs
// and refuses the call in plain text, which becomes the desktop-only message;
// a choice, a cancel and a command's own refusal pass through unchanged.
import { afterEach, describe, expect, it, vi } from "vitest";
import { CommandError } from "./commandError";

const invoke = vi.hoisted(() => ({ invokeCommand: vi.fn(), insideWindowShell: vi.fn() }));
vi.mock("./invoke", () => invoke);
const { chooseFolder, showOpenDialog, showSaveDialog } = await import("./platform");

afterEach(() => vi.clearAllMocks());

describe("file choosers", () => {
  it("say in a browser that choosing a file works only in the desktop window", async () => {
    invoke.insideWindowShell.mockReturnValue(false);
    invoke.invokeCommand.mockRejectedValue(new Error("Command plugin:dialog|save not found"));
    for (const ask of [() => showSaveDialog({}), () => showOpenDialog({}), () => chooseFolder()]) {
      await expect(ask()).rejects.toMatchObject({ messageKey: "common.desktopOnly" });
    }
  });

  it("pass the window's answers and failures through", async () => {
    invoke.insideWindowShell.mockReturnValue(true);
    invoke.invokeCommand.mockResolvedValueOnce("/home/a.csv").mockResolvedValueOnce(null);
    expect(await showSaveDialog({ defaultPath: "a.csv" })).toBe("/home/a.csv");
    expect(invoke.invokeCommand).toHaveBeenCalledWith("plugin:dialog|save", { options: { defaultPath: "a.csv" } });
    expect(await showSaveDialog({})).toBeNull();
    const broken = new Error("channel failed");
    invoke.invokeCommand.mockRejectedValueOnce(broken);
    await expect(showOpenDialog({})).rejects.toBe(broken);
    invoke.insideWindowShell.mockReturnValue(false);
    const refused = new CommandError("validation", "errors.exportFailed");
    invoke.invokeCommand.mockRejectedValueOnce(refused);
    await expect(showSaveDialog({})).rejects.toBe(refused);
  });
});
