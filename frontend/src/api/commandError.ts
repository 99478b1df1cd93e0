// How command failures become screen texts. The back end sends only
// message keys; the page translates them, and anything that is not a key it
// knows shows the internal-error text.
import type { TFunction } from "i18next";
import { hasText } from "../i18n/i18n";
import { sessionChanged } from "./shownUser";

/**
 * A command's rejection by the back end (its ApiError), or an internal failure.
 * `detailKey`, when the back end sends one, names what the refusal concerns
 * (the stock level that is full, where a serial number is) and is shown
 * after the message, with the names its text shows (`detailValues`: which
 * serial, which warehouse).
 */
export class CommandError extends Error {
  readonly code: string | undefined;
  readonly messageKey: string | undefined;
  readonly detailKey: string | undefined;
  readonly detailValues: Readonly<Record<string, string>>;

  constructor(code: string | undefined, messageKey: string | undefined, detailKey?: string,
    detailValues: Readonly<Record<string, string>> = {}) {
    super(messageKey ?? "errors.internal");
    this.name = "CommandError";
    this.code = code;
    this.messageKey = messageKey;
    this.detailKey = detailKey;
    this.detailValues = detailValues;
  }
}

export const internalError = () => new CommandError("internal", "errors.internal");

/**
 * Runs one call for the screens: its result, or its CommandError; any other
 * failure (a plain-text refusal, an unknown command, the channel itself
 * failing) is written to the console and becomes the internal error.
 */
export async function runCommand<T>(call: () => Promise<T>): Promise<T> {
  try {
    return await call();
  } catch (e) {
    if (e instanceof CommandError) {
      // However the screen handles it, the page follows the session.
      if (e.code === "session_changed") sessionChanged();
      throw e;
    }
    console.error("command failed:", e);
    throw internalError();
  }
}

/**
 * True for the failures that mean the user the page shows is no longer the
 * signed-in one: signed out, locked after inactivity, or another person
 * signed in (or locked) in another tab.
 */
export function isSessionError(error: unknown): boolean {
  return error instanceof CommandError &&
    (error.code === "not_authenticated" || error.code === "session_expired" || error.code === "session_changed");
}

/**
 * The text to show for any failure: the key's text for a CommandError (and
 * its detail's text after it, when the page knows that key), else the
 * internal-error text.
 */
export function errorText(t: TFunction, error: unknown): string {
  const internal = t("errors.internal");
  if (!(error instanceof CommandError) || !error.messageKey) return internal;
  if (!hasText(error.messageKey)) return internal;
  const text = t(error.messageKey);
  return error.detailKey && hasText(error.detailKey) ? `${text} ${t(error.detailKey, { ...error.detailValues })}` : text;
}
