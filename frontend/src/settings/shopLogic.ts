// The rules of the Shop tab that need no screen: the idle-lock field, the
// logo change and what the logo preview shows.
import type { ImageChange } from "../generated/bindings";
import { westernDigits } from "../format/digits";

/** The idle-lock field keeps digits only. */
export function idleLockText(typed: string): string {
  return westernDigits(typed).replace(/\D/g, "");
}

/**
 * The minutes sent for the idle-lock text: its number, 0 when empty. The back
 * end alone decides the accepted range, so 0 reaches it and is refused there.
 */
export function idleLockValue(text: string): number {
  const digits = idleLockText(text);
  return digits === "" ? 0 : Number(digits);
}

/** The logo on screen: the chosen image, none after Remove, else the stored one. */
export function logoShown(stored: string | null, change: ImageChange): string | null {
  if (change.kind === "set") return change.dataUrl;
  if (change.kind === "remove") return null;
  return stored;
}
