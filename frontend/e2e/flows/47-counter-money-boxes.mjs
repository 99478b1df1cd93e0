// A rupee box reads only an amount. Two boxes of tablets at Rs. 450: "10%"
// typed in the line's discount box or in the bill's rupee discount box is
// no amount: the box turns red saying what it reads, the line and the bill
// show "—" instead of a figure worked out from an older entry, and Save
// bill and Hold wait with the reason; "1,5o0" is refused the same way.
// Typed right, the bill is Rs. 890; "Rs 45,000" (the shop's own currency
// mark, grouped) in the cash box is read as 45,000, which the change on
// screen and the saved bill's change both show.
import assert from "node:assert/strict";
import { lineDiscountsOn, needSalesCommands, openCounter, scan, stockItem, totalIs } from "../sales.mjs";
import { ownerSignedIn } from "../shop.mjs";

// The shop shows no paisa: its boxes give their example in whole rupees.
const NOT_PERCENT = "an amount in Rs. written like 1250, not a percentage";
const AMOUNT_AS = "an amount written like 1250";

export default async function counterMoneyBoxes(ctx) {
  await ownerSignedIn(ctx);
  const { page } = ctx;
  await needSalesCommands(ctx, ["save_product", "search_products", "pos_context", "preview_invoice", "save_invoice",
    "invoice_settings", "save_invoice_settings"]);
  await stockItem(page, "Flow Tablets", "FTAB", 45_000);
  await lineDiscountsOn(page);

  await openCounter(page);
  if (await page.getByTestId("customer-picker").count()) {
    await page.keyboard.press("Escape");
    await page.getByTestId("customer-picker").waitFor({ state: "detached", timeout: 10_000 });
  }
  await scan(page, "FTAB");
  await scan(page, "FTAB");
  await totalIs(page, "900");

  const save = page.getByTestId("save-bill");
  const hold = page.getByRole("button", { name: "Hold (F8)" });
  const blocked = page.getByTestId("save-blocked");
  const lineAmount = page.getByTestId("line-amount").first();

  /** The bill with `box` refused: marked with what it reads, no figure of the line or the bill, nothing saved. */
  async function refused(box, text, wants, name, { lineShown }) {
    await box.fill(text);
    assert.equal(await box.getAttribute("aria-invalid"), "true", `"${text}" is no amount`);
    assert.equal(await box.getAttribute("data-invalid-reason"), wants);
    await blocked.filter({ hasText: `${name} (${wants})` }).waitFor({ timeout: 10_000 });
    await page.getByTestId("total-amount").filter({ hasText: /^—$/ }).waitFor({ timeout: 10_000 });
    if (!lineShown) await lineAmount.filter({ hasText: /^—$/ }).waitFor({ timeout: 10_000 });
    assert.ok(await save.isDisabled(), "Save bill waits for the box");
    assert.ok(await hold.isDisabled(), "so does Hold");
    await page.keyboard.press("Control+Enter");
    await page.keyboard.press("F8");
    assert.equal(await page.getByTestId("last-saved").count(), 0, "nothing was saved");
    assert.equal(await page.getByTestId("pos-line").count(), 1, "nothing was put on hold");
  }

  // The line's discount box.
  const lineDiscount = page.getByLabel("Discount of line 1");
  await refused(lineDiscount, "10%", NOT_PERCENT, "Discount of line 1", { lineShown: false });
  await refused(lineDiscount, "1,5o0", AMOUNT_AS, "Discount of line 1", { lineShown: false });
  await lineDiscount.fill("10");
  await totalIs(page, "890");
  await blocked.waitFor({ state: "detached", timeout: 10_000 });
  assert.equal((await lineAmount.textContent()).trim(), "Rs. 890");

  // The bill's rupee discount box: the bill shows no total, the line (not changed by it) keeps its own.
  await page.getByLabel("Bill discount", { exact: true }).selectOption("amount");
  const billDiscount = page.getByLabel("Discount", { exact: true });
  await refused(billDiscount, "10%", NOT_PERCENT, "Discount", { lineShown: true });
  await refused(billDiscount, "1,5o0", AMOUNT_AS, "Discount", { lineShown: true });
  await billDiscount.fill("");
  await totalIs(page, "890");
  await blocked.waitFor({ state: "detached", timeout: 10_000 });

  // The shop's own currency mark with grouping is read as the amount.
  const cash = page.getByTestId("cash-received");
  await cash.fill("Rs 45,000");
  assert.equal(await cash.getAttribute("aria-invalid"), "false");
  await page.getByTestId("change-due").filter({ hasText: "Rs. 44,110" }).waitFor({ timeout: 10_000 });
  assert.ok(!(await save.isDisabled()), "Save bill is back");
  await save.click();
  const strip = page.getByTestId("last-saved");
  await strip.filter({ hasText: "Rs. 890" }).waitFor({ timeout: 15_000 });
  assert.match(await strip.innerText(), /Give change Rs\. 44,110/, "the bill saved took 45,000 in cash");
  assert.deepEqual(ctx.pageErrors ?? [], [], "the page threw");
}
