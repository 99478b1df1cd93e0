// The colour variables: every colour a style sheet or a screen uses is a
// var(--name) defined once, in the theme block of styles.css; no use carries a
// fallback of its own (a fallback behind a defined name is dead, and one
// behind an undefined name is a second colour nobody chose), and no colour is
// written out anywhere else.
import { readdirSync, readFileSync, statSync } from "node:fs";
import { join, relative } from "node:path";
import { describe, expect, it } from "vitest";

const here = new URL(".", import.meta.url).pathname;

function* styleAndScreenFiles(dir: string): Generator<string> {
  for (const name of readdirSync(dir)) {
    const path = join(dir, name);
    if (statSync(path).isDirectory()) {
      if (name !== "generated") yield* styleAndScreenFiles(path);
    } else if (/\.(css|tsx?)$/.test(name) && !/\.test\.tsx?$/.test(name)) {
      yield path;
    }
  }
}

/** The names the theme block (":root { … }" at the top of styles.css) defines, each as often as it is defined. */
function themeNames(css: string): string[] {
  const block = /:root\s*\{([^}]*)\}/.exec(css)?.[1] ?? "";
  return [...block.matchAll(/(--[a-z0-9-]+)\s*:/g)].map((m) => m[1]);
}

/** Each var(…) use in `text`: the name and whether it carries a fallback. */
function uses(text: string): { name: string; fallback: boolean }[] {
  return [...text.matchAll(/var\(\s*(--[a-z0-9-]+)\s*(,)?/g)].map((m) => ({ name: m[1], fallback: m[2] !== undefined }));
}

/** The text of `css` without its theme block. */
function withoutTheme(css: string): string {
  return css.replace(/:root\s*\{[^}]*\}/, "");
}

/** Colours written out in `text`: hex, rgb(a), hsl(a), and the named colours a style would use. */
function literalColours(text: string): string[] {
  const hex = [...text.matchAll(/(?<![\w&])#[0-9a-fA-F]{3,8}\b/g)].map((m) => m[0]);
  const functional = [...text.matchAll(/\b(?:rgba?|hsla?)\([^)]*\)/g)].map((m) => m[0]);
  const named = [...text.matchAll(/(?:color|background|border[a-z-]*|fill|stroke|outline|box-shadow)\s*:[^;{}]*?\b(white|black|red|green|blue|gr[ae]y|orange|yellow)\b/gi)]
    .map((m) => m[1]);
  return [...hex, ...functional, ...named];
}

// Values that are colours but not styles: the colour a new category is given
// (stored with the category, and the person may change it) and the example
// in the colour box's message.
const notStyles = new Set(["products/CategoriesTab.tsx: #1F2A66", "i18n/en/errors.ts: #1F2A66"]);

describe("colour variables", () => {
  const theme = themeNames(readFileSync(join(here, "styles.css"), "utf8"));
  const found = [...styleAndScreenFiles(here)].flatMap((path) =>
    uses(readFileSync(path, "utf8")).map((u) => ({ ...u, at: relative(here, path) })));

  it("reads the theme and the uses", () => {
    expect(theme).toContain("--danger");
    expect(found.length).toBeGreaterThan(100);
  });

  it("defines every name in use once, in the theme block", () => {
    expect(theme.filter((n, i) => theme.indexOf(n) !== i)).toEqual([]);
    expect(found.filter((u) => !theme.includes(u.name)).map((u) => `${u.at}: ${u.name}`)).toEqual([]);
  });

  it("gives no use a fallback colour of its own", () => {
    expect(found.filter((u) => u.fallback).map((u) => `${u.at}: ${u.name}`)).toEqual([]);
  });

  it("writes no colour out beside the theme block", () => {
    const literal = [...styleAndScreenFiles(here)].flatMap((path) => {
      const text = readFileSync(path, "utf8");
      const at = relative(here, path);
      return literalColours(at === "styles.css" ? withoutTheme(text) : text).map((c) => `${at}: ${c}`);
    });
    expect(literal.filter((l) => !notStyles.has(l))).toEqual([]);
  });

  it("finds a colour written out", () => {
    expect(literalColours(".a { color: #2e7d32; border: 1px solid rgba(0, 0, 0, 0.1); background: white }"))
      .toEqual(["#2e7d32", "rgba(0, 0, 0, 0.1)", "white"]);
    expect(literalColours("<path fill=\"#fff\" />")).toEqual(["#fff"]);
    expect(literalColours("const a = 1; // row #12 &#123;")).toEqual([]);
  });
});
