// What the owner began stays his over a lock and another person's sale. In a
// phone shop the owner begins an exchange at the counter (INV-1's phone
// ticked, a reason, a new phone added) and then a correction of another bill
// (a second cover scanned), and presses Ctrl+L there while the question of
// leaving it (asked by a menu link) is open. The cashier signs in without
// meeting that question, on his own place, a plain counter: no "Exchange
// for", no "Correcting", none of the owner's lines. He sells a cover for
// Rs. 2,000 cash: one plain sale under his name, nothing returned, neither
// of the owner's bills touched, the drawer up by the cover's Rs. 1,500. The
// owner signs in on his correction
// as he left it, leaves it, finds his exchange, locks again at the exchange:
// the cashier still lands on his plain counter, and the owner, back, on his
// exchange, which he saves: one return (the phone, by exchange), one new
// bill, and the drawer up by the Rs. 5,000 the customer paid on top.
import assert from "node:assert/strict";
import { standInForPrint } from "../prints.mjs";
import { billAnswered, billMark, cashSale, needSalesCommands, readyForExchanges, scan, stockItem, totalIs } from "../sales.mjs";
import { gone, lockWithKeys as lock, mustCall, OWNER, ownerSignedIn, signInAs } from "../shop.mjs";

const OLD_IMEI = "356938035640011";
const NEW_IMEI = "356938035640029";

