// Prints as the printer gets them, on either road: in the browser the page's
// own print is stood in for and Chromium writes the print container as a PDF
// at its page rule's size; in the window the program itself prints to the
// PDF file its environment names (QALIX_PRINT_TO_FILE, see run.mjs). Either
// way the flow gets a PDF file to read with pdfinfo and pdftotext, and the
// files are kept under the output folder for a person to look at.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { copyFileSync, existsSync, mkdirSync, rmSync } from "node:fs";
import { dirname, join, resolve } from "node:path";

const args = process.argv.slice(2);
const binaryArg = args.find((a) => a !== "--window");
const road = args.includes("--window") ? "window" : "browser";
/**
 * Where flows leave their prints and pictures: QALIX_E2E_OUT, else "e2e-out/<road>"
 * beside the program. The flows read back what they leave there, and the two roads
 * run side by side over the same program, so each road has a folder of its own.
 */
export const OUT_DIR = process.env.QALIX_E2E_OUT ?? join(dirname(resolve(binaryArg ?? "../build/qalix")), "e2e-out", road);

/** The page count and the first page's size in points that pdfinfo reads from a PDF file. */
export function pdfInfo(path) {
  const info = execFileSync("pdfinfo", [path], { encoding: "utf8" });
  const pages = Number(/^Pages:\s+(\d+)/m.exec(info)?.[1]);
  const m = /^Page size:\s+([\d.]+) x ([\d.]+) pts/m.exec(info);
  assert.ok(m, `pdfinfo gave no page size:\n${info}`);
  return { pages, width: Number(m[1]), height: Number(m[2]) };
}

/** The text of a PDF file, laid out. */
export function pdfText(path) {
  return execFileSync("pdftotext", ["-layout", path, "-"], { encoding: "utf8" });
}

/**
 * Whether a PDF's text shows `wanted`. Punctuation is compared as spacing:
 * the window's print engine writes some signs ("-", "/", ":") as glyphs that
 * pdftotext reads back as spaces, while letters and digits come back as set.
 */
export function pdfShows(text, wanted) {
  const plain = (s) => s.replace(/[^\p{L}\p{N}]+/gu, " ").trim();
  return plain(text).includes(plain(wanted));
}

/**
 * Where `word` first stands on a PDF's first page: its box in points from
 * the page's top left corner (pdftotext -bbox), or null when it is not there.
 */
export function pdfWordBox(path, word) {
  const html = execFileSync("pdftotext", ["-bbox", "-f", "1", "-l", "1", path, "-"], { encoding: "utf8" });
  for (const m of html.matchAll(/<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)<\/word>/g)) {
    if (m[5] === word) return { xMin: Number(m[1]), yMin: Number(m[2]), xMax: Number(m[3]), yMax: Number(m[4]) };
  }
  return null;
}

/** Millimetres in PDF points. */
export const mmToPt = (mm) => (mm * 72) / 25.4;

/** Asserts a page size in millimetres (height null: any). */
export function assertPageMm(info, widthMm, heightMm, what) {
  const ok = Math.abs(info.width - mmToPt(widthMm)) < 1.5 && (heightMm === null || Math.abs(info.height - mmToPt(heightMm)) < 1.5);
  assert.ok(ok, `${what}: page ${info.width} x ${info.height} pt, wanted ${widthMm} x ${heightMm ?? "any"} mm`);
}

/** Records what the page hands to the browser's print (browser road only). */
export async function standInForPrint(ctx) {
  if (ctx.road === "window") return;
  await ctx.page.evaluate(() => {
    window.__printed = [];
    window.print = () => {
      const root = document.querySelector(".print-root");
      window.__printed.push({ size: root?.dataset.printSize, paper: root?.dataset.paperMm });
    };
  });
}

/**
 * Runs `action` (which makes the page print once) and answers the PDF of that
 * print, saved as OUT_DIR/<name>.pdf, with a picture of its first page beside
 * it (<name>.png, 150 dpi). `server` is what ctx.fresh() answered.
 */
export async function printToPdf(ctx, server, name, action) {
  mkdirSync(OUT_DIR, { recursive: true });
  const pdf = join(OUT_DIR, `${name}.pdf`);
  rmSync(pdf, { force: true });
  if (ctx.road === "window") {
    rmSync(server.printFile, { force: true });
    await action();
    for (const end = Date.now() + 20_000; !existsSync(server.printFile); ) {
      assert.ok(Date.now() < end, "the window printed no file within 20 s");
      await new Promise((r) => setTimeout(r, 100));
    }
    copyFileSync(server.printFile, pdf);
  } else {
    const before = await ctx.page.evaluate(() => window.__printed.length);
    await action();
    await ctx.page.waitForFunction((n) => window.__printed.length > n, before, { timeout: 10_000 });
    await ctx.page.pdf({ path: pdf, preferCSSPageSize: true, printBackground: true });
  }
  execFileSync("pdftoppm", ["-png", "-r", "150", "-f", "1", "-l", "1", "-singlefile", pdf, join(OUT_DIR, name)]);
  return pdf;
}
