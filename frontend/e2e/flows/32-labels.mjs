// The owner prints barcode labels: the product list's button for the sizes on
// screen, 3 copies each, gives six 50 x 30 mm pages with their symbols; a
// row's button prints that size alone. The print is kept as a PDF at the
// layout's own page size (in the window: the window's own print) and as
// pictures under the output folder.
import assert from "node:assert/strict";
import { join } from "node:path";
import { assertPageMm, OUT_DIR, pdfInfo, pdfText, printToPdf, standInForPrint } from "../prints.mjs";
import { openProducts, ownerSignedIn } from "../shop.mjs";

export default async function labels(ctx) {
  const server = await ownerSignedIn(ctx);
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

  await standInForPrint(ctx);
  await list.getByTestId("list-labels").click();
  const dialog = page.getByTestId("labels-dialog");
  await dialog.getByText("2 items on screen").waitFor({ timeout: 5_000 });
  const copies = dialog.getByLabel("Copies of each");
  if (ctx.road === "browser") {
    assert.equal(await copies.evaluate((el) => el === document.activeElement), true, "the copies box has the focus");
  }
  await copies.fill("3");
  await dialog.getByText("6 labels").waitFor();
  // Printed at the layout's own page size: six pages of 50 x 30 mm.
  const pdfPath = await printToPdf(ctx, server, "labels-flow", async () => {
    await dialog.getByRole("button", { name: "Print labels" }).click();
    await dialog.waitFor({ state: "detached", timeout: 10_000 });
  });
  if (ctx.road === "browser") {
    assert.deepEqual(await page.evaluate(() => window.__printed.map((p) => p.size)), ["label"]);
  }

  const sheet = page.locator(".print-root [data-testid=label]");
  assert.equal(await sheet.count(), 6);
  // Kept out of sight on screen: read the text, not what is drawn.
  const names = await sheet.locator(".label-code").allTextContents();
  assert.deepEqual(names, ["LT0001", "LT0001", "LT0001", "LT0002", "LT0002", "LT0002"], "each size's copies come together");
  assert.equal(await sheet.locator(".label-barcode svg rect").first().count(), 1, "the symbol is drawn");
  assert.match(await sheet.first().locator(".label-price").textContent(), /1,500/);

  const pdf = pdfInfo(pdfPath);
  assert.equal(pdf.pages, 6, "one label to a page");
  assertPageMm(pdf, 50, 30, "label");
  assert.deepEqual(pdfText(pdfPath).match(/LT000\d/g), names, "every page carries its label, in order");

  if (ctx.road === "browser") {
    // The first label as the printer sees it.
    await page.emulateMedia({ media: "print" });
    const first = sheet.first();
    assert.ok(await first.isVisible(), "the label is shown in print");
    assert.equal(await page.locator("#root").isVisible(), false, "the application is hidden in print");
    const box = await first.boundingBox();
    assert.ok(box && Math.abs(box.width - (48 * 96) / 25.4) < 2 && Math.abs(box.height - (27.5 * 96) / 25.4) < 2,
      `label box ${box?.width} x ${box?.height} px`);
    await first.screenshot({ path: join(OUT_DIR, "labels-flow-label.png"), scale: "device" });
    await page.emulateMedia({ media: "screen" });
  }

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