export default async function placeOverALock(ctx) {
  await ownerSignedIn(ctx, "#/", { industry: "mobile_electronics" });
  const { page } = ctx;
  await readyForExchanges(ctx);
  await needSalesCommands(ctx, ["create_user", "list_all_units", "adjust_stock", "serial_lookup", "list_invoices",
    "cash_day", "invoice_draft", "edit_invoice"]);
  await mustCall(page, "set_module", { module: "serials", enabled: true });
  const owner = { ...OWNER, id: (await mustCall(page, "app_status")).session.id };
  const users = await mustCall(page, "create_user", {
    input: { name: "Till", username: "till", role: "cashier", authKind: "pin", secret: "8642" },
  });
  const till = { name: "Till", id: users.find((u) => u.username === "till").id };

  const pcs = (await mustCall(page, "list_all_units")).find((u) => u.code === "pcs").id;
  const phone = { unitId: pcs, isSerialized: true, warrantyMonths: 12, purchaseUnits: [] };
  const oldPhone = await stockItem(page, "Place Phone A", "PPA", 4_500_000, phone);
  const newPhone = await stockItem(page, "Place Phone B", "PPB", 5_000_000, phone);
  const cover = await stockItem(page, "Place Cover", "PCOV", 150_000);
  const add = (variantId, qtyMilli, serials) => mustCall(page, "adjust_stock", {
    input: { variantId, warehouseId: null, batchId: null, mode: "add", qtyMilli, reason: "stock in", serials },
  });
  await add(oldPhone, 1000, [OLD_IMEI]);
  await add(newPhone, 1000, [NEW_IMEI]);
  await add(cover, 10_000, []);
  const inv1 = (await cashSale(page, [{ variantId: oldPhone, qty: 1, pricePaisa: 4_500_000, serials: [OLD_IMEI] }])).invoice;
  const inv2 = (await cashSale(page, [{ variantId: cover, qty: 1, pricePaisa: 150_000 }])).invoice;
  const { today } = await mustCall(page, "pos_context");
  const drawer = async () => (await mustCall(page, "cash_day", { date: null })).summary.expectedPaisa;
  const bills = async () => (await mustCall(page, "list_invoices", {
    filter: { dateFrom: today, dateTo: today, q: "", customerId: null, includeDeleted: true, limit: 50, offset: 0 },
  })).rows;
  const unitOf = async (serial) => (await mustCall(page, "serial_lookup", { q: serial })).find((r) => r.serial === serial);
  const heading = (name) => page.getByRole("heading", { name });
  const lines = page.getByTestId("pos-line");

  // The cashier's own place in this page: the counter, left by his own lock.
  await lock(page);
  await signInAs(page, till, "8642");
  await page.getByTestId("home").waitFor({ timeout: 15_000 });
  await page.locator('nav a[href$="#/pos"]').click();
  await page.getByTestId("item-search").waitFor({ timeout: 15_000 });
  await lock(page);
  await signInAs(page, owner, owner.secret);
  await page.getByTestId("home").waitFor({ timeout: 15_000 });

  // The owner's exchange: INV-1's phone ticked, a reason, the new phone on the new bill.
  await page.goto(new URL(`#/sales?open=${inv1.id}`, page.url()).href);
  await page.reload();
  const view = page.getByTestId("invoice-view");
  await view.getByTestId("invoice-screen").waitFor({ timeout: 15_000 });
  await view.getByRole("button", { name: "Exchange", exact: true }).click();
  const dialog = page.getByTestId("return-dialog");
  await dialog.getByTestId("return-line").filter({ hasText: "Place Phone A" }).getByLabel(OLD_IMEI).check();
  await dialog.getByLabel("Reason").fill("screen flickers");
  await dialog.getByRole("button", { name: "Exchange 1 line" }).click();
  await gone(view, "the invoice view gives way to the counter");
  const exchangeTitle = heading(`Exchange for ${inv1.invoiceNo}`);
  await exchangeTitle.waitFor({ timeout: 15_000 });
  await page.getByTestId("exchange-panel").filter({ hasText: "Rs. -45,000" }).waitFor({ timeout: 10_000 });
  await totalIs(page, "50,000", await scan(page, "PPB"));
  const since = await billMark(page);
  await lines.first().getByLabel("Scan serial / IMEI").click();
  await page.keyboard.type(NEW_IMEI);
  await page.keyboard.press("Enter");
  await billAnswered(page, since);
  await page.getByTestId("serial-chip").filter({ hasText: NEW_IMEI }).waitFor({ timeout: 10_000 });
  const exchangeAsLeft = async (what) => {
    await exchangeTitle.waitFor({ timeout: 15_000 });
    await page.getByTestId("serial-chip").filter({ hasText: NEW_IMEI }).waitFor({ timeout: 15_000 });
    assert.equal(await lines.count(), 1, `${what}: the new phone, the one line of the new bill`);
    assert.match(await page.getByTestId("exchange-panel").innerText(), /Rs\. -45,000/, `${what}: the goods back`);
    await totalIs(page, "50,000");
  };

  // Then a correction of INV-2: a second cover.
  await page.goto(new URL(`#/sales?open=${inv2.id}`, page.url()).href);
  await page.reload();
  await view.getByTestId("invoice-screen").waitFor({ timeout: 15_000 });
  await view.getByRole("button", { name: "Correct" }).click();
  const correctionTitle = heading(`Correcting ${inv2.invoiceNo}`);
  await correctionTitle.waitFor({ timeout: 15_000 });
  await totalIs(page, "1,500");
  await totalIs(page, "3,000", await scan(page, "PCOV"));
  const drawerBefore = await drawer();

  // A menu link asks whether the correction goes; Ctrl+L over the question. The cashier signs in without it,
  // on his own plain counter, and sells a cover for cash.
  const leave = page.getByTestId("discard-question");
  await page.locator('nav a[href$="#/"]').click();
  await leave.waitFor({ timeout: 10_000 });
  await lock(page);
  await gone(leave, "the lock takes the question away");
  await signInAs(page, till, "8642");
  await page.getByTestId("item-search").waitFor({ timeout: 15_000 });
  await heading("Point of sale").waitFor({ timeout: 10_000 });
  assert.equal(await page.evaluate(() => location.hash), "#/pos", "the cashier's own counter, with no start of the owner's");
  assert.equal(await heading(/^(Exchange for|Correcting) /).count(), 0, "no exchange or correction of the owner's");
  assert.equal(await page.getByTestId("exchange-panel").count(), 0, "no goods back");
  assert.equal(await lines.count(), 0, "none of the owner's lines");
  await totalIs(page, "1,500", await scan(page, "PCOV"));
  await page.getByTestId("cash-received").fill("2000");
  await page.getByTestId("save-bill").click();
  const strip = page.getByTestId("last-saved");
  await strip.filter({ hasText: "Rs. 1,500" }).filter({ hasText: "Give change Rs. 500" }).waitFor({ timeout: 15_000 });

  // One plain sale under the cashier's name; nothing came back, neither of the owner's bills moved.
  const afterSale = await bills();
  const tills = afterSale.filter((r) => r.createdByName === "Till");
  assert.deepEqual(tills.map((r) => [r.totalPaisa, r.returnedPaisa, r.items]), [[150_000, 0, 1]], "one sale of one cover, the cashier's");
  const sold = await mustCall(page, "get_invoice", { id: tills[0].id });
  assert.deepEqual(sold.payments.map((p) => [p.code, p.amountPaisa]), [["cash", 150_000]], "paid in cash, not by an exchange");
  assert.deepEqual(await mustCall(page, "list_returns", { invoiceId: inv1.id }), [], "nothing came back from INV-1");
  const inv2Now = await mustCall(page, "get_invoice", { id: inv2.id });
  assert.deepEqual([inv2Now.invoice.editCount, inv2Now.invoice.totalPaisa], [0, 150_000], "INV-2 as it was saved");
  assert.equal((await unitOf(OLD_IMEI)).status, "sold", "the customer's phone is still his");
  assert.equal(await drawer(), drawerBefore + 150_000, "the drawer holds the cover's Rs. 1,500 more");

  // The owner signs in on his correction as he left it; leaving it, he finds his exchange at the counter.
  await lock(page);
  await signInAs(page, owner, owner.secret);
  await correctionTitle.waitFor({ timeout: 15_000 });
  assert.equal(await page.getByLabel("Quantity of line 1").inputValue(), "2", "the owner's second cover is on his correction");
  await page.locator('nav a[href$="#/"]').click();
  await leave.getByRole("button", { name: "Discard correction" }).click();
  await page.getByTestId("home").waitFor({ timeout: 15_000 });
  await page.locator('nav a[href$="#/pos"]').click();
  await exchangeAsLeft("at the counter after the correction");

  // Ctrl+L at the exchange: the cashier's counter is still plain, and the owner comes back to his exchange.
  await lock(page);
  await signInAs(page, till, "8642");
  await page.getByTestId("item-search").waitFor({ timeout: 15_000 });
  await heading("Point of sale").waitFor({ timeout: 10_000 });
  assert.equal(await page.getByTestId("exchange-panel").count(), 0, "the cashier sees no exchange");
  assert.equal(await lines.count(), 0, "nor the owner's new phone");
  await lock(page);
  await signInAs(page, owner, owner.secret);
  await exchangeAsLeft("after the cashier's turn");

  // Saved: one return by exchange, one new bill, the Rs. 5,000 on top in the drawer.
  const drawerBeforeExchange = await drawer();
  await standInForPrint(ctx);
  await page.getByTestId("item-search").click();
  await page.keyboard.press("Control+Enter");
  await strip.filter({ hasText: "Rs. 50,000" }).waitFor({ timeout: 15_000 });
  await heading("Point of sale").waitFor({ timeout: 10_000 });
  const returns = await mustCall(page, "list_returns", { invoiceId: inv1.id });
  assert.deepEqual(returns.map((r) => [r.refundMethod, r.totalPaisa, r.reason]), [["exchange", 4_500_000, "screen flickers"]],
    `one return, the owner's exchange: ${JSON.stringify(returns)}`);
  const fresh = (await bills()).filter((r) => !afterSale.some((b) => b.id === r.id));
  assert.deepEqual(fresh.map((r) => [r.createdByName, r.totalPaisa]), [["Flow Owner", 5_000_000]], "one new bill, the owner's");
  const made = await mustCall(page, "get_invoice", { id: fresh[0].id });
  assert.deepEqual(made.payments.map((p) => [p.code, p.amountPaisa]), [["exchange", 4_500_000], ["cash", 500_000]],
    "the goods back pay Rs. 45,000 of the new phone, cash the Rs. 5,000 left");
  assert.equal(await drawer(), drawerBeforeExchange + 500_000, "the drawer holds the Rs. 5,000 paid on top, nothing paid out");
  assert.deepEqual([(await unitOf(OLD_IMEI)).status, (await unitOf(NEW_IMEI)).status], ["in_stock", "sold"],
    "the old phone back in stock, the new one sold");
  assert.deepEqual(ctx.pageErrors ?? [], [], "the page threw");
}
