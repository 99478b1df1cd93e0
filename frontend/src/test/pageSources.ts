// The page's own sources, read as text, for the tests that find what a rule
// must hold (every money box, every kept form's box) from the code itself
// rather than from a list written by hand.
import { readdirSync, readFileSync, statSync } from "node:fs";
import { dirname, join, relative, resolve } from "node:path";
import { fileURLToPath } from "node:url";

// Node's own reading of the module's address: a test in the page's
// environment has a URL class of its own that does not read file addresses.
export const srcDir = resolve(dirname(fileURLToPath(import.meta.url)), "..");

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

/** Every source of the page (tests, generated bindings and test helpers aside), by its path under src/. */
export const files = new Map([...sources(srcDir)].map((path) => [relative(srcDir, path), readFileSync(path, "utf8")]));


/** Each JSX element `<tag …>` of `source`: its whole opening tag, braces and arrows included. */
export function elements(source: string, tag: string): string[] {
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
export function attribute(tag: string, name: string): string {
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
export function importsOf(file: string): string[] {
  const out: string[] = [];
  for (const m of files.get(file)!.matchAll(/from\s+"(\.{1,2}\/[^"]+)"/g)) {
    const base = join(dirname(file), m[1]);
    const hit = [base, `${base}.ts`, `${base}.tsx`, join(base, "index.ts")].find((f) => files.has(f));
    if (hit) out.push(hit);
  }
  return out;
}
