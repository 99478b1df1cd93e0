// The window prints on the paper the page names: for each print size the
// page's print container says its paper in millimetres (data-paper-mm, as
// the print host writes it) and `print_window` makes a PDF of exactly that
// page size, the 80 mm roll and the 70 x 50 mm sticker as custom sizes, A4
// turned on its side as landscape. The margins the container names
// (data-margin-mm) are the printed page's: the content starts inside them.
import assert from "node:assert/strict";
import { assertPageMm, mmToPt, pdfInfo, pdfText, pdfWordBox, printToPdf } from "../prints.mjs";
import { mustCall, ownerSignedIn } from "../shop.mjs";

export default async function windowPaper(ctx) {
  if (ctx.road !== "window") ctx.skip("the paper is chosen by the window shell; the browser road has no window to print");
  const server = await ownerSignedIn(ctx);
  const { page } = ctx;
  for (const [size, width, height] of [["thermal80", 80, 123], ["sticker", 70, 50], ["label", 50, 30], ["a6", 105, 148],
    ["a5", 148, 210], ["a4", 210, 297], ["a4l", 297, 210]]) {
    await page.evaluate(([s, w, h]) => {
      document.querySelector(".print-root")?.remove();
      const root = document.createElement("div");
      root.className = `print-root print-${s}`;
      root.dataset.printSize = s;
      root.dataset.paperMm = `${w}x${h}`;
      root.dataset.marginMm = "4x6";
      root.innerHTML = `<style>@page { size: ${w}mm ${h}mm; margin: 4mm 6mm; }</style><div>Paper ${s}</div>`;
      document.body.appendChild(root);
    }, [size, width, height]);
    const pdf = await printToPdf(ctx, server, `window-paper-${size}`, () => mustCall(page, "print_window"));
    const info = pdfInfo(pdf);
    assertPageMm(info, width, height, size);
    assert.equal(info.pages, 1, `${size}: one page`);
    assert.ok(pdfText(pdf).includes(`Paper ${size}`), `${size}: the container is what prints`);
    // The first word sits just inside the 6 mm left and the 4 mm top margin.
    const box = pdfWordBox(pdf, "Paper");
    assert.ok(box, `${size}: the word is on the page`);
    assert.ok(box.xMin >= mmToPt(6) - 1 && box.xMin < mmToPt(8), `${size}: the text starts ${box.xMin} pt from the left`);
    assert.ok(box.yMin >= mmToPt(4) - 1 && box.yMin < mmToPt(8), `${size}: the text starts ${box.yMin} pt from the top`);
  }
}
