// The typed boxes of a kept form, found in what it draws (not listed): every
// money, date and number box. A test types a text in each, brings the form
// back, and checks each box shows what was typed.
import { fireEvent, waitFor } from "@testing-library/react";
import { expect } from "vitest";
import { makeKeptDrafts } from "../ui/keptDrafts";
import { fieldName } from "../ui/useInvalidFields";

/** A box's kind by what it is drawn as, with a text its rule refuses and one it reads, in order of typing. */
function kindOf(el: HTMLInputElement): { refused: string; read: string } {
  if (el.classList.contains("money-field")) return { refused: "10%", read: "15" };
  if (el.classList.contains("date-field")) return { refused: "31-02-2026", read: "01-02-2026" };
  return { refused: "1o", read: "2" };
}

/** The typed boxes inside `root` that can be typed in. */
export function typedBoxes(root: ParentNode): HTMLInputElement[] {
  return [...root.querySelectorAll<HTMLInputElement>('input.money-field, input.date-field, input[inputmode="decimal"], input[inputmode="numeric"]')]
    .filter((el) => !el.disabled && !el.readOnly && el.type !== "password");
}

/**
 * Types in every typed box of `root` a text it reads, then (when `refused`)
 * one it refuses; answers what each box shows by its name, for the boxes
 * that took the text as typed (a box that drops a letter refuses it so).
 */
export function typeInEvery(root: ParentNode, refused: boolean): string[] {
  return typedBoxes(root).flatMap((el) => {
    const { refused: bad, read } = kindOf(el);
    fireEvent.change(el, { target: { value: read } });
    if (refused) fireEvent.change(el, { target: { value: bad } });
    const want = refused ? bad : read;
    return el.value === want ? [`${fieldName(el)}: ${want}`] : [];
  });
}

/** What the typed boxes of `root` show ("name: text", in page order), and those of them marked. */
export function boxesShown(root: ParentNode): { shown: string[]; marked: string[] } {
  const boxes = typedBoxes(root);
  return {
    shown: boxes.map((el) => `${fieldName(el)}: ${el.value}`),
    marked: boxes.filter((el) => el.getAttribute("aria-invalid") === "true").map((el) => `${fieldName(el)}: ${el.value}`),
  };
}

/**
 * A kept form's table: texts {refused, read} × the two ways the form comes
 * back, with the same store (a lock and the same user's PIN) or a new one
 * over the same storage (a reload). Render with `drafts()`; `fresh()` starts
 * a case with an empty store and storage.
 */
export function keptFormWays() {
  let store = makeKeptDrafts();
  const ways: [string, () => void][] = [
    ["a lock and the same user's PIN", () => undefined],
    ["a reload", () => { store = makeKeptDrafts(); }],
  ];
  return {
    drafts: () => store,
    fresh: () => {
      store = makeKeptDrafts();
      window.localStorage.clear();
    },
    ways,
    table: [true, false].flatMap((refused) => ways.map((w) => [refused, w[0], w[1]] as const)),
  };
}

/** The form came back: every box shows what was typed, the refused texts (and only they) marked, and Save held while one is. */
export async function expectTypedBack(form: HTMLElement, typed: string[], refused: boolean, save: () => HTMLButtonElement) {
  await waitFor(() => expect(boxesShown(form).shown).toEqual(expect.arrayContaining(typed)));
  expect(boxesShown(form).marked).toEqual(refused ? expect.arrayContaining(typed) : []);
  expect(save().disabled).toBe(refused);
}
