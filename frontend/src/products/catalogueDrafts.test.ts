import { describe, expect, it } from "vitest";
import {
  fitConversionDraft, readCategoryDraft, readConversionDraft, readUnitDraft, type CategoryDraft, type ConversionLine,
} from "./catalogueDrafts";
import { newCategoryInput } from "./CategoriesTab";

const stored = (v: unknown) => JSON.parse(JSON.stringify(v));

describe("kept catalogue forms", () => {
  it("read back what they kept and refuse what no longer reads", () => {
    const category: CategoryDraft = { categoryId: 2, fields: { form: { ...newCategoryInput(), name: "Brakes" }, percentText: "0", loyaltyText: "1" } };
    expect(readCategoryDraft(stored(category))).toEqual(category);
    const form = category.fields.form;
    for (const broken of [
      { ...category, categoryId: "2" }, { ...category, fields: { ...category.fields, loyaltyText: 1 } },
      { ...category, fields: { ...category.fields, form: { ...form, commissionKind: "half" } } },
      { ...category, fields: { ...category.fields, form: { ...form, name: null } } },
      { ...category, fields: { ...category.fields, form: { ...form, isActive: "yes" } } },
    ]) expect(readCategoryDraft(broken)).toBeNull();

    const unit = { id: 2, code: "g", name: "Gram", isFractional: false, isActive: true };
    expect(readUnitDraft(stored({ start: unit, typed: { ...unit, name: "Grams" } }))).toEqual({ start: unit, typed: { ...unit, name: "Grams" } });
    // What was typed belongs to the record the line was opened on.
    expect(readUnitDraft({ start: unit, typed: { ...unit, id: 3 } })).toBeNull();
    expect(readUnitDraft({ start: unit, typed: { ...unit, isFractional: 0 } })).toBeNull();
    expect(readConversionDraft({ start: { id: null, fromUnitId: null, toUnitId: null, factor: "" }, typed: { id: null, fromUnitId: "1", toUnitId: null, factor: "" } })).toBeNull();
  });

  const line = (over: Partial<ConversionLine>): ConversionLine => ({ id: 5, fromUnitId: 1, toUnitId: 2, factor: "1000", ...over });
  it.each([
    ["as kept while its conversion and units remain", line({}), [1, 2], [5], line({})],
    ["with a unit no longer offered chosen again", line({}), [2], [5], line({ fromUnitId: null })],
    ["a new conversion whatever the list holds", line({ id: null }), [1, 2], [], line({ id: null })],
    ["not at all once its conversion is gone", line({}), [1, 2], [6], null],
  ])("a kept conversion opens %s", (_what, typed, units, conversions, fitted) => {
    const draft = { start: line({ id: typed.id }), typed };
    expect(fitConversionDraft(draft, units, conversions)).toEqual(fitted && { start: draft.start, typed: fitted });
  });
});
