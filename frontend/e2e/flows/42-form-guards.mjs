// The product form keeps what was typed: a click into the 0 price box and
// "350" gives 350 (not 3500), "16o" is refused and blocks Save with its
// reason, Escape and Cancel ask before the form is thrown away and keeping
// it keeps every entry; an untouched form closes at once. A stock-in with
// serial numbers typed asks before the page is reloaded, and keeps them. A
// customer's Account dialog with Rs. 2,000 typed asks on Escape, on its Close
// button and on a press on the menu's Counter behind it; "Discard changes"
// then opens the counter, where that customer's bill left partly unpaid,
// with credit sales off, names the switch that refuses it.
import assert from "node:assert/strict";
import { billChange, scan, stockItem, totalIs } from "../sales.mjs";
import { mustCall, openProducts, ownerSignedIn, pickCustomer } from "../shop.mjs";

export default async function formGuards(ctx) {
  await ownerSignedIn(ctx);
  const { page } = ctx;
  await openProducts(ctx, "products");
  await page.getByTestId("product-list").getByTestId("product-list-empty").waitFor({ timeout: 10_000 });

  await page.getByTestId("add-product").click();
  const form = page.getByTestId("product-form");
  await form.waitFor({ timeout: 10_000 });
  const save = form.getByRole("button", { name: "Save", exact: true });
  const reason = form.getByTestId("save-reason");
  assert.equal(await reason.innerText(), "Type the name to save.", "an empty name says why Save is off");
  assert.equal(await save.isDisabled(), true);
  const name = form.locator('input[name="name"]');
  await name.fill("Flow Rice");
  await reason.waitFor({ state: "detached", timeout: 10_000 });

  // A click into the box that shows 0, then typing, replaces the 0.
  const price = form.locator('input[name="retailPrice"]');
  assert.equal(await price.inputValue(), "0");
  await price.click();
  await page.keyboard.type("350");
  assert.equal(await price.inputValue(), "350", "the typed amount replaced the 0");

  // A letter beside the digits is refused, and Save says why it is off;
  // back into the box from another one, a click takes the whole wrong text.
  await name.click();
  await price.click();
  await page.keyboard.type("16o");
  assert.equal(await price.getAttribute("aria-invalid"), "true", '"16o" is no amount');
  assert.equal(await reason.innerText(), "Correct the boxes marked in red to save.");
  assert.equal(await save.isDisabled(), true);
  await name.click();
  await price.click();
  await page.keyboard.type("350");
  assert.equal(await price.inputValue(), "350", "the click took the whole wrong text");
  await reason.waitFor({ state: "detached", timeout: 10_000 });

  // Escape on the filled form asks; keeping it keeps every entry.
  const question = page.getByTestId("discard-question");
  await name.click();
  await page.keyboard.press("Escape");
  await question.waitFor({ timeout: 10_000 });
  await question.getByRole("button", { name: "Keep editing" }).click();
  await question.waitFor({ state: "detached", timeout: 10_000 });
  // Cancel asks too.
  await form.getByRole("button", { name: "Cancel", exact: true }).click();
  await question.waitFor({ timeout: 10_000 });
  await question.getByRole("button", { name: "Keep editing" }).click();
  await question.waitFor({ state: "detached", timeout: 10_000 });
  assert.equal(await name.inputValue(), "Flow Rice");
  assert.equal(await price.inputValue(), "350");

  await save.click();
  await form.waitFor({ state: "detached", timeout: 10_000 });
  const found = await mustCall(page, "search_products", {
    filter: { q: "Flow Rice", includeInactive: false, lowStock: false, limit: 10, offset: 0 },
  });
  const row = found.rows.find((r) => r.name === "Flow Rice");
  assert.equal(row?.retailPricePaisa, 35_000, "the price saved is 350, not 3500 or 16");
  await page.getByTestId("product-row").filter({ hasText: "Flow Rice" }).waitFor({ timeout: 10_000 });

  // An untouched form closes on Escape without a question.
  await page.getByTestId("add-product").click();
  await form.waitFor({ timeout: 10_000 });
  await name.click();
  await page.keyboard.press("Escape");
  await form.waitFor({ state: "detached", timeout: 10_000 });
  assert.equal(await question.count(), 0);

  // A stock-in with serial numbers typed asks before a reload.
  await mustCall(page, "set_module", { module: "serials", enabled: true });
  const units = await mustCall(page, "list_all_units");
  await stockItem(page, "Flow Phone", "FPHN", 500_000, {
    unitId: units.find((u) => u.code === "pcs").id, costPaisa: 400_000, isSerialized: true, purchaseUnits: [],
  });
  await page.goto(new URL("#/inventory", page.url()).href);
  await page.reload();
  await page.getByTestId("inventory").waitFor({ timeout: 15_000 });
  await page.getByTestId("inventory-tab-purchases").click();
  await page.getByTestId("purchases-tab").getByRole("button", { name: "Stock in" }).click();
  const stockIn = page.getByTestId("purchase-form");
  await stockIn.getByLabel("Add item: name, code or barcode").fill("FPHN");
  await page.keyboard.press("Enter");
  const serials = stockIn.getByLabel("Serial numbers for Flow Phone");
  await serials.waitFor({ timeout: 10_000 });
  const typed = Array.from({ length: 10 }, (_, i) => `SN-${1001 + i}`).join("\n");
  await serials.fill(typed);
  // The page holds a reload or close while the form has changes (the engine then asks).
  const unloadHeld = () => page.evaluate(() => {
    const unload = new Event("beforeunload", { cancelable: true });
    window.dispatchEvent(unload);
    return unload.defaultPrevented;
  });
  assert.equal(await unloadHeld(), true, "a reload is held while serials are typed");
  if (ctx.road === "browser") {
    // The browser's own question, answered "stay": the form and its serials are still there.
    // (Through WebDriver the window's engine answers that question itself, so it is seen only here.)
    let asked = null;
    page.once("dialog", (d) => {
      asked = d.type();
      void d.dismiss();
    });
    await page.reload({ timeout: 3_000 }).catch(() => {});
    assert.equal(asked, "beforeunload", "the reload asked first");
    assert.equal(await serials.inputValue(), typed, "the serials are still typed");
  }
  await stockIn.getByRole("button", { name: "Cancel", exact: true }).click();
  await question.waitFor({ timeout: 10_000 });
  await question.getByRole("button", { name: "Discard changes" }).click();
  await stockIn.waitFor({ state: "detached", timeout: 10_000 });
  assert.equal(await unloadHeld(), false, "nothing holds the page once the form is gone");

  await accountPaymentAsks(ctx);
  await creditOffNamesTheSwitch(ctx);
  assert.deepEqual(ctx.pageErrors ?? [], [], "the page threw");
}

