// The owner adds stock to a new item through the inventory page, takes some
// out again, and reads both movements in the item's history, newest first.
// Part units of an item counted whole hold the adjustment, with the reason.
import assert from "node:assert/strict";
import { openProducts, ownerSignedIn, searchFromNothing } from "../shop.mjs";

export default async function inventory(ctx) {
  await ownerSignedIn(ctx);
  const { page } = ctx;
  await openProducts(ctx, "products");
  await page.getByTestId("product-list").getByTestId("product-list-empty").waitFor({ timeout: 10_000 });
  await page.getByTestId("add-product").click();
  const form = page.getByTestId("product-form");
  await form.locator('input[name="name"]').fill("Flow Filter");
  await form.locator('input[name="retailPrice"]').fill("500");
  await form.getByRole("button", { name: "Save" }).click();
  await form.waitFor({ state: "detached", timeout: 10_000 });

  await page.goto(new URL("#/inventory", page.url()).href);
  await page.getByTestId("inventory").waitFor({ timeout: 15_000 });
  await searchFromNothing(page.getByTestId("stock-search"), page.getByTestId("stock-empty"), "Flow Filter");
  const row = page.getByTestId("stock-row").filter({ hasText: "Flow Filter" });
  await row.waitFor({ timeout: 10_000 });

  const adjust = async (mode, qty, reason) => {
    await row.getByRole("button", { name: "Adjust" }).click();
    const dialog = page.getByTestId("adjust-dialog");
    await dialog.waitFor({ timeout: 5_000 });
    await dialog.getByRole("button", { name: mode, exact: true }).click();
    await dialog.locator('input[name="qty"]').fill(qty);
    await dialog.locator('input[name="reason"]').fill(reason);
    await dialog.getByRole("button", { name: "Save" }).click();
    await dialog.waitFor({ state: "detached", timeout: 10_000 });
  };

  // Part units of an item counted whole keep Save off, and say why; what
  // was typed asks before Cancel throws it away.
  await row.getByRole("button", { name: "Adjust" }).click();
  const dialog = page.getByTestId("adjust-dialog");
  await dialog.locator('input[name="qty"]').fill("1.5");
  await dialog.locator('input[name="reason"]').fill("shelf count");
  assert.equal(await dialog.getByRole("button", { name: "Save" }).isDisabled(), true, "1.5 of a whole-unit item");
  assert.match(await dialog.getByTestId("save-reason").innerText(),
    /^Not saved until these boxes are corrected: Counted \((\S+: )?whole numbers only\)\.$/);
  await dialog.getByRole("button", { name: "Cancel" }).click();
  const question = page.getByTestId("discard-question");
  await question.waitFor({ timeout: 5_000 });
  await question.getByRole("button", { name: "Discard changes" }).click();
  await dialog.waitFor({ state: "detached", timeout: 5_000 });

  await adjust("Add", "5", "found in store room");
  await page.waitForFunction(() =>
    [...document.querySelectorAll('[data-testid="stock-row"]')].some((r) =>
      r.textContent.includes("Flow Filter") && r.querySelector('[data-testid="stock-qty"]')?.textContent.trim().startsWith("5")));
  await adjust("Take out", "2", "used in the shop");
  await page.waitForFunction(() =>
    [...document.querySelectorAll('[data-testid="stock-row"]')].some((r) =>
      r.textContent.includes("Flow Filter") && r.querySelector('[data-testid="stock-qty"]')?.textContent.trim().startsWith("3")));

  await row.getByRole("button", { name: "History of Flow Filter" }).click();
  const history = page.getByTestId("history-dialog");
  await history.waitFor({ timeout: 5_000 });
  const moves = history.getByTestId("history-row");
  await moves.nth(1).waitFor({ timeout: 10_000 });
  assert.equal(await moves.count(), 2, "two movements");
  const [newest, oldest] = [await moves.nth(0).innerText(), await moves.nth(1).innerText()];
  assert.match(newest, /used in the shop/);
  assert.match(newest, /-2\s+3/);
  assert.match(oldest, /found in store room/);
  assert.match(oldest, /\+5\s+5/);
  assert.match(oldest, /Flow Owner/);
  assert.deepEqual(ctx.pageErrors ?? [], [], "the page threw");
}
