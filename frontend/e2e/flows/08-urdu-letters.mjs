// Every letter of Urdu is drawn with a glyph, not a box, in every font stack
// the page's style sheets use, on screen and on prints: each letter, digit
// and stop is drawn on a canvas in each stack and compared with the drawing
// of a code point no font has (the missing-glyph box of that stack).
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";

const urdu = JSON.parse(readFileSync(new URL("../../src/test/urduLetters.json", import.meta.url), "utf8"));
const wanted = [...urdu.letters, ...urdu.digits, ...urdu.punctuation];

export default async function urduLetters(ctx) {
  const server = await ctx.fresh();
  const { page } = ctx;
  await page.goto(server.url);
  await page.locator("#root > *").first().waitFor({ timeout: 15_000 });

  const drawn = await page.evaluate(async (letters) => {
    const stacks = new Set();
    const walk = (rules) => {
      for (const rule of rules) {
        // Style rules only: a @font-face rule names one face, not a stack.
        if (rule instanceof CSSStyleRule && rule.style.fontFamily) stacks.add(rule.style.fontFamily);
        if (rule.cssRules) walk(rule.cssRules);
      }
    };
    for (const sheet of document.styleSheets) walk(sheet.cssRules);
    const text = letters.join("");
    for (const weight of ["400", "700"]) await document.fonts.load(`${weight} 32px "Noto Naskh Arabic"`, text);

    const canvas = document.createElement("canvas");
    canvas.width = 96;
    canvas.height = 96;
    const g = canvas.getContext("2d", { willReadFrequently: true });
    // A drawing as its inked pixels: how many, and a hash of where.
    const draw = (font, ch) => {
      g.clearRect(0, 0, 96, 96);
      g.font = font;
      g.fillStyle = "#000";
      g.fillText(ch, 24, 64);
      const px = g.getImageData(0, 0, 96, 96).data;
      let ink = 0, hash = 0;
      for (let i = 3; i < px.length; i += 4) {
        if (px[i] > 0) {
          ink += 1;
          hash = (Math.imul(hash, 31) + i * 7 + px[i]) >>> 0;
        }
      }
      return `${ink}:${hash}`;
    };
    const out = [];
    for (const stack of stacks) {
      for (const weight of ["400", "700"]) {
        const font = `${weight} 40px ${stack}`;
        // U+0378 is assigned to nothing: every font draws it as its missing-glyph box.
        const box = draw(font, "\u0378");
        // So is U+0379: the same box, or the comparison below would find no box at all.
        const sameBox = draw(font, "\u0379") === box;
        const boxes = letters.filter((ch) => {
          const d = draw(font, ch);
          return d === box || d.startsWith("0:");
        });
        out.push({ font, box, sameBox, boxes });
      }
    }
    return out;
  }, wanted);

  assert.ok(drawn.length >= 10, `the page's font stacks: ${drawn.map((d) => d.font).join(" | ")}`);
  for (const d of drawn) {
    assert.ok(!d.box.startsWith("0:") && d.sameBox, `the missing-glyph box draws, one for every missing letter, in ${d.font}`);
    assert.deepEqual(d.boxes.map((ch) => `U+${ch.codePointAt(0).toString(16).toUpperCase()} ${ch}`), [],
      `drawn as a box in ${d.font}`);
  }
}
