// The window shell's own operations that the page uses: file choosers,
// restart, opening the maker's site, and the clipboard.
import { CommandError } from "./commandError";
import { insideWindowShell, invokeCommand } from "./invoke";

export const VENDOR_SITE = "https://qalix.pk";

export interface DialogFilter {
  name: string;
  extensions: string[];
}
export interface OpenDialogOptions {
  directory?: boolean;
  multiple?: boolean;
  filters?: DialogFilter[];
}
export interface SaveDialogOptions {
  defaultPath?: string;
  filters?: DialogFilter[];
}

/** What every file or folder chooser fails with in a browser: the dialogs belong to the desktop window. */
export const desktopOnlyError = () => new CommandError("unavailable", "common.desktopOnly");

// A dialog call. In a browser the loopback bridge has no dialogs and refuses
// the call in plain text; that refusal becomes the desktop-only message, so
// every screen that chooses a file says why instead of showing the
// internal-error text.
async function askDialog<T>(cmd: string, options: object): Promise<T> {
  try {
    return await invokeCommand<T>(cmd, { options });
  } catch (e) {
    if (!(e instanceof CommandError) && !insideWindowShell()) throw desktopOnlyError();
    throw e;
  }
}

/** Asks the window shell's open dialog; the chosen path, or null when cancelled. */
export async function showOpenDialog(options: OpenDialogOptions): Promise<string | string[] | null> {
  const frozen = Object.freeze({ directory: false, multiple: false, ...options });
  const result = await askDialog<string | string[] | null>("plugin:dialog|open", frozen);
  return result ?? null;
}

/** Asks the window shell's save dialog; the chosen path, or null when cancelled. */
export async function showSaveDialog(options: SaveDialogOptions): Promise<string | null> {
  const result = await askDialog<string | null>("plugin:dialog|save", Object.freeze({ ...options }));
  return typeof result === "string" ? result : null;
}

/** One folder from the open dialog; null when cancelled. */
export async function chooseFolder(): Promise<string | null> {
  const result = await showOpenDialog({ directory: true, multiple: false });
  return typeof result === "string" ? result : null;
}

/** Asks the window shell to restart the program. */
export async function restartApp(): Promise<void> {
  await invokeCommand("plugin:process|restart", {});
}

/** Opens the maker's web site in the system browser; failures are ignored. */
export async function openVendorSite(): Promise<void> {
  try {
    if (insideWindowShell()) {
      const { openUrl } = await import("./openUrl");
      await openUrl(VENDOR_SITE);
    } else {
      window.open(VENDOR_SITE, "_blank", "noopener");
    }
  } catch {
    // Nothing to show: the link simply does not open.
  }
}

/** Copies a text to the clipboard; falls back to a hidden text area and the copy command. */
export async function copyText(text: string): Promise<void> {
  try {
    await navigator.clipboard.writeText(text);
    return;
  } catch {
    // The clipboard interface refused; try the selection route.
  }
  const area = document.createElement("textarea");
  area.value = text;
  area.readOnly = true;
  area.style.position = "fixed";
  area.style.opacity = "0";
  document.body.appendChild(area);
  try {
    area.select();
    if (!document.execCommand("copy")) throw new Error("copy failed");
  } catch {
    throw new Error("copy failed");
  } finally {
    area.remove();
  }
}
