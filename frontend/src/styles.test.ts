// The colour variables: every var(--name) a style sheet or a screen uses is
// defined once, in the theme block of styles.css, and no use carries a
// fallback of its own (a fallback behind a defined name is dead, and one
// behind an undefined name is a second colour nobody chose).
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
});
