// A serial box's chips and, on a buy-back line, what saving the bill will do
// with each: the word the last preview gave of it (refused with the save's
// own refusal, new to the shop, brought back from a named sale, back into
// stock from where it is, or already on the bill being corrected). A chip is
// one unit: the same serial typed with other spaces, dashes or case is the
// same chip, as the back end finds a unit by its search key.
import type { TFunction } from "i18next";
import type { UnitIn } from "../generated/bindings";
import { CommandError, errorText } from "../api/commandError";
import { hasText } from "../i18n/i18n";
import { serialKey } from "../ui/refusedSerial";

/** Whether two typed serials name one unit (their search keys agree; a text without one matches only itself). */
export function sameUnit(a: string, b: string): boolean {
  const ka = serialKey(a.trim());
  return ka === "" ? a.trim() === b.trim() : ka === serialKey(b.trim());
}

/** The chips once `typed` is added: null when it is blank or a unit already chosen. */
export function withChip(chosen: readonly string[], typed: string): string[] | null {
  const s = typed.trim();
  if (s === "" || chosen.some((c) => sameUnit(c, s))) return null;
  return [...chosen, s];
}

/** The preview's word of a chip, when the preview read that serial. */
export function wordOf(words: readonly UnitIn[] | undefined, chip: string): UnitIn | undefined {
  return words?.find((w) => sameUnit(w.serial, chip));
}

/** The refusal a word carries, as the save would answer it. */
export function refusalOf(word: UnitIn): CommandError {
  return new CommandError("validation", word.messageKey, word.detailKey || undefined,
    Object.fromEntries(word.detailValues.map((v) => [v.name, v.value])));
}

/** What a chip's word says, and whether the save will refuse the unit. */
export function unitInText(t: TFunction, word: UnitIn): { text: string; refused: boolean } {
  switch (word.fate) {
    case "refused":
      return { text: t("pos.unitIn.refused", { reason: errorText(t, refusalOf(word)) }), refused: true };
    case "new_unit":
      return { text: t("pos.unitIn.new"), refused: false };
    case "from_sale":
      return {
        text: word.customer
          ? t("pos.unitIn.fromSaleTo", { invoiceNo: word.invoiceNo, customer: word.customer })
          : t("pos.unitIn.fromSale", { invoiceNo: word.invoiceNo }),
        refused: false,
      };
    case "back_in": {
      const key = `pos.unitIn.backIn.${word.status ?? "other"}`;
      return { text: t(hasText(key) ? key : "pos.unitIn.backIn.other"), refused: false };
    }
    case "kept":
      return { text: t("pos.unitIn.kept"), refused: false };
  }
}
