// The owner buys from a supplier: a stock-in of 2 cartons of 12 paying part
// of the bill, a purchase order received in part and closed short, a payment
// from the supplier's account, and a return of one piece with its debit note.
// What the shop owes follows every step, in the account and in the list.
// An expiry date typed in another order holds both the order and its
// receiving, with the reason beside the button, and nothing is stored.
// In the browser the debit note is saved as a PDF at its own page size; in
// the window (which can only hand a print to the system's dialog) the flow
// answers the print itself and reads the laid-out note.
// Deleting a received purchase of a batch, 181 of its 800 sold meanwhile,
// the question names the stock that leaves and the batch it takes below
// zero before it asks the reason; afterwards the Adjust dialog offers that
// batch, and counting the 619 on the shelf sets it to 619.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdirSync } from "node:fs";
import { join } from "node:path";
import { OUT_DIR } from "../prints.mjs";
import { cashSale, stockItem } from "../sales.mjs";
import { mustCall, ownerSignedIn, searchFromNothing, settledValue } from "../shop.mjs";

/** The figures of a money text ("Rs. 1,400" → 1400). */
function amount(text) {
  return Number(String(text).replace(/[^\d-]/g, ""));
}

/** Records what each print was handed instead of a printer: the browser's print and the window's. */
async function catchPrints(page) {
  await page.evaluate(() => {
    window.__printed = [];
    const grab = () => {
      const root = document.querySelector(".print-root");
      window.__printed.push({ size: root?.dataset.printSize, text: root?.textContent ?? "" });
    };
    window.print = grab;
    const original = window.fetch;
    window.fetch = async (input, init) => {
      if (!/print_window$/.test(String(input))) return original(input, init);
      grab();
      return new Response("null", { status: 200 });
    };
  });
}

async function makeProduct(page) {
  const units = await mustCall(page, "list_all_units");
  const unit = (code) => units.find((u) => u.code === code).id;
  await mustCall(page, "save_product", {
    id: null,
    input: {
      image: { kind: "keep" },
      data: {
        kind: "stock", name: "Flow Filter", name2: "", code: "FFLT", barcode: "", details: "", unitId: unit("pcs"),
        retailPricePaisa: 15000, costPaisa: 10000, reorderPointMilli: 0, autoReorder: false, commissionKind: "inherit",
        commissionValue: 0, isSerialized: false, hasBatches: false, warrantyMonths: 0, rackLocation: "", oilGrade: "",
        isActive: true, attributes: [], partNumbers: [], fitments: [], packagePrices: [],
        purchaseUnits: [{ unitId: unit("carton"), factorMilli: 12000, sellable: false, salePricePaisa: null }],
      },
    },
  });
}

/** A stock item kept in batches with expiry dates (the module must be on). */
async function makeBatchedProduct(page) {
  const units = await mustCall(page, "list_all_units");
  await stockItem(page, "Flow Syrup", "FSYR", 5000, {
    unitId: units.find((u) => u.code === "pcs").id, costPaisa: 3000, hasBatches: true, purchaseUnits: [],
  });
}

/** A date in the order the box's placeholder shows ("DD-MM-YYYY"). */
function inShopOrder(pattern, { year, month, day }) {
  return pattern.replace("YYYY", year).replace("MM", month).replace("DD", day);
}

/** Chooses the flow's supplier in the dialog `testId` once its list has it (the list may still be loading). */
async function chooseSupplier(page, scope, testId) {
  await page.waitForFunction((id) => [...document.querySelectorAll(`[data-testid="${id}"] select[name="supplier"] option`)]
    .some((o) => o.textContent === "Flow Traders"), testId);
  await scope.getByLabel("Supplier", { exact: true }).selectOption({ label: "Flow Traders" });
}

/** Waits until the supplier list says the shop owes the flow's supplier `figure` (the list refreshes after each write). */
async function listOwes(page, figure) {
  await page.waitForFunction((want) => [...document.querySelectorAll('[data-testid="supplier-row"]')]
    .some((r) => r.textContent.includes("Flow Traders")
      && r.querySelector('[data-testid="supplier-owe"]')?.textContent.replace(/\s/g, "") === `Rs.${want}`), figure);
}

/** Adds the flow's item to a form through its item box, as a scanner would: the code, then Enter. */
async function addItem(page, scope) {
  await scope.getByLabel("Add item: name, code or barcode").fill("FFLT");
  await page.keyboard.press("Enter");
}

