// The page draws every letter of Urdu, on screen and on prints, with fonts it
// carries itself: the entry imports a regular and a bold face of Noto Naskh
// Arabic, each file of those faces maps every Urdu letter, digit, mark and
// stop to a glyph (Inter, the Latin face, maps none of them: that is why the
// second face is there), and every font stack of every style sheet names it.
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

interface Face { css: string; weight: string; range: string | null; files: string[] }

/** The @font-face rules of the style sheets the entry imports from `pkg`, with their files. */
function importedFaces(pkg: string): Face[] {
  const entry = readFileSync(join(here, "main.tsx"), "utf8");
  const sheets = [...entry.matchAll(new RegExp(`^import "(${pkg}/[^"]+\\.css)";`, "gm"))].map((m) => m[1]);
  return sheets.flatMap((sheet) => {
    const path = require.resolve(sheet);
    const css = readFileSync(path, "utf8");
    return [...css.matchAll(/@font-face\s*\{([^}]*)\}/g)].map((m) => {
      const rule = m[1];
      return {
        css: sheet,
        weight: /font-weight:\s*(\d+)/.exec(rule)?.[1] ?? "",
        range: /unicode-range:\s*([^;]+);/.exec(rule)?.[1] ?? null,
        files: [...rule.matchAll(/url\(([^)]+)\)/g)].map((u) => join(dirname(path), u[1].replace(/["']/g, ""))),
      };
    });
  });
}

function* styleSheets(dir: string): Generator<string> {
  for (const name of readdirSync(dir)) {
    const path = join(dir, name);
    if (statSync(path).isDirectory()) yield* styleSheets(path);
    else if (name.endsWith(".css")) yield path;
  }
}

describe("Urdu letters", () => {
  const faces = importedFaces("@fontsource/noto-naskh-arabic");
  const files = faces.flatMap((f) => f.files.map((file) => ({ face: f, file })));

  it("comes with a regular and a bold face, each in a file for every format it names", () => {
    expect(faces.map((f) => f.weight).sort()).toEqual(["400", "700"]);
    for (const f of faces) expect(f.files.map((file) => file.slice(file.lastIndexOf(".")))).toEqual([".woff2", ".woff"]);
  });

  it.each(files.map(({ face, file }) => [relative(here, file).split("/").pop()!, face, file] as const))(
    "%s maps every Urdu letter, digit, mark and stop to a glyph",
    (_name, face, file) => {
      const mapped = fontCodePoints(readFileSync(file));
      expect(wanted.filter((ch) => !mapped.has(ch.codePointAt(0)!)).map(hex)).toEqual([]);
      if (face.range !== null) expect(wanted.filter((ch) => !inUnicodeRange(face.range!, ch.codePointAt(0)!)).map(hex)).toEqual([]);
    },
  );

  it("is missing from the Latin face, which maps the Latin letters", () => {
    const inter = importedFaces("@fontsource/inter").find((f) => f.weight === "400" && f.range?.includes("U+0000-00FF"));
    const mapped = fontCodePoints(readFileSync(inter!.files[0]));
    expect(["A", "z", "7"].every((ch) => mapped.has(ch.codePointAt(0)!))).toBe(true);
    expect(wanted.filter((ch) => mapped.has(ch.codePointAt(0)!))).toEqual([]);
  });

  it("is named in every font stack of every style sheet, screen and print", () => {
    const stacks = [...styleSheets(here)].flatMap((path) =>
      [...readFileSync(path, "utf8").matchAll(/font-family:\s*([^;}]+)/g)].map((m) => ({ at: relative(here, path), stack: m[1] })));
    expect(stacks.length).toBeGreaterThan(10);
    expect(stacks.filter((s) => !s.stack.includes(`"${FAMILY}"`)).map((s) => `${s.at}: ${s.stack}`)).toEqual([]);
    // On screen it comes straight after Inter, before any system font that holds only some of the letters.
    const body = stacks.find((s) => s.at === "styles.css" && s.stack.startsWith('"Inter"'));
    expect(body?.stack.split(",").map((f) => f.trim()).slice(0, 2)).toEqual(['"Inter"', `"${FAMILY}"`]);
  });
});
