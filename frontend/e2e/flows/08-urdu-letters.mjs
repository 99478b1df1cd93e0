// Every letter of Urdu is drawn with a glyph, not a box, in every font stack
// the page's style sheets use, on screen and on prints, regular and bold:
// each letter, digit and stop is laid out on the page in each stack and held
// to the width it takes in the face alone, and drawn on a canvas and
// compared with a code point no font has (the stack's missing-glyph box).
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
  const written = sourceStacks();

  // The stacks: those the source sheets write and those the page has loaded.
  const fonts = await page.evaluate((stacksWritten) => {
    const stacks = new Set(stacksWritten);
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
    return [...stacks].flatMap((stack) => ["400", "700"].map((weight) => ({ stack, weight })));
  }, written);
  assert.ok(fonts.length >= 2 * new Set(written).size, `the page's font stacks: ${fonts.map((f) => f.stack).join(" | ")}`);

  // On the page, as text is laid out: the letters as one line in each stack
  // take exactly the width they take in Noto Naskh Arabic alone, so every
  // one of them is drawn by that face (none as a box, none by a system font
  // holding only some of them, which would also split the joined letters).
  // Each stack is asked to load the faces it needs for these letters, and
  // the widths are taken once those loads have ended (however slowly the
  // machine reads the files): a fallback drawn while the face was still on
  // its way is not a missing letter. The face alone is laid out and loaded
  // only afterwards, so it cannot be what the stacks were measured with.
  const laidOut = await page.evaluate(async ([letters, list]) => {
    const line = letters.join("");
    const sheet = document.createElement("div");
    sheet.style.cssText = "position:absolute;left:0;top:0;font-size:40px;white-space:nowrap";
    document.body.appendChild(sheet);
    const span = (family, weight) => {
      const s = document.createElement("span");
      s.style.fontFamily = family;
      s.style.fontWeight = weight;
      s.textContent = line;
      sheet.appendChild(s);
      sheet.appendChild(document.createElement("br"));
      return s;
    };
    // Ends once every face the fonts need for the line has loaded (or
    // failed to: a face that cannot load draws nothing and the widths
    // differ), and the page has laid the line out again with them.
    const loaded = async (faces) => {
      await Promise.all(faces.map(({ stack, weight }) => document.fonts.load(`${weight} 40px ${stack}`, line)));
      await document.fonts.ready;
      await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
    };
    const width = (s) => s.getBoundingClientRect().width;
    const spans = list.map(({ stack, weight }) => span(stack, weight));
    await loaded(list);
    const widths = spans.map(width);
    const alone = { 400: span('"Noto Naskh Arabic"', "400"), 700: span('"Noto Naskh Arabic"', "700") };
    await loaded(["400", "700"].map((weight) => ({ stack: '"Noto Naskh Arabic"', weight })));
    const out = widths.map((w, n) => ({ width: w, alone: width(alone[list[n].weight]) }));
    sheet.remove();
    return out;
  }, [wanted, fonts]);

  const named = (chars) => chars.map((ch) => `U+${ch.codePointAt(0).toString(16).toUpperCase()} ${ch}`);
  for (const [n, { stack, weight }] of fonts.entries()) {
    const font = `${weight} 40px ${stack}`;
    const { width, alone } = laidOut[n];
    assert.ok(alone > 0 && width === alone, `on the page the letters take ${width} px in ${font}, ${alone} px in the face alone`);

    // On a canvas, as pictures of text are drawn: a letter whose pixels are
    // those of U+0378, a code point assigned to nothing, is the stack's
    // missing-glyph box.
    const drawn = await page.evaluate(([letters, f]) => {
      const canvas = document.createElement("canvas");
      canvas.width = 96;
      canvas.height = 96;
      const g = canvas.getContext("2d", { willReadFrequently: true });
      const draw = (ch) => {
        g.clearRect(0, 0, 96, 96);
        g.font = f;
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
      const box = draw("\u0378");
      return {
        // U+0379 draws the same box, or no comparison with it would find a box.
        box: box.startsWith("0:") ? "" : box,
        sameBox: draw("\u0379") === box,
        boxes: letters.filter((ch) => {
          const d = draw(ch);
          return d === box || d.startsWith("0:");
        }),
      };
    }, [wanted, font]);
    assert.ok(drawn.box !== "" && drawn.sameBox, `the missing-glyph box draws, one for every missing letter, in ${font}`);
    assert.deepEqual(named(drawn.boxes), [], `drawn as a box on a canvas in ${font}`);
  }
}
