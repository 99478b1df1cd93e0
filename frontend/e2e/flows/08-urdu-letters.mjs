// Every letter of Urdu is drawn with a glyph, not a box, in every font stack
// the page's style sheets use, on screen and on prints, regular and bold:
// each letter, digit and stop is laid out on the page and drawn on a canvas
// in each stack and compared with a code point no font has (the stack's
// missing-glyph box).
import assert from "node:assert/strict";
import { readdirSync, readFileSync, statSync } from "node:fs";
import { join } from "node:path";
import { fileURLToPath } from "node:url";

const src = fileURLToPath(new URL("../../src/", import.meta.url));
const urdu = JSON.parse(readFileSync(join(src, "test/urduLetters.json"), "utf8"));
const wanted = [...urdu.letters, ...urdu.digits, ...urdu.punctuation];

/** Every font stack the source style sheets write (the screens' own sheets load only with their screens). */
function sourceStacks(dir = src) {
  return readdirSync(dir).flatMap((name) => {
    const path = join(dir, name);
    if (statSync(path).isDirectory()) return sourceStacks(path);
    if (!name.endsWith(".css")) return [];
    const css = readFileSync(path, "utf8").replace(/@font-face\s*\{[^}]*\}/g, "");
    return [...css.matchAll(/font-family:\s*([^;}]+)/g)].map((m) => m[1].trim());
  });
}

export default async function urduLetters(ctx) {
  const server = await ctx.fresh();
  const { page } = ctx;
  await page.goto(server.url);
  await page.locator("#root > *").first().waitFor({ timeout: 15_000 });

  const drawn = await page.evaluate(async ([letters, written]) => {
    const stacks = new Set(written);
    const walk = (rules) => {
      for (const rule of rules) {
        // Style rules only: a @font-face rule names one face, not a stack.
        if (rule instanceof CSSStyleRule && rule.style.fontFamily && rule.style.fontFamily !== "inherit") {
          stacks.add(rule.style.fontFamily);
        }
        if (rule.cssRules) walk(rule.cssRules);
      }
    };
    for (const sheet of document.styleSheets) walk(sheet.cssRules);
    const fonts = [...stacks].flatMap((stack) => ["400", "700"].map((weight) => ({ stack, weight })));

    // On the page, as text is laid out: the letters as one line in each
    // stack take exactly the width they take in Noto Naskh Arabic alone, so
    // every one of them is drawn by that face (none as a box, none by a
    // system font holding only some of them, which would also split the
    // joined letters). The faces load as the page asks for them, as they
    // would on any screen.
    const line = letters.join("");
    const sheet = document.createElement("div");
    sheet.style.cssText = "position:absolute;left:0;top:0;font-size:40px;white-space:nowrap";
    const span = (family, weight) => {
      const s = document.createElement("span");
      s.style.fontFamily = family;
      s.style.fontWeight = weight;
      s.textContent = line;
      sheet.appendChild(s);
      sheet.appendChild(document.createElement("br"));
      return s;
    };
    const settled = async () => {
      await document.fonts.ready;
      await new Promise((r) => setTimeout(r, 500));
      await document.fonts.ready;
    };
    const width = (s) => s.getBoundingClientRect().width;
    const spans = fonts.map(({ stack, weight }) => span(stack, weight));
    document.body.appendChild(sheet);
    await settled();
    const widths = spans.map(width);
    // The face alone, laid out only now, so that it cannot be what loaded the face for the stacks.
    const reference = { 400: span('"Noto Naskh Arabic"', "400"), 700: span('"Noto Naskh Arabic"', "700") };
    await settled();
    const laidOut = widths.map((w, n) => ({ width: w, reference: width(reference[fonts[n].weight]) }));
    sheet.remove();

    // On a canvas, as prints and pictures draw text: a letter whose pixels are the box's is that box.
    const canvas = document.createElement("canvas");
    canvas.width = 96;
    canvas.height = 96;
    const g = canvas.getContext("2d", { willReadFrequently: true });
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
    return fonts.map(({ stack, weight }, n) => {
      const font = `${weight} 40px ${stack}`;
      const box = draw(font, "\u0378");
      return {
        font,
        box,
        // The two unassigned code points draw the same box, or no comparison with it would find a box.
        sameBox: draw(font, "\u0379") === box,
        ...laidOut[n],
        onCanvas: letters.filter((ch) => {
          const d = draw(font, ch);
          return d === box || d.startsWith("0:");
        }),
      };
    });
  }, [wanted, sourceStacks()]);

  assert.ok(drawn.length >= 2 * new Set(sourceStacks()).size, `the page's font stacks: ${drawn.map((d) => d.font).join(" | ")}`);
  const named = (chars) => chars.map((ch) => `U+${ch.codePointAt(0).toString(16).toUpperCase()} ${ch}`);
  for (const d of drawn) {
    assert.ok(!d.box.startsWith("0:") && d.sameBox, `the missing-glyph box draws, one for every missing letter, in ${d.font}`);
    assert.ok(d.reference > 0 && d.width === d.reference,
      `on the page the letters take ${d.width} px in ${d.font}, ${d.reference} px in Noto Naskh Arabic alone`);
    assert.deepEqual(named(d.onCanvas), [], `drawn as a box on a canvas in ${d.font}`);
  }
}
