// A deletion the back end would refuse says so the moment it is opened, with
// no reason asked: a customer who owes Rs 14,800 opens "Delete" on the
// refusal and a Close, which leaves without asking about changes; settled,
// the same customer's deletion asks its reason. A bill of a day since closed
// shows, in its view, why it cannot be deleted, and offers no Delete.
import assert from "node:assert/strict";
import { cashSale, needSalesCommands, stockItem } from "../sales.mjs";
import { mustCall, ownerSignedIn } from "../shop.mjs";


export default async function refusedDeletions(ctx) {
  await ownerSignedIn(ctx);
  const { page } = ctx;
  await needSalesCommands(ctx, ["deletion_refusal", "save_customer", "add_opening_balance", "receive_payment",
    "save_product", "search_products", "pos_context", "save_invoice", "close_day", "get_invoice", "search_customers"]);
  const today = (await mustCall(page, "pos_context")).today;
  const customer = await mustCall(page, "save_customer", {
    id: null,
    input: {
      kind: "individual", name: "Owing Customer", companyName: "", phone: "", phone2: "", email: "", address: "",
      area: "", city: "", cnic: "", ntn: "", gstNumber: "", salesPersonId: null, discountKind: "none",
      maxDiscountValue: 0, creditLimitPaisa: null, notes: "", isActive: true,
    },
  });
  await mustCall(page, "add_opening_balance",
    { input: { customerId: customer.id, amountPaisa: 1_480_000, asOfDate: today, note: "" } });

  // The customer's deletion says the balance at once: no reason box, nothing to delete with.
  await page.goto(new URL("#/customers", page.url()).href);
  await page.reload();
  const row = page.getByTestId("customer-row").filter({ hasText: "Owing Customer" });
  await row.waitFor({ timeout: 15_000 });
  await row.getByRole("button", { name: "Delete", exact: true }).click();
  const asking = page.getByRole("dialog", { name: "Delete Owing Customer?" });
  const refused = asking.getByTestId("delete-refused");
  await refused.waitFor({ timeout: 10_000 });
  assert.equal(await refused.innerText(), "This customer still has a balance. Settle it first.");
  assert.equal(await asking.getByLabel("Reason", { exact: true }).count(), 0, "no reason is asked");
  assert.equal(await asking.getByRole("button", { name: "Delete", exact: true }).count(), 0, "nothing deletes");
  await asking.getByRole("button", { name: "Close", exact: true }).click();
  await asking.waitFor({ state: "detached", timeout: 10_000 });
  assert.equal(await page.getByText("Discard your changes?").count(), 0, "closing asks about nothing");

  // Settled, the same deletion asks its reason.
  await mustCall(page, "receive_payment", { input: { customerId: customer.id, amountPaisa: 1_480_000,
    paymentTypeId: null, reference: "", note: "" } });
  await page.reload();
  await row.waitFor({ timeout: 15_000 });
  await row.getByRole("button", { name: "Delete", exact: true }).click();
  await asking.getByLabel("Reason", { exact: true }).waitFor({ timeout: 10_000 });
  assert.equal(await asking.getByTestId("delete-refused").count(), 0);
  await asking.getByRole("button", { name: "Cancel", exact: true }).click();
  await asking.waitFor({ state: "detached", timeout: 10_000 });

  // A bill whose day is then closed: its view says why it stays, and offers no Delete.
  const oil = await stockItem(page, "Closed Day Oil", "CDO-9", 100_000);
  const bill = await cashSale(page, [{ variantId: oil, qty: 1, pricePaisa: 100_000 }]);
  await mustCall(page, "close_day", { input: { businessDate: bill.invoice.businessDate, countedPaisa: 100_000,
    denominations: null, note: "" } });
  await page.goto(new URL(`#/sales?open=${bill.invoice.id}`, page.url()).href);
  await page.reload();
  const view = page.getByTestId("invoice-view");
  const said = view.getByTestId("delete-refused");
  await said.waitFor({ timeout: 15_000 });
  assert.equal(await said.innerText(), "This day is closed. The owner can reopen it to make changes.");
  assert.equal(await view.getByRole("button", { name: "Delete", exact: true }).count(), 0, "the bill offers no Delete");
  assert.equal(await page.getByLabel("Reason", { exact: true }).count(), 0, "no reason is asked");
  assert.deepEqual(ctx.pageErrors, [], "the page threw");
}
