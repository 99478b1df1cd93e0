// Two phones sold on one bill line, one brought back: which one is a fact
// only the person at the counter knows, so the return asks. The line lists
// its IMEIs still out, the older one is ticked and only it comes back: the
// credit note (printed, and in the invoice's list) names it, it is in stock
// again with its warranty void, while the newer one stays sold with its
// warranty standing; the warranty look-up, read just before, shows the void
// at once. Tab stays inside the return dialog. The next return offers only
// the newer one; when another till takes that last phone back first, the
// dialog stays open and says why. The phone brought back is sold again at
// the counter by scanning its IMEI.
import assert from "node:assert/strict";
import { pdfShows, pdfText, printToPdf, standInForPrint } from "../prints.mjs";
import { billAnswered, billMark, cashSale, needSalesCommands, openCounter, scan, stockItem, totalIs } from "../sales.mjs";
import { gone, mustCall, ownerSignedIn } from "../shop.mjs";

const OLDER = "356938035643908";
const NEWER = "356938035644005";

export default async function serialReturns(ctx) {
  const server = await ownerSignedIn(ctx);
  const { page } = ctx;
  await needSalesCommands(ctx, ["save_product", "search_products", "pos_context", "preview_invoice", "save_invoice",
    "invoice_settings", "save_invoice_settings", "set_module", "list_all_units", "adjust_stock", "get_invoice", "list_returns",
    "exchange_value", "create_return", "serial_lookup", "warranty_lookup"]);
  await mustCall(page, "set_module", { module: "serials", enabled: true });
  const settings = await mustCall(page, "invoice_settings");
  await mustCall(page, "save_invoice_settings", { input: { ...settings, autoPrint: false } });
  const units = await mustCall(page, "list_all_units");
  const phone = await stockItem(page, "Serial Phone", "SPHN", 500_000, {
    unitId: units.find((u) => u.code === "pcs").id, costPaisa: 400_000, isSerialized: true, warrantyMonths: 12, purchaseUnits: [],
  });
  // The older IMEI comes into stock first.
  for (const serial of [OLDER, NEWER]) {
    await mustCall(page, "adjust_stock", {
      input: { variantId: phone, warehouseId: null, batchId: null, mode: "add", qtyMilli: 1000, reason: "phones in", serials: [serial] },
    });
  }
  const unit = async (serial) => {
    const row = (await mustCall(page, "serial_lookup", { q: serial })).find((r) => r.serial === serial);
    assert.ok(row, `${serial} is known`);
    return row;
  };
  const warranties = async (serial) =>
    (await mustCall(page, "warranty_lookup", { q: serial })).filter((w) => w.serial === serial).map((w) => `${w.invoiceNo} ${w.status}`);

  // Both on one line, Qty 2.
  const sale = await cashSale(page, [{ variantId: phone, qty: 2, pricePaisa: 500_000, serials: [OLDER, NEWER] }]);
  const no = sale.invoice.invoiceNo;
  for (const serial of [OLDER, NEWER]) {
    assert.equal((await unit(serial)).status, "sold");
    assert.deepEqual(await warranties(serial), [`${no} active`]);
  }

  // The Sales page's warranty look-up: a serial's cards, waited for until one shows `status`, then closed.
  const lookUp = async (serial, status) => {
    await page.getByRole("button", { name: "Warranty", exact: true }).click();
    const dialog = page.getByTestId("warranty-dialog");
    await dialog.getByLabel("IMEI, serial, invoice no. or phone").fill(serial);
    await dialog.getByTestId("warranty-card").filter({ hasText: status }).waitFor({ timeout: 10_000 });
    await dialog.getByRole("button", { name: "Close", exact: true }).click();
    await gone(dialog, "the warranty look-up closes");
  };
  await page.goto(new URL("#/sales", page.url()).href);
  await page.reload();
  await lookUp(OLDER, "Active");

  // The customer brings the older one back.
  await page.goto(new URL(`#/sales?open=${sale.invoice.id}`, page.url()).href);
  const view = page.getByTestId("invoice-view");
  await view.getByTestId("invoice-screen").waitFor({ timeout: 15_000 });
  await view.getByRole("button", { name: "Correct" }).waitFor();
  await standInForPrint(ctx);
  await view.getByRole("button", { name: "Return", exact: true }).click();
  const ret = page.getByTestId("return-dialog");
  const line = ret.getByTestId("return-line").filter({ hasText: "Serial Phone" });
  await line.getByLabel(OLDER).waitFor({ timeout: 10_000 });
  assert.deepEqual((await line.locator(".serial-tick").allInnerTexts()).map((s) => s.trim()).sort(), [OLDER, NEWER],
    "the line lists both IMEIs still out");
  assert.equal(await line.getByLabel("Returning Serial Phone").count(), 0, "no count is asked for: the ticks are the count");
  assert.equal((await line.getByTestId("return-count").innerText()).trim(), "0 pcs");
  await line.getByLabel(OLDER).check();
  await line.getByTestId("return-count").filter({ hasText: "1 pcs" }).waitFor({ timeout: 10_000 });
  assert.equal(await line.getByLabel(NEWER).isChecked(), false);
  await ret.getByLabel("Reason").fill("kept the other colour");
  // Tab past "Return 1 item", the dialog's last stop, goes to its first, never to the page behind; Shift+Tab comes back.
  const focusIn = () => page.evaluate(() => {
    const at = document.activeElement;
    return { inside: Boolean(at?.closest("[data-testid=return-dialog]")), text: at?.textContent?.trim() ?? "" };
  });
  await page.evaluate(() => [...document.querySelectorAll("[data-testid=return-dialog] button")]
    .find((b) => b.textContent.trim() === "Return 1 item").focus());
  assert.deepEqual(await focusIn(), { inside: true, text: "Return 1 item" });
  await page.keyboard.press("Tab");
  await page.waitForFunction(() => document.activeElement?.textContent?.trim() !== "Return 1 item");
  assert.equal((await focusIn()).inside, true, "Tab past Return 1 item stays in the dialog");
  await page.keyboard.press("Shift+Tab");
  await page.waitForFunction(() => document.activeElement?.textContent?.trim() === "Return 1 item");
  assert.equal((await focusIn()).inside, true);
  await ret.getByRole("button", { name: "Return 1 item" }).click();
  const check = ret.getByTestId("return-confirm");
  await check.waitFor({ timeout: 10_000 });
  assert.equal(await check.getByTestId("refund-preview").innerText(), "Refund Rs. 5,000: Cash back");
  const note = await printToPdf(ctx, server, "serial-credit-note", () => check.getByRole("button", { name: "Make the return" }).click());
  await gone(ret, "the return dialog closes once the return is made");
  const noteText = pdfText(note);
  assert.ok(pdfShows(noteText, `Serial Phone`) && pdfShows(noteText, `S/N: ${OLDER}`), `the credit note names ${OLDER}:\n${noteText}`);
  assert.ok(!pdfShows(noteText, NEWER), `the credit note names only the phone that came back:\n${noteText}`);
  const shown = view.getByTestId("credit-note-serials");
  await shown.waitFor({ timeout: 10_000 });
  assert.equal((await shown.innerText()).trim(), `Serial Phone · S/N: ${OLDER}`);

  // The records: the older phone is back in stock, its warranty void; the newer one is still out, its warranty standing.
  const back = await unit(OLDER);
  assert.equal(back.status, "in_stock");
  assert.equal((await unit(NEWER)).status, "sold");
  assert.deepEqual(await warranties(OLDER), [`${no} void`]);
  assert.deepEqual(await warranties(NEWER), [`${no} active`]);

  // The invoice read again after the return (its own answer: Correct goes).
  await gone(view.getByRole("button", { name: "Correct" }), "no correction after a return");
  // The look-up read a moment ago shows the return's void at once, not its answer from before.
  await page.keyboard.press("Escape");
  await gone(view, "the invoice view closes");
  await lookUp(OLDER, "Ended (returned)");

  // The next return offers the newer one alone.
  await page.goto(new URL(`#/sales?open=${sale.invoice.id}`, page.url()).href);
  await view.getByTestId("invoice-screen").waitFor({ timeout: 15_000 });
  await view.getByRole("button", { name: "Return", exact: true }).click();
  await line.getByLabel(NEWER).waitFor({ timeout: 10_000 });
  assert.deepEqual((await line.locator(".serial-tick").allInnerTexts()).map((s) => s.trim()), [NEWER]);
  // Another till takes that last phone back while this one is ticked: "Return 1 item" keeps the dialog open and says why.
  await line.getByLabel(NEWER).check();
  await ret.getByLabel("Reason").fill("screen cracked");
  const bill = await mustCall(page, "get_invoice", { id: sale.invoice.id });
  const phoneLine = bill.items.find((i) => i.serials.includes(NEWER));
  await mustCall(page, "create_return", { input: { invoiceId: sale.invoice.id, refundMethod: "cash", paymentTypeId: null,
    reason: "at the other till", lines: [{ invoiceItemId: phoneLine.id, qtyMilli: 1000, restock: true, serials: [NEWER] }] } });
  await ret.getByRole("button", { name: "Return 1 item" }).click();
  await ret.getByTestId("nothing-left").waitFor({ timeout: 10_000 });
  assert.ok((await ret.getByRole("alert").allInnerTexts()).some((text) => text.includes(`${NEWER} of Serial Phone has already come back.`)),
    "the refusal names the phone another till took back");
  assert.equal(await ret.getByRole("button", { name: "Return everything" }).isDisabled(), true);
  await ret.getByRole("button", { name: "Cancel" }).click();
  await page.getByTestId("discard-changes").click();
  await gone(ret, "Cancel goes back to the invoice");
  await view.getByTestId("credit-note-line").nth(1).waitFor({ timeout: 10_000 });
  assert.equal(await view.getByRole("button", { name: "Return", exact: true }).count(), 0, "nothing is left to return");

  // The phone brought back sells again at the counter, by its IMEI.
  await openCounter(page);
  await totalIs(page, "5,000", await scan(page, "SPHN"));
  const since = await billMark(page);
  await page.getByTestId("pos-line").first().getByLabel("Scan serial / IMEI").click();
  await page.keyboard.type(OLDER);
  await page.keyboard.press("Enter");
  await billAnswered(page, since);
  await page.getByTestId("serial-chip").filter({ hasText: OLDER }).waitFor({ timeout: 10_000 });
  await page.getByTestId("save-bill").click();
  await page.getByTestId("last-saved").filter({ hasText: "Rs. 5,000" }).waitFor({ timeout: 15_000 });
  const resold = await unit(OLDER);
  assert.equal(resold.status, "sold");
  assert.ok(resold.invoiceNo && resold.invoiceNo !== no, `sold again on a new bill (${resold.invoiceNo})`);
  assert.deepEqual((await warranties(OLDER)).sort(), [`${no} void`, `${resold.invoiceNo} active`].sort());
  assert.deepEqual(ctx.pageErrors, [], "the page threw");
}
