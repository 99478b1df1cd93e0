// A From after the To, on each screen that takes a range: Reports, the
// analytics tab and the sales list keep the day typed, say "Check the dates
// (from must not be after to)." in the back end's words and show none of the
// figures of the range before (no table, no tiles, no "Nothing in these
// dates."); a From put back in order shows the day's sale again.
import assert from "node:assert/strict";
import { cashSale, needSalesCommands, stockItem } from "../sales.mjs";
import { mustCall, ownerSignedIn } from "../shop.mjs";

const REFUSAL = "Check the dates (from must not be after to).";

/** "YYYY-MM-DD" plus `n` days, written as the flows' shop writes dates (DD-MM-YYYY). */
function shopDay(day, n = 0) {
  const d = new Date(`${day}T00:00:00Z`);
  d.setUTCDate(d.getUTCDate() + n);
  const [y, m, dd] = d.toISOString().slice(0, 10).split("-");
  return `${dd}-${m}-${y}`;
}

/** Types a From after the To into `from`; the refusal stands, `figures` go, the box keeps the day. */
async function reversedIsRefused(page, from, figures, day) {
  await figures.waitFor({ timeout: 15_000 });
  await from.fill(day);
  const refusal = page.getByTestId("date-range-refused");
  await refusal.waitFor({ timeout: 10_000 });
  assert.equal((await refusal.textContent()).trim(), REFUSAL);
  await figures.waitFor({ state: "detached", timeout: 10_000 });
  assert.equal(await page.getByText("Nothing in these dates.").count(), 0, "a refused range is no empty result");
  assert.equal(await from.inputValue(), day, "the day typed stays in its box");
}

export default async function reportDates(ctx) {
  await ownerSignedIn(ctx);
  const { page } = ctx;
  await needSalesCommands(ctx, ["save_product", "pos_context", "save_invoice", "list_reports", "run_report", "analytics",
    "list_invoices"]);
  const oil = await stockItem(page, "Range Oil", "RG-1", 150_000);
  const sale = await cashSale(page, [{ variantId: oil, qty: 1, pricePaisa: 150_000 }]);
  const { today } = await mustCall(page, "pos_context");
  const tomorrow = shopDay(today, 1);

  // Reports: today's bill, then a From after the To.
  await page.goto(new URL("#/reports", page.url()).href);
  await page.reload();
  await page.getByTestId("report-sales").click();
  const table = page.getByTestId("report-table");
  await table.locator("tbody tr").first().waitFor({ timeout: 15_000 });
  await page.getByTestId("preset-custom").click();
  const from = page.locator('input[name="from"]');
  await reversedIsRefused(page, from, table, tomorrow);
  assert.equal(await page.getByTestId("report-csv").count(), 0, "nothing of a refused range is offered for export");
  await from.fill(shopDay(today));
  await table.locator("tbody tr").filter({ hasText: sale.invoice.invoiceNo }).waitFor({ timeout: 15_000 });
  await page.getByTestId("date-range-refused").waitFor({ state: "detached", timeout: 10_000 });

  // Analytics: the tiles go with the refusal.
  await page.getByTestId("reports-tab-analytics").click();
  const tiles = page.locator(".stat-tiles");
  await reversedIsRefused(page, page.locator('[data-testid="analytics"] input[name="from"]'), tiles, tomorrow);

  // The sales list: no bill of the day before stays listed.
  await page.goto(new URL("#/sales", page.url()).href);
  const bills = page.getByTestId("invoice-table");
  await reversedIsRefused(page, page.getByTestId("date-from"), bills, tomorrow);
  await page.getByTestId("date-from").fill(shopDay(today));
  await bills.getByText(sale.invoice.invoiceNo).waitFor({ timeout: 15_000 });
  await page.getByTestId("date-range-refused").waitFor({ state: "detached", timeout: 10_000 });
}
