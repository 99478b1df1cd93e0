// A lock loses no typed work, and no way out of a changed form skips the
// question: Ctrl+L mid-bill and mid-stock-in, then the same PIN, finds the
// bill and the open stock-in with its three IMEIs as they were; Back from
// the stock-in asks (staying keeps the IMEIs), and so does Back from a
// half-filled "Add product"; another user's PIN finds neither, and the first
// user's work stays kept for the first user.
import assert from "node:assert/strict";
import { needSalesCommands, scan, stockItem } from "../sales.mjs";
import { keptDraftsOf as keptFor, lockWithKeys as lock, mustCall, OWNER, ownerSignedIn, signInAs } from "../shop.mjs";

const back = (page) => page.evaluate(() => history.back());

export default async function keptWork(ctx) {
  await ownerSignedIn(ctx);
  const { page } = ctx;
  await needSalesCommands(ctx, ["save_product", "search_products", "pos_context", "preview_invoice", "set_module",
    "create_user", "list_all_units"]);
  const owner = { ...OWNER, id: (await mustCall(page, "app_status")).session.id };
  const users = await mustCall(page, "create_user", {
    input: { name: "Till", username: "till", role: "cashier", authKind: "pin", secret: "8642" },
  });
  const till = { name: "Till", id: users.find((u) => u.username === "till").id };
  await mustCall(page, "set_module", { module: "serials", enabled: true });
  const units = await mustCall(page, "list_all_units");
  await stockItem(page, "Kept Phone", "KPHN", 500_000, {
    unitId: units.find((u) => u.code === "pcs").id, costPaisa: 400_000, isSerialized: true, purchaseUnits: [],
  });
  await stockItem(page, "Kept Tea", "KTEA", 6_000);

  // A bill at the counter, then Ctrl+L and the same PIN.
  await page.goto(new URL("#/pos", page.url()).href);
  await page.reload();
  await page.getByTestId("item-search").waitFor({ timeout: 15_000 });
  await scan(page, "KTEA");
  await page.getByTestId("pos-line").first().waitFor({ timeout: 15_000 });
  await lock(page);
  await signInAs(page, owner, owner.secret);
  await page.getByTestId("pos-line").filter({ hasText: "Kept Tea" }).waitFor({ timeout: 15_000 });
  assert.equal(await page.getByTestId("pos-line").count(), 1, "the bill came back after the lock");

  // A stock-in with three IMEIs typed, then Ctrl+L and the same PIN.
  await page.locator('nav a[href$="#/inventory"]').click();
  await page.getByTestId("inventory").waitFor({ timeout: 15_000 });
  await page.getByTestId("inventory-tab-purchases").click();
  await page.getByTestId("purchases-tab").getByRole("button", { name: "Stock in" }).click();
  const stockIn = page.getByTestId("purchase-form");
  await stockIn.getByLabel("Add item: name, code or barcode").fill("KPHN");
  await page.keyboard.press("Enter");
  const serials = stockIn.getByLabel("Serial numbers for Kept Phone");
  await serials.waitFor({ timeout: 10_000 });
  // Commas between them: the window's typing does not carry a new line into a text box.
  const imeis = "356938035643809, 356938035643810, 356938035643811";
  await serials.fill(imeis);
  await stockIn.locator('input[name="billNo"]').fill("B-77");
  await lock(page);
  await signInAs(page, owner, owner.secret);
  await serials.waitFor({ timeout: 15_000 });
  assert.equal(await serials.inputValue(), imeis, "the IMEIs came back after the lock");
  assert.equal(await stockIn.locator('input[name="billNo"]').inputValue(), "B-77");
  assert.match(await page.evaluate(() => location.hash), /^#\/inventory\?tab=purchases/);

  // Back from the changed form asks as Esc does; staying keeps what was typed and the address.
  const question = page.getByTestId("discard-question");
  await back(page);
  await question.waitFor({ timeout: 10_000 });
  assert.equal(await question.getByRole("heading").innerText(), "Discard your changes?");
  await question.getByRole("button", { name: "Keep editing" }).click();
  await question.waitFor({ state: "detached", timeout: 10_000 });
  assert.equal(await serials.inputValue(), imeis, "staying kept the IMEIs");
  await page.waitForFunction(() => location.hash.startsWith("#/inventory"), null, { timeout: 10_000 });

  // Another user's PIN: neither the stock-in nor the bill, and the owner's work stays kept for the owner.
  await lock(page);
  await signInAs(page, till, "8642");
  assert.equal(await page.getByTestId("purchase-form").count(), 0, "another user sees no stock-in");
  assert.equal((await keptFor(page, owner.id)).length, 2, "another user's sign-in leaves the owner's bill and stock-in kept");
  await page.locator('nav a[href$="#/pos"]').click();
  await page.getByTestId("item-search").waitFor({ timeout: 15_000 });
  assert.equal(await page.getByTestId("pos-line").count(), 0, "another user sees no bill");

  // The owner is back where he left off, his stock-in open; he lets it go and goes to the counter.
  await lock(page);
  await signInAs(page, owner, owner.secret);
  await serials.waitFor({ timeout: 15_000 });
  assert.equal(await serials.inputValue(), imeis, "the owner's stock-in came back to him after another user's turn");
  await page.keyboard.press("Escape");
  await question.getByRole("button", { name: "Discard changes" }).click();
  await stockIn.waitFor({ state: "detached", timeout: 10_000 });
  await page.locator('nav a[href$="#/pos"]').click();
  await page.getByTestId("item-search").waitFor({ timeout: 15_000 });

  // Back from a half-filled "Add product" asks; staying keeps the name, leaving closes it and moves.
  await page.locator('nav a[href$="#/products"]').click();
  await page.getByTestId("products-page").waitFor({ timeout: 15_000 });
  await page.getByTestId("add-product").click();
  const form = page.getByTestId("product-form");
  const name = form.locator('input[name="name"]');
  await name.fill("Lawn Kurta");
  await back(page);
  await question.waitFor({ timeout: 10_000 });
  await question.getByRole("button", { name: "Keep editing" }).click();
  await question.waitFor({ state: "detached", timeout: 10_000 });
  assert.equal(await name.inputValue(), "Lawn Kurta", "staying kept the name");
  assert.match(await page.evaluate(() => location.hash), /^#\/products/);
  assert.ok((await keptFor(page, owner.id)).includes(`qalix.productForm.${owner.id}`), "the open form is kept");
  await back(page);
  await question.getByRole("button", { name: "Discard changes" }).click();
  await form.waitFor({ state: "detached", timeout: 10_000 });
  await page.getByTestId("item-search").waitFor({ timeout: 15_000 });
  assert.ok(!(await keptFor(page, owner.id)).includes(`qalix.productForm.${owner.id}`), "a discarded form is not kept");
  assert.deepEqual(ctx.pageErrors ?? [], [], "the page threw");
}
