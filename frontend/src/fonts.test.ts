// The page draws every letter of Urdu, on screen and on prints, with fonts it
// carries itself: the entry's style sheets hold a regular and a bold face of
// Noto Naskh Arabic, each file of those faces maps every Urdu letter, digit,
// mark and stop to a glyph and each face claims them all (Inter, the Latin
// face, maps none of them: that is why the second face is there), and every
// font stack of every style sheet names it ahead of the system and generic
// families: a font after a generic family is not drawn once it has loaded,
// and a system font holding only some of the letters splits a word in two.
import { readdirSync, readFileSync, statSync } from "node:fs";
import { createRequire } from "node:module";
import { dirname, join, relative } from "node:path";
import { describe, expect, it } from "vitest";
import { fontCodePoints, inUnicodeRange } from "./test/fontFile";
import urdu from "./test/urduLetters.json";

const here = new URL(".", import.meta.url).pathname;
const require = createRequire(import.meta.url);
const FAMILY = "Noto Naskh Arabic";
const wanted = [...urdu.letters, ...urdu.digits, ...urdu.punctuation, ...urdu.marks];
const hex = (ch: string) => `U+${ch.codePointAt(0)!.toString(16).toUpperCase().padStart(4, "0")}`;
const GENERIC = new Set(["serif", "sans-serif", "monospace", "cursive", "fantasy", "system-ui"]);

interface Face { family: string; weight: string; range: string | null; files: string[] }

/** A sheet or file named in an import or url(): beside `from` when relative, else from the packages. */
function located(name: string, from: string): string {
  return name.startsWith(".") ? join(dirname(from), name) : require.resolve(name);
}

/** The @font-face rules of the style sheets the entry imports, with their files. */
function importedFaces(): Face[] {
  const entry = join(here, "main.tsx");
  const sheets = [...readFileSync(entry, "utf8").matchAll(/^import "([^"]+\.css)";/gm)].map((m) => located(m[1], entry));
  return sheets.flatMap((path) =>
    [...readFileSync(path, "utf8").matchAll(/@font-face\s*\{([^}]*)\}/g)].map((m) => {
      const rule = m[1];
      return {
        family: /font-family:\s*["']?([^"';]+)/.exec(rule)?.[1] ?? "",
        weight: /font-weight:\s*(\d+)/.exec(rule)?.[1] ?? "",
        range: /unicode-range:\s*([^;]+);/.exec(rule)?.[1] ?? null,
        files: [...rule.matchAll(/url\(([^)]+)\)/g)].map((u) => located(u[1].replace(/["']/g, ""), path)),
      };
    }));
}

function* styleSheets(dir: string): Generator<string> {
  for (const name of readdirSync(dir)) {
    const path = join(dir, name);
    if (statSync(path).isDirectory()) yield* styleSheets(path);
    else if (name.endsWith(".css")) yield path;
  }
}

describe("Urdu letters", () => {
  const faces = importedFaces().filter((f) => f.family === FAMILY);
  const files = faces.flatMap((f) => f.files.map((file) => ({ face: f, file })));

  it("comes with a regular and a bold face, each in a file for every format it names", () => {
    expect(faces.every((f) => f.range !== null)).toBe(true);
    expect(faces.map((f) => f.weight).sort()).toEqual(["400", "700"]);
    for (const f of faces) expect(f.files.map((file) => file.slice(file.lastIndexOf(".")))).toEqual([".woff2", ".woff"]);
  });

  it.each(files.map(({ face, file }) => [relative(here, file).split("/").pop()!, face, file] as const))(
    "%s maps every Urdu letter, digit, mark and stop to a glyph",
    (_name, face, file) => {
      const mapped = fontCodePoints(readFileSync(file));
      expect(wanted.filter((ch) => !mapped.has(ch.codePointAt(0)!)).map(hex)).toEqual([]);
      expect(wanted.filter((ch) => !inUnicodeRange(face.range ?? "", ch.codePointAt(0)!)).map(hex)).toEqual([]);
      // The face claims none of Latin text (its spaces and digits stay with the stack's Latin font).
      expect([..."AZaz09 -.,:"].filter((ch) => inUnicodeRange(face.range ?? "", ch.codePointAt(0)!))).toEqual([]);
    },
  );

  it("is missing from the Latin face, which maps the Latin letters", () => {
    const inter = importedFaces().find((f) => f.family === "Inter" && f.weight === "400" && f.range?.includes("U+0000-00FF"));
    const mapped = fontCodePoints(readFileSync(inter!.files[0]));
    expect(["A", "z", "7"].every((ch) => mapped.has(ch.codePointAt(0)!))).toBe(true);
    expect(wanted.filter((ch) => mapped.has(ch.codePointAt(0)!))).toEqual([]);
  });

  it("is named in every font stack of every style sheet, screen and print, ahead of system and generic families", () => {
    const stacks = [...styleSheets(here)].flatMap((path) =>
      [...readFileSync(path, "utf8").replace(/@font-face\s*\{[^}]*\}/g, "").matchAll(/font-family:\s*([^;}]+)/g)]
        .map((m) => ({ at: relative(here, path), families: m[1].split(",").map((f) => f.trim().replace(/"/g, "")) })));
    expect(stacks.length).toBeGreaterThan(10);
    const misplaced = stacks.filter(({ families }) => {
      const at = families.indexOf(FAMILY);
      const firstSystem = families.findIndex((f) => GENERIC.has(f) || f.startsWith("DejaVu"));
      return at < 0 || (firstSystem >= 0 && firstSystem < at);
    });
    expect(misplaced.map((s) => `${s.at}: ${s.families.join(", ")}`)).toEqual([]);
    // On screen it comes straight after Inter.
    const body = stacks.find((s) => s.at === "styles.css" && s.families[0] === "Inter");
    expect(body?.families.slice(0, 2)).toEqual(["Inter", FAMILY]);
  });
});
