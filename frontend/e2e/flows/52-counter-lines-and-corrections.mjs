// A refused bill keeps its lines named, and a correction is not left without
// a word: a line at quantity -1 (refused by its box) keeps "Line Tea" and its
// price, and comes back so after Ctrl+L and the same PIN; with cash received
// short, a phone added keeps its name and its IMEI box, and a buy-back line
// its item's name. Two phones typed and one IMEI scanned stay two: the line
// asks for one more and Save waits; an IMEI kept in the Godown is refused
// saying so, on its own chip. A correction of a saved bill (quantity 5 to 6)
// asks on every menu link and on Back, and while it asks the counter's keys
// do nothing behind it; staying keeps the 6, and so does Ctrl+L and the same
// PIN; leaving keeps the invoice as saved and the next bill empty.
import assert from "node:assert/strict";
import { billAnswered, billMark, cashSale, needSalesCommands, openCounter, scan, stockItem, totalIs } from "../sales.mjs";
import { lockWithKeys as lock, mustCall, OWNER, ownerSignedIn, signInAs } from "../shop.mjs";

const back = (page) => page.evaluate(() => history.back());
const hash = (page) => page.evaluate(() => location.hash);

/**
 * Two phones typed, one IMEI scanned: the two stay, the line asks for one more and Save waits. The
 * second IMEI scanned is kept in the Godown: the save is refused saying where it is, on its chip; taken
 * off, the two still stand, and with an IMEI of the shop the bill is saved for two phones.
 */
async function twoPhones(page) {
  const phone = (await mustCall(page, "search_products", { filter: { q: "LPHN", includeInactive: false, lowStock: false } }))
    .rows.find((r) => r.code === "LPHN").variantId;
  await mustCall(page, "set_module", { module: "warehouses", enabled: true });
  const godown = (await mustCall(page, "save_warehouse", { id: null, name: "Godown", isActive: true }))
    .find((w) => w.name === "Godown").id;
  const shop = (await mustCall(page, "list_warehouses")).find((w) => w.isDefault).id;
  for (const [warehouseId, serials] of [[shop, ["IMEI-A", "IMEI-B"]], [godown, ["IMEI-G"]]]) {
    await mustCall(page, "adjust_stock", {
      input: { variantId: phone, warehouseId, batchId: null, mode: "add", qtyMilli: serials.length * 1000, reason: "phones in", serials },
    });
  }
  await openCounter(page);
  await totalIs(page, "5,000", await scan(page, "LPHN"));
  const qty = page.getByLabel("Quantity of line 1");
  const serialBox = page.getByTestId("pos-line").first().getByLabel("Scan serial / IMEI");
  const save = page.getByTestId("save-bill");
  const two = await billMark(page);
  await qty.click();
  await page.keyboard.type("2");
  await totalIs(page, "10,000", two);
  const scanSerial = async (serial) => {
    const since = await billMark(page);
    await serialBox.click();
    await page.keyboard.type(serial);
    await page.keyboard.press("Enter");
    await billAnswered(page, since);
  };
  await scanSerial("IMEI-A");
  assert.equal(await qty.inputValue(), "2", "the quantity typed stays");
  assert.equal((await page.getByTestId("line-warning").innerText()).trim(), "Scan 1 more serial number.");
  await totalIs(page, "10,000");
  assert.equal(await page.getByTestId("save-blocked").innerText(), "Not saved until each unit has its serial number: scan them on line 1.");
  assert.ok(await save.isDisabled(), "Save waits for the second IMEI");
  await page.keyboard.press("Control+Enter");
  await scanSerial("IMEI-G");
  await page.getByTestId("save-blocked").waitFor({ state: "detached", timeout: 10_000 });
  assert.equal(await page.getByTestId("last-saved").count(), 0, "Ctrl+Enter saved nothing while an IMEI was missing");
  await save.click();
  await page.getByTestId("pos-error").filter({ hasText: "That serial number is not in stock. IMEI-G is in Godown." })
    .waitFor({ timeout: 15_000 });
  const refusedChip = page.locator('[data-testid="serial-chip"][data-refused="true"]');
  assert.match(await refusedChip.innerText(), /^IMEI-G/, "the refused IMEI is marked on its chip");
  await scanSerialOff(page, "IMEI-G");
  assert.equal(await qty.inputValue(), "2", "taking an IMEI off keeps the two");
  await scanSerial("IMEI-B");
  await page.getByTestId("save-blocked").waitFor({ state: "detached", timeout: 10_000 });
  await save.click();
  await page.getByTestId("last-saved").filter({ hasText: "Rs. 10,000" }).waitFor({ timeout: 15_000 });
  // A service counter opens the customer picker for the next bill.
  if (await page.getByTestId("customer-picker").count()) {
    await page.keyboard.press("Escape");
    await page.getByTestId("customer-picker").waitFor({ state: "detached", timeout: 10_000 });
  }
}

