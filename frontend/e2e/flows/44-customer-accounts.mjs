// A customer's account from opening balance to receipt: the owner enters an
// opening of Rs 1,000 in the account dialog (customers screen) and
// Receivables shows it under 0–30 days; a credit sale at the counter adds
// Rs 500 to it; Rs 300 received in cash from the Receivables row prints the
// payment receipt (its PDF shows "Balance now") and the dialog shows the new
// balance; Recovery and the cash tab's "Received on account" show the Rs 300;
// on the 80 mm roll the receipt reprints from the statement. A cashier
// opening the same account gets only "Receive payment" and no delete buttons.
import assert from "node:assert/strict";
import { assertPageMm, pdfInfo, pdfShows, pdfText, printToPdf, standInForPrint } from "../prints.mjs";
import { scan, totalIs } from "../sales.mjs";
import { mustCall, pickCustomer, shopAtSignIn, typePin } from "../shop.mjs";

const NEEDED = ["set_module", "save_product", "save_customer", "pos_context", "preview_invoice", "save_invoice",
  "search_customers", "customer_account", "add_opening_balance", "receive_payment", "receivables", "promises",
  "recovery", "cash_day", "create_user"];

/** A "YYYY-MM-DD" day as the shop's date format writes it. */
function shopDate(day, format) {
  const [y, m, d] = day.split("-");
  const order = { "DD-MM-YYYY": [d, m, y, "-"], "DD/MM/YYYY": [d, m, y, "/"], "MM/DD/YYYY": [m, d, y, "/"] }[format];
  return order ? order.slice(0, 3).join(order[3]) : day;
}

async function openAccountFromCustomers(page, name) {
  await page.goto(new URL("#/customers", page.url()).href);
  await page.reload();
  const row = page.getByTestId("customer-row").filter({ hasText: name });
  await row.waitFor({ timeout: 15_000 });
  await row.getByTestId("customer-account").click();
  const dialog = page.getByTestId("account-dialog");
  await dialog.getByTestId("account-balance").waitFor({ timeout: 15_000 });
  return dialog;
}

async function openReceivables(page) {
  await page.goto(new URL("#/accounts?tab=receivables", page.url()).href);
  await page.reload();
  await page.getByTestId("receivables-tab").waitFor({ timeout: 15_000 });
}

