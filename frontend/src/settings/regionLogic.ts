// The rules of the Region tab that need no screen: the payment methods a
// country's preset brings, and the key that renews the form for each loaded
// record.
import { presetFor } from "../format/region";

/** The extra payment methods of a country's preset, joined for the hint; null when it has none. */
export function presetMethodsText(code: string): string | null {
  const methods = presetFor(code).paymentMethods;
  return methods.length > 0 ? methods.join(", ") : null;
}

const recordIds = new WeakMap<object, number>();
let lastRecordId = 0;

/** A number that stays the same for one record object and differs for the next (a React key). */
export function recordId(record: object): number {
  let id = recordIds.get(record);
  if (id === undefined) {
    id = ++lastRecordId;
    recordIds.set(record, id);
  }
  return id;
}
