// The owner exports the reorder list of an item below its reorder point,
// adds a second warehouse, moves stock into it and finds it there by the
// stock list's warehouse choice. The save dialog is answered by the flow.
import assert from "node:assert/strict";
import { mkdtempSync, readFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { addProductByForm, answerDialogs, mustCall, openProducts, ownerSignedIn } from "../shop.mjs";

export default async function reorderAndWarehouses(ctx) {
  await ownerSignedIn(ctx);
  const { page } = ctx;
  await openProducts(ctx, "products", ["warehouses"]);
  await page.getByTestId("product-list").getByTestId("product-list-empty").waitFor({ timeout: 10_000 });
  await addProductByForm(page, { name: "Flow Belt", code: "FBELT", retailPrice: "800", reorder: "10" });
  const filter = { q: "FBELT", warehouseId: null, lowStock: false, negative: false, limit: 10, offset: 0 };
  const { variantId } = (await mustCall(page, "stock_list", { filter })).rows[0];
  await mustCall(page, "adjust_stock", {
    input: { variantId, warehouseId: null, batchId: null, mode: "add", qtyMilli: 4000, reason: "opening stock", serials: [] },
  });

  // The reorder list and its export.
  await page.goto(new URL("#/inventory?tab=reorder", page.url()).href);
  const reorder = page.getByTestId("reorder-tab");
  await reorder.waitFor({ timeout: 15_000 });
  const line = reorder.getByTestId("reorder-row").filter({ hasText: "Flow Belt" });
  await line.waitFor({ timeout: 10_000 });
  assert.match(await line.innerText(), /FBELT/);
  const file = join(mkdtempSync(join(tmpdir(), "qalix-reorder-")), "reorder.csv");
  await answerDialogs(page, file);
  await reorder.getByRole("button", { name: "Export for supplier" }).click();
  await reorder.getByText(`1 rows saved to ${file}`).waitFor({ timeout: 10_000 });
  const asked = (await page.evaluate(() => window.__dialogs))[0].args.options;
  assert.match(asked.defaultPath, /^reorder-\d{4}-\d{2}-\d{2}\.csv$/);
  assert.match(readFileSync(file, "utf8"), /FBELT/);
  // In a browser there is no save dialog: the export says where it works.
  if (ctx.road === "browser") {
    await page.reload();
    await reorder.getByTestId("reorder-row").filter({ hasText: "Flow Belt" }).waitFor({ timeout: 15_000 });
    await reorder.getByRole("button", { name: "Export for supplier" }).click();
    await reorder.getByRole("alert").filter({ hasText: "works only in the program's desktop window" })
      .waitFor({ timeout: 10_000 });
  }

  // A second warehouse, and three units moved into it.
  await page.getByTestId("inventory-tab-warehouses").click();
  const warehouses = page.getByTestId("warehouses-tab");
  await warehouses.getByTestId("warehouse-row").first().waitFor({ timeout: 10_000 });
  await warehouses.locator('input[name="name"]').fill("Back room");
  await warehouses.getByRole("button", { name: "Add warehouse" }).click();
  await warehouses.getByTestId("warehouse-row").filter({ hasText: "Back room" }).waitFor({ timeout: 10_000 });
  assert.equal(await warehouses.locator('input[name="name"]').inputValue(), "", "the box empties");

  await page.getByTestId("inventory-tab-transfers").click();
  await page.getByRole("button", { name: "Move between warehouses" }).click();
  const move = page.getByTestId("transfer-dialog");
  await move.getByLabel("To").selectOption({ label: "Back room" });
  await move.getByLabel("Add item: name, code or barcode").fill("FBELT");
  await page.keyboard.press("Enter");
  await move.getByLabel("Quantity of Flow Belt").fill("3");
  await move.getByRole("button", { name: "Move", exact: true }).click();
  await move.waitFor({ state: "detached", timeout: 10_000 });
  const moved = page.getByTestId("transfer-row").filter({ hasText: "Between warehouses" });
  await moved.waitFor({ timeout: 10_000 });
  assert.match(await moved.innerText(), /→ Back room/);

  await page.getByTestId("inventory-tab-stock").click();
  await page.getByTestId("stock-search").fill("FBELT");
  await page.getByLabel("All warehouses").selectOption({ label: "Back room" });
  await page.waitForFunction(() => {
    const row = [...document.querySelectorAll('[data-testid="stock-row"]')].find((r) => r.textContent.includes("Flow Belt"));
    return row?.querySelector('[data-testid="stock-qty"]')?.textContent.trim().startsWith("3");
  });
  assert.deepEqual(ctx.pageErrors ?? [], [], "the page threw");
}
