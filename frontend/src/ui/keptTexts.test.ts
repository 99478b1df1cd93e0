// Every kept form keeps the text of its typed boxes, found from the page's
// own sources, not from a list: a box that keeps its own text (a money,
// quantity or date box: one that may show what its form's value does not)
// gives that text to its form's kept texts (ui/keptBoxes), and every form
// that keeps a draft and draws such a box names where its texts are kept (a
// `Dialog` or `FormDialog` with `kept`, or a `KeptBoxes` around its boxes).
// A new box that keeps its text only in its own state, or a new kept form
// that does not keep its boxes' texts, fails here.
import { describe, expect, it } from "vitest";
import { attribute, elements, files, importsOf } from "../test/pageSources";

/** Where the binding itself lives. */
const home = (file: string) => file === "ui/keptBoxes.tsx" || file === "format/useTypedBox.ts";

/** The names the box binders' refs are bound to in `text` (`const box = useTypedBox(…)` gives `box.ref`). */
function boundRefs(text: string): string[] {
  const out: string[] = [];
  for (const m of text.matchAll(/const\s+(\w+)\s*=\s*use(?:TypedBox|KeptText)\(/g)) {
    out.push(/useKeptText\($/.test(text.slice(0, m.index! + m[0].length)) ? m[1] : `${m[1]}.ref`);
  }
  for (const m of text.matchAll(/const\s+\{[^}]*\bref:\s*(\w+)[^}]*\}\s*=\s*(?:box|useTypedBox\()/g)) out.push(m[1]);
  return out;
}

/** Whether `ref` reaches an input: given to it as its ref, or joined with another ref that is. */
const reachesInput = (text: string, ref: string) =>
  new RegExp(`\\bref=\\{${ref.replace(".", "\\.")}\\}|\\bbothRefs\\(\\s*${ref.replace(".", "\\.")}\\b`).test(text);

/** The components (in `file`) that bind their text through the one binding. */
const bindsText = (text: string) => /\buse(?:TypedBox|KeptText)\(/.test(text);

/** A typed box (money, quantity, date) drawn by `file`: a component of the binding files, or an input of its own. */
function typedBoxFiles(): Set<string> {
  return new Set([...files].filter(([file, text]) => !home(file) && bindsText(text)).map(([file]) => file));
}

/** A file keeps a draft: while its form changes, a settings tab's changes, or a draft it found itself. */
const keeps = (text: string) => /\buseKeepWhileChanged\(|\buseKeptSettings\(|\bdraft\.keep\(|\bkeptBills\.keep\(/.test(text)
  || (/\buseKeptDraft\(/.test(text) && /\bconst\s+\{[^}]*\bkeep\b[^}]*\}\s*=\s*draft\b/.test(text));
const keptForms = [...files].filter(([file, text]) => !home(file) && file !== "ui/keptDrafts.ts" && keeps(text)).map(([file]) => file);

/** A file names where a form's box texts are kept. */
const names = (text: string) => /<KeptBoxes\b/.test(text)
  || [...elements(text, "Dialog"), ...elements(text, "FormDialog")].some((tag) => attribute(tag, "kept") !== "");

describe("kept box texts", () => {
  const boxFiles = typedBoxFiles();

  it("finds the typed boxes that keep their own text", () => {
    // Money, dates, the counter's and the job's quantities at least; the checks below would pass vacuously on none.
    expect(boxFiles.size).toBeGreaterThan(5);
  });

  it("gives the text of every box that binds it to the box's input", () => {
    const loose = [...boxFiles].flatMap((file) => {
      const text = files.get(file)!;
      const calls = [...text.matchAll(/\buse(?:TypedBox|KeptText)\(/g)].length;
      const refs = boundRefs(text);
      const reaching = refs.filter((r) => reachesInput(text, r));
      return reaching.length >= calls ? [] : [`${file}: ${calls} bound, ${reaching.length} given to an input (${refs.join(", ")})`];
    });
    expect(loose, "a box whose kept text never reaches its input").toEqual([]);
  });

  it("keeps no number box's text of a kept form only in the box's own state", () => {
    // A number box (inputMode decimal or numeric) showing a text held in a `useState` of its own file, drawn in a
    // kept form: unless that text is begun from the kept draft or kept in it, it must be bound.
    const inKeptForm = new Set<string>();
    const visit = (file: string) => {
      if (inKeptForm.has(file)) return;
      inKeptForm.add(file);
      importsOf(file).forEach(visit);
    };
    keptForms.forEach(visit);
    [...files].filter(([, text]) => names(text)).forEach(([file]) => visit(file));
    // A file that keeps a draft itself holds the text in it; one that draws a dialog of its own that keeps nothing
    // draws its boxes there, outside the kept form.
    const ownDialog = (text: string) => [...elements(text, "Dialog"), ...elements(text, "FormDialog")]
      .some((tag) => attribute(tag, "kept") === "");
    const loose = [...files].flatMap(([file, text]) => {
      if (home(file) || !inKeptForm.has(file) || keeps(text) || ownDialog(text)) return [];
      const own = new Set([...text.matchAll(/const\s+\[(\w+),\s*set\w+\]\s*=\s*useState\b([^;]*);/g)]
        .filter((m) => !/\bkept\b|\btyped\b|\bfound\b/.test(m[2])).map((m) => m[1]));
      // (A QtyBox is a quantity box: an input with its unit beside it.)
      return [...elements(text, "input").filter((tag) => /inputMode="(?:decimal|numeric)"/.test(tag)), ...elements(text, "QtyBox")]
        .filter((tag) => own.has(attribute(tag, "value").trim()))
        .filter((tag) => !/\bref=\{/.test(tag))
        .map((tag) => `${file}: ${tag.replace(/\s+/g, " ").slice(0, 140)}`);
    });
    expect(inKeptForm.size).toBeGreaterThan(keptForms.length);
    expect(loose, "a number box whose text no kept form keeps").toEqual([]);
  });

  it("names where every kept form's box texts are kept", () => {
    // A kept form (or the screen that draws it, for a form's hook) names the texts beside its draft.
    const importers = (file: string) => [...files.keys()].filter((f) => importsOf(f).includes(file));
    // The files whose drawing reaches a typed box (through the components they import).
    const draws = new Map<string, boolean>();
    const reaches = (file: string, seen = new Set<string>()): boolean => {
      if (draws.has(file)) return draws.get(file)!;
      if (seen.has(file)) return false;
      seen.add(file);
      const text = files.get(file)!;
      const own = [...boxFiles].some((box) => box !== file && importsOf(file).includes(box)
        && [...text.matchAll(/<([A-Z]\w*)\b/g)].some((m) => new RegExp(`export function ${m[1]}\\b`).test(files.get(box)!)));
      const hit = own || bindsText(text) || importsOf(file).filter((f) => !f.startsWith("ui/") && !f.startsWith("format/"))
        .some((f) => reaches(f, seen));
      draws.set(file, hit);
      return hit;
    };
    expect(keptForms.length).toBeGreaterThan(20);
    const unnamed = keptForms.filter((file) => {
      if (names(files.get(file)!)) return false;
      const drawnBy = importers(file).filter((f) => names(files.get(f)!));
      if (drawnBy.length > 0) return false;
      return reaches(file) || importers(file).some((f) => reaches(f));
    });
    expect(unnamed, "a kept form that draws a typed box but keeps no box texts").toEqual([]);
  });
});