export default async function customerAccounts(ctx) {
  const server = await shopAtSignIn(ctx);
  const { page } = ctx;
  for (const name of NEEDED) {
    if (!(await ctx.commandServed(name))) ctx.skip(`this build does not serve ${name} yet`);
  }
  await typePin(page, "2468");
  await page.getByTestId("main-layout").waitFor({ timeout: 15_000 });
  await mustCall(page, "set_module", { module: "credit", enabled: true });
  await mustCall(page, "save_product", { id: null, input: { image: { kind: "keep" }, data: {
    kind: "stock", name: "Account Oil", name2: "", code: "ACOIL", barcode: "", details: "", retailPricePaisa: 80_000,
    costPaisa: 0, reorderPointMilli: 0, autoReorder: false, commissionKind: "inherit", commissionValue: 0,
    isSerialized: false, hasBatches: false, warrantyMonths: 0, rackLocation: "", oilGrade: "", isActive: true,
    attributes: [], partNumbers: [], fitments: [], packagePrices: [],
  } } });
  await mustCall(page, "save_customer", { id: null, input: {
    kind: "individual", name: "Account Customer", companyName: "", phone: "", phone2: "", email: "", address: "",
    area: "", city: "", cnic: "", ntn: "", gstNumber: "", salesPersonId: null, discountKind: "none",
    maxDiscountValue: 0, creditLimitPaisa: null, notes: "", isActive: true,
  } });
  const { today } = await mustCall(page, "pos_context");
  const { region } = await mustCall(page, "app_status");

  // The owner enters the opening balance in the account dialog.
  let dialog = await openAccountFromCustomers(page, "Account Customer");
  await dialog.getByTestId("account-action-opening").click();
  await dialog.getByLabel("Amount").fill("1000");
  await dialog.getByLabel("As of date").fill(shopDate(today, region.dateFormat));
  await dialog.getByTestId("account-submit").click();
  await dialog.getByTestId("account-balance").filter({ hasText: "Owes Rs. 1,000" }).waitFor({ timeout: 10_000 });
  await dialog.getByTestId("account-close").click();

  await openReceivables(page);
  let row = page.getByTestId("receivable-row").filter({ hasText: "Account Customer" });
  await row.waitFor({ timeout: 10_000 });
  assert.equal((await row.getByTestId("ageing-0").innerText()).trim(), "Rs. 1,000", "the opening is 0–30 days old");

  // A credit sale at the counter: 800, of which 300 paid in cash.
  await page.goto(new URL("#/pos", page.url()).href);
  await page.reload();
  await page.getByTestId("item-search").waitFor({ timeout: 15_000 });
  await scan(page, "ACOIL");
  await totalIs(page, "800");
  await page.getByRole("button", { name: "Split / card" }).click();
  await page.getByLabel("Amount 1").fill("300");
  await page.getByTestId("customer-button").click();
  await pickCustomer(page, "Account Customer");
  await page.getByTestId("split-status").filter({ hasText: "Rs. 500 on account" }).waitFor({ timeout: 10_000 });
  await page.getByTestId("item-search").click();
  await page.keyboard.press("Control+Enter");
  await page.getByTestId("last-saved").waitFor({ timeout: 15_000 });

  await openReceivables(page);
  row = page.getByTestId("receivable-row").filter({ hasText: "Account Customer" });
  await row.filter({ hasText: "Rs. 1,500" }).waitFor({ timeout: 10_000 });

  // Rs 300 received in cash from the receivables row prints the receipt.
  await standInForPrint(ctx);
  await row.click();
  dialog = page.getByTestId("account-dialog");
  await dialog.getByTestId("account-balance").filter({ hasText: "Owes Rs. 1,500" }).waitFor({ timeout: 10_000 });
  await dialog.getByLabel("Amount").fill("300");
  const pdf = await printToPdf(ctx, server, "payment-receipt", () => dialog.getByTestId("account-submit").click());
  assertPageMm(pdfInfo(pdf), 148, 210, "the receipt of a shop printing on A5");
  const text = pdfText(pdf);
  for (const wanted of ["Payment receipt", "Account Customer", "Rs. 300", "Balance now", "Rs. 1,200"]) {
    assert.ok(pdfShows(text, wanted), `the receipt shows ${wanted}:\n${text}`);
  }
  await dialog.getByTestId("account-balance").filter({ hasText: "Owes Rs. 1,200" }).waitFor({ timeout: 10_000 });
  assert.ok((await dialog.getByTestId("entry-delete").count()) > 0, "the owner may take entries back");
  await dialog.getByTestId("account-close").click();
  await page.getByTestId("receivable-row").filter({ hasText: "Rs. 1,200" }).waitFor({ timeout: 10_000 });

  await page.getByTestId("accounts-tab-recovery").click();
  await page.getByTestId("recovery-sum").filter({ hasText: "Received Rs. 300" }).waitFor({ timeout: 10_000 });
  const paid = page.getByTestId("recovery-row").filter({ hasText: "Account Customer" });
  assert.equal(await paid.count(), 1);
  assert.ok((await paid.innerText()).includes("Rs. 300"));

  // The day's cash counts the Rs 300 as received on account.
  await page.getByTestId("accounts-tab-cash").click();
  const received = page.getByTestId("cash-tab").getByTestId("cash-line-receipts");
  await received.waitFor({ timeout: 10_000 });
  const receivedText = await received.innerText();
  assert.ok(receivedText.includes("Received on account (1)"), `the cash line names the receipt: ${receivedText}`);
  assert.ok(receivedText.includes("Rs. 300"), `the cash line shows Rs 300: ${receivedText}`);

  // A shop printing on the 80 mm roll reprints the receipt there, from the statement.
  const settings = await mustCall(page, "invoice_settings");
  await mustCall(page, "save_invoice_settings", { input: { ...settings, pageSize: "thermal80" } });
  await openReceivables(page);
  await standInForPrint(ctx);
  await page.getByTestId("receivable-row").filter({ hasText: "Account Customer" }).click();
  dialog = page.getByTestId("account-dialog");
  const receiptRow = dialog.getByTestId("statement-row").filter({ hasText: "Payment" });
  await receiptRow.waitFor({ timeout: 10_000 });
  const roll = await printToPdf(ctx, server, "payment-receipt-roll", () => receiptRow.getByTestId("entry-print").click());
  assertPageMm(pdfInfo(roll), 80, null, "the reprinted receipt on the roll");
  assert.ok(pdfShows(pdfText(roll), "Balance now"), "the roll receipt shows the balance now");
  await dialog.getByTestId("account-close").click();

  // A cashier takes payments only.
  const users = await mustCall(page, "create_user", {
    input: { name: "Till", username: "till", role: "cashier", authKind: "pin", secret: "8642" },
  });
  const till = users.find((u) => u.username === "till");
  await mustCall(page, "logout", { reason: "manual" });
  await mustCall(page, "login", { userId: till.id, secret: "8642" });
  // The page follows: the cashier's frame opens on his own start screen, not on the owner's page.
  await page.reload();
  await page.getByTestId("home").waitFor({ timeout: 15_000 });
  dialog = await openAccountFromCustomers(page, "Account Customer");
  await dialog.getByTestId("statement").waitFor({ timeout: 10_000 });
  assert.equal(await dialog.getByTestId("entry-delete").count(), 0, "a cashier sees no delete buttons");
  assert.equal(await dialog.getByTestId("account-action-refund").count(), 0, "a cashier has no other actions");
  assert.equal((await dialog.getByTestId("account-submit").innerText()).trim(), "Receive and print receipt");
  assert.deepEqual(ctx.pageErrors, [], "the page threw");
}
