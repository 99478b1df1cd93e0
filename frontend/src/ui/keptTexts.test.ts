// Every kept form keeps the text of its typed boxes, found from the page's
// own sources, not from a list: a box that keeps its own text (a money,
// quantity or date box: one that may show what its form's value does not)
// gives that text to its form's kept texts (ui/keptBoxes), and every form
// that keeps a draft and draws such a box names where its texts are kept (a
// `Dialog` or `FormDialog` with `kept`, or a `KeptBoxes` around its boxes).
// A new box that keeps its text only in its own state, or a new kept form
// that does not keep its boxes' texts, fails here.
import { readdirSync, readFileSync, statSync } from "node:fs";
import { dirname, join, relative, resolve } from "node:path";
import { describe, expect, it } from "vitest";

const srcDir = resolve(new URL(".", import.meta.url).pathname, "..");

function* sources(dir: string): Generator<string> {
  for (const name of readdirSync(dir)) {
    const path = join(dir, name);
    if (statSync(path).isDirectory()) {
      if (name !== "generated" && name !== "test") yield* sources(path);
    } else if (/\.tsx?$/.test(name) && !/\.test\.tsx?$/.test(name) && !name.endsWith(".d.ts")) {
      yield path;
    }
  }
}

const files = new Map([...sources(srcDir)].map((path) => [relative(srcDir, path), readFileSync(path, "utf8")]));

/** Where the binding itself lives. */
const home = (file: string) => file === "ui/keptBoxes.tsx" || file === "format/useTypedBox.ts";

/** Each JSX element `<tag …>` of `source`: its whole opening tag, braces and arrows included. */
function elements(source: string, tag: string): string[] {
  const found: string[] = [];
  const start = new RegExp(`<${tag}\\b`, "g");
  for (let m = start.exec(source); m; m = start.exec(source)) {
    let depth = 0;
    let i = m.index + m[0].length;
    for (; i < source.length; i++) {
      const c = source[i];
      if (c === "{") depth++;
      else if (c === "}") depth--;
      else if (c === ">" && depth === 0 && source[i - 1] !== "=") break;
    }
    found.push(source.slice(m.index, i + 1));
  }
  return found;
}

/** The expression of attribute `name` of a JSX opening tag (`value={…}`), or "". */
function attribute(tag: string, name: string): string {
  const at = new RegExp(`\\s${name}=\\{`).exec(tag);
  if (!at) return "";
  let depth = 1;
  let i = at.index + at[0].length;
  for (; i < tag.length && depth > 0; i++) {
    if (tag[i] === "{") depth++;
    else if (tag[i] === "}") depth--;
  }
  return tag.slice(at.index + at[0].length, i - 1);
}

/** The files `file` imports by a relative path, as keys of `files`. */
function importsOf(file: string): string[] {
  const out: string[] = [];
  for (const m of files.get(file)!.matchAll(/from\s+"(\.{1,2}\/[^"]+)"/g)) {
    const base = join(dirname(file), m[1]);
    const hit = [base, `${base}.ts`, `${base}.tsx`, join(base, "index.ts")].find((f) => files.has(f));
    if (hit) out.push(hit);
  }
  return out;
}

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
      return elements(text, "input")
        .filter((tag) => /inputMode="(?:decimal|numeric)"/.test(tag) && own.has(attribute(tag, "value").trim()))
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
