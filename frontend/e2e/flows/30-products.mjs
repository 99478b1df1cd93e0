// The owner adds a product with two sizes, finds it by name and by a size's
// code, and changes that size's price.
import assert from "node:assert/strict";
import { openProducts, ownerSignedIn } from "../shop.mjs";

export default async function products(ctx) {
  await ownerSignedIn(ctx);
  const { page } = ctx;
  await openProducts(ctx, "products", ["variants"]);
  const list = page.getByTestId("product-list");
  await list.getByTestId("product-list-empty").waitFor({ timeout: 10_000 });

  await page.getByTestId("add-product").click();
  const form = page.getByTestId("product-form");
  await form.locator('input[name="name"]').fill("Flow Tee");
  await form.locator('input[name="retailPrice"]').fill("1500");
  await form.locator('input[name="option1Values"]').fill("S, M");
  await form.locator('input[name="option2Values"]').fill("");
  await form.getByTestId("make-variants").click();
  const variants = form.getByTestId("variant-row");
  assert.equal(await variants.count(), 2, "two sizes give two variants");
  await form.getByLabel("Code (SKU) S", { exact: true }).fill("TEE-S");
  await form.getByLabel("Code (SKU) M", { exact: true }).fill("TEE-M");
  await form.getByRole("button", { name: "Save" }).click();
  await form.waitFor({ state: "detached", timeout: 10_000 });

  const search = page.getByTestId("product-search");
  const rows = list.getByTestId("product-row");
  // Each search starts from one that finds nothing: the list keeps the rows it shows until the next
  // answer comes, and these rows were the sizes before, so the sizes shown next are the search's own.
  const searchFor = async (text) => {
    await search.fill("no such product");
    await list.getByTestId("product-list-empty").filter({ hasText: "Nothing found." }).waitFor({ timeout: 10_000 });
    await search.fill(text);
  };
  await searchFor("Flow Tee");
  await rows.filter({ hasText: "(M)" }).waitFor({ timeout: 10_000 });
  assert.equal(await rows.count(), 2, "each size is a row of the search");
  assert.match(await rows.filter({ hasText: "(S)" }).innerText(), /1,500/);

  // A size's code finds the product with all its sizes.
  await searchFor("TEE-M");
  await page.waitForFunction(() => document.querySelector('[data-testid="product-search"]')?.value === "TEE-M");
  await rows.filter({ hasText: "Flow Tee" }).first().waitFor({ timeout: 10_000 });
  const sizeM = rows.filter({ hasText: "(M)" });
  await sizeM.waitFor({ timeout: 10_000 });
  // Change the M size's price.
  await sizeM.getByRole("button", { name: "Edit" }).click();
  await form.waitFor({ timeout: 10_000 });
  const price = form.getByLabel("Sale price M", { exact: true });
  assert.equal(await price.inputValue(), "1500");
  await price.fill("1800");
  await form.getByRole("button", { name: "Save" }).click();
  await form.waitFor({ state: "detached", timeout: 10_000 });
  await sizeM.filter({ hasText: "1,800" }).waitFor({ timeout: 10_000 });
  assert.match(await rows.filter({ hasText: "(S)" }).innerText(), /1,500/, "the other size keeps its price");

  // The counter's item box offers both sizes.
  await page.goto(new URL("#/pos", page.url()).href);
  await page.reload();
  const item = page.getByTestId("item-search");
  await item.waitFor({ timeout: 15_000 });
  await item.click();
  await page.keyboard.type("Flow Tee");
  const offered = page.locator(".item-suggestions li");
  await offered.filter({ hasText: "(M)" }).waitFor({ timeout: 10_000 });
  await offered.filter({ hasText: "(S)" }).waitFor({ timeout: 10_000 });
  assert.deepEqual(ctx.pageErrors, [], "the page threw");
}
