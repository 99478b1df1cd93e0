// A saved sale printed from its invoice view in every size: the roll receipt
// is 80 mm wide, A5 (the shop's size), A4 and A6 are their sheets, each shows
// the shop, the invoice number and the total, and the receipt's QR symbol
// reads back as the invoice's signed code. In the window the program prints
// itself (on the paper the page names); the prints and their pictures stay
// in the output folder (receipt.png, invoice-a5.png) for a person to see.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { join } from "node:path";
import { assertPageMm, OUT_DIR, pdfInfo, pdfShows, pdfText, printToPdf, standInForPrint } from "../prints.mjs";
import { cashSale, needSalesCommands, stockItem } from "../sales.mjs";
import { ownerSignedIn } from "../shop.mjs";

export default async function invoicePrints(ctx) {
  const server = await ownerSignedIn(ctx);
  const { page } = ctx;
  await needSalesCommands(ctx, ["save_product", "search_products", "pos_context", "save_invoice", "get_invoice", "list_returns"]);
  const oil = await stockItem(page, "Print Oil 4L", "PO-4", 250_000);
  const filter = await stockItem(page, "Print Filter", "PF-1", 100_000);
  const view = await cashSale(page, [{ variantId: oil, qty: 2, pricePaisa: 250_000 }, { variantId: filter, qty: 1, pricePaisa: 100_000 }]);
  const no = view.invoice.invoiceNo;
  assert.ok(view.qrSvg.includes("<svg"), "the saved invoice carries its QR symbol");

  await page.goto(new URL(`#/sales?open=${view.invoice.id}`, page.url()).href);
  await page.reload();
  const dialog = page.getByTestId("invoice-view");
  await dialog.getByTestId("invoice-screen").waitFor({ timeout: 15_000 });
  await standInForPrint(ctx);

  const sizes = [
    ["Receipt (80 mm)", "receipt", 80, null],
    ["Print", "invoice-a5", 148, 210],
    ["A4", "invoice-a4", 210, 297],
    ["A6", "invoice-a6", 105, 148],
  ];
  const pdfs = {};
  for (const [button, name, width, height] of sizes) {
    const pdf = await printToPdf(ctx, server, name, () => dialog.getByRole("button", { name: button, exact: true }).click());
    const info = pdfInfo(pdf);
    assertPageMm(info, width, height, name);
    assert.equal(info.pages, 1, `${name} prints on one page`);
    const text = pdfText(pdf);
    for (const wanted of ["Flow Shop", no, "Rs. 6,000", "Print Oil 4L", "Scan to verify"]) {
      assert.ok(pdfShows(text, wanted), `${name} shows ${wanted}:\n${text}`);
    }
    assert.ok(!text.includes("ZUQ1|"), `${name} does not print the code's text`);
    pdfs[name] = pdf;
  }
  if (ctx.road === "browser") {
    const printed = await page.evaluate(() => window.__printed.map((p) => p.size));
    assert.deepEqual(printed, ["thermal80", "a5", "a4", "a6"]);
  }

  // The receipt's symbol, as a scanner at the counter reads it off the paper.
  const png = join(OUT_DIR, "receipt-300dpi");
  execFileSync("pdftoppm", ["-png", "-r", "300", "-f", "1", "-l", "1", "-singlefile", pdfs.receipt, png]);
  const read = execFileSync("zbarimg", ["-q", "--raw", `${png}.png`], { encoding: "utf8" }).trim();
  assert.equal(read, view.qrCode, "the printed QR symbol carries the invoice's signed code");
  assert.deepEqual(ctx.pageErrors, [], "the page threw");
}
