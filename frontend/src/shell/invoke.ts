// The one road from the page to the back end. Inside the window the page is
// served from the app's own scheme ("qalix://localhost/") and the window
// shell puts its invoke bridge on the page (window.__QALIX_IPC__), which
// posts each call to the command channel "ipc://localhost/<call name>".
// Outside it (the loopback bridge `qalix --serve`) calls go as POST requests
// to "/ipc/<call name>" on the page's own origin, carrying the bridge's
// cookie.
//
// Answers: 200 with the result as JSON; 400 with an ApiError record
// {code, messageKey} as JSON (a rejection by the command); any other answer
// with plain text (arguments that do not decode, an unknown command, a
// refused window-shell call).
import { CommandError } from "./commandError";

interface ShellBridge {
  invoke(name: string, args: Record<string, unknown>): Promise<unknown>;
}
type PageGlobals = { __QALIX_IPC__?: ShellBridge; __BROWSER_BRIDGE__?: unknown };

function shellBridge(): ShellBridge | undefined {
  if (typeof window === "undefined") return undefined;
  const g = window as unknown as PageGlobals;
  return g.__BROWSER_BRIDGE__ ? undefined : g.__QALIX_IPC__;
}

/** True when the page runs in the desktop window rather than a browser. */
export function insideWindowShell(): boolean {
  if (typeof window === "undefined") return false;
  if ((window as unknown as PageGlobals).__BROWSER_BRIDGE__) return false;
  return shellBridge() !== undefined || window.location?.protocol === "qalix:";
}

/** The address a call name is posted to. */
export function commandUrl(cmd: string, inside: boolean = insideWindowShell()): string {
  const name = encodeURIComponent(cmd);
  return inside ? `ipc://localhost/${name}` : `/ipc/${name}`;
}

/** The page's error for a rejection value of the shell's bridge. */
function rejectionError(cmd: string, value: unknown): Error {
  if (value instanceof Error) return value;
  if (isApiError(value)) return new CommandError(value.code, value.messageKey);
  if (typeof value === "string" && value !== "") return new Error(value);
  return new Error(`${cmd}: refused`);
}

function isApiError(value: unknown): value is { code: string; messageKey: string } {
  return (
    typeof value === "object" &&
    value !== null &&
    typeof (value as { code?: unknown }).code === "string" &&
    typeof (value as { messageKey?: unknown }).messageKey === "string"
  );
}

/**
 * Invokes a command (or a "plugin:…" window-shell call) with its argument
 * object. Resolves to the result; rejects with a CommandError when the
 * command answers with an ApiError, and with a plain Error carrying the text
 * when the call is refused before it runs or the channel itself fails.
 */
export async function invokeCommand<T = unknown>(
  cmd: string,
  args: Record<string, unknown> = {},
  fetcher: typeof fetch = fetch,
): Promise<T> {
  const bridge = shellBridge();
  if (bridge) {
    try {
      return (await bridge.invoke(cmd, args)) as T;
    } catch (e) {
      throw rejectionError(cmd, e);
    }
  }
  const inside = insideWindowShell();
  const response = await fetcher(commandUrl(cmd, inside), {
    method: "POST",
    body: JSON.stringify(args),
    credentials: inside ? "omit" : "same-origin",
    cache: "no-store",
  });
  const text = await response.text();
  const type = response.headers.get("content-type") ?? "";
  if (response.status === 200) {
    return (text === "" ? null : JSON.parse(text)) as T;
  }
  if (type.includes("application/json")) {
    let body: unknown = null;
    try {
      body = JSON.parse(text);
    } catch {
      body = null;
    }
    if (isApiError(body)) throw new CommandError(body.code, body.messageKey);
  }
  throw new Error(text || `${cmd}: HTTP ${response.status}`);
}