export default async function purchasing(ctx) {
  await ownerSignedIn(ctx);
  const { page } = ctx;
  // the pictures and the debit note's print are kept for a person to look at
  mkdirSync(OUT_DIR, { recursive: true });
  for (const name of ["stock_in", "receive_purchase_order", "supplier_ledger", "return_to_supplier"]) {
    if (!(await ctx.commandServed(name))) ctx.skip(`this build does not serve ${name} yet`);
  }
  await mustCall(page, "set_module", { module: "purchase_orders", enabled: true });
  await makeProduct(page);
  await page.reload();
  await page.locator('nav a[href$="#/inventory"]').click();
  await page.getByTestId("inventory").waitFor({ timeout: 15_000 });

  // A supplier, through the suppliers tab.
  await page.getByTestId("inventory-tab-suppliers").click();
  const suppliers = page.getByTestId("suppliers-tab");
  await suppliers.getByText("No suppliers yet.").waitFor({ timeout: 10_000 });
  await suppliers.getByRole("button", { name: "Add supplier" }).click();
  const supplierForm = page.getByTestId("supplier-form");
  await supplierForm.locator('input[name="companyName"]').fill("Flow Traders");
  await supplierForm.locator('input[name="phone"]').fill("03001234567");
  await supplierForm.getByRole("button", { name: "Save" }).click();
  await supplierForm.waitFor({ state: "detached", timeout: 10_000 });
  await suppliers.getByTestId("supplier-row").filter({ hasText: "Flow Traders" }).waitFor({ timeout: 10_000 });

  // Stock in 2 cartons of 12 at 1,200 a carton, paying 1,000 of 2,400.
  await page.getByTestId("inventory-tab-purchases").click();
  const purchases = page.getByTestId("purchases-tab");
  await purchases.getByText("No purchases yet. Use Stock in when goods arrive.").waitFor({ timeout: 10_000 });
  await purchases.getByRole("button", { name: "Stock in" }).click();
  const form = page.getByTestId("purchase-form");
  await chooseSupplier(page, form, "purchase-form");
  await addItem(page, form);
  const line = form.getByTestId("purchase-line");
  await line.waitFor({ timeout: 10_000 });
  await line.getByLabel("Qty").fill("2");
  await line.getByLabel("Unit").selectOption({ label: "carton of 12 pcs" });
  // The cost box takes the carton's price once the page has drawn the change
  // (a frame later on a loaded machine).
  const cost = await settledValue(line.getByLabel("Cost price"), (v) => amount(v) === 1200);
  assert.equal(amount(cost), 1200, "a carton costs 12 pieces");
  assert.equal(amount(await form.getByTestId("form-total").textContent()), 2400);
  await form.getByLabel("Paid now").fill("1000");
  assert.equal(amount(await form.getByTestId("on-credit").textContent()), 1400);
  if (ctx.road !== "window") await page.screenshot({ path: join(OUT_DIR, "stock-in-flow.png") });
  await form.getByRole("button", { name: "Receive into stock" }).click();
  await form.waitFor({ state: "detached", timeout: 10_000 });
  const view = page.getByTestId("purchase-order");
  await page.getByRole("dialog", { name: /· Received$/ }).waitFor({ timeout: 10_000 });
  assert.equal(amount(await view.getByTestId("po-owed").textContent()), 2400);
  assert.equal(amount(await view.getByTestId("po-paid").textContent()), 1000);
  assert.equal(amount(await view.getByTestId("po-due").textContent()), 1400);
  await view.getByRole("button", { name: "Close", exact: true }).click();
  await view.waitFor({ state: "detached", timeout: 10_000 });
  const stocked = await mustCall(page, "stock_list", {
    filter: { q: "FFLT", warehouseId: null, lowStock: false, negative: false, limit: 10, offset: 0 },
  });
  assert.equal(stocked.rows[0].qtyMilli, 24_000, "2 cartons are 24 pieces");

  // An order of 10 pieces at 100: 4 arrive, then 2 more and the order is closed short.
  await purchases.getByRole("button", { name: "New purchase order" }).click();
  await chooseSupplier(page, form, "purchase-form");
  await addItem(page, form);
  await line.waitFor({ timeout: 10_000 });
  await line.getByLabel("Qty").fill("10");
  await form.getByRole("button", { name: "Place order" }).click();
  await form.waitFor({ state: "detached", timeout: 10_000 });
  await page.getByRole("dialog", { name: /· Ordered$/ }).waitFor({ timeout: 10_000 });
  const arrived = view.getByLabel("Arrived now Flow Filter");
  assert.equal(await arrived.inputValue(), "10", "what is still to come");
  await arrived.fill("4");
  await view.getByRole("button", { name: "Receive", exact: true }).click();
  await page.getByRole("dialog", { name: /· Partly received$/ }).waitFor({ timeout: 10_000 });
  assert.equal(await arrived.inputValue(), "6");
  await arrived.fill("2");
  await view.getByLabel("Close the order (nothing more will come)").check();
  await view.getByRole("button", { name: "Receive", exact: true }).click();
  await page.getByRole("dialog", { name: /· Received$/ }).waitFor({ timeout: 10_000 });
  assert.equal(await view.getByText("Arrived now").count(), 0, "nothing more can arrive");
  assert.equal(amount(await view.getByTestId("po-owed").textContent()), 600, "owed for the 6 that came");
  assert.equal(amount(await view.getByTestId("po-due").textContent()), 600);
  if (ctx.road !== "window") await page.screenshot({ path: join(OUT_DIR, "purchase-order-flow.png") });
  await view.getByRole("button", { name: "Close", exact: true }).click();
  await view.waitFor({ state: "detached", timeout: 10_000 });
  const rows = purchases.getByTestId("purchase-row");
  await page.waitForFunction(() => document.querySelectorAll('[data-testid="purchase-row"]').length === 2);
  // The order was listed before (as ordered, then partly received): its row reads the last receipt once the list is read again.
  await rows.first().filter({ hasText: /Received/ }).waitFor({ timeout: 10_000 });

  // Pay 500 from the supplier's account: 1,400 + 600 − 500 is owed.
  await page.getByTestId("inventory-tab-suppliers").click();
  const supplierRow = suppliers.getByTestId("supplier-row").filter({ hasText: "Flow Traders" });
  await supplierRow.waitFor({ timeout: 10_000 });
  await listOwes(page, "2,000");
  await supplierRow.getByRole("button", { name: "Ledger" }).click();
  const ledger = page.getByTestId("supplier-ledger");
  await ledger.getByTestId("ledger-entry").first().waitFor({ timeout: 10_000 });
  assert.equal(amount(await ledger.getByTestId("ledger-owe").textContent()), 2000);
  await ledger.getByLabel("Amount").fill("500");
  await ledger.getByLabel("Ref / last digits").fill("slip 7");
  await ledger.getByRole("button", { name: "Pay", exact: true }).click();
  await page.waitForFunction(() => document.querySelector('[data-testid="ledger-owe"]')?.textContent.includes("1,500"));
  const entries = await ledger.getByTestId("ledger-entry").allInnerTexts();
  assert.ok(entries.some((e) => /Payment/.test(e) && /slip 7/.test(e)), `a payment entry: ${entries.join(" | ")}`);
  const lastBalance = ledger.getByTestId("ledger-entry").nth(entries.length - 1).locator("td").nth(3);
  assert.equal(amount(await lastBalance.textContent()), 1500, "the last entry's balance is what is owed");
  await ledger.getByRole("button", { name: "Close", exact: true }).click();
  await ledger.waitFor({ state: "detached", timeout: 10_000 });
  await listOwes(page, "1,500");

  // One piece goes back: the debit note prints on A5 and the shop owes 100 less.
  await page.getByTestId("inventory-tab-purchases").click();
  await purchases.getByRole("button", { name: "Return to supplier" }).click();
  const back = page.getByTestId("supplier-return");
  const send = back.getByRole("button", { name: "Send back and print debit note" });
  await chooseSupplier(page, back, "supplier-return");
  await addItem(page, back);
  await back.getByTestId("return-line").waitFor({ timeout: 10_000 });
  assert.equal(amount(await back.getByTestId("return-credit").textContent()), 100);
  await back.getByLabel("Reason").fill("da");
  assert.equal(await send.isDisabled(), true, "a reason needs 3 characters");
  await back.getByLabel("Reason").fill("damaged in transit");
  await catchPrints(page);
  await send.click();
  await back.waitFor({ state: "detached", timeout: 15_000 });
  const printed = await page.evaluate(() => window.__printed);
  assert.equal(printed.length, 1, "one print");
  assert.equal(printed[0].size, "a5");
  const returnNo = /No\.\s*(\S+?)Date/.exec(printed[0].text)?.[1];
  assert.ok(returnNo, `a return number in: ${printed[0].text}`);
  assert.match(printed[0].text, /Debit note/);
  assert.match(printed[0].text, /Total\s*Rs\.\s*100/);

  if (ctx.road !== "window") {
    // The browser's print of the note: one A5 page (419.5 x 595.3 pt) with its title, number and total.
    const pdfPath = join(OUT_DIR, "debit-note-flow.pdf");
    await page.pdf({ path: pdfPath, preferCSSPageSize: true, printBackground: true });
    const info = execFileSync("pdfinfo", [pdfPath], { encoding: "utf8" });
    const size = /^Page size:\s+([\d.]+) x ([\d.]+) pts(?: \((\w+)\))?/m.exec(info);
    assert.ok(size, `pdfinfo gave no page size:\n${info}`);
    assert.equal(size[3], "A5", info);
    assert.match(info, /^Pages:\s+1$/m);
    const text = execFileSync("pdftotext", ["-layout", pdfPath, "-"], { encoding: "utf8" });
    assert.match(text, /Debit note/);
    assert.ok(text.includes(returnNo), `the number ${returnNo} in:\n${text}`);
    assert.match(text, /Total\s+Rs\.\s*100\b/);
    execFileSync("pdftoppm", ["-png", "-r", "100", "-singlefile", pdfPath, join(OUT_DIR, "debit-note-flow")]);
  }

  // What the account and the list say after the return.
  await page.getByTestId("inventory-tab-suppliers").click();
  await listOwes(page, "1,400");
  await supplierRow.getByRole("button", { name: "Ledger" }).click();
  await page.waitForFunction(() => document.querySelector('[data-testid="ledger-owe"]')?.textContent.includes("1,400"));
  const after = await ledger.getByTestId("ledger-entry").allInnerTexts();
  assert.ok(after.some((e) => /Returned/.test(e) && e.includes(returnNo)), `the return in the account: ${after.join(" | ")}`);
  await ledger.getByRole("button", { name: "Close", exact: true }).click();
  await ledger.waitFor({ state: "detached", timeout: 10_000 });

  // An expiry typed month first holds the order, and says why.
  await mustCall(page, "set_module", { module: "batches_expiry", enabled: true });
  await makeBatchedProduct(page);
  await page.reload();
  await page.getByTestId("inventory").waitFor({ timeout: 15_000 });
  await page.getByTestId("inventory-tab-purchases").click();
  await purchases.getByRole("button", { name: "New purchase order" }).click();
  await chooseSupplier(page, form, "purchase-form");
  await form.getByLabel("Add item: name, code or barcode").fill("FSYR");
  await page.keyboard.press("Enter");
  await line.waitFor({ timeout: 10_000 });
  const expiry = line.getByLabel("Expiry date");
  const pattern = await expiry.getAttribute("placeholder");
  const held = (box) => `Not saved until these boxes are corrected: ${box} (a date written ${pattern}).`;
  await expiry.fill("01/20/2027");
  assert.equal(await expiry.getAttribute("aria-invalid"), "true", "the 20th month is no date");
  const formReason = form.getByTestId("save-reason");
  await formReason.waitFor({ timeout: 10_000 });
  assert.equal(await formReason.innerText(), held("Expiry date"));
  assert.equal(await form.getByRole("button", { name: "Place order" }).isDisabled(), true);
  assert.equal(await form.getByRole("button", { name: "Save draft" }).isDisabled(), true);
  await expiry.fill(inShopOrder(pattern, { year: "2027", month: "01", day: "20" }));
  await formReason.waitFor({ state: "detached", timeout: 10_000 });
  await form.getByRole("button", { name: "Place order" }).click();
  await form.waitFor({ state: "detached", timeout: 10_000 });
  await page.getByRole("dialog", { name: /· Ordered$/ }).waitFor({ timeout: 10_000 });

  // Receiving it with the expiry typed day first in short is held the same way; nothing comes in.
  const arrivalExpiry = view.getByLabel("Expiry date");
  assert.equal(await arrivalExpiry.inputValue(), inShopOrder(pattern, { year: "2027", month: "01", day: "20" }));
  await arrivalExpiry.fill("30/9/28");
  const viewReason = view.getByTestId("save-reason");
  await viewReason.waitFor({ timeout: 10_000 });
  assert.equal(await viewReason.innerText(), held("Expiry date"));
  assert.equal(await view.getByRole("button", { name: "Receive", exact: true }).isDisabled(), true);
  await view.getByRole("button", { name: "Close", exact: true }).click();
  const question = page.getByTestId("discard-question");
  await question.waitFor({ timeout: 10_000 });
  await question.getByRole("button", { name: "Discard changes" }).click();
  await view.waitFor({ state: "detached", timeout: 10_000 });
  const syrup = await mustCall(page, "stock_list", {
    filter: { q: "FSYR", warehouseId: null, lowStock: false, negative: false, limit: 10, offset: 0 },
  });
  assert.equal(syrup.rows[0].qtyMilli, 0, "nothing was received");

  // 800 of the syrup come in batch B-12 and 181 are sold; then the purchase is deleted.
  const flowTraders = (await mustCall(page, "list_suppliers", { q: "Flow Traders", includeInactive: false }))[0].id;
  const syrupId = (await mustCall(page, "search_products", { filter: { q: "FSYR", includeInactive: false, lowStock: false } }))
    .rows.find((r) => r.code === "FSYR").variantId;
  const bought = await mustCall(page, "stock_in", {
    input: {
      supplierId: flowTraders, warehouseId: null, supplierInvoiceNo: "", discountPaisa: 0, otherChargesPaisa: 0, notes: "",
      billImage: { kind: "keep" },
      lines: [{ variantId: syrupId, unitId: null, qtyMilli: 800_000, pricePaisa: 3000, retailPricePaisa: null,
        discountedPricePaisa: null, updatePrices: false, batchNo: "B-12", mfgDate: null, expiryDate: "2027-06-30" }],
    },
    pay: { amountPaisa: 0, paymentTypeId: null, reference: "" },
  });
  await cashSale(page, [{ variantId: syrupId, qty: 181, pricePaisa: 5000 }]);
  await page.reload();
  await page.getByTestId("inventory").waitFor({ timeout: 15_000 });
  await page.getByTestId("inventory-tab-purchases").click();
  await purchases.getByTestId("purchase-row").filter({ hasText: bought.poNo }).click();
  await page.getByRole("dialog", { name: `${bought.poNo} · Received` }).waitFor({ timeout: 10_000 });
  await view.getByRole("button", { name: "Delete", exact: true }).click();
  const asking = page.getByRole("dialog", { name: `Delete ${bought.poNo}` });
  const effect = asking.getByTestId("delete-effect");
  await effect.waitFor({ timeout: 10_000 });
  const leaving = (await effect.getByTestId("leaving-stock").innerText()).replace(/\s+/g, " ");
  for (const part of ["Flow Syrup", "B-12", "800 pcs", "619 pcs", "-181 pcs", "24,000"]) {
    assert.ok(leaving.includes(part), `the stock that leaves names ${part}: ${leaving}`);
  }
  assert.equal(amount(await effect.getByTestId("delete-stock-value").innerText()), 24000, "the stock's value at cost");
  assert.equal(amount(await effect.getByTestId("delete-balance").innerText()), -24000, "what is owed to the supplier falls");
  assert.match(await effect.getByTestId("delete-below-zero").innerText(), /^1 stock level goes below zero/);
  await asking.getByLabel("Reason").fill("entered twice");
  await asking.getByRole("button", { name: "Delete", exact: true }).click();
  await view.waitFor({ state: "detached", timeout: 10_000 });
  const below = await mustCall(page, "variant_lots", { variantId: syrupId, warehouseId: null });
  assert.deepEqual(below.belowZero.map((b) => [b.batchNo, b.qtyMilli]), [["B-12", -181_000]], "the batch went below zero");

  // The count of what is on the shelf, on that batch, through the Adjust dialog.
  await page.getByTestId("inventory-tab-stock").click();
  await searchFromNothing(page.getByTestId("stock-search"), page.getByTestId("stock-empty"), "FSYR");
  const syrupRow = page.getByTestId("stock-row").filter({ hasText: "Flow Syrup" });
  await syrupRow.waitFor({ timeout: 10_000 });
  await syrupRow.getByRole("button", { name: "Adjust" }).click();
  const adjust = page.getByTestId("adjust-dialog");
  await adjust.waitFor({ timeout: 10_000 });
  const batch = adjust.getByLabel("Batch");
  await batch.locator("option").filter({ hasText: "B-12" }).waitFor({ state: "attached", timeout: 10_000 });
  const offered = (await batch.locator("option").allTextContents()).find((o) => o.startsWith("B-12"));
  assert.match(offered, /· -181 pcs · Below zero$/, `the batch below zero is offered: ${offered}`);
  await batch.selectOption({ label: offered });
  await adjust.locator('input[name="qty"]').fill("619");
  await adjust.locator('input[name="reason"]').fill("shelf count");
  await adjust.getByRole("button", { name: "Save" }).click();
  await adjust.waitFor({ state: "detached", timeout: 10_000 });
  const counted = await mustCall(page, "variant_lots", { variantId: syrupId, warehouseId: null });
  assert.deepEqual(counted.batches.map((b) => [b.batchNo, b.qtyMilli]), [["B-12", 619_000]], "the count set the batch");
  assert.deepEqual(counted.belowZero, [], "no batch is below zero");
  assert.deepEqual(ctx.pageErrors ?? [], [], "the page threw");
}
