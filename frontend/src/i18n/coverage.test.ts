// Every message key the back end can send must have a text: the full list of
// error keys the interface defines, and every "errors.*" / "pos.*" literal
// that appears in the C++ sources (so a new key without a text fails here).
import { readdirSync, readFileSync, statSync } from "node:fs";
import { join } from "node:path";
import { describe, expect, it } from "vitest";
import { en } from "./en";
import { hasText } from "./i18n";

const here = new URL(".", import.meta.url).pathname;
const backendSrc = join(here, "../../../src");

function* sourceFiles(dir: string): Generator<string> {
  let names: string[] = [];
  try {
    names = readdirSync(dir);
  } catch {
    return;
  }
  for (const name of names) {
    const path = join(dir, name);
    if (statSync(path).isDirectory()) yield* sourceFiles(path);
    else if (/\.(cpp|h|hpp|cc)$/.test(name)) yield path;
  }
}

function keysInBackend(): Set<string> {
  const keys = new Set<string>();
  for (const file of sourceFiles(backendSrc)) {
    for (const m of readFileSync(file, "utf8").matchAll(/"((?:errors|pos)\.[A-Za-z0-9_.]+)"/g)) keys.add(m[1]);
  }
  return keys;
}

describe("message keys", () => {
  const listed = readFileSync(join(here, "backend-error-keys.txt"), "utf8").split("\n").filter(Boolean);

  it("has a text for every error key of the interface, and none that nothing sends", () => {
    expect(listed.length).toBe(208);
    expect(listed.filter((k) => !hasText(k))).toEqual([]);
    const sent = new Set([...listed, ...keysInBackend()]);
    expect(Object.keys(en.errors).map((k) => "errors." + k).filter((k) => !sent.has(k))).toEqual([]);
  });

  it("has a text for every message key literal in the back end's sources", () => {
    const found = keysInBackend();
    expect([...found].filter((k) => !hasText(k))).toEqual([]);
  });

  it("has the bill warnings and the report column labels", () => {
    for (const k of ["pos.lowStockWarning", "pos.expiredStockWarning", "pos.serialsNeeded", "pos.odometerBack", "pos.mustPayInFull",
      "pos.creditSalesOff"]) {
      expect(hasText(k)).toBe(true);
    }
    expect(Object.keys(en.reports.cols).length).toBe(86);
  });
});
