// A charger kept in two warehouses, 15 in Main and 5 in the Godown: the
// stock list's "All warehouses" shows 20. An adjustment from that list asks
// which warehouse before any mode can be saved (the back end takes one that
// names none to the default warehouse, compared with that warehouse's own
// level), shows the chosen warehouse's own level as "Now", and a count of
// that level books no difference anywhere.
// Panadol kept in batches, 30 pieces of batch A-1 and 5 without a batch in
// Main: two boxes of ten typed in the transfer form move twenty pieces to
// the Godown, and the Adjust dialog shows as "Now" the level of the batch
// chosen (or of the stock without one), a count of which books nothing.
import assert from "node:assert/strict";
import { stockItem } from "../sales.mjs";
import { addProductByForm, call, mustCall, openProducts, ownerSignedIn, searchFromNothing } from "../shop.mjs";

export default async function inventoryWarehouses(ctx) {
  await ownerSignedIn(ctx);
  const { page } = ctx;
  await openProducts(ctx, "products", ["warehouses", "batches_expiry"]);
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
  await searchFromNothing(page.getByTestId("stock-search"), page.getByTestId("stock-empty"), "FCHG");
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

  const units = await mustCall(page, "list_all_units");
  const unit = (code) => units.find((u) => u.code === code).id;
  const panadol = await stockItem(page, "Flow Panadol", "FPAN", 500, {
    unitId: unit("pcs"), hasBatches: true,
    purchaseUnits: [{ unitId: unit("box"), factorMilli: 10_000, sellable: false, salePricePaisa: null }],
  });
  await mustCall(page, "stock_in", {
    input: {
      supplierId: null, warehouseId: null, supplierInvoiceNo: "", discountPaisa: 0, otherChargesPaisa: 0, notes: "",
      billImage: { kind: "keep" },
      lines: [{ variantId: panadol, unitId: null, qtyMilli: 30_000, pricePaisa: 100, retailPricePaisa: null,
        discountedPricePaisa: null, updatePrices: false, batchNo: "A-1", mfgDate: null, expiryDate: "2027-06-30" }],
    },
    pay: { amountPaisa: 0, paymentTypeId: null, reference: "" },
  });
  await mustCall(page, "adjust_stock", {
    input: { variantId: panadol, warehouseId: main, batchId: null, mode: "add", qtyMilli: 5_000, reason: "opening stock", serials: [] },
  });
  const lots = (warehouseId) => mustCall(page, "variant_lots", { variantId: panadol, warehouseId });

  // Two boxes of ten, typed as such, move twenty pieces.
  await page.goto(new URL("#/inventory?tab=transfers", page.url()).href);
  await page.getByTestId("transfers-tab").waitFor({ timeout: 15_000 });
  await page.getByRole("button", { name: "Move between warehouses" }).click();
  const move = page.getByTestId("transfer-dialog");
  const to = move.getByLabel("To", { exact: true });
  await to.locator("option").filter({ hasText: "Godown" }).waitFor({ state: "attached", timeout: 10_000 });
  await to.selectOption({ label: "Godown" });
  await move.getByLabel("Add item: name, code or barcode").fill("FPAN");
  await page.keyboard.press("Enter");
  const moveUnit = move.getByLabel("Unit of Flow Panadol");
  await moveUnit.locator("option").filter({ hasText: "box of 10 pcs" }).waitFor({ state: "attached", timeout: 10_000 });
  await move.getByLabel("Quantity of Flow Panadol").fill("2");
  await moveUnit.selectOption({ label: "box of 10 pcs" });
  await move.getByTestId("base-qty").filter({ hasText: /^= 20 pcs$/ }).waitFor({ timeout: 10_000 });
  await move.getByRole("button", { name: "Move", exact: true }).click();
  await move.waitFor({ state: "detached", timeout: 10_000 });
  const moved = await lots(godown);
  assert.equal(moved.qtyMilli, 20_000, "two boxes of ten are twenty pieces in the Godown");
  assert.deepEqual(moved.batches.map((b) => [b.batchNo, b.qtyMilli]), [["A-1", 20_000]]);
  assert.equal((await lots(main)).qtyMilli, 15_000, "and left Main");

  // Now is the level of the batch chosen, or of the stock without a batch: never Main's 15.
  await page.goto(new URL("#/inventory", page.url()).href);
  await page.getByTestId("inventory").waitFor({ timeout: 15_000 });
  await searchFromNothing(page.getByTestId("stock-search"), page.getByTestId("stock-empty"), "FPAN");
  const panadolRow = page.getByTestId("stock-row").filter({ hasText: "Flow Panadol" });
  await panadolRow.waitFor({ timeout: 10_000 });
  await panadolRow.getByRole("button", { name: "Adjust" }).click();
  const adjust = page.getByTestId("adjust-dialog");
  const adjustWhere = adjust.getByLabel("Warehouse");
  await adjustWhere.locator("option").filter({ hasText: "Main" }).waitFor({ state: "attached", timeout: 10_000 });
  await adjustWhere.selectOption({ label: "Main" });
  const adjustNow = adjust.getByTestId("adjust-now");
  await adjustNow.filter({ hasText: /^Now 5 pcs in stock without a batch, 0 pcs damaged\.$/ }).waitFor({ timeout: 10_000 });
  const batch = adjust.getByLabel("Batch");
  await batch.locator("option").filter({ hasText: "A-1" }).waitFor({ state: "attached", timeout: 10_000 });
  const a1 = (await batch.locator("option").allTextContents()).find((o) => o.startsWith("A-1"));
  assert.match(a1, / · 10 pcs$/, `the batch is offered with its level: ${a1}`);
  await batch.selectOption({ label: a1 });
  await adjustNow.filter({ hasText: /^Now 10 pcs in stock, 0 pcs damaged\.$/ }).waitFor({ timeout: 10_000 });
  const before = (await mustCall(page, "stock_log", { variantId: panadol, warehouseId: main, limit: 10, offset: 0 })).total;
  await adjust.locator('input[name="qty"]').fill("10");
  await adjust.locator('input[name="reason"]').fill("shelf count");
  await adjust.getByRole("button", { name: "Save" }).click();
  await adjust.waitFor({ state: "detached", timeout: 10_000 });
  const after = await mustCall(page, "stock_log", { variantId: panadol, warehouseId: main, limit: 10, offset: 0 });
  assert.equal(after.total, before, "a count of the batch's level wrote no movement");
  assert.deepEqual((await lots(main)).batches.map((b) => [b.batchNo, b.qtyMilli]), [["A-1", 10_000]]);
  assert.deepEqual(ctx.pageErrors ?? [], [], "the page threw");
}
