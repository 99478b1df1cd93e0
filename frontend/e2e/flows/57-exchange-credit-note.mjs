// A shirt of the wrong size, sold to a walk-in who gave his name, comes back
// in an exchange: chosen in the invoice's exchange dialog, the larger one
// sold against it at the counter. The credit note that prints as the new
// bill is saved says what happened, "Refund (Exchange)", never "Cash back",
// and whose goods came back: the walk-in by his name. The invoice's list of
// credit notes says the same, and the records read the return as an exchange.
import assert from "node:assert/strict";
import { pdfShows, pdfText, printToPdf, standInForPrint } from "../prints.mjs";
import { cashSale, readyForExchanges, scan, startExchange, stockItem, totalIs } from "../sales.mjs";
import { mustCall, ownerSignedIn } from "../shop.mjs";

const WALK_IN = "Bilal Ahmed";

export default async function exchangeCreditNote(ctx) {
  const server = await ownerSignedIn(ctx);
  const { page } = ctx;
  await readyForExchanges(ctx);
  const medium = await stockItem(page, "Swap Shirt M", "SWM", 150_000);
  await stockItem(page, "Swap Shirt L", "SWL", 180_000);
  const sale = await cashSale(page, [{ variantId: medium, qty: 1, pricePaisa: 150_000 }], { walkinName: WALK_IN });
  const no = sale.invoice.invoiceNo;

  // The shirt goes into an exchange from the invoice: the counter opens with it.
  await page.goto(new URL(`#/sales?open=${sale.invoice.id}`, page.url()).href);
  await page.reload();
  const view = page.getByTestId("invoice-view");
  await view.getByTestId("invoice-screen").waitFor({ timeout: 15_000 });
  await standInForPrint(ctx);
  await startExchange(page, view, "Swap Shirt M", "wrong size");
  await page.getByRole("heading", { name: `Exchange for ${no}` }).waitFor({ timeout: 15_000 });
  assert.match(await page.getByTestId("exchange-panel").innerText(), /Goods back from \S+\s+Rs\. -1,500/);

  // The larger one, 300 more, is sold against it; the save prints the credit note.
  await totalIs(page, "1,800", await scan(page, "SWL"));
  await page.getByTestId("exchange-panel").filter({ hasText: "Rs. 300" }).waitFor({ timeout: 10_000 });
  await page.getByTestId("item-search").click();
  const note = await printToPdf(ctx, server, "exchange-credit-note", () => page.keyboard.press("Control+Enter"));
  await page.getByTestId("last-saved").filter({ hasText: "Rs. 1,800" }).waitFor({ timeout: 15_000 });
  const noteText = pdfText(note);
  for (const wanted of ["Credit note", no, "wrong size", "Swap Shirt M", "Refund (Exchange)", WALK_IN]) {
    assert.ok(pdfShows(noteText, wanted), `the credit note shows ${wanted}:\n${noteText}`);
  }
  for (const unwanted of ["Cash back", "Walk-in customer"]) {
    assert.ok(!pdfShows(noteText, unwanted), `the credit note does not show ${unwanted}:\n${noteText}`);
  }

  // The records and the invoice's list of credit notes say the same.
  const returns = await mustCall(page, "list_returns", { invoiceId: sale.invoice.id });
  assert.deepEqual(returns.map((r) => [r.refundMethod, r.paymentTypeName, r.customerName, r.totalPaisa]),
    [["exchange", null, WALK_IN, 150_000]], `the exchange's credit note: ${JSON.stringify(returns)}`);
  await page.goto(new URL(`#/sales?open=${sale.invoice.id}`, page.url()).href);
  await page.reload();
  const line = page.getByTestId("invoice-view").getByTestId("credit-note-line");
  await line.waitFor({ timeout: 15_000 });
  assert.equal((await line.getByTestId("credit-note-refund").innerText()).trim(), "Refund (Exchange)");
  assert.deepEqual(ctx.pageErrors, [], "the page threw");
}
