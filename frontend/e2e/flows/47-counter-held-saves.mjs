// The counter saves nothing it cannot stand behind. A promised payment date
// typed in another date order than the shop's turns red and holds Save bill
// and Hold with its reason, and once typed right the bill saves with its
// promise. A bill the back end refuses (a discount above the price) shows
// "—" for its lines' figures and totals, a line added meanwhile included
// (named by its item) once its answer is in, takes no payment and no save,
// and is priced again once corrected; a quantity below zero is refused by
// its own box, which points to Return, with the same "—" and the same held
// save. Urdu digits typed in a box are read as their digits. Each step waits
// for the answer to the bill its own action changed (the bill's mark).
import assert from "node:assert/strict";
import {
  billAnswered, billChange, billMark, lineDiscountsOn, needSalesCommands, openCounter, scan, stockItem, totalIs,
} from "../sales.mjs";
import { mustCall, ownerSignedIn, pickCustomer } from "../shop.mjs";

const customer = {
  kind: "individual", name: "Promise Customer", companyName: "", phone: "", phone2: "", email: "", address: "", area: "",
  city: "", cnic: "", ntn: "", gstNumber: "", salesPersonId: null, discountKind: "none", maxDiscountValue: 0,
  creditLimitPaisa: null, notes: "", isActive: true,
};

/** `iso` moved by `days`, as "YYYY-MM-DD". */
function addDays(iso, days) {
  const d = new Date(`${iso}T00:00:00Z`);
  d.setUTCDate(d.getUTCDate() + days);
  return d.toISOString().slice(0, 10);
}

/** Every shown figure of the bill is "—": each line's amount, the amount and the total (read once its answer is in). */
async function unpriced(page, lines) {
  assert.equal((await page.getByTestId("total-amount").textContent()).trim(), "—");
  const amounts = await page.getByTestId("line-amount").allTextContents();
  assert.deepEqual(amounts.map((a) => a.trim()), Array(lines).fill("—"), "no line shows a figure of a refused bill");
  assert.equal((await page.getByTestId("gross").textContent()).trim(), "Amount—");
}

