// The invoice list: a date box given no day says how it reads dates and the
// list keeps its range; find a saved sale by its number, check its receipt code,
// take one line back as a return (the refund shows before it is made, the
// credit note prints at once and the invoice can no longer be corrected or
// deleted), start an exchange of another line, which hands over to the
// counter, and delete another sale, whose receipt then no longer matches the
// shop's records.
import assert from "node:assert/strict";
import { printToPdf, standInForPrint, pdfInfo, pdfShows, pdfText, assertPageMm } from "../prints.mjs";
import { cashSale, needSalesCommands, startExchange, stockItem } from "../sales.mjs";
import { gone, mustCall, ownerSignedIn } from "../shop.mjs";

export default async function salesList(ctx) {
  const server = await ownerSignedIn(ctx);
  const { page } = ctx;
  await needSalesCommands(ctx, ["save_product", "search_products", "pos_context", "save_invoice", "get_invoice",
    "list_invoices", "list_returns", "verify_invoice_code", "create_return", "delete_invoice"]);
  const oil = await stockItem(page, "Sale Oil 4L", "SO-4", 250_000);
  const filter = await stockItem(page, "Sale Filter", "SF-1", 100_000);
  const sale = await cashSale(page, [{ variantId: oil, qty: 2, pricePaisa: 250_000 }, { variantId: filter, qty: 1, pricePaisa: 100_000 }],
    { walkinName: "Bilal" });
  const other = await cashSale(page, [{ variantId: filter, qty: 1, pricePaisa: 100_000 }]);
  const exchanges = await ctx.commandServed("exchange_value");
  if (exchanges) await mustCall(page, "set_module", { module: "exchanges", enabled: true });

  await page.goto(new URL("#/sales", page.url()).href);
  await page.reload();
  const table = page.getByTestId("invoice-table");
  const rows = table.getByTestId("invoice-row");
  await rows.filter({ hasText: other.invoice.invoiceNo }).waitFor({ timeout: 15_000 });
  assert.equal(await rows.count(), 2);
  assert.equal(await page.getByTestId("net-sales").textContent(), "Net sales Rs. 7,000");

  // A date that is no day turns the box red and says the order it is read in; the list stays as it was.
  const from = page.getByTestId("date-from");
  const before = await from.inputValue();
  await from.fill("31-11-2026");
  await page.getByTestId("date-unread").filter({ hasText: "Not a day of the calendar: type it as DD-MM-YYYY." })
    .waitFor({ timeout: 10_000 });
  assert.equal(await from.getAttribute("aria-invalid"), "true");
  assert.equal(await rows.count(), 2, "the list keeps its range");
  await from.fill(before);
  await page.getByTestId("date-unread").waitFor({ state: "detached", timeout: 10_000 });

  // The receipt's code checks out offline.
  await page.getByTestId("verify-receipt").click();
  const verify = page.getByTestId("verify-dialog");
  await verify.getByLabel("Receipt code").fill(sale.qrCode);
  await verify.getByRole("button", { name: "Check" }).click();
  const verdict = verify.getByTestId("verify-result");
  await verdict.waitFor({ timeout: 10_000 });
  const verdictText = await verdict.textContent();
  assert.ok(verdictText.includes("Genuine: matches this shop's records."), verdictText);
  assert.ok(verdictText.includes(sale.invoice.invoiceNo) && verdictText.includes("Rs. 6,000"), verdictText);
  const tampered = sale.qrCode.replace("|600000|", "|600001|");
  assert.notEqual(tampered, sale.qrCode, `the code carries the total: ${sale.qrCode}`);
  await verify.getByLabel("Receipt code").fill(tampered);
  await verify.getByRole("button", { name: "Check" }).click();
  await verify.getByText("Not genuine: this code was not made by this shop or has been changed.").waitFor({ timeout: 10_000 });
  await verify.getByRole("button", { name: "Close" }).click();
  await verify.waitFor({ state: "detached" });

  // Found by its number and opened.
  await page.getByTestId("sales-search").fill(sale.invoice.invoiceNo);
  await rows.filter({ hasText: "Bilal" }).waitFor();
  for (const end = Date.now() + 10_000; (await rows.count()) !== 1; ) {
    assert.ok(Date.now() < end, "the search keeps only the invoice asked for");
    await page.waitForTimeout(100);
  }
  await rows.first().click();
  const view = page.getByTestId("invoice-view");
  await view.getByTestId("invoice-screen").waitFor({ timeout: 10_000 });
  await view.getByRole("button", { name: "Correct" }).waitFor();
  await standInForPrint(ctx);

  // One filter comes back: the credit note prints on the shop's A5 at once.
  await view.getByRole("button", { name: "Return", exact: true }).click();
  const ret = page.getByTestId("return-dialog");
  await ret.getByText("Walk-in sales are refunded in cash.").waitFor();
  await ret.getByLabel("Returning Sale Filter").fill("1");
  await ret.getByLabel("Reason").fill("faulty filter");
  // The refund is shown, priced by the back end, before the return is made.
  await ret.getByRole("button", { name: "Return 1 item" }).click();
  const check = ret.getByTestId("return-confirm");
  await check.waitFor({ timeout: 10_000 });
  const refund = await check.getByTestId("refund-preview").innerText();
  if (exchanges) assert.equal(refund, "Refund Rs. 1,000: Cash back");
  else assert.match(refund, /^Refund: Cash back\. The amount is worked out when the return is saved/);
  const note = await printToPdf(ctx, server, "credit-note", () => check.getByRole("button", { name: "Make the return" }).click());
  await ret.waitFor({ state: "detached" });
  assertPageMm(pdfInfo(note), 148, 210, "credit note");
  const noteText = pdfText(note);
  for (const wanted of ["Credit note", sale.invoice.invoiceNo, "faulty filter", "Sale Filter", "Refund (Cash back)"]) {
    assert.ok(pdfShows(noteText, wanted), `the credit note shows ${wanted}:\n${noteText}`);
  }
  await view.getByTestId("credit-note-line").waitFor({ timeout: 10_000 });
  // The invoice is read again beside its credit notes (its own answer): its buttons go when that answer comes.
  await gone(view.getByRole("button", { name: "Correct" }), "no correction after a return");
  await gone(view.getByRole("button", { name: "Delete" }), "no deletion after a return");

  if (!exchanges) {
    ctx.log("exchange_value is not served by this build: the exchange step is left out");
  } else {
    // The oil goes into an exchange: the counter opens with it.
    await startExchange(page, view, "Sale Oil 4L", "wrong grade");
    await page.waitForFunction(() => location.hash.startsWith("#/pos"), undefined, { timeout: 10_000 });
  }

  // The other sale is deleted with a reason: its receipt is still signed but matches nothing now.
  await page.goto(new URL(`#/sales?open=${other.invoice.id}`, page.url()).href);
  await page.reload();
  const otherView = page.getByTestId("invoice-view");
  await otherView.getByTestId("invoice-screen").waitFor({ timeout: 15_000 });
  await otherView.getByRole("button", { name: "Delete", exact: true }).click();
  const confirm = page.getByRole("dialog", { name: `Delete invoice ${other.invoice.invoiceNo}` });
  await confirm.getByLabel("Reason").fill("entered twice");
  await confirm.getByRole("button", { name: "Delete", exact: true }).click();
  await otherView.waitFor({ state: "detached", timeout: 10_000 });
  await page.getByTestId("verify-receipt").click();
  await verify.getByLabel("Receipt code").fill(other.qrCode);
  await verify.getByRole("button", { name: "Check" }).click();
  await verify.getByText("Signed by this shop, but no matching invoice (deleted or changed).").waitFor({ timeout: 10_000 });
  assert.deepEqual(ctx.pageErrors, [], "the page threw");
}
