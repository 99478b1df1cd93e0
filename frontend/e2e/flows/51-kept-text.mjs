// A kept bill keeps what its boxes showed, not the last figure they could
// read. In a workshop: "10%" typed in the bill's Rs. discount and "5%" in a
// line's discount, then Home and back to the Counter: both boxes show what
// was typed, marked, and Save waits for them; "15oo" as a labour price and
// "10%" as the discount, then Ctrl+L and the owner's PIN: the same. No bill
// is saved at any step.
import assert from "node:assert/strict";
import { lineDiscountsOn, needSalesCommands, scan, stockItem } from "../sales.mjs";
import { lockWithKeys, mustCall, OWNER, ownerSignedIn, signInAs } from "../shop.mjs";

/** A service counter may open on its customer picker: a walk-in's bill needs none. */
async function pastPicker(page) {
  await page.getByTestId("item-search").waitFor({ timeout: 15_000 });
  const picker = page.getByTestId("customer-picker");
  if ((await picker.count()) > 0) {
    await page.keyboard.press("Escape");
    await picker.waitFor({ state: "detached", timeout: 10_000 });
  }
}

/** Types `text` into the box as a person does, key by key (each key read by the box as it comes). */
async function typeInto(page, box, text) {
  await box.click();
  await page.keyboard.type(text);
  assert.equal(await box.inputValue(), text);
}

/** Each box shows its typed text, marked; Save waits, naming them; the bill shows no total. */
async function heldAsTyped(page, boxes, what) {
  const blocked = page.getByTestId("save-blocked");
  for (const [name, text] of boxes) {
    const box = page.getByLabel(name, { exact: true });
    await box.waitFor({ timeout: 15_000 });
    assert.equal(await box.inputValue(), text, `${what}: ${name} shows what was typed`);
    assert.equal(await box.getAttribute("aria-invalid"), "true", `${what}: ${name} is marked`);
    await blocked.filter({ hasText: name }).waitFor({ timeout: 10_000 });
  }
  assert.ok(await page.getByTestId("save-bill").isDisabled(), `${what}: Save waits`);
  await page.getByTestId("total-amount").filter({ hasText: /^—$/ }).waitFor({ timeout: 10_000 });
  // Nor does Ctrl+Enter save past the marks.
  await page.getByTestId("item-search").click();
  await page.keyboard.press("Control+Enter");
}

export default async function keptText(ctx) {
  await ownerSignedIn(ctx, "#/", { industry: "auto_workshop" });
  const { page } = ctx;
  await needSalesCommands(ctx, ["save_product", "search_products", "pos_context", "preview_invoice", "invoice_settings",
    "save_invoice_settings", "list_invoices", "set_module"]);
  const owner = { ...OWNER, id: (await mustCall(page, "app_status")).session.id };
  await stockItem(page, "Kept Brake Oil", "KBO", 150_000);
  await lineDiscountsOn(page);
  // The counter's labour lines.
  await mustCall(page, "set_module", { module: "services", enabled: true });
  const { today } = await mustCall(page, "pos_context");

  // The first bill: "10%" in the Rs. discount, "5%" in the line's discount.
  await page.goto(new URL("#/pos", page.url()).href);
  await page.reload();
  await pastPicker(page);
  await scan(page, "KBO");
  await page.getByTestId("pos-line").first().waitFor({ timeout: 15_000 });
  await page.getByLabel("Bill discount").selectOption("amount");
  await typeInto(page, page.getByLabel("Discount", { exact: true }), "10%");
  await typeInto(page, page.getByLabel("Discount of line 1"), "5%");
  const first = [["Discount", "10%"], ["Discount of line 1", "5%"]];
  await heldAsTyped(page, first, "as typed");

  // Home, and back to the Counter.
  await page.locator('nav a[href="#/"]').click();
  await page.getByTestId("pos").waitFor({ state: "detached", timeout: 10_000 });
  await page.locator('nav a[href$="#/pos"]').click();
  await page.getByTestId("pos-line").first().waitFor({ timeout: 15_000 });
  await heldAsTyped(page, first, "back from Home");

  // The second bill: a labour line priced "15oo" and "10%" as the discount.
  await page.getByRole("button", { name: "Clear (Esc)" }).click();
  await page.getByTestId("confirm-clear").getByRole("button", { name: "Clear the bill" }).click();
  await page.getByTestId("pos-line").first().waitFor({ state: "detached", timeout: 10_000 });
  await pastPicker(page);
  await page.getByRole("button", { name: "Add labour", exact: true }).click();
  await page.keyboard.type("Brake bleeding");
  await typeInto(page, page.getByLabel("Price of line 1"), "15oo");
  await page.getByLabel("Bill discount").selectOption("amount");
  await typeInto(page, page.getByLabel("Discount", { exact: true }), "10%");
  const second = [["Price of line 1", "15oo"], ["Discount", "10%"]];
  await heldAsTyped(page, second, "as typed");

  // Ctrl+L, and the owner's PIN.
  await lockWithKeys(page);
  await signInAs(page, owner, owner.secret);
  await page.getByTestId("pos-line").first().waitFor({ timeout: 15_000 });
  assert.equal(await page.getByLabel("Labour (what was done)").inputValue(), "Brake bleeding");
  await heldAsTyped(page, second, "after the lock and the PIN");

  // No bill was saved at any step.
  const invoices = await mustCall(page, "list_invoices", {
    filter: { dateFrom: today, dateTo: today, q: "", customerId: null, includeDeleted: false, limit: 10, offset: 0 },
  });
  assert.equal(invoices.rows.length, 0, "no invoice was written");
  assert.deepEqual(ctx.pageErrors ?? [], [], "the page threw");
}