const GUARD_CUSTOMER = "Flow Guard Customer";

/** Every way out of the Account dialog with a payment typed asks; a press on the menu goes there once discarded. */
async function accountPaymentAsks(ctx) {
  const { page } = ctx;
  await mustCall(page, "save_customer", { id: null, input: {
    kind: "individual", name: GUARD_CUSTOMER, companyName: "", phone: "", phone2: "", email: "", address: "",
    area: "", city: "", cnic: "", ntn: "", gstNumber: "", salesPersonId: null, discountKind: "none",
    maxDiscountValue: 0, creditLimitPaisa: null, notes: "", isActive: true,
  } });
  await page.goto(new URL("#/customers", page.url()).href);
  await page.reload();
  const row = page.getByTestId("customer-row").filter({ hasText: GUARD_CUSTOMER });
  await row.waitFor({ timeout: 15_000 });
  await row.getByTestId("customer-account").click();
  const dialog = page.getByTestId("account-dialog");
  await dialog.getByTestId("account-balance").waitFor({ timeout: 15_000 });
  const amount = dialog.getByLabel("Amount");
  await amount.fill("2,000");

  const question = page.getByTestId("discard-question");
  const keep = async () => {
    await question.waitFor({ timeout: 10_000 });
    await question.getByRole("button", { name: "Keep editing" }).click();
    await question.waitFor({ state: "detached", timeout: 10_000 });
  };
  await amount.click();
  await page.keyboard.press("Escape");
  await keep();
  await dialog.getByTestId("account-close").click();
  await keep();
  assert.equal(await amount.inputValue(), "2,000", "keeping the dialog keeps the amount typed");

  // The menu lies behind the dialog: a person's press on its Counter lands on the dialog's backdrop.
  const counter = await page.evaluate(() => {
    const link = [...document.querySelectorAll("nav a")].find((a) => a.textContent?.trim() === "Counter");
    const r = link?.getBoundingClientRect();
    return r ? [r.left + r.width / 2, r.top + r.height / 2] : null;
  });
  assert.ok(counter, "the menu has its Counter");
  await page.mouse.click(counter[0], counter[1]);
  await keep();
  assert.equal(await page.evaluate(() => window.location.hash), "#/customers", "keeping the dialog stays on the page");
  await page.mouse.click(counter[0], counter[1]);
  await question.waitFor({ timeout: 10_000 });
  await question.getByRole("button", { name: "Discard changes" }).click();
  await page.getByTestId("item-search").waitFor({ timeout: 15_000 });
  assert.equal(await dialog.count(), 0);
  assert.equal(await question.count(), 0, "asked once");
  assert.equal(await page.evaluate(() => window.location.hash), "#/pos", "the page is the one pressed");
}

/**
 * With credit sales off, a bill left partly unpaid names the switch, for a walk-in as for a chosen customer
 * (choosing a customer would not help), never the walk-in.
 */
async function creditOffNamesTheSwitch(ctx) {
  const { page } = ctx;
  const profile = await mustCall(page, "business_profile");
  assert.equal(profile.modules.find((m) => m.id === "credit")?.enabled, false, "the shop starts with credit sales off");
  await stockItem(page, "Flow Guard Oil", "FGOIL", 100_000);
  await scan(page, "FGOIL");
  await totalIs(page, "1,000");
  await page.getByRole("button", { name: "Split / card" }).click();
  await page.getByLabel("Amount 1").fill("600");
  const creditOff = page.getByText("Credit sales are switched off, so this bill must be paid in full " +
    "(switch on Credit sales in Settings → Business profile).");
  const walkIn = page.getByText("Walk-in bills must be paid in full (choose a customer to sell on credit).");
  await creditOff.waitFor({ timeout: 10_000 });
  assert.equal(await walkIn.count(), 0, "credit sales are off: the walk-in is not the cause");

  await billChange(page, async () => {
    await page.getByTestId("customer-button").click();
    await pickCustomer(page, GUARD_CUSTOMER);
    await page.getByTestId("customer-button").filter({ hasText: GUARD_CUSTOMER }).waitFor({ timeout: 10_000 });
  });
  assert.equal(await creditOff.count(), 1, "the customer is chosen: credit sales are still off");
  assert.equal(await walkIn.count(), 0, "the customer is chosen: the walk-in is not the cause");
}