/** Takes the IMEI `serial` off the first line, and waits for the answer to the bill without it. */
async function scanSerialOff(page, serial) {
  const since = await billMark(page);
  await page.getByRole("button", { name: `Remove ${serial}` }).click();
  await billAnswered(page, since);
}

export default async function counterLinesAndCorrections(ctx) {
  await ownerSignedIn(ctx);
  const { page } = ctx;
  await needSalesCommands(ctx, ["save_product", "search_products", "pos_context", "preview_invoice", "save_invoice",
    "invoice_settings", "save_invoice_settings", "set_module", "list_all_units", "invoice_draft", "get_invoice", "edit_invoice",
    "save_warehouse", "list_warehouses", "adjust_stock"]);
  const owner = { ...OWNER, id: (await mustCall(page, "app_status")).session.id };
  await mustCall(page, "set_module", { module: "serials", enabled: true });
  const settings = await mustCall(page, "invoice_settings");
  // Sold below zero with a warning, so that a phone with no stock yet is priced.
  await mustCall(page, "save_invoice_settings", { input: { ...settings, sellZeroStock: true, autoPrint: false } });
  const units = await mustCall(page, "list_all_units");
  await stockItem(page, "Line Phone", "LPHN", 500_000, {
    unitId: units.find((u) => u.code === "pcs").id, costPaisa: 400_000, isSerialized: true, purchaseUnits: [],
  });
  const tea = await stockItem(page, "Line Tea", "LTEA", 6_000);
  const lines = page.getByTestId("pos-line");
  const names = () => page.getByTestId("line-description").allInnerTexts();

  // A quantity of -1 is refused by its box: the line keeps its name and price, only its amount is unknown.
  await openCounter(page);
  await totalIs(page, "60", await scan(page, "LTEA"));
  const qty1 = page.getByLabel("Quantity of line 1");
  await qty1.click();
  await page.keyboard.type("-1");
  await page.getByTestId("line-amount").filter({ hasText: /^—$/ }).waitFor({ timeout: 10_000 });
  assert.equal(await qty1.getAttribute("aria-invalid"), "true", "the box is marked");
  assert.match(await qty1.getAttribute("data-invalid-reason"), /Return on their invoice/, "and points to Return");
  assert.deepEqual(await names(), ["Line Tea"], "the refused line keeps its name");
  assert.equal(await lines.first().locator(".line-price").innerText(), "Rs. 60", "and its price");
  // So it comes back after a lock.
  await lock(page);
  await signInAs(page, owner, owner.secret);
  await page.getByTestId("save-blocked").filter({ hasText: "Quantity of line 1" }).waitFor({ timeout: 15_000 });
  assert.equal(await qty1.inputValue(), "-1");
  assert.equal(await qty1.getAttribute("aria-invalid"), "true", "still marked after the lock");
  assert.deepEqual(await names(), ["Line Tea"], "the kept line is named after the lock");
  assert.equal(await page.getByTestId("line-amount").innerText(), "—");

  // Short cash, then a phone: named, with its IMEI box and the figures of this very bill.
  await qty1.click();
  await page.keyboard.type("1");
  await totalIs(page, "60");
  await page.getByTestId("cash-received").click();
  await page.keyboard.type("10");
  await page.getByTestId("pos-error").waitFor({ timeout: 10_000 });
  await totalIs(page, "5,060", await scan(page, "LPHN"));
  assert.deepEqual(await names(), ["Line Tea", "Line Phone"], "the phone is named under the refused payment");
  await lines.nth(1).getByLabel("Scan serial / IMEI").waitFor({ timeout: 10_000 });
  assert.ok(await page.getByTestId("pos-error").count() > 0, "the payment is still refused");
  // A buy-back line names its item, once its bill is answered: "…" only stands while the answer is awaited.
  await page.getByTestId("buyback").click();
  await billAnswered(page, await scan(page, "LTEA"));
  assert.deepEqual(await names(), ["Line Tea", "Line Phone", "Line Tea"]);
  assert.match(await lines.nth(2).locator(".line-description").innerText(), /^Buy-back\s*Line Tea/);
  await page.getByRole("button", { name: "Clear (Esc)" }).click();
  await page.getByTestId("confirm-clear").getByRole("button", { name: "Clear the bill" }).click();
  await page.getByTestId("no-items").waitFor({ timeout: 10_000 });

  await twoPhones(page);

  // A correction of a saved bill, 5 teas to 6.
  const sale = await cashSale(page, [{ variantId: tea, qty: 5, pricePaisa: 6_000 }]);
  const no = sale.invoice.invoiceNo;
  // Opened from the sales list, as a shopkeeper does.
  await page.locator('nav a[href$="#/sales"]').click();
  const row = page.getByTestId("invoice-table").getByTestId("invoice-row").filter({ hasText: no });
  await row.waitFor({ timeout: 15_000 });
  await row.click();
  const view = page.getByTestId("invoice-view");
  await view.getByRole("button", { name: "Correct" }).click();
  await page.getByRole("heading", { name: `Correcting ${no}` }).waitFor({ timeout: 15_000 });
  await totalIs(page, "300");
  const six = await billMark(page);
  await page.getByLabel("Quantity of line 1").click();
  await page.keyboard.type("6");
  await totalIs(page, "360", six);

  // Every menu link asks; staying keeps the correction as it was typed, at its address.
  const question = page.getByTestId("discard-question");
  const stays = async (how) => {
    await question.waitFor({ timeout: 10_000 });
    assert.equal(await question.getByRole("heading").innerText(), `Discard the correction to ${no}?`, how);
    await question.getByRole("button", { name: "Keep editing" }).click();
    await question.waitFor({ state: "detached", timeout: 10_000 });
    assert.equal(await hash(page), `#/pos?edit=${sale.invoice.id}`, `${how}: the address stays`);
    assert.equal(await page.getByLabel("Quantity of line 1").inputValue(), "6", `${how}: the 6 stays`);
    await totalIs(page, "360");
  };
  const links = await page.evaluate(() => [...document.querySelectorAll("nav a")].map((a) => a.getAttribute("href")));
  assert.ok(links.length >= 8 && links.includes("#/") && links.includes("#/sales"), `the menu: ${links}`);
  for (const href of links) {
    await page.locator(`nav a[href="${href}"]`).click();
    await stays(`the menu link ${href}`);
  }
  // While it asks, the counter's keys act on the question alone: no Save correction dialog under it, no picker.
  // (Pressed with the focus on the question's text, so that Enter presses none of its buttons.)
  await page.locator('nav a[href="#/"]').click();
  await question.waitFor({ timeout: 10_000 });
  await question.locator("p").click();
  for (const key of ["Control+Enter", "F2", "F8", "F9"]) await page.keyboard.press(key);
  await stays("Ctrl+Enter, F2, F8 and F9 under the question");
  assert.equal(await page.getByRole("dialog").count(), 0, "no dialog was opened behind the question");
  await back(page);
  await stays("Back");
  // A lock cannot ask: the correction is kept for its user and comes back as typed.
  await lock(page);
  await signInAs(page, owner, owner.secret);
  await page.getByRole("heading", { name: `Correcting ${no}` }).waitFor({ timeout: 15_000 });
  await totalIs(page, "360");
  assert.equal(await page.getByLabel("Quantity of line 1").inputValue(), "6", "the correction came back after the lock");

  // Leaving by Back: the invoice is as saved, and the counter opens on a new bill.
  await back(page);
  await question.getByRole("button", { name: "Discard correction" }).click();
  await page.waitForFunction(() => location.hash.startsWith("#/sales"), null, { timeout: 10_000 });
  const stored = await mustCall(page, "invoice_draft", { id: sale.invoice.id });
  assert.equal(stored.lines[0].qtyMilli, 5_000, "the invoice keeps its 5");
  await page.locator('nav a[href$="#/pos"]').click();
  await page.getByTestId("no-items").waitFor({ timeout: 15_000 });
  assert.equal(await page.getByRole("heading", { name: "Point of sale" }).count(), 1, "a new bill, not the correction");
  assert.deepEqual(ctx.pageErrors ?? [], [], "the page threw");
}
