// A phone shop's trade-in: at the counter a new phone for Rs. 45,000 and,
// with Buy-back ticked, the customer's old phone taken for Rs. 32,000, one
// bill of Rs. 13,000. Then Reports for this month: "Sales by item" and
// "Sales by category" each answer (no "Something went wrong"), the old
// phone's item and its category, Trade-ins, each on a row of minus 32,000 of
// sales at the same cost (the price paid comes off the cost as it comes off
// the sales), no profit, and no margin: sales below zero have no share to
// show, so the margin cell is empty (neither 100.00% nor a dash).
import assert from "node:assert/strict";
import { needSalesCommands, openCounter, scan, stockItem, totalIs } from "../sales.mjs";
import { mustCall, ownerSignedIn } from "../shop.mjs";

/** "YYYY-MM-DD" as the flows' shop writes dates (DD-MM-YYYY). */
const shopDate = (day) => day.split("-").reverse().join("-");

export default async function tradeInReports(ctx) {
  await ownerSignedIn(ctx, "#/", { industry: "mobile_electronics" });
  const { page } = ctx;
  await needSalesCommands(ctx, ["save_category", "save_product", "search_products", "pos_context", "preview_invoice",
    "save_invoice", "invoice_settings", "save_invoice_settings", "list_reports", "run_report"]);
  const settings = await mustCall(page, "invoice_settings");
  await mustCall(page, "save_invoice_settings", { input: { ...settings, autoPrint: false } });
  // Goods are bought back only into a category that allows it.
  const category = async (name, allowPurchase) =>
    (await mustCall(page, "save_category", {
      id: null,
      input: {
        parentId: null, code: "", name, name2: "", color: "", allowPurchase, commissionKind: "none", commissionValue: 0,
        loyaltyPointsPer100Rupees: 0, isActive: true,
      },
    })).find((c) => c.name === name).id;
  const phones = await category("New phones", false);
  const tradeIns = await category("Trade-ins", true);
  await stockItem(page, "Nova Phone", "NOVA", 4_500_000, { costPaisa: 3_800_000, categoryId: phones });
  await stockItem(page, "Old Phone", "OLDPH", 3_200_000, { categoryId: tradeIns });
  const { today } = await mustCall(page, "pos_context");

  // The trade-in at the counter: the new phone, then the old one with Buy-back ticked.
  await openCounter(page);
  await totalIs(page, "45,000", await scan(page, "NOVA"));
  await page.getByTestId("buyback").click();
  await totalIs(page, "13,000", await scan(page, "OLDPH"));
  assert.match(await page.getByTestId("pos-line").nth(1).locator(".line-description").innerText(), /^Buy-back\s*Old Phone/);
  await page.getByTestId("save-bill").click();
  await page.getByTestId("last-saved").filter({ hasText: "Rs. 13,000" }).waitFor({ timeout: 15_000 });

  // Reports for this month.
  await page.goto(new URL("#/reports", page.url()).href);
  await page.reload();
  await page.getByTestId("preset-month").click();
  await page.locator('[data-testid="preset-month"].active').waitFor({ timeout: 10_000 });
  const first = `${today.slice(0, 8)}01`;
  const subtitle = first === today ? shopDate(today) : `${shopDate(first)} to ${shopDate(today)}`;
  const table = page.getByTestId("report-table");
  for (const [id, name, group] of [["products", "Sales by item", "Old Phone (OLDPH)"], ["categories", "Sales by category", "Trade-ins"]]) {
    await page.getByTestId(`report-${id}`).click();
    const row = table.locator("tbody tr").filter({ hasText: group });
    await row.waitFor({ timeout: 15_000 });
    assert.equal(await page.getByTestId("report-name").innerText(), name);
    assert.equal((await page.getByTestId("report-subtitle").innerText()).trim(), subtitle, `${name} is the month's`);
    assert.equal(await page.getByTestId("report-error").count(), 0, `${name} answers`);
    // Group, quantity, sales, cost, profit, margin.
    const cells = (await row.locator("td").allInnerTexts()).map((c) => c.trim());
    assert.equal(cells.length, 6, `${name}: ${cells}`);
    assert.equal(cells[1], "-1", `${name}: one phone taken back`);
    assert.match(cells[2], /-\s*32,000$/, `${name}: minus 32,000 of sales`);
    assert.match(cells[3], /-\s*32,000$/, `${name}: the price paid taken back out of the cost`);
    const profit = cells[4].match(/-?\s*[\d,]+(\.\d+)?$/);
    assert.ok(profit, `${name}: a profit shown: ${cells[4]}`);
    assert.equal(Number(profit[0].replace(/[\s,]/g, "")), 0, `${name}: no profit of its own`);
    assert.equal(cells[5], "", `${name}: no margin over sales below zero`);
  }
  assert.deepEqual(ctx.pageErrors ?? [], [], "the page threw");
}
