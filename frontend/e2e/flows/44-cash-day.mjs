// A day in the cash book, as the owner: a cash sale at the counter, the
// opening cash and a cash expense entered on the accounts page, the day
// closed counting 3 × Rs 5,000 and 2 × Rs 100 (Counted Rs 15,200, the day
// badge "closed"), the stored count read back from the database, the cash
// report printed (it shows the expected cash), and the day reopened with a
// reason ("Reopened: …"), its old count shown only as the last close's.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { readdirSync, statSync } from "node:fs";
import { join } from "node:path";
import { assertPageMm, pdfInfo, pdfShows, pdfText, printToPdf, standInForPrint } from "../prints.mjs";
import { needSalesCommands, scan, stockItem, totalIs } from "../sales.mjs";
import { mustCall, ownerSignedIn } from "../shop.mjs";

function findDatabase(dir) {
  for (const name of readdirSync(dir)) {
    const path = join(dir, name);
    if (name === "zuq.db") return path;
    if (statSync(path).isDirectory()) {
      const found = findDatabase(path);
      if (found) return found;
    }
  }
  return null;
}

export default async function cashDay(ctx) {
  const server = await ownerSignedIn(ctx);
  const { page } = ctx;
  await needSalesCommands(ctx, ["save_product", "search_products", "pos_context", "save_invoice", "cash_day",
    "add_cash_entry", "close_day", "reopen_day", "save_money", "list_money", "money_categories"]);
  await stockItem(page, "Cash Day Oil", "CDO-1", 540_000);

  // The sale at the counter, paid in full in cash.
  await page.goto(new URL("#/pos", page.url()).href);
  await page.reload();
  await page.getByTestId("item-search").waitFor({ timeout: 15_000 });
  await scan(page, "CDO-1");
  await totalIs(page, "5,400");
  await page.getByTestId("item-search").click();
  await page.keyboard.press("Control+Enter");
  await page.getByTestId("last-saved").waitFor({ timeout: 15_000 });

  // The opening cash.
  await page.goto(new URL("#/accounts?tab=cash", page.url()).href);
  await page.reload();
  const tab = page.getByTestId("cash-tab");
  await tab.waitFor({ timeout: 15_000 });
  const tabs = [];
  for (const one of await page.getByTestId("accounts").getByRole("tab").all()) {
    tabs.push(await one.getAttribute("data-testid"));
  }
  assert.deepEqual(tabs, ["cash", "expenses", "revenue", "receivables", "recovery", "tips"].map((id) => `accounts-tab-${id}`),
    "the accounts page holds its six tabs in order");
  await page.getByTestId("cash-entry-opening").click();
  const entry = page.getByTestId("cash-entry-dialog");
  await entry.getByRole("textbox").first().fill("10000");
  await entry.getByRole("button", { name: "Save", exact: true }).click();
  await entry.waitFor({ state: "detached", timeout: 10_000 });
  await tab.getByTestId("cash-summary").filter({ hasText: "(entered)" }).waitFor({ timeout: 10_000 });

  // A cash expense of Rs 200.
  await page.getByTestId("accounts-tab-expenses").click();
  await page.getByTestId("add-expense").click();
  const expense = page.getByTestId("money-entry-dialog");
  await expense.getByRole("textbox").first().fill("200");
  await expense.locator('input[name="description"]').fill("Tea for the staff");
  await expense.getByRole("button", { name: "Save", exact: true }).click();
  await expense.waitFor({ state: "detached", timeout: 10_000 });
  await page.getByTestId("money-tab-expense").filter({ hasText: "Tea for the staff" }).waitFor({ timeout: 10_000 });

  // The close: 3 × 5,000 and 2 × 100 counted.
  await page.getByTestId("accounts-tab-cash").click();
  await tab.waitFor({ timeout: 10_000 });
  await page.getByTestId("expected-cash").filter({ hasText: "15,200" }).waitFor({ timeout: 10_000 });
  await tab.getByRole("button", { name: "Close day", exact: true }).click();
  const close = page.getByTestId("close-day-dialog");
  await close.getByLabel("How many Rs. 5,000", { exact: true }).fill("3");
  await close.getByLabel("How many Rs. 100", { exact: true }).fill("2");
  await close.getByTestId("close-counted").filter({ hasText: "Rs. 15,200" }).waitFor({ timeout: 10_000 });
  assert.equal(await close.getByLabel("Cash counted").count(), 0, "the typed total is gone while notes are counted");
  await close.getByRole("button", { name: "Close day", exact: true }).click();
  await close.waitFor({ state: "detached", timeout: 15_000 });
  await page.getByTestId("day-badge").filter({ hasText: "closed" }).waitFor({ timeout: 10_000 });
  assert.match(await page.getByTestId("counted-cash").innerText(), /Rs\. 15,200/);

  const db = findDatabase(server.dataDir);
  assert.ok(db, "the shop database is in the server's data folder");
  const stored = execFileSync("sqlite3", ["-cmd", ".timeout 5000", db, "SELECT denominations_json FROM day_closes"],
    { encoding: "utf8" }).trim();
  assert.ok(stored.startsWith('[{"valuePaisa":500000,"count":3},'), `the stored count: ${stored}`);

  // The cash report, on A4, then on the 80 mm roll of a shop that prints on it.
  await standInForPrint(ctx);
  const pdf = await printToPdf(ctx, server, "cash-report", () => page.getByTestId("print-cash-report").click());
  assertPageMm(pdfInfo(pdf), 210, 297, "the cash report");
  const text = pdfText(pdf);
  assert.ok(pdfShows(text, "Expected cash"), `the report shows the expected cash:\n${text}`);
  assert.ok(pdfShows(text, "Rs. 15,200"), `the report shows the count:\n${text}`);
  const settings = await mustCall(page, "invoice_settings");
  await mustCall(page, "save_invoice_settings", { input: { ...settings, pageSize: "thermal80" } });
  await page.reload();
  await tab.waitFor({ timeout: 15_000 });
  await standInForPrint(ctx);
  const roll = await printToPdf(ctx, server, "cash-report-roll", () => page.getByTestId("print-cash-report").click());
  assertPageMm(pdfInfo(roll), 80, null, "the cash report on the roll");
  assert.ok(pdfShows(pdfText(roll), "Expected cash"), "the roll shows the expected cash");

  // The reopening, with its reason.
  await tab.getByRole("button", { name: "Reopen", exact: true }).click();
  const reason = page.getByRole("dialog");
  await reason.getByLabel("Reason").fill("counted again");
  await reason.getByRole("button", { name: "Reopen", exact: true }).click();
  await page.getByTestId("reopened").filter({ hasText: "Reopened: counted again" }).waitFor({ timeout: 10_000 });
  await page.getByTestId("day-badge").filter({ hasText: "open" }).waitFor({ timeout: 10_000 });
  // The reopened day shows no stale count or difference beside its expected
  // cash: the old count stands only as the last close's, with that close's
  // expected cash.
  assert.equal(await page.getByTestId("counted-cash").count(), 0, "no count is shown as the open day's");
  const summary = await tab.getByTestId("cash-summary").innerText();
  assert.doesNotMatch(summary, /^Difference/m, `no difference beside the expected cash:\n${summary}`);
  const last = await page.getByTestId("last-close").innerText();
  assert.match(last, /counted Rs\. 15,200 against Rs\. 15,200 expected, difference Rs\. 0/, `the last close: ${last}`);
  assert.deepEqual(ctx.pageErrors, [], "the page threw");
}
