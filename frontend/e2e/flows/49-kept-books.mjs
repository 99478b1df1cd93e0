// A lock loses no typed work in the books, the catalogue or the settings
// either: a changed invoice setting asks before a navigation link throws it
// away, and after Ctrl+L and the same PIN the settings page opens on that tab
// with the change, which then saves; an expense half-typed, a category being
// added and a return to a supplier being written each come back where they
// were typed (the products page on its Categories tab), and nothing stays
// kept once each is saved or discarded.
import assert from "node:assert/strict";
import { keptDraftsOf, lockWithKeys, mustCall, OWNER, ownerSignedIn, signInAs } from "../shop.mjs";

const NEEDED = ["invoice_settings", "save_invoice_settings", "list_money", "save_money", "list_categories",
  "save_category", "list_suppliers", "return_to_supplier"];

export default async function keptBooks(ctx) {
  await ownerSignedIn(ctx);
  const { page } = ctx;
  for (const name of NEEDED) {
    if (!(await ctx.commandServed(name))) ctx.skip(`this build does not serve ${name} yet`);
  }
  const owner = { ...OWNER, id: (await mustCall(page, "app_status")).session.id };
  const question = page.getByTestId("discard-question");
  const again = async () => {
    await lockWithKeys(page);
    await signInAs(page, owner, owner.secret);
  };

  // The invoice settings: a link away asks, staying keeps the change, and the lock does not lose it.
  await page.locator('nav a[href$="#/settings"]').click();
  await page.getByTestId("settings").waitFor({ timeout: 15_000 });
  await page.getByTestId("settings-tab-invoice").click();
  const invoice = page.getByTestId("invoice-tab");
  const prefix = invoice.locator('input[name="invoicePrefix"]');
  await prefix.waitFor({ timeout: 10_000 });
  await prefix.fill("KPT");
  await page.locator('nav a[href$="#/customers"]').click();
  await question.waitFor({ timeout: 10_000 });
  await question.getByRole("button", { name: "Keep editing" }).click();
  await question.waitFor({ state: "detached", timeout: 10_000 });
  assert.match(await page.evaluate(() => location.hash), /^#\/settings/, "staying keeps the page");
  await again();
  await invoice.waitFor({ timeout: 15_000 });
  assert.equal(await prefix.inputValue(), "KPT", "the settings page opened on the changed tab with the change");
  await invoice.getByRole("button", { name: "Save", exact: true }).click();
  await page.waitForFunction((key) => localStorage.getItem(key) === null, `qalix.invoiceSettings.${owner.id}`,
    { timeout: 10_000 });
  assert.equal((await mustCall(page, "invoice_settings")).invoicePrefix, "KPT");

  // An expense half-typed.
  await page.locator('nav a[href$="#/accounts"]').click();
  await page.getByTestId("accounts-tab-expenses").click();
  await page.getByTestId("add-expense").click();
  const expense = page.getByTestId("money-entry-dialog");
  await expense.locator('input[name="description"]').fill("Kept tea");
  await again();
  await expense.waitFor({ timeout: 15_000 });
  assert.equal(await expense.locator('input[name="description"]').inputValue(), "Kept tea", "the expense came back");
  await expense.getByRole("button", { name: "Cancel" }).click();
  await question.getByRole("button", { name: "Discard changes" }).click();
  await expense.waitFor({ state: "detached", timeout: 10_000 });

  // A category being added: the products page opens on its tab.
  await page.locator('nav a[href$="#/products"]').click();
  await page.getByTestId("products-tab-categories").click();
  await page.getByTestId("categories-tab").getByRole("button", { name: "Add category" }).click();
  const category = page.getByTestId("category-dialog");
  await category.locator('input[name="name"]').fill("Kept Filters");
  await again();
  await category.waitFor({ timeout: 15_000 });
  assert.equal(await page.getByTestId("products-tab-categories").getAttribute("aria-selected"), "true");
  assert.equal(await category.locator('input[name="name"]').inputValue(), "Kept Filters", "the category came back");
  await category.getByRole("button", { name: "Save" }).click();
  await category.waitFor({ state: "detached", timeout: 10_000 });
  assert.ok((await mustCall(page, "list_categories")).some((c) => c.name === "Kept Filters"));

  // A return to a supplier being written.
  await page.locator('nav a[href$="#/inventory"]').click();
  await page.getByTestId("inventory-tab-purchases").click();
  await page.getByTestId("purchases-tab").getByRole("button", { name: "Return to supplier" }).click();
  const back = page.getByTestId("supplier-return");
  await back.locator('input[name="reason"]').fill("damaged box");
  await again();
  await back.waitFor({ timeout: 15_000 });
  assert.equal(await back.locator('input[name="reason"]').inputValue(), "damaged box", "the return came back");
  await back.getByRole("button", { name: "Cancel" }).click();
  await question.getByRole("button", { name: "Discard changes" }).click();
  await back.waitFor({ state: "detached", timeout: 10_000 });

  assert.deepEqual(await keptDraftsOf(page, owner.id), [], "nothing is kept once each form is saved or discarded");
  assert.deepEqual(ctx.pageErrors ?? [], [], "the page threw");
}