export default async function counterHeldSaves(ctx) {
  await ownerSignedIn(ctx);
  const { page } = ctx;
  await needSalesCommands(ctx, ["save_product", "save_customer", "set_module", "search_products", "pos_context", "preview_invoice",
    "save_invoice", "get_invoice", "invoice_settings", "save_invoice_settings"]);
  await mustCall(page, "set_module", { module: "credit", enabled: true });
  await stockItem(page, "Promise Phone", "PPHONE", 3_080_000);
  await stockItem(page, "Promise Cover", "PCOVER", 250_000);
  await mustCall(page, "save_customer", { id: null, input: customer });
  await lineDiscountsOn(page);
  const { today } = await mustCall(page, "pos_context");

  await openCounter(page);
  await totalIs(page, "30,800", await scan(page, "PPHONE"));
  await page.getByTestId("customer-button").click();
  await pickCustomer(page, "Promise Customer");
  await page.getByTestId("customer-button").filter({ hasText: "Promise Customer" }).waitFor({ timeout: 10_000 });

  // On account, with a promise typed month first in a day-first shop: red, and every save waits with the reason.
  await page.getByRole("button", { name: "On account" }).click();
  const promise = page.getByLabel("Promised payment date (optional)");
  await promise.waitFor({ timeout: 10_000 });
  const pattern = await promise.getAttribute("placeholder");
  const [y, m, d] = addDays(today, 7).split("-");
  const dayFirst = pattern.startsWith("DD");
  await promise.fill(dayFirst ? `${m}-${Number(d) + 12}-${y}` : `${Number(d) + 12}/${m}/${y}`);
  const blocked = page.getByTestId("save-blocked");
  await blocked.filter({ hasText: `Promised payment date (optional) (a date written ${pattern})` }).waitFor({ timeout: 10_000 });
  assert.equal(await promise.getAttribute("aria-invalid"), "true");
  const save = page.getByTestId("save-bill");
  assert.ok(await save.isDisabled(), "Save bill waits for the promised date");
  assert.ok(await page.getByRole("button", { name: "Hold (F8)" }).isDisabled(), "so does Hold");
  await page.getByTestId("item-search").click();
  await page.keyboard.press("Control+Enter");
  await page.keyboard.press("F8");
  await totalIs(page, "30,800");
  assert.equal(await page.getByTestId("last-saved").count(), 0, "nothing was saved");
  assert.equal(await page.getByTestId("pos-line").count(), 1, "nothing was put on hold");

  // Typed in the shop's order (in Urdu digits), the promise reads and goes with the bill.
  const promised = addDays(today, 7);
  const urdu = (text) => text.replace(/[0-9]/g, (c) => "۰۱۲۳۴۵۶۷۸۹"[Number(c)]);
  const shopOrder = pattern.replace("DD", d).replace("MM", m).replace("YYYY", y);
  await promise.fill(urdu(shopOrder));
  await blocked.waitFor({ state: "detached", timeout: 10_000 });
  assert.ok(!(await save.isDisabled()), "Save bill is back");
  await save.click();
  const strip = page.getByTestId("last-saved");
  await strip.filter({ hasText: "Rs. 30,800" }).waitFor({ timeout: 15_000 });
  const number = /Saved (\S+)/.exec(await strip.innerText())[1];
  const invoices = await mustCall(page, "list_invoices", {
    filter: { dateFrom: today, dateTo: today, q: number, customerId: null, includeDeleted: false, limit: 5, offset: 0 },
  });
  const id = invoices.rows.find((r) => r.invoiceNo === number).id;
  const view = await mustCall(page, "get_invoice", { id });
  assert.equal(view.invoice.promissoryDate, promised, "the bill keeps its promise");
  assert.equal(view.invoice.creditPaisa, 3_080_000, "the whole bill is on account");

  // A new walk-in bill, paid in cash: then a line discount above the price is refused.
  if (await page.getByTestId("customer-picker").count()) {
    await page.keyboard.press("Escape");
    await page.getByTestId("customer-picker").waitFor({ state: "detached", timeout: 10_000 });
  }
  await totalIs(page, "30,800", await scan(page, "PPHONE"));
  await page.getByTestId("cash-received").fill("40000");
  await page.getByTestId("change-due").filter({ hasText: "Rs. 9,200" }).waitFor({ timeout: 10_000 });
  await billChange(page, () => page.getByLabel("Discount of line 1").fill("40000"));
  assert.equal(await page.getByTestId("pos-error").count(), 1, "the bill is refused");
  await unpriced(page, 1);
  assert.equal((await page.getByTestId("line-description").first().textContent()).trim(), "Promise Phone",
    "the line still names its item");
  assert.equal(await page.getByTestId("change-due").count(), 0, "no change is worked out from a refused bill");
  assert.ok(await save.isDisabled(), "nothing is saved against a refused bill");
  assert.equal(await save.getAttribute("aria-describedby"), "pos-error");

  // A line added while the bill is refused is not priced either, but is named by the item entered.
  await billAnswered(page, await scan(page, "PCOVER"));
  await unpriced(page, 2);
  assert.equal((await page.getByTestId("line-description").nth(1).textContent()).trim(), "Promise Cover");

  // Corrected (typed in Urdu digits), the bill is priced again and can be paid and saved.
  const corrected = await billMark(page);
  await page.getByLabel("Discount of line 1").fill("۸۰۰");
  await totalIs(page, "32,500", corrected);
  await page.getByTestId("pos-error").waitFor({ state: "detached", timeout: 10_000 });
  await page.getByTestId("change-due").filter({ hasText: "Rs. 7,500" }).waitFor({ timeout: 10_000 });
  assert.ok(!(await save.isDisabled()), "Save bill is back");

  // A quantity below zero is refused by its box, which points to Return: the same "—" and the same held save.
  const qty2 = page.getByLabel("Quantity of line 2");
  await qty2.fill("-1");
  const takeBack = "a quantity above 0; goods coming back are taken back with Return on their invoice";
  await blocked.filter({ hasText: `Quantity of line 2 (${takeBack})` }).waitFor({ timeout: 10_000 });
  assert.equal(await qty2.getAttribute("aria-invalid"), "true");
  assert.equal(await page.getByTestId("pos-error").count(), 0, "the box's refusal is the only one");
  await page.getByTestId("total-amount").filter({ hasText: /^—$/ }).waitFor({ timeout: 10_000 });
  // The line of the refused box and the totals show no figure; the other line keeps its own.
  assert.deepEqual((await page.getByTestId("line-amount").allTextContents()).map((a) => a.trim()), ["Rs. 30,000", "—"]);
  assert.equal((await page.getByTestId("gross").textContent()).trim(), "Amount—");
  assert.ok(await save.isDisabled(), "nothing is saved with a refused box");
  // Typed right again the bill is the one priced before (nothing of it changed): its figures come back.
  await qty2.fill("1");
  await totalIs(page, "32,500");
  await save.click();
  await strip.filter({ hasText: "Rs. 32,500" }).waitFor({ timeout: 15_000 });
  assert.deepEqual(ctx.pageErrors ?? [], [], "the page threw");
}
