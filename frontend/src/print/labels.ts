// The rules of the labels dialog: the copies box keeps digits only, a batch
// prints 1 to 100 copies of each item, and the hint counts every label.
import type { Label } from "../generated/bindings";
import { westernDigits } from "../format/digits";

export const MIN_COPIES = 1;
export const MAX_COPIES = 100;

/** The copies box as typed, with every character but the digits dropped. */
export function copiesText(typed: string): string {
  return westernDigits(typed).replace(/[^0-9]/g, "");
}

/** The number of copies the box asks for, or null when it is empty or outside 1 to 100. */
export function parseCopies(text: string): number | null {
  if (!/^[0-9]+$/.test(text)) return null;
  const n = Number(text);
  return n >= MIN_COPIES && n <= MAX_COPIES ? n : null;
}

/** How many labels the batch prints: every item times the copies (0 while the copies are not valid). */
export function labelTotal(items: number, copiesBox: string): number {
  const copies = parseCopies(copiesBox);
  return copies === null ? 0 : items * copies;
}

/** The price a label shows: the retail price struck through before a lower discounted price, else the retail price. */
export function labelPrice(label: Pick<Label, "retailPricePaisa" | "discountedPricePaisa">): {
  struck: number | null;
  price: number;
} {
  const d = label.discountedPricePaisa;
  if (d !== null && d < label.retailPricePaisa) return { struck: label.retailPricePaisa, price: d };
  return { struck: null, price: label.retailPricePaisa };
}
