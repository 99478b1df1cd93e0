// Every money box of the page reads its text through the one reader
// (readMoneyText, behind MoneyField and MoneyTextField), so "10%" or
// "1,5o0" is refused alike everywhere, and every screen that has one holds
// what it saves while the box is marked. The boxes are found from the
// screens' own sources, not from a list: a new box that reads money another
// way, or a form that saves past a marked box, fails here.
import { describe, expect, it } from "vitest";
import { attribute, elements, files, importsOf } from "../test/pageSources";

/** The module the reading helpers live in: the only place that may turn typed text into money itself. */
const readerHome = (file: string) => file === "format/format.ts" || file === "format/MoneyField.tsx";

const importers = new Map<string, string[]>();
for (const file of files.keys()) {
  for (const used of importsOf(file)) importers.set(used, [...(importers.get(used) ?? []), file]);
}

/** The file reads the marks the page draws (useInvalidFields), so a marked box inside it is seen. */
const readsMarks = (file: string) => /\buseInvalidFields\(/.test(files.get(file)!);

/**
 * A money box in `file` holds its save when the box tells its owner (onValidity), or the file reads the
 * drawn marks, or every file that draws this one does (a part of a screen, such as the counter's lines).
 */
function held(file: string, seen = new Set<string>()): boolean {
  if (readsMarks(file)) return true;
  if (seen.has(file)) return false;
  seen.add(file);
  const users = importers.get(file) ?? [];
  return users.length > 0 && users.every((user) => held(user, seen));
}

describe("money boxes", () => {
  it("finds the screens' money boxes", () => {
    const withBoxes = [...files].filter(([, text]) => /<Money(Text)?Field\b/.test(text)).map(([file]) => file);
    // Many screens have them; the scan below would pass vacuously if it found none.
    expect(withBoxes.length).toBeGreaterThan(15);
  });

  it("turns typed text into money only through the one reader", () => {
    const ownParsers = [...files]
      .filter(([file, text]) => !readerHome(file) && /\bparseMoney\b/.test(text))
      .map(([file]) => file);
    expect(ownParsers, "parseMoney outside the reader: read through readMoneyText or a MoneyField").toEqual([]);

    // A typed text made a number and stored as money on the spot ("amountPaisa: Number(e.target.value)").
    const numberOfText = /\b(?:Number|parseFloat|parseInt)\(\s*[^)]*(?:\.value\b|\btext\b|\btyped\b|\bdigits\b)[^)]*\)/;
    const inline = [...files].flatMap(([file, text]) => readerHome(file) ? [] : text.split("\n")
      .map((line, i) => ({ file, line: i + 1, text: line.trim() }))
      .filter((l) => /Paisa/.test(l.text) && numberOfText.test(l.text)));
    expect(inline, "money read from text by Number/parseFloat/parseInt").toEqual([]);
  });

  it("has no plain input bound to money", () => {
    // What the box shows or what its typing changes is money (its label may name an amount: a note's count).
    const money = /Paisa\b|Paisa\W|\bmoneyInputText\(|\bformatAmount\(|\bformatMoney\(/;
    const bound = (tag: string) => ["value", "defaultValue", "onChange", "onInput", "onBlur"].map((a) => attribute(tag, a)).join("\n");
    const plain = [...files].flatMap(([file, text]) => [...elements(text, "input"), ...elements(text, "textarea")]
      .filter((tag) => money.test(bound(tag)))
      .map((tag) => `${file}: ${tag.replace(/\s+/g, " ").slice(0, 160)}`));
    expect(plain, "a money box that is not a MoneyField").toEqual([]);
  });

  it("holds every save that would take a money box's value while the box is marked", () => {
    // (A MoneyTextField's owner keeps no amount of its own: it reads the text, and gets none while marked.)
    const loose = [...files].flatMap(([file, text]) => elements(text, "MoneyField")
      .filter((tag) => !/\bonValidity=/.test(tag) && !held(file))
      .map((tag) => `${file}: ${tag.replace(/\s+/g, " ").slice(0, 160)}`));
    expect(loose, "a money box whose screen saves past its mark").toEqual([]);
  });
});
