// A lock loses no typed work in the customer forms, the job card, an
// order's receiving, a stock adjustment or a transfer either: a customer
// half-typed on the Customers page, a new customer half-typed in the
// counter's picker, a job card with a note typed, two IMEIs typed for an
// order's arrival, an IMEI typed in an adjustment and a branch named for a
// transfer all come back after Ctrl+L and the same PIN, each where it was
// typed; another user's PIN finds none of them; a discarded, saved or
// received form is no longer kept.
import assert from "node:assert/strict";
import { stockItem } from "../sales.mjs";
import {
  customerWithCar, keptDraftsOf, lockWithKeys, mustCall, OWNER, ownerSignedIn, searchFromNothing, signInAs,
} from "../shop.mjs";

const NEEDED = ["set_module", "save_customer", "save_vehicle", "create_user", "job_board", "save_job_card", "get_job_card",
  "save_supplier", "save_purchase_order", "get_purchase_order", "list_all_units"];

export default async function keptForms(ctx) {
  await ownerSignedIn(ctx, "#/", { industry: "auto_workshop" });
  const { page } = ctx;
  for (const name of NEEDED) {
    if (!(await ctx.commandServed(name))) ctx.skip(`this build does not serve ${name} yet`);
  }
  const owner = { ...OWNER, id: (await mustCall(page, "app_status")).session.id };
  const users = await mustCall(page, "create_user", {
    input: { name: "Till", username: "till", role: "cashier", authKind: "pin", secret: "8642" },
  });
  const till = { name: "Till", id: users.find((u) => u.username === "till").id };
  await mustCall(page, "set_module", { module: "job_cards", enabled: true });
  const rider = await customerWithCar(page, "Kept Rider", "LEK-4455");
  await mustCall(page, "save_job_card", {
    id: null,
    input: {
      customerId: rider.id, vehicleId: (await mustCall(page, "visit_summary", { customerId: rider.id, vehicleId: null })).vehicles[0].id,
      odometerKm: null, fuelLevel: "1/2", complaints: "Noise", checklist: [], parts: [], labour: [], mechanicStaffId: null,
      bay: null, promisedAt: null, notes: "",
    },
  });
  for (const module of ["purchase_orders", "serials"]) await mustCall(page, "set_module", { module, enabled: true });
  const units = await mustCall(page, "list_all_units");
  const phone = await stockItem(page, "Kept Order Phone", "KOPH", 500_000, {
    unitId: units.find((u) => u.code === "pcs").id, costPaisa: 400_000, isSerialized: true, purchaseUnits: [],
  });
  const supplier = await mustCall(page, "save_supplier", {
    id: null,
    input: {
      companyName: "Kept Traders", contactPerson: "", phone: "", phone2: "", email: "", address: "", city: "", ntn: "",
      notes: "", isActive: true,
    },
  });
  const ordered = await mustCall(page, "save_purchase_order", {
    id: null,
    ordered: true,
    input: {
      supplierId: supplier.id, warehouseId: null, supplierInvoiceNo: "", discountPaisa: 0, otherChargesPaisa: 0, notes: "",
      billImage: { kind: "keep" },
      lines: [{
        variantId: phone, unitId: null, qtyMilli: 2000, pricePaisa: 400_000, retailPricePaisa: null,
        discountedPricePaisa: null, updatePrices: false, batchNo: "", mfgDate: null, expiryDate: null,
      }],
    },
  });
  await page.reload();
  await page.getByTestId("main-layout").waitFor({ timeout: 15_000 });
  const discard = page.getByTestId("discard-question").getByRole("button", { name: "Discard changes" });

  // The Customers page's form, half-typed, then Ctrl+L and the same PIN.
  await page.locator('nav a[href$="#/customers"]').click();
  await page.getByTestId("customers-page").waitFor({ timeout: 15_000 });
  await page.getByTestId("add-customer").click();
  const form = page.getByTestId("customer-form");
  await form.locator('input[name="name"]').fill("Kept Kashif");
  await form.locator('input[name="city"]').fill("Multan");
  await lockWithKeys(page);
  await signInAs(page, owner, owner.secret);
  await form.waitFor({ timeout: 15_000 });
  assert.equal(await form.locator('input[name="name"]').inputValue(), "Kept Kashif", "the name came back after the lock");
  assert.equal(await form.locator('input[name="city"]').inputValue(), "Multan");
  await form.getByRole("button", { name: "Close" }).click();
  await discard.click();
  await form.waitFor({ state: "detached", timeout: 10_000 });
  assert.ok(!(await keptDraftsOf(page, owner.id)).includes(`qalix.customerForm.${owner.id}`), "a discarded form is not kept");

  // A new customer half-typed in the counter's picker, then Ctrl+L: another user finds it neither at the
  // counter nor on the Customers page.
  await page.locator('nav a[href$="#/pos"]').click();
  await page.getByTestId("item-search").waitFor({ timeout: 15_000 });
  await page.getByTestId("customer-button").click();
  await page.getByTestId("customer-picker").getByRole("button", { name: "New customer" }).click();
  await form.locator('input[name="name"]').fill("Kept Zara");
  await lockWithKeys(page);
  await signInAs(page, till, "8642");
  // Another user starts from his own place (Home), not from the owner's counter.
  await page.getByTestId("home").waitFor({ timeout: 15_000 });
  await page.locator('nav a[href$="#/pos"]').click();
  await page.getByTestId("item-search").waitFor({ timeout: 15_000 });
  assert.equal(await form.count(), 0, "another user sees no customer form at the counter");
  await page.locator('nav a[href$="#/customers"]').click();
  await page.getByTestId("customers-page").waitFor({ timeout: 15_000 });
  assert.equal(await form.count(), 0, "another user sees no customer form on the Customers page");
  await page.locator('nav a[href$="#/pos"]').click();
  await page.getByTestId("item-search").waitFor({ timeout: 15_000 });
  await lockWithKeys(page);
  await signInAs(page, owner, owner.secret);
  await form.waitFor({ timeout: 15_000 });
  assert.equal(await form.locator('input[name="name"]').inputValue(), "Kept Zara", "the counter's new customer came back");
  await form.getByRole("button", { name: "Close" }).click();
  await discard.click();
  // Closed without a save: the picker's search is back.
  await page.getByTestId("customer-picker").waitFor({ timeout: 10_000 });
  await page.keyboard.press("Escape");
  await page.getByTestId("customer-picker").waitFor({ state: "detached", timeout: 10_000 });

  // A job card with a note typed, then Ctrl+L and the same PIN; Save keeps it for good and forgets the draft.
  await page.locator('nav a[href$="#/job-cards"]').click();
  await page.getByTestId("job-cards").waitFor({ timeout: 15_000 });
  await page.getByTestId("job-tile").filter({ hasText: "LEK-4455" }).click();
  const job = page.getByTestId("job-dialog");
  const notes = job.locator('input[name="notes"]');
  await notes.fill("Call before starting");
  await lockWithKeys(page);
  await signInAs(page, owner, owner.secret);
  await job.waitFor({ timeout: 15_000 });
  await job.getByTestId("job-heading").filter({ hasText: "Kept Rider" }).waitFor({ timeout: 10_000 });
  assert.equal(await notes.inputValue(), "Call before starting", "the job's note came back after the lock");
  assert.ok((await keptDraftsOf(page, owner.id)).includes(`qalix.jobCard.${owner.id}`), "the job's edits are kept");
  await job.getByRole("button", { name: "Save", exact: true }).click();
  await page.waitForFunction((key) => localStorage.getItem(key) === null, `qalix.jobCard.${owner.id}`, { timeout: 10_000 });
  const saved = await mustCall(page, "job_board", { q: "" });
  const card = await mustCall(page, "get_job_card", { id: saved.find((r) => r.regNo === "LEK-4455").id });
  assert.equal(card.notes, "Call before starting");
  await job.getByRole("button", { name: "Close", exact: true }).click();
  await job.waitFor({ state: "detached", timeout: 10_000 });

  // Two IMEIs typed for the order's arrival, then Ctrl+L and the same PIN; Receive books them and forgets the draft.
  await page.locator('nav a[href$="#/inventory"]').click();
  await page.getByTestId("inventory").waitFor({ timeout: 15_000 });
  await page.getByTestId("inventory-tab-purchases").click();
  await page.getByTestId("purchase-row").filter({ hasText: ordered.poNo }).click();
  const view = page.getByTestId("purchase-order");
  const serials = view.getByLabel("Serial numbers for Kept Order Phone");
  const imeis = "356938035643901, 356938035643902";
  await serials.fill(imeis);
  await lockWithKeys(page);
  await signInAs(page, owner, owner.secret);
  await serials.waitFor({ timeout: 15_000 });
  assert.equal(await serials.inputValue(), imeis, "the IMEIs typed for the arrival came back after the lock");
  await view.getByRole("button", { name: "Receive", exact: true }).click();
  await page.getByRole("dialog", { name: /· Received$/ }).waitFor({ timeout: 10_000 });
  const received = await mustCall(page, "get_purchase_order", { id: ordered.id });
  assert.deepEqual(received.items[0].serials, ["356938035643901", "356938035643902"]);
  await view.getByRole("button", { name: "Close", exact: true }).click();
  await view.waitFor({ state: "detached", timeout: 10_000 });

  // An IMEI typed in an adjustment, then Ctrl+L and the same PIN; Cancel and discard forget it.
  await page.getByTestId("inventory-tab-stock").click();
  await searchFromNothing(page.getByTestId("stock-search"), page.getByTestId("stock-empty"), "Kept Order Phone");
  await page.getByTestId("stock-row").filter({ hasText: "Kept Order Phone" }).getByRole("button", { name: "Adjust" }).click();
  const adjust = page.getByTestId("adjust-dialog");
  await adjust.getByRole("button", { name: "Add", exact: true }).click();
  await adjust.locator('[name="qty"]').fill("1");
  await adjust.locator('[name="serials"]').fill("356938035643999");
  await lockWithKeys(page);
  await signInAs(page, owner, owner.secret);
  await adjust.waitFor({ timeout: 15_000 });
  assert.equal(await adjust.locator('[name="serials"]').inputValue(), "356938035643999", "the adjustment's IMEI came back");
  await adjust.getByRole("button", { name: "Cancel" }).click();
  await discard.click();
  await adjust.waitFor({ state: "detached", timeout: 10_000 });

  // A branch named for a transfer, then Ctrl+L and the same PIN.
  await page.getByTestId("inventory-tab-transfers").click();
  await page.getByRole("button", { name: "Send to a branch" }).click();
  const transfer = page.getByTestId("transfer-dialog");
  await transfer.locator('[name="branch"]').fill("Kept Karachi");
  await lockWithKeys(page);
  await signInAs(page, owner, owner.secret);
  await transfer.waitFor({ timeout: 15_000 });
  assert.equal(await transfer.locator('[name="branch"]').inputValue(), "Kept Karachi", "the transfer's branch came back");
  await transfer.getByRole("button", { name: "Cancel" }).click();
  await discard.click();
  await transfer.waitFor({ state: "detached", timeout: 10_000 });
  assert.deepEqual(await keptDraftsOf(page, owner.id), [], "nothing is kept once every form is saved or discarded");
  assert.deepEqual(ctx.pageErrors ?? [], [], "the page threw");
}
