// The one road from the page to the back end. Inside the window the page is
// served from the app's own scheme ("qalix://localhost/") and each call is
// posted to the window's command channel "ipc://localhost/<call name>".
// Outside it (the loopback bridge `qalix --serve`) calls go as POST requests
// to "/ipc/<call name>" on the page's own origin, carrying the bridge's
// cookie. Both roads answer alike and are read here alike.
//
// Answers: 200 with the result as JSON; 400 with an ApiError record
// {code, messageKey} as JSON, with a detailKey where the refusal names what
// it concerns and detailValues with the names that detail shows (a rejection
// by the command); any other answer,
// and a 400 whose body is not such a record, with plain text (arguments that
// do not decode, an unknown command, a refused window-shell call).
//
// What an answer is comes from its status and its body only: the window's
// custom scheme shows the page no response headers, so a Content-Type
// cannot be relied on.
import { CommandError } from "./commandError";
import { SHOWN_USER_HEADER, shownUser } from "./shownUser";

/** True when the page runs in the desktop window rather than a browser. */
export function insideWindowShell(): boolean {
  if (typeof window === "undefined") return false;
  return window.location?.protocol === "qalix:";
}

/** The address a call name is posted to. */
export function commandUrl(cmd: string, inside: boolean = insideWindowShell()): string {
  const name = encodeURIComponent(cmd);
  return inside ? `ipc://localhost/${name}` : `/ipc/${name}`;
}

type ApiErrorBody = { code: string; messageKey: string; detailKey?: unknown; detailValues?: unknown };

/** The names a refusal's detail shows: the string members of `values` (anything else is dropped). */
function detailValuesOf(values: unknown): Record<string, string> {
  const out: Record<string, string> = {};
  if (typeof values !== "object" || values === null || Array.isArray(values)) return out;
  for (const [name, value] of Object.entries(values)) if (typeof value === "string") out[name] = value;
  return out;
}

function isApiError(value: unknown): value is ApiErrorBody {
  return (
    typeof value === "object" &&
    value !== null &&
    typeof (value as { code?: unknown }).code === "string" &&
    typeof (value as { messageKey?: unknown }).messageKey === "string"
  );
}

/** The ApiError record a refusal's body holds, or undefined when it holds plain text. */
function apiErrorOf(text: string): ApiErrorBody | undefined {
  if (!text.startsWith("{")) return undefined;
  try {
    const body: unknown = JSON.parse(text);
    return isApiError(body) ? body : undefined;
  } catch {
    return undefined;
  }
}

/** The headers of a call: a command names the user the page shows (./shownUser). */
function callHeaders(cmd: string): Record<string, string> {
  const headers: Record<string, string> = { "Content-Type": "text/plain;charset=UTF-8" };
  if (!cmd.startsWith("plugin:")) headers[SHOWN_USER_HEADER] = String(shownUser());
  return headers;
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
  const inside = insideWindowShell();
  const response = await fetcher(commandUrl(cmd, inside), {
    method: "POST",
    headers: callHeaders(cmd),
    body: JSON.stringify(args),
    credentials: inside ? "omit" : "same-origin",
    cache: "no-store",
  });
  const text = await response.text();
  if (response.status === 200) {
    return (text === "" ? null : JSON.parse(text)) as T;
  }
  if (response.status === 400) {
    const error = apiErrorOf(text);
    if (error) {
      const detail = typeof error.detailKey === "string" ? error.detailKey : undefined;
      throw new CommandError(error.code, error.messageKey, detail, detailValuesOf(error.detailValues));
    }
  }
  throw new Error(text || `${cmd}: HTTP ${response.status}`);
}
