// The owner prints barcode labels: the product list's button for the sizes on
// screen, 3 copies each, gives six 50 x 30 mm pages with their symbols; a
// row's button prints that size alone. The print is saved as a PDF at the
// layout's own page size and as pictures under the build folder.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { dirname, join, resolve } from "node:path";
import { openProducts, ownerSignedIn } from "../shop.mjs";

const binaryArg = process.argv.slice(2).find((a) => a !== "--window");
const buildDir = dirname(resolve(binaryArg ?? "../build/qalix"));

/** The page count and page size in points that pdfinfo reads from a PDF file. */
function pdfPages(path) {
  const info = execFileSync("pdfinfo", [path], { encoding: "utf8" });
  const pages = Number(/^Pages:\s+(\d+)/m.exec(info)?.[1]);
  const m = /^Page size:\s+([\d.]+) x ([\d.]+) pts/m.exec(info);
  assert.ok(m, `pdfinfo gave no page size:\n${info}`);
  return { pages, width: Number(m[1]), height: Number(m[2]) };
}

export default async function labels(ctx) {
  // In the window a print opens the system's print dialog, and the window
  // cannot save a PDF: this flow stands in the browser's print instead.
  if (ctx.road === "window") ctx.skip("printing opens the system print dialog; the flow needs the browser's print and PDF");
  await ownerSignedIn(ctx);
  const { page } = ctx;
  await openProducts(ctx, "products", ["variants"]);
  const list = page.getByTestId("product-list");
  await list.getByTestId("product-list-empty").waitFor({ timeout: 10_000 });

  await page.getByTestId("add-product").click();
  const form = page.getByTestId("product-form");
  await form.locator('input[name="name"]').fill("Label Tee");
  await form.locator('input[name="retailPrice"]').fill("1500");
  await form.locator('input[name="option1Values"]').fill("S, M");
  await form.locator('input[name="option2Values"]').fill("");
  await form.getByTestId("make-variants").click();
  await form.getByLabel("Code (SKU) S", { exact: true }).fill("LT-S");
  await form.getByLabel("Code (SKU) M", { exact: true }).fill("LT-M");
  await form.getByLabel("Barcode S", { exact: true }).fill("LT0001");
  await form.getByLabel("Barcode M", { exact: true }).fill("LT0002");
  await form.getByRole("button", { name: "Save" }).click();
  await form.waitFor({ state: "detached", timeout: 10_000 });
  const rows = list.getByTestId("product-row");
  await rows.filter({ hasText: "(M)" }).waitFor({ timeout: 10_000 });

  // The browser's own print stands in for the window's: record what it was handed.
  await page.evaluate(() => {
    window.__printed = [];
    window.print = () => {
      const root = document.querySelector(".print-root");
      window.__printed.push({ size: root?.dataset.printSize, labels: root?.querySelectorAll("[data-testid=label]").length });
    };
  });

  await list.getByTestId("list-labels").click();
  const dialog = page.getByTestId("labels-dialog");
  await dialog.getByText("2 items on screen").waitFor({ timeout: 5_000 });
  const copies = dialog.getByLabel("Copies of each");
  assert.equal(await copies.evaluate((el) => el === document.activeElement), true, "the copies box has the focus");
  await copies.fill("3");
  await dialog.getByText("6 labels").waitFor();
  await dialog.getByRole("button", { name: "Print labels" }).click();
  await dialog.waitFor({ state: "detached", timeout: 10_000 });
  assert.deepEqual(await page.evaluate(() => window.__printed), [{ size: "label", labels: 6 }]);

  const sheet = page.locator(".print-root [data-testid=label]");
  assert.equal(await sheet.count(), 6);
  // Kept out of sight on screen: read the text, not what is drawn.
  const names = await sheet.locator(".label-code").allTextContents();
  assert.deepEqual(names, ["LT0001", "LT0001", "LT0001", "LT0002", "LT0002", "LT0002"], "each size's copies come together");
  assert.equal(await sheet.locator(".label-barcode svg rect").first().count(), 1, "the symbol is drawn");
  assert.match(await sheet.first().locator(".label-price").textContent(), /1,500/);

  // Printed at the layout's own page size: six pages of 50 x 30 mm (141.7 x 85 pt).
  const pdfPath = join(buildDir, "labels-flow.pdf");
  await page.pdf({ path: pdfPath, preferCSSPageSize: true, printBackground: true });
  const pdf = pdfPages(pdfPath);
  assert.equal(pdf.pages, 6, "one label to a page");
  assert.ok(Math.abs(pdf.width - 141.7) < 1 && Math.abs(pdf.height - 85.0) < 1, `page size ${pdf.width} x ${pdf.height} pt`);
  const text = execFileSync("pdftotext", ["-layout", pdfPath, "-"], { encoding: "utf8" });
  assert.deepEqual(text.match(/LT000\d/g), names, "every page carries its label, in order");
  // The first page as the printer gets it, at 300 dpi.
  execFileSync("pdftoppm", ["-png", "-r", "300", "-f", "1", "-l", "1", "-singlefile", pdfPath, join(buildDir, "labels-flow-page")]);

  // The first label as the printer sees it.
  await page.emulateMedia({ media: "print" });
  const first = sheet.first();
  assert.ok(await first.isVisible(), "the label is shown in print");
  assert.equal(await page.locator("#root").isVisible(), false, "the application is hidden in print");
  const box = await first.boundingBox();
  assert.ok(box && Math.abs(box.width - (48 * 96) / 25.4) < 2 && Math.abs(box.height - (28 * 96) / 25.4) < 2,
    `label box ${box?.width} x ${box?.height} px`);
  await first.screenshot({ path: join(buildDir, "labels-flow.png"), scale: "device" });
  await page.emulateMedia({ media: "screen" });

  // One row's button: that size alone, without the price.
  await rows.filter({ hasText: "(S)" }).getByTestId("row-labels").click();
  await dialog.getByText("Label Tee").waitFor();
  await dialog.getByLabel("Show the price").uncheck();
  await dialog.getByRole("button", { name: "Print labels" }).click();
  await dialog.waitFor({ state: "detached", timeout: 10_000 });
  assert.equal(await sheet.count(), 1);
  assert.equal(await sheet.locator(".label-price").count(), 0, "no price when it is unticked");
  assert.equal(await sheet.locator(".label-code").textContent(), "LT0001");
  assert.deepEqual(ctx.pageErrors, [], "the page threw");
}
