// The counter keeps what the cashier typed: a bill of two lines survives a
// look at the items screen and a reload of the page; F2 then Esc, Esc only
// closes the picker and arms the clear, the bill stays; a quantity box
// clicked into takes the new figure whole, and a quantity of 0 holds Save
// back with its reason and shows the line and the bill unpriced; Rs. 50
// cash on a Rs. 60 bill keeps the Rs. 60 total on screen and says "Not
// enough"; and with "Discounts on each line" on, a
// line discount is taken, saved and printed.
import assert from "node:assert/strict";
import { pdfShows, pdfText, printToPdf, standInForPrint } from "../prints.mjs";
import { billMark, lineDiscountsOn, needSalesCommands, openCounter, scan, stockItem, totalIs } from "../sales.mjs";
import { ownerSignedIn } from "../shop.mjs";

async function twoLines(page, what) {
  await page.getByTestId("pos-line").nth(1).waitFor({ timeout: 15_000 });
  assert.equal(await page.getByTestId("pos-line").count(), 2, what);
  await totalIs(page, "100");
}

export default async function counterKeeps(ctx) {
  const server = await ownerSignedIn(ctx);
  const { page } = ctx;
  await needSalesCommands(ctx, ["save_product", "search_products", "pos_context", "preview_invoice", "save_invoice",
    "invoice_settings", "save_invoice_settings"]);
  await stockItem(page, "Keep Tea", "KTEA", 6_000);
  await stockItem(page, "Keep Sugar", "KSUG", 4_000);
  // The shown setting on, the hidden one off: the engine follows the one on the screen.
  await lineDiscountsOn(page);

  await openCounter(page);
  await scan(page, "KTEA");
  await scan(page, "KSUG");
  await twoLines(page, "two lines on the bill");

  // A look at the items screen, and back.
  await page.locator('nav a[href="#/products"]').click();
  await page.getByTestId("pos").waitFor({ state: "detached", timeout: 10_000 });
  await page.locator('nav a[href="#/pos"]').click();
  await twoLines(page, "the bill came back from the items screen");

  // A reload of the page.
  await page.reload();
  await twoLines(page, "the bill came back after a reload");

  // F2 opens the picker, its Esc closes it; the next Esc only arms the clear.
  await page.locator("h1").click();
  await page.keyboard.press("F2");
  await page.getByTestId("customer-picker").waitFor({ timeout: 10_000 });
  await page.keyboard.press("Escape");
  await page.getByTestId("customer-picker").waitFor({ state: "detached", timeout: 10_000 });
  await page.keyboard.press("Escape");
  await page.getByText("Press Esc again to clear this bill.").waitFor({ timeout: 10_000 });
  assert.equal(await page.getByTestId("pos-line").count(), 2, "F2, Esc, Esc keeps the bill");

  // Clicked into, the quantity box takes "0" whole (not "10"), and Save waits with its reason.
  await page.getByLabel("Quantity of line 1").click();
  await page.keyboard.type("0");
  assert.equal(await page.getByLabel("Quantity of line 1").inputValue(), "0");
  const blocked = page.getByTestId("save-blocked");
  await blocked.filter({ hasText: "Quantity of line 1" }).waitFor({ timeout: 10_000 });
  assert.ok(await page.getByTestId("save-bill").isDisabled(), "Save waits for the quantity");
  // Nor does the screen show a figure for a quantity other than the one typed.
  await page.getByTestId("line-amount").first().filter({ hasText: /^—$/ }).waitFor({ timeout: 10_000 });
  await page.getByTestId("total-amount").filter({ hasText: /^—$/ }).waitFor({ timeout: 10_000 });
  await page.getByLabel("Quantity of line 1").click();
  await page.keyboard.type("1");
  await blocked.waitFor({ state: "detached", timeout: 10_000 });
  assert.ok(!(await page.getByTestId("save-bill").isDisabled()), "Save is back");
  await totalIs(page, "100");

  // Rs. 50 cash on a Rs. 60 bill: the total stays, the change says "Not enough".
  const removed = await billMark(page);
  await page.getByRole("button", { name: "Remove line 2" }).click();
  await totalIs(page, "60", removed);
  await page.getByTestId("cash-received").click();
  await page.keyboard.type("50");
  await page.getByTestId("pos-error").waitFor({ timeout: 10_000 });
  await totalIs(page, "60");
  await page.getByTestId("payment-panel").getByText("Not enough").waitFor({ timeout: 10_000 });
  assert.equal(await page.getByTestId("change-due").count(), 0, "no change is shown for short cash");
  await page.getByTestId("cash-received").fill("100");
  await page.getByTestId("change-due").filter({ hasText: "Rs. 40" }).waitFor({ timeout: 10_000 });
  await page.getByTestId("pos-error").waitFor({ state: "detached", timeout: 10_000 });

  // A line discount of Rs. 10: taken by the preview, saved and printed.
  await page.getByLabel("Discount of line 1").click();
  await page.keyboard.type("10");
  await totalIs(page, "50");
  await page.getByTestId("change-due").filter({ hasText: "Rs. 50" }).waitFor({ timeout: 10_000 });
  await page.getByTestId("save-bill").click();
  const strip = page.getByTestId("last-saved");
  await strip.filter({ hasText: "Rs. 50" }).waitFor({ timeout: 15_000 });
  const number = /Saved (\S+)/.exec(await strip.innerText())[1];
  // A service counter opens the customer picker for the next bill; the print waits behind it.
  if (await page.getByTestId("customer-picker").count()) {
    await page.keyboard.press("Escape");
    await page.getByTestId("customer-picker").waitFor({ state: "detached", timeout: 10_000 });
  }
  await standInForPrint(ctx);
  const pdf = await printToPdf(ctx, server, "counter-line-discount", () => strip.getByRole("button", { name: "Print", exact: true }).click());
  const text = pdfText(pdf);
  for (const wanted of [number, "Keep Tea", "Disc.", "Rs. 50"]) assert.ok(pdfShows(text, wanted), `the print shows ${wanted}:\n${text}`);

  // Saved: the next visit finds an empty counter.
  await page.reload();
  await page.getByTestId("no-items").waitFor({ timeout: 15_000 });
  assert.deepEqual(ctx.pageErrors ?? [], [], "the page threw");
}
