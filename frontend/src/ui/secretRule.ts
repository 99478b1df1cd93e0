// The form of a PIN or password, exactly as the back end checks it when a
// secret is set: a PIN is exactly four ASCII digits; a password has 6 to 64
// characters (Unicode scalar values) and no white space at either end.
import type { AuthKind } from "../generated/bindings";

export const PIN_DIGITS = 4;
export const PASSWORD_MIN = 6;
export const PASSWORD_MAX = 64;

const WHITE_AT_END = /^\p{White_Space}|\p{White_Space}$/u;

/** The catalogue key of what is wrong with a new secret, or null when it may be sent. */
export function secretProblem(kind: AuthKind, secret: string): "validation.pinFormat" | "validation.passwordFormat" | null {
  if (kind === "pin") return /^[0-9]{4}$/.test(secret) ? null : "validation.pinFormat";
  const length = [...secret].length;
  if (length < PASSWORD_MIN || length > PASSWORD_MAX || WHITE_AT_END.test(secret)) return "validation.passwordFormat";
  return null;
}

/** True when a new secret of the kind has the right form. */
export function secretValid(kind: AuthKind, secret: string): boolean {
  return secretProblem(kind, secret) === null;
}

/**
 * What a secret field keeps of typed text: a PIN keeps at most four digits,
 * a password at most 64 characters.
 */
export function cleanSecret(kind: AuthKind, text: string): string {
  if (kind === "pin") return text.replace(/[^0-9]/g, "").slice(0, PIN_DIGITS);
  const chars = [...text];
  return chars.length > PASSWORD_MAX ? chars.slice(0, PASSWORD_MAX).join("") : text;
}
