// A charger kept in two warehouses, 15 in Main and 5 in the Godown: the
// stock list's "All warehouses" shows 20. An adjustment from that list asks
// which warehouse before any mode can be saved (the back end takes one that
// names none to the default warehouse, compared with that warehouse's own
// level), shows the chosen warehouse's own level as "Now", and a count of
// that level books no difference anywhere.
import assert from "node:assert/strict";
import { addProductByForm, mustCall, openProducts, ownerSignedIn } from "../shop.mjs";

export default async function inventoryWarehouses(ctx) {
  await ownerSignedIn(ctx);
  const { page } = ctx;
  await openProducts(ctx, "products", ["warehouses"]);
  await page.getByTestId("product-list").getByTestId("product-list-empty").waitFor({ timeout: 10_000 });
  await addProductByForm(page, { name: "Flow Charger", code: "FCHG", retailPrice: "2500" });

  const all = await mustCall(page, "save_warehouse", { id: null, name: "Godown", isActive: true });
  const main = all.find((w) => w.isDefault).id;
  const godown = all.find((w) => w.name === "Godown").id;
  const stockIn = async (warehouseId) => (await mustCall(page, "stock_list", {
    filter: { q: "FCHG", warehouseId, lowStock: false, negative: false, limit: 10, offset: 0 },
  })).rows[0];
  const { variantId } = await stockIn(null);
  const input = (warehouseId, mode, qtyMilli) =>
    ({ input: { variantId, warehouseId, batchId: null, mode, qtyMilli, reason: "opening stock", serials: [] } });
  await mustCall(page, "adjust_stock", input(main, "add", 15_000));
  await mustCall(page, "adjust_stock", input(godown, "add", 5_000));
  const levels = async () => [(await stockIn(main)).qtyMilli, (await stockIn(godown)).qtyMilli];
  assert.deepEqual(await levels(), [15_000, 5_000]);

  // A count that names no warehouse is of the default one: Main's 15, not the sum.
  const counted = await mustCall(page, "adjust_stock", input(null, "count", 15_000));
  assert.deepEqual(counted, { qtyMilli: 15_000, damagedMilli: 0, changeMilli: 0 }, "counted against Main's level");
  assert.deepEqual(await levels(), [15_000, 5_000], "nothing was booked");

  await page.goto(new URL("#/inventory", page.url()).href);
  await page.getByTestId("inventory").waitFor({ timeout: 15_000 });
  await page.getByTestId("stock-search").fill("FCHG");
  const row = page.getByTestId("stock-row").filter({ hasText: "Flow Charger" });
  await row.waitFor({ timeout: 10_000 });
  assert.equal(await page.getByLabel("All warehouses").inputValue(), "", "all warehouses are shown");
  assert.match(await row.getByTestId("stock-qty").innerText(), /^20\b/);

  await row.getByRole("button", { name: "Adjust" }).click();
  const dialog = page.getByTestId("adjust-dialog");
  const where = dialog.getByLabel("Warehouse");
  await where.locator("option").filter({ hasText: "Godown" }).waitFor({ state: "attached", timeout: 10_000 });
  assert.doesNotMatch(await dialog.getByTestId("adjust-now").innerText(), /20/, "the sum is not the level counted");
  await dialog.locator('input[name="qty"]').fill("5");
  await dialog.locator('input[name="reason"]').fill("shelf count");
  const save = dialog.getByRole("button", { name: "Save" });
  for (const mode of ["Stock count", "Add", "Take out", "Damaged", "Throw away damaged", "Write off"]) {
    await dialog.getByRole("button", { name: mode, exact: true }).click();
    assert.equal(await save.isDisabled(), true, `${mode} waits for a warehouse`);
    assert.equal(await dialog.getByTestId("save-reason").innerText(), "Choose the warehouse.");
  }
  await dialog.getByRole("button", { name: "Stock count", exact: true }).click();
  await where.selectOption({ label: "Godown" });
  await dialog.getByTestId("adjust-now").filter({ hasText: /^Now 5 / }).waitFor({ timeout: 10_000 });
  await save.click();
  await dialog.waitFor({ state: "detached", timeout: 10_000 });

  assert.deepEqual(await levels(), [15_000, 5_000], "a count of the Godown's level booked no difference");
  const log = await mustCall(page, "stock_log", { variantId, warehouseId: godown, limit: 10, offset: 0 });
  assert.equal(log.total, 1, "the count wrote no movement");
  assert.match(await row.getByTestId("stock-qty").innerText(), /^20\b/);
  assert.deepEqual(ctx.pageErrors ?? [], [], "the page threw");
}
