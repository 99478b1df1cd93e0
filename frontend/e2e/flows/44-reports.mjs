// Two sales at the counter, then the owner's figures: Home shows them in
// today's tiles and the 30-day chart; Reports lists both bills under "Sales
// (bills)" with their totals, saves them to a CSV file (the save dialog is
// answered by the flow) and prints the report on A4, showing the shop and the
// total; the analytics tab shows the month's sales.
import assert from "node:assert/strict";
import { mkdtempSync, readFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { pdfShows, pdfText, printToPdf, standInForPrint } from "../prints.mjs";
import { needSalesCommands, scan, stockItem, totalIs } from "../sales.mjs";
import { answerDialogs, ownerSignedIn } from "../shop.mjs";

export default async function reports(ctx) {
  const server = await ownerSignedIn(ctx, "#/pos");
  const { page } = ctx;
  await needSalesCommands(ctx, ["save_product", "search_products", "pos_context", "save_invoice", "dashboard", "list_reports",
    "run_report", "export_report"]);
  await stockItem(page, "Report Oil", "RPOIL", 120_000);
  await stockItem(page, "Report Filter", "RPFLT", 50_000);

  // Two sales at the counter.
  await page.reload();
  await page.getByTestId("item-search").waitFor({ timeout: 15_000 });
  for (const [code, total] of [["RPOIL", "1,200"], ["RPFLT", "500"]]) {
    await scan(page, code);
    await totalIs(page, total);
    await page.getByTestId("save-bill").click();
    await page.getByTestId("last-saved").filter({ hasText: `Rs. ${total}` }).waitFor({ timeout: 15_000 });
    if (await page.getByTestId("customer-picker").count()) await page.keyboard.press("Escape");
    await page.getByTestId("no-items").waitFor({ timeout: 10_000 });
  }

  // Home: today's tiles and the chart's last day.
  await page.goto(new URL("#/", page.url()).href);
  await page.getByTestId("dash-sales").filter({ hasText: "Rs. 1,700" }).waitFor({ timeout: 15_000 });
  assert.match((await page.getByTestId("dash-invoices").innerText()).trim(), /\b2$/);
  const lastBar = page.getByTestId("chart-sales").locator("rect").nth(29);
  assert.ok(Number(await lastBar.getAttribute("height")) > 0, "today's bar stands in the chart");
  assert.equal(await page.getByTestId("chart-sales").locator("rect").count(), 30);

  // Reports: the bills of today with their totals.
  await page.goto(new URL("#/reports", page.url()).href);
  await page.getByTestId("report-sales").click();
  const table = page.getByTestId("report-table");
  await table.locator("tbody tr").nth(1).waitFor({ timeout: 15_000 });
  assert.equal(await table.locator("tbody tr").count(), 2);
  const totals = await page.getByTestId("report-totals").innerText();
  assert.match(totals, /Total \(2 rows\)/);
  assert.match(totals, /Rs\. 1,700/);

  // CSV through the save dialog.
  const file = join(mkdtempSync(join(tmpdir(), "qalix-report-")), "sales.csv");
  await answerDialogs(page, file);
  await page.getByTestId("report-csv").click();
  await page.getByTestId("report-message").filter({ hasText: `2 rows saved to ${file}` }).waitFor({ timeout: 10_000 });
  const asked = (await page.evaluate(() => window.__dialogs))[0].args.options;
  assert.match(asked.defaultPath, /^sales-\d{4}-\d{2}-\d{2}\.csv$/);
  const lines = readFileSync(file, "utf8").trimEnd().split("\n");
  assert.equal(lines.length, 4, "header, two bills and the totals line");
  assert.match(lines[3], /^Total,/);
  assert.match(lines[3], /,1700,/);

  // In a browser there is no save dialog: both exports say where they work.
  if (ctx.road === "browser") {
    await page.reload();
    await page.getByTestId("report-sales").click();
    await table.locator("tbody tr").nth(1).waitFor({ timeout: 15_000 });
    for (const id of ["report-csv", "report-xlsx"]) {
      await page.getByTestId(id).click();
      await page.getByTestId("report-message").filter({ hasText: "works only in the program's desktop window" })
        .waitFor({ timeout: 10_000 });
    }
  }

  // The print on A4: the shop's name and the total.
  await standInForPrint(ctx);
  const pdf = await printToPdf(ctx, server, "report-sales", () => page.getByTestId("report-print-button").click());
  const text = pdfText(pdf);
  assert.ok(pdfShows(text, "Flow Shop"), `the print names the shop:\n${text}`);
  assert.ok(pdfShows(text, "Rs. 1,700"), `the print shows the total:\n${text}`);

  // Analytics: the month's bar and its row.
  await page.getByTestId("reports-tab-analytics").click();
  const analytics = page.getByTestId("analytics");
  await analytics.getByTestId("chart-months").waitFor({ timeout: 15_000 });
  await analytics.getByText("Rs. 1,700").first().waitFor({ timeout: 15_000 });
  assert.deepEqual(ctx.pageErrors ?? [], [], "the page threw");
}
