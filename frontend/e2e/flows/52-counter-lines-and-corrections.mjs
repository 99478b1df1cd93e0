// A refused bill keeps its lines named, and a correction is not left without
// a word: a line at quantity -1 (refused) keeps "Line Tea" and its price,
// and comes back so after Ctrl+L and the same PIN; with cash received short,
// a phone added keeps its name and its IMEI box, and a buy-back line its
// item's name. A correction of a saved bill (quantity 5 to 6) asks on every
// menu link and on Back; staying keeps the 6, and so does Ctrl+L and the
// same PIN; leaving keeps the invoice as saved and the next bill empty.
import assert from "node:assert/strict";
import { cashSale, needSalesCommands, openCounter, scan, stockItem, totalIs } from "../sales.mjs";
import { lockWithKeys as lock, mustCall, OWNER, ownerSignedIn, signInAs } from "../shop.mjs";

const back = (page) => page.evaluate(() => history.back());
const hash = (page) => page.evaluate(() => location.hash);

export default async function counterLinesAndCorrections(ctx) {
  await ownerSignedIn(ctx);
  const { page } = ctx;
  await needSalesCommands(ctx, ["save_product", "search_products", "pos_context", "preview_invoice", "save_invoice",
    "invoice_settings", "save_invoice_settings", "set_module", "list_all_units", "invoice_draft", "get_invoice", "edit_invoice"]);
  const owner = { ...OWNER, id: (await mustCall(page, "app_status")).session.id };
  await mustCall(page, "set_module", { module: "serials", enabled: true });
  const settings = await mustCall(page, "invoice_settings");
  // Sold below zero with a warning, so that a phone with no stock yet is priced.
  await mustCall(page, "save_invoice_settings", { input: { ...settings, sellZeroStock: true, autoPrint: false } });
  const units = await mustCall(page, "list_all_units");
  await stockItem(page, "Line Phone", "LPHN", 500_000, {
    unitId: units.find((u) => u.code === "pcs").id, costPaisa: 400_000, isSerialized: true, purchaseUnits: [],
  });
  const tea = await stockItem(page, "Line Tea", "LTEA", 6_000);
  const lines = page.getByTestId("pos-line");
  const names = () => page.getByTestId("line-description").allInnerTexts();

  // A quantity of -1 is refused: the line keeps its name and price, only its amount is unknown.
  await openCounter(page);
  await scan(page, "LTEA");
  await totalIs(page, "60");
  await page.getByLabel("Quantity of line 1").click();
  await page.keyboard.type("-1");
  await page.getByTestId("pos-error").waitFor({ timeout: 10_000 });
  await page.getByTestId("line-amount").filter({ hasText: /^—$/ }).waitFor({ timeout: 10_000 });
  assert.deepEqual(await names(), ["Line Tea"], "the refused line keeps its name");
  assert.equal(await lines.first().locator(".line-price").innerText(), "Rs. 60", "and its price");
  // So it comes back after a lock.
  await lock(page);
  await signInAs(page, owner, owner.secret);
  await page.getByTestId("pos-error").waitFor({ timeout: 15_000 });
  assert.equal(await page.getByLabel("Quantity of line 1").inputValue(), "-1");
  assert.deepEqual(await names(), ["Line Tea"], "the kept line is named after the lock");
  assert.equal(await page.getByTestId("line-amount").innerText(), "—");

  // Short cash, then a phone: named, with its IMEI box and the figures of this very bill.
  await page.getByLabel("Quantity of line 1").click();
  await page.keyboard.type("1");
  await totalIs(page, "60");
  await page.getByTestId("cash-received").click();
  await page.keyboard.type("10");
  await page.getByTestId("pos-error").waitFor({ timeout: 10_000 });
  await scan(page, "LPHN");
  await lines.nth(1).waitFor({ timeout: 15_000 });
  await totalIs(page, "5,060");
  assert.deepEqual(await names(), ["Line Tea", "Line Phone"], "the phone is named under the refused payment");
  await lines.nth(1).getByLabel("Scan serial / IMEI").waitFor({ timeout: 10_000 });
  assert.ok(await page.getByTestId("pos-error").count() > 0, "the payment is still refused");
  // A buy-back line names its item.
  await page.getByTestId("buyback").click();
  await scan(page, "LTEA");
  await lines.nth(2).waitFor({ timeout: 15_000 });
  // Once its bill is answered (refused): "…" only stands while the answer is awaited.
  await page.waitForFunction(() => {
    const shown = [...document.querySelectorAll('[data-testid="line-description"]')].map((d) => d.textContent);
    return shown.length === 3 && !shown.includes("…");
  }, null, { timeout: 15_000 });
  assert.deepEqual(await names(), ["Line Tea", "Line Phone", "Line Tea"]);
  assert.match(await lines.nth(2).locator(".line-description").innerText(), /^Buy-back\s*Line Tea/);
  await page.getByRole("button", { name: "Clear (Esc)" }).click();
  await page.getByTestId("confirm-clear").getByRole("button", { name: "Clear the bill" }).click();
  await page.getByTestId("no-items").waitFor({ timeout: 10_000 });

  // A correction of a saved bill, 5 teas to 6.
  const sale = await cashSale(page, [{ variantId: tea, qty: 5, pricePaisa: 6_000 }]);
  const no = sale.invoice.invoiceNo;
  // Opened from the sales list, as a shopkeeper does.
  await page.locator('nav a[href$="#/sales"]').click();
  const row = page.getByTestId("invoice-table").getByTestId("invoice-row").filter({ hasText: no });
  await row.waitFor({ timeout: 15_000 });
  await row.click();
  const view = page.getByTestId("invoice-view");
  await view.getByRole("button", { name: "Correct" }).click();
  await page.getByRole("heading", { name: `Correcting ${no}` }).waitFor({ timeout: 15_000 });
  await totalIs(page, "300");
  await page.getByLabel("Quantity of line 1").click();
  await page.keyboard.type("6");
  await totalIs(page, "360");

  // Every menu link asks; staying keeps the correction as it was typed, at its address.
  const question = page.getByTestId("discard-question");
  const stays = async (how) => {
    await question.waitFor({ timeout: 10_000 });
    assert.equal(await question.getByRole("heading").innerText(), `Discard the correction to ${no}?`, how);
    await question.getByRole("button", { name: "Keep editing" }).click();
    await question.waitFor({ state: "detached", timeout: 10_000 });
    assert.equal(await hash(page), `#/pos?edit=${sale.invoice.id}`, `${how}: the address stays`);
    assert.equal(await page.getByLabel("Quantity of line 1").inputValue(), "6", `${how}: the 6 stays`);
    await totalIs(page, "360");
  };
  const links = await page.evaluate(() => [...document.querySelectorAll("nav a")].map((a) => a.getAttribute("href")));
  assert.ok(links.length >= 8 && links.includes("#/") && links.includes("#/sales"), `the menu: ${links}`);
  for (const href of links) {
    await page.locator(`nav a[href="${href}"]`).click();
    await stays(`the menu link ${href}`);
  }
  await back(page);
  await stays("Back");
  // A lock cannot ask: the correction is kept for its user and comes back as typed.
  await lock(page);
  await signInAs(page, owner, owner.secret);
  await page.getByRole("heading", { name: `Correcting ${no}` }).waitFor({ timeout: 15_000 });
  await totalIs(page, "360");
  assert.equal(await page.getByLabel("Quantity of line 1").inputValue(), "6", "the correction came back after the lock");

  // Leaving by Back: the invoice is as saved, and the counter opens on a new bill.
  await back(page);
  await question.getByRole("button", { name: "Discard correction" }).click();
  await page.waitForFunction(() => location.hash.startsWith("#/sales"), null, { timeout: 10_000 });
  const stored = await mustCall(page, "invoice_draft", { id: sale.invoice.id });
  assert.equal(stored.lines[0].qtyMilli, 5_000, "the invoice keeps its 5");
  await page.locator('nav a[href$="#/pos"]').click();
  await page.getByTestId("no-items").waitFor({ timeout: 15_000 });
  assert.equal(await page.getByRole("heading", { name: "Point of sale" }).count(), 1, "a new bill, not the correction");
  assert.deepEqual(ctx.pageErrors ?? [], [], "the page threw");
}
