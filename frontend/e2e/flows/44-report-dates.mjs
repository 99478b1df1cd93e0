// A From after the To, on each screen that takes a range: Reports, the
// analytics tab and the sales list keep the day typed, say "Check the dates
// (from must not be after to)." in the back end's words and show none of the
// figures of the range before (no table, no tiles, no "Nothing in these
// dates."); a From put back in order shows the day's sale again. A To after
// today (the machine's own date: every day here is counted from the shop's
// business date): on Reports after "Last month", and on the sales list, the
// box keeps the day, is marked "a day no later than today", nothing is run
// for it, and the heading names only what the boxes show; To set to today
// brings the month's bills back under a heading of the boxes' dates.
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

/** The first day of `day`'s month, and a day of that month after `day` (the day after when `day` is its last). */
function monthOf(day) {
  const first = `${day.slice(0, 8)}01`;
  const [y, m] = day.split("-").map(Number);
  const last = new Date(Date.UTC(y, m, 0)).toISOString().slice(0, 10);
  return { first, later: last > day ? last : shopDayIso(day, 1) };
}
function shopDayIso(day, n) {
  const d = new Date(`${day}T00:00:00Z`);
  d.setUTCDate(d.getUTCDate() + n);
  return d.toISOString().slice(0, 10);
}

/** Types a To after today into `to`: the box keeps it, marked with today's limit; the refusal says so; `figures` go. */
async function laterIsRefused(page, to, figures, later, today) {
  await to.fill(later);
  const refusal = page.getByTestId("date-range-refused");
  await refusal.filter({ hasText: "To: a day no later than today" }).waitFor({ timeout: 10_000 });
  assert.equal((await refusal.textContent()).trim(), `To: a day no later than today, ${today}.`);
  await figures.waitFor({ state: "detached", timeout: 10_000 });
  assert.equal(await to.inputValue(), later, "the day typed stays in its box");
  assert.equal(await to.getAttribute("aria-invalid"), "true", "the box is marked");
  assert.equal(await to.getAttribute("data-invalid-reason"), `a day no later than today, ${today}`);
  assert.equal(await page.getByText("Nothing in these dates.").count(), 0, "a refused range is no empty result");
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

  // The sales list: a To after today is marked and lists nothing; To today lists the month's bill again.
  const month = monthOf(today);
  const salesFrom = page.getByTestId("date-from");
  const salesTo = page.getByTestId("date-to");
  await salesFrom.fill(shopDay(month.first));
  await bills.getByText(sale.invoice.invoiceNo).waitFor({ timeout: 15_000 });
  await laterIsRefused(page, salesTo, bills, shopDay(month.later), shopDay(today));
  assert.equal(await salesFrom.inputValue(), shopDay(month.first));
  assert.equal(await page.getByTestId("net-sales").count(), 0, "no sum of another range stands");
  await salesTo.fill(shopDay(today));
  await bills.getByText(sale.invoice.invoiceNo).waitFor({ timeout: 15_000 });
  assert.equal(await salesTo.getAttribute("aria-invalid"), "false");
  await page.getByTestId("date-range-refused").waitFor({ state: "detached", timeout: 10_000 });

  // Reports after "Last month": a From in this month and a To after today; the heading names the boxes' days.
  await page.goto(new URL("#/reports", page.url()).href);
  await page.getByTestId("report-sales").click();
  await page.getByTestId("preset-lastMonth").click();
  const heading = page.getByTestId("report-subtitle");
  const lastMonthEnd = shopDayIso(month.first, -1);
  await heading.filter({ hasText: `${shopDay(`${lastMonthEnd.slice(0, 8)}01`)} to ${shopDay(lastMonthEnd)}` })
    .waitFor({ timeout: 10_000 });
  await table.waitFor({ timeout: 15_000 });
  await page.getByTestId("preset-custom").click();
  const reportFrom = page.locator('input[name="from"]');
  const reportTo = page.locator('input[name="to"]');
  assert.equal(await reportTo.inputValue(), shopDay(lastMonthEnd), "the boxes open on the range shown");
  await reportFrom.fill(shopDay(month.first));
  await laterIsRefused(page, reportTo, table, shopDay(month.later), shopDay(today));
  assert.equal((await heading.textContent()).trim(), `${shopDay(month.first)} to ${shopDay(month.later)}`,
    "the heading names what the boxes show");
  assert.equal(await page.getByTestId("report-csv").count(), 0, "nothing of a refused range is offered for export");
  await reportTo.fill(shopDay(today));
  await table.locator("tbody tr").filter({ hasText: sale.invoice.invoiceNo }).waitFor({ timeout: 15_000 });
  await page.getByTestId("date-range-refused").waitFor({ state: "detached", timeout: 10_000 });
  const shown = month.first === today ? shopDay(today) : `${shopDay(month.first)} to ${shopDay(today)}`;
  assert.equal((await heading.textContent()).trim(), shown, "the heading names the range the rows are of");
  assert.equal(await reportTo.getAttribute("aria-invalid"), "false");
}
