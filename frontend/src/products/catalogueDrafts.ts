// What the catalogue tabs keep of their forms for a signed-in user (see
// ui/keptDrafts): the names they keep them under, and the readers that check
// a stored draft before a form opens on it again.
import type { CategoryInput, CommissionKind } from "../generated/bindings";
import { isRecord, numberOrNull } from "../ui/keptDrafts";

/** The kept drafts' names of the category dialog, the unit and conversion lines and the new brand's name. */
export const CATEGORY_FORM = "categoryForm";
export const UNIT_FORM = "unitForm";
export const CONVERSION_FORM = "unitConversion";
export const BRAND_NAME_FORM = "brandName";

/** The category dialog's boxes as typed. */
export interface CategoryFields {
  form: CategoryInput;
  percentText: string;
  loyaltyText: string;
}

/** The category dialog as its user left it: the category it edits (null: a new one) and what was typed. */
export interface CategoryDraft {
  categoryId: number | null;
  fields: CategoryFields;
}

const commissionKinds: readonly CommissionKind[] = ["inherit", "none", "fixed", "percent"];

/** A kept category dialog read back; null for anything this page cannot open again as it was. */
export function readCategoryDraft(stored: unknown): CategoryDraft | null {
  if (!isRecord(stored) || !numberOrNull(stored.categoryId) || !isRecord(stored.fields)) return null;
  const { form, percentText, loyaltyText } = stored.fields;
  if (!isRecord(form) || typeof percentText !== "string" || typeof loyaltyText !== "string") return null;
  if (!["code", "name", "name2", "color"].every((k) => typeof form[k] === "string")) return null;
  if (!["allowPurchase", "isActive"].every((k) => typeof form[k] === "boolean")) return null;
  if (!(form.parentId === undefined || numberOrNull(form.parentId)) || typeof form.commissionValue !== "number"
    || typeof form.loyaltyPointsPer100Rupees !== "number") return null;
  if (!commissionKinds.includes(form.commissionKind as CommissionKind)) return null;
  return stored as unknown as CategoryDraft;
}

/** The unit line as typed: the unit it edits (id null: a new one). */
export type UnitLine = { id: number | null; code: string; name: string; isFractional: boolean; isActive: boolean };
/** The conversion line as typed: the conversion it edits (id null: a new one). */
export type ConversionLine = { id: number | null; fromUnitId: number | null; toUnitId: number | null; factor: string };

/** A one-line form as its user left it: what it was opened on, and what was typed. */
export interface LineDraft<T> {
  start: T;
  typed: T;
}

const unitLine = (v: unknown): v is UnitLine => isRecord(v) && numberOrNull(v.id) && typeof v.code === "string"
  && typeof v.name === "string" && typeof v.isFractional === "boolean" && typeof v.isActive === "boolean";
const conversionLine = (v: unknown): v is ConversionLine => isRecord(v) && numberOrNull(v.id)
  && numberOrNull(v.fromUnitId) && numberOrNull(v.toUnitId) && typeof v.factor === "string";

function readLineDraft<T extends { id: number | null }>(stored: unknown, isLine: (v: unknown) => v is T): LineDraft<T> | null {
  if (!isRecord(stored) || !isLine(stored.start) || !isLine(stored.typed)) return null;
  // What was typed belongs to the record the line was opened on.
  if (stored.start.id !== stored.typed.id) return null;
  return { start: stored.start, typed: stored.typed };
}

/** A kept unit line read back; null for anything this page cannot open again as it was. */
export const readUnitDraft = (stored: unknown) => readLineDraft(stored, unitLine);
/** A kept conversion line read back; null for anything this page cannot open again as it was. */
export const readConversionDraft = (stored: unknown) => readLineDraft(stored, conversionLine);

/**
 * A kept conversion line as it fits the lists now: null when the conversion
 * it edits is gone; a unit no longer offered is chosen again.
 */
export function fitConversionDraft(
  draft: LineDraft<ConversionLine>, activeUnitIds: readonly number[], conversionIds: readonly number[],
): LineDraft<ConversionLine> | null {
  if (draft.typed.id !== null && !conversionIds.includes(draft.typed.id)) return null;
  const offered = (id: number | null) => (id !== null && activeUnitIds.includes(id) ? id : null);
  return { ...draft, typed: { ...draft.typed, fromUnitId: offered(draft.typed.fromUnitId), toUnitId: offered(draft.typed.toUnitId) } };
}

/** A kept new brand's name read back. */
export function readBrandNameDraft(stored: unknown): { name: string } | null {
  return isRecord(stored) && typeof stored.name === "string" ? { name: stored.name } : null;
}
