// A refusal that names a serial number (one not in stock where it leaves,
// or one already in stock where it comes in) is marked on the box or chip
// that holds that serial, wherever serials are typed: the refusal's text says
// which unit and where it is, and the mark shows which box holds it. The
// serial is the one the refusal names (`detailValues.serial`: as typed, or as
// stored), found in a box by its search key as the back end finds it (its
// letters and digits, in capitals), so "imei-7 " in the box is the unit
// refused as "IMEI7". The mark lasts while the refusal stands and the box
// still holds that serial.
import { CommandError } from "../api/commandError";

/** The serial number a refusal names, or null. */
export function refusedSerialOf(error: unknown): string | null {
  if (!(error instanceof CommandError)) return null;
  const serial = error.detailValues.serial;
  return serial !== undefined && serialKey(serial) !== "" ? serial : null;
}

/** A serial's search key: its ASCII letters and digits, in capitals (the back end's make_search_key). */
export function serialKey(text: string): string {
  return text.replace(/[^A-Za-z0-9]/g, "").toUpperCase();
}

/** Whether `serials` (a box's text, one per line or separated by commas, or a list) holds `serial`. */
export function holdsSerial(serials: string | readonly string[], serial: string | null): boolean {
  if (serial === null) return false;
  const key = serialKey(serial);
  const list = typeof serials === "string" ? serials.split(/[\n\r,]+/) : serials;
  return list.some((s) => serialKey(s) === key);
}

/** The mark of a serial box (or chip) holding `serials` while `error` refuses one of them: spread on the element. */
export function refusedSerialMark(serials: string | readonly string[], error: unknown): { "data-refused"?: "true" } {
  return holdsSerial(serials, refusedSerialOf(error)) ? { "data-refused": "true" } : {};
}
