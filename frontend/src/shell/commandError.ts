// How command failures become screen texts. The back end sends only
// message keys; the page translates them, and anything that is not a key it
// knows shows the internal-error text.
import type { TFunction } from "i18next";
import { hasText } from "../i18n/i18n";

/** A command's rejection by the back end (its ApiError), or an internal failure. */
export class CommandError extends Error {
  readonly code: string | undefined;
  readonly messageKey: string | undefined;

  constructor(code: string | undefined, messageKey: string | undefined) {
    super(messageKey ?? "errors.internal");
    this.name = "CommandError";
    this.code = code;
    this.messageKey = messageKey;
  }
}

export const internalError = () => new CommandError("internal", "errors.internal");

/** Builds the CommandError of a rejection value (an ApiError record or anything else). */
export function toCommandError(error: unknown): CommandError {
  if (error instanceof CommandError) return error;
  if (typeof error === "object" && error !== null) {
    const { code, messageKey } = error as { code?: unknown; messageKey?: unknown };
    return new CommandError(
      typeof code === "string" ? code : undefined,
      typeof messageKey === "string" ? messageKey : undefined,
    );
  }
  return new CommandError(undefined, undefined);
}

/**
 * Runs one call for the screens: its result, or its CommandError; any other
 * failure (a plain-text refusal, an unknown command, the channel itself
 * failing) is written to the console and becomes the internal error.
 */
export async function runCommand<T>(call: () => Promise<T>): Promise<T> {
  try {
    return await call();
  } catch (e) {
    if (e instanceof CommandError) throw e;
    console.error("command failed:", e);
    throw internalError();
  }
}

export type Envelope<T> = { status: "ok"; data: T } | { status: "error"; error: unknown };

/**
 * The same for a call that answers an ok/error envelope: the data of "ok";
 * a CommandError built from the error record of "error".
 */
export async function unwrapResult<T>(call: () => Promise<Envelope<T>>): Promise<T> {
  const result = await runCommand(call);
  if (result.status === "error") throw toCommandError(result.error);
  return result.data;
}

/** True for the failures that mean the user is no longer signed in. */
export function isSessionError(error: unknown): boolean {
  return error instanceof CommandError && (error.code === "not_authenticated" || error.code === "session_expired");
}

/** The text to show for any failure: the key's text for a CommandError, else the internal-error text. */
export function errorText(t: TFunction, error: unknown): string {
  const internal = t("errors.internal");
  if (!(error instanceof CommandError) || !error.messageKey) return internal;
  return hasText(error.messageKey) ? t(error.messageKey) : internal;
}
