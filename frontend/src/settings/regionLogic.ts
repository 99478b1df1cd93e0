// The rules of the Region tab that need no screen: the payment methods a
// country's preset brings, and the key that renews the form for each loaded
// record.
import { presetFor } from "../format/region";

/** The extra payment methods of a country's preset, joined for the hint; null when it has none. */
export function presetMethodsText(code: string): string | null {
  const methods = presetFor(code).paymentMethods;
  return methods.length > 0 ? methods.join(", ") : null;
}

/**
 * A numbering of record objects: the number stays the same for one object
 * and differs for the next (a React key).
 */
export function recordNumbering(): (record: object) => number {
  const ids = new WeakMap<object, number>();
  let last = 0;
  return (record) => {
    let id = ids.get(record);
    if (id === undefined) {
      id = ++last;
      ids.set(record, id);
    }
    return id;
  };
}
