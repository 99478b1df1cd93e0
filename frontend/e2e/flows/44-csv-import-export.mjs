// The owner imports products from a CSV file: the check before importing
// counts what would be new and what updated, the import stores them and the
// list shows them; a file with a bad kind lists its line and cannot be
// imported. Then the customer list is exported and the file holds the
// customer. The window shell's file dialogs are answered by the flow, as in
// the branch-transfer flow. In a browser, where those dialogs are missing,
// every button that chooses a file or folder says that this works only in
// the desktop window.
import assert from "node:assert/strict";
import { mkdtempSync, readFileSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { answerDialogs, mustCall, openProducts, openSettingsTab, ownerSignedIn } from "../shop.mjs";

const DESKTOP_ONLY = "Choosing a file or folder works only in the program's desktop window, not in a browser.";

export default async function csvImportExport(ctx) {
  await ownerSignedIn(ctx);
  const { page } = ctx;
  for (const cmd of ["preview_product_import", "import_products", "export_customers"]) {
    if (!(await ctx.commandServed(cmd))) ctx.skip(`this build does not serve ${cmd} yet`);
  }
  const dir = mkdtempSync(join(tmpdir(), "qalix-csv-"));
  await openProducts(ctx, "products");
  await page.getByTestId("product-list").getByTestId("product-list-empty").waitFor({ timeout: 10_000 });
  await page.getByTestId("add-product").click();
  const form = page.getByTestId("product-form");
  await form.locator('input[name="name"]').fill("Flow Filter");
  await form.locator('input[name="code"]').fill("FF-1");
  await form.locator('input[name="retailPrice"]').fill("400");
  await form.getByRole("button", { name: "Save" }).click();
  await form.waitFor({ state: "detached", timeout: 10_000 });

  const good = join(dir, "products.csv");
  writeFileSync(good, "code,name,kind,retail_price\nFF-1,Flow Filter,,450\nFN-1,Flow Nozzle,,300\nFN-2,Flow Nut,item,20\n");
  await answerDialogs(page, good);
  await page.getByRole("button", { name: "Import CSV…" }).click();
  const preview = page.getByTestId("csv-preview");
  await preview.waitFor({ timeout: 10_000 });
  assert.equal((await preview.getByTestId("csv-summary").innerText()).trim(), "3 rows: 2 new, 1 updated");
  assert.equal((await preview.getByTestId("csv-path").innerText()).trim(), good);
  const openAsked = (await page.evaluate(() => window.__dialogs))[0];
  assert.match(openAsked.url, /open$/);
  assert.deepEqual(openAsked.args.options.filters, [{ name: "CSV", extensions: ["csv", "txt"] }]);
  await preview.getByRole("button", { name: "Import" }).click();
  await preview.waitFor({ state: "detached", timeout: 10_000 });
  assert.equal((await page.getByTestId("csv-notice").innerText()).trim(), "Imported: 2 new, 1 updated.");
  const table = page.getByTestId("product-table");
  await table.getByText("Flow Nozzle").waitFor({ timeout: 10_000 });
  await table.getByText("Flow Nut").waitFor({ timeout: 10_000 });

  const bad = join(dir, "bad.csv");
  writeFileSync(bad, "code,name,kind\nFB-1,Flow Bolt,\nFB-2,Flow Belt,membership\n");
  await answerDialogs(page, bad);
  await page.getByRole("button", { name: "Import CSV…" }).click();
  await preview.waitFor({ timeout: 10_000 });
  const issues = await preview.getByTestId("csv-issues").innerText();
  assert.match(issues, /Line 3, kind:/);
  assert.equal(await preview.getByRole("button", { name: "Import" }).isDisabled(), true);
  await page.keyboard.press("Escape");
  await preview.waitFor({ state: "detached", timeout: 10_000 });
  const stored = await mustCall(page, "search_products", { filter: { q: "Flow Bolt", includeInactive: true, lowStock: false } });
  assert.equal(stored.total, 0, "nothing of the bad file was stored");

  await mustCall(page, "save_customer", {
    id: null,
    input: {
      kind: "individual", name: "Flow Customer", companyName: "", phone: "0300-7654321", phone2: "", email: "",
      address: "", area: "", city: "Lahore", cnic: "", ntn: "", gstNumber: "", discountKind: "none",
      maxDiscountValue: 0, notes: "", isActive: true,
    },
  });
  await page.goto(new URL("#/customers", page.url()).href);
  await page.getByTestId("customers-page").waitFor({ timeout: 15_000 });
  await page.getByTestId("customer-table").getByText("Flow Customer").waitFor({ timeout: 10_000 });
  const out = join(dir, "customers-out.csv");
  await answerDialogs(page, out);
  await page.getByRole("button", { name: "Export CSV…" }).click();
  await page.getByTestId("csv-notice").waitFor({ timeout: 10_000 });
  assert.equal((await page.getByTestId("csv-notice").innerText()).trim(), `1 rows saved to ${out}`);
  const saveAsked = (await page.evaluate(() => window.__dialogs))[0];
  assert.match(saveAsked.args.options.defaultPath, /^customers-\d{4}-\d{2}-\d{2}\.csv$/);
  const text = readFileSync(out, "utf8");
  assert.match(text, /^\uFEFFname,company,phone,/);
  // The phone's leading zero is kept for a spreadsheet by a guarding apostrophe.
  assert.match(text, /\nFlow Customer,,'03007654321,/);

  if (ctx.road === "browser") {
    // A fresh page without the answered dialogs: the page's own road to them. Each button is
    // pressed on a page read afresh: the text it answers would already stand after the one before.
    for (const name of ["Export CSV…", "Import CSV…"]) {
      await page.reload();
      await page.getByTestId("customers-page").waitFor({ timeout: 15_000 });
      await page.getByRole("button", { name }).click();
      await page.getByTestId("csv-notice").filter({ hasText: DESKTOP_ONLY }).waitFor({ timeout: 10_000 });
    }
    const tab = page.getByTestId("backup-tab");
    for (const name of ["Back up to USB…", "Save support files…"]) {
      await page.reload();
      await openSettingsTab(ctx, "backup");
      await tab.getByTestId("backup-settings").waitFor({ timeout: 10_000 });
      await tab.getByRole("button", { name }).click();
      await tab.getByTestId("backup-message").filter({ hasText: DESKTOP_ONLY }).waitFor({ timeout: 10_000 });
    }
    await tab.getByRole("button", { name: "Choose folder…" }).click();
    await tab.getByTestId("backup-chooser-error").filter({ hasText: DESKTOP_ONLY }).waitFor({ timeout: 10_000 });
  }
  assert.deepEqual(ctx.pageErrors ?? [], [], "the page threw");
}
