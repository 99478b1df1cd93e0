// Expired stock at the counter: a strip whose only batch expired yesterday
// is shown as "in stock 0" with the expired quantity apart, in the item
// box's list as on the bill line, while the product list still shows the 4
// on hand. Selling below
// zero on, the line carries the warning that the stock left is expired;
// off, the preview's refusal stands above the save button, the save is
// refused and nothing is written. Deleting the item, the dialog names the 4
// it still holds; afterwards the expiry list and Home no longer count its
// expired batch.
import assert from "node:assert/strict";
import { needSalesCommands, scan, stockItem } from "../sales.mjs";
import { mustCall, openProducts, ownerSignedIn, searchFromNothing } from "../shop.mjs";

const OUT_OF_STOCK = "Not enough stock.";

function dayBefore(date) {
  const d = new Date(`${date}T00:00:00Z`);
  d.setUTCDate(d.getUTCDate() - 1);
  return d.toISOString().slice(0, 10);
}

export default async function expiredStock(ctx) {
  await ownerSignedIn(ctx);
  const { page } = ctx;
  await needSalesCommands(ctx, ["save_product", "search_products", "set_module", "stock_in", "pos_context",
    "preview_invoice", "save_invoice", "invoice_settings", "save_invoice_settings", "list_invoices", "delete_product",
    "list_batches", "dashboard"]);
  await mustCall(page, "set_module", { module: "batches_expiry", enabled: true });
  const variantId = await stockItem(page, "Expired Strip", "EXP-1", 12_000, { hasBatches: true });
  const { today } = await mustCall(page, "pos_context");
  await mustCall(page, "stock_in", {
    input: {
      supplierId: null, warehouseId: null, supplierInvoiceNo: "", discountPaisa: 0, otherChargesPaisa: 0, notes: "",
      billImage: { kind: "keep" },
      lines: [{ variantId, unitId: null, qtyMilli: 4000, pricePaisa: 8_000, retailPricePaisa: null,
        discountedPricePaisa: null, updatePrices: false, batchNo: "B-OLD", mfgDate: null, expiryDate: dayBefore(today) }],
    },
    pay: { amountPaisa: 0, paymentTypeId: null, reference: "" },
  });

  // The search answers all stock on hand, and apart what may be sold and what expired.
  const searched = await mustCall(page, "search_products", { filter: { q: "EXP-1", includeInactive: false, lowStock: false } });
  const strip = searched.rows.find((r) => r.code === "EXP-1");
  assert.deepEqual([strip.stockMilli, strip.sellableMilli, strip.expiredMilli], [4000, 0, 4000], "the search row's stock");

  // The product list shows the stock on hand.
  await openProducts(ctx);
  await page.getByTestId("product-search").fill("EXP-1");
  const listed = page.getByTestId("product-row").filter({ hasText: "Expired Strip" });
  await listed.waitFor({ timeout: 10_000 });
  const listedStock = (await listed.locator("td.num").allInnerTexts()).at(-1);
  assert.equal(listedStock.trim(), "4", "the product list's stock");

  // Selling below zero on (the shop's start): shown, warned, not refused.
  await page.goto(new URL("#/pos", page.url()).href);
  await page.reload();
  await page.getByTestId("item-search").waitFor({ timeout: 15_000 });
  // The item box's list: nothing in stock, the expired apart.
  await page.getByTestId("item-search").click();
  await page.keyboard.type("Expired Strip");
  const offered = page.locator(".item-suggestions li").filter({ hasText: "Expired Strip" });
  await offered.waitFor({ timeout: 10_000 });
  const offeredStock = await offered.locator(".suggestion-details").innerText();
  assert.match(offeredStock, /^EXP-1 0 · expired 4 \(not for sale\)$/, `the item box's stock: ${offeredStock}`);
  assert.equal((await offered.locator(".stock-out").innerText()).trim(), "0", "shown as out of stock");
  await page.keyboard.press("Escape");
  await scan(page, "EXP-1");
  const line = page.getByTestId("pos-line");
  await line.filter({ hasText: "The stock left is expired: selling below zero." }).waitFor({ timeout: 10_000 });
  const details = await line.locator(".line-details").innerText();
  assert.match(details, /in stock 0/, `the line's stock: ${details}`);
  assert.match(details, /expired 4 .*\(not for sale\)/, `the line's expired stock: ${details}`);

  // Selling below zero off: the line is out of stock and the save is refused.
  const settings = await mustCall(page, "invoice_settings");
  await mustCall(page, "save_invoice_settings", { input: { ...settings, sellZeroStock: false } });
  await page.reload();
  await page.getByTestId("item-search").waitFor({ timeout: 15_000 });
  if ((await line.count()) === 0) await scan(page, "EXP-1");
  const refusal = page.getByTestId("pos-error").filter({ hasText: OUT_OF_STOCK });
  await refusal.waitFor({ timeout: 10_000 });
  assert.ok(await page.getByTestId("save-bill").isDisabled(), "nothing is saved against a refused bill");
  await page.getByTestId("item-search").click();
  await page.keyboard.press("Control+Enter");
  await refusal.waitFor({ timeout: 10_000 });
  assert.equal(await page.getByTestId("last-saved").count(), 0, "nothing was saved");
  const invoices = await mustCall(page, "list_invoices", {
    filter: { dateFrom: today, dateTo: today, q: "", customerId: null, includeDeleted: false, limit: 10, offset: 0 },
  });
  assert.equal(invoices.rows.length, 0, "no invoice was written");

  // The delete dialog names the stock the item still holds; once deleted, its
  // batch leaves the expiry list and Home's count.
  const expiring = async () => (await mustCall(page, "list_batches", { filter: { expiringWithinDays: 30 } }))
    .filter((b) => b.variantId === variantId).length;
  assert.equal(await expiring(), 1, "the expired batch is on the expiry list");
  const homeBefore = (await mustCall(page, "dashboard")).attention.expiring;
  await openProducts(ctx);
  await searchFromNothing(page.getByTestId("product-search"), page.getByTestId("product-list-empty"), "EXP-1");
  await listed.waitFor({ timeout: 10_000 });
  await listed.getByRole("button", { name: "Delete", exact: true }).click();
  const dialog = page.getByRole("dialog");
  const held = dialog.getByTestId("delete-stock");
  await held.waitFor({ timeout: 10_000 });
  assert.match(await held.innerText(), /still holds 4 in stock/, "the dialog names the stock held");
  await dialog.getByLabel("Reason").fill("recalled strip");
  await dialog.getByRole("button", { name: "Delete", exact: true }).click();
  await page.getByTestId("product-list-empty").waitFor({ timeout: 10_000 });
  assert.equal(await expiring(), 0, "the deleted item's batch left the expiry list");
  assert.equal((await mustCall(page, "dashboard")).attention.expiring, homeBefore - 1, "Home counts it no more");
  assert.deepEqual(ctx.pageErrors, [], "the page threw");
}
