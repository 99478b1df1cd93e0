// The counter is in one mode at a time. In a shop without job cards the
// owner corrects INV-1 (a tea, a sugar, a salt: Rs. 180), then the address
// asks for a job's bill: the job cannot load, and the counter reads "Point of
// sale" with no lines and no correction left, over a lock too. A sugar scanned
// and saved there is a new bill of Rs. 40; INV-1 stays as it was sold. Back
// to the plain counter after a correction reads "Point of sale", not
// "Correcting". A correction kept over a reload, when the same bill was saved
// by someone else meanwhile, says so and opens the bill as it now stands.
import assert from "node:assert/strict";
import { billMark, cashSale, needSalesCommands, readyForExchanges, scan, stockItem, totalIs } from "../sales.mjs";
import { lockWithKeys as lock, mustCall, OWNER, ownerSignedIn, signInAs } from "../shop.mjs";

export default async function counterOneMode(ctx) {
  await ownerSignedIn(ctx, "#/", { industry: "general_store" });
  const { page } = ctx;
  await readyForExchanges(ctx);
  await needSalesCommands(ctx, ["invoice_draft", "edit_invoice", "job_card_draft"]);
  const owner = { ...OWNER, id: (await mustCall(page, "app_status")).session.id };
  const tea = await stockItem(page, "Mode Tea", "MTEA", 6_000);
  const sugar = await stockItem(page, "Mode Sugar", "MSUG", 4_000);
  const salt = await stockItem(page, "Mode Salt", "MSLT", 8_000);
  const sale = (await cashSale(page, [{ variantId: tea, qty: 1, pricePaisa: 6_000 }, { variantId: sugar, qty: 1, pricePaisa: 4_000 },
    { variantId: salt, qty: 1, pricePaisa: 8_000 }])).invoice;
  const heading = (name) => page.getByRole("heading", { name, level: 1 });
  const title = () => page.getByRole("heading", { level: 1 }).innerText();
  const lines = page.getByTestId("pos-line");
  const at = (hash) => page.evaluate((h) => {
    window.location.hash = h;
  }, hash);
  const asSold = async (what) => {
    const view = await mustCall(page, "get_invoice", { id: sale.id });
    assert.deepEqual([view.invoice.totalPaisa, view.invoice.editCount, view.items.map((i) => i.description)],
      [18_000, 0, ["Mode Tea", "Mode Sugar", "Mode Salt"]], `${what}: INV-1 as it was sold`);
  };

  // The correction, then a job's bill the shop cannot load.
  await at(`#/pos?edit=${sale.id}`);
  await heading(`Correcting ${sale.invoiceNo}`).waitFor({ timeout: 15_000 });
  await totalIs(page, "180");
  await at("#/pos?job=1");
  await heading("Point of sale").waitFor({ timeout: 15_000 });
  await page.getByTestId("pos-message").waitFor({ timeout: 10_000 });
  await page.getByTestId("no-items").waitFor({ timeout: 10_000 });
  // No correction left behind, over a lock either.
  await lock(page);
  await signInAs(page, owner, owner.secret);
  await page.getByTestId("item-search").waitFor({ timeout: 15_000 });
  assert.equal(await title(), "Point of sale", "after the lock: no correction came back");
  assert.equal(await lines.count(), 0, "after the lock: no lines");

  // A sugar saved here is a new bill; INV-1 is untouched.
  await totalIs(page, "40", await scan(page, "MSUG"));
  await page.keyboard.press("Control+Enter");
  await page.getByTestId("last-saved").waitFor({ timeout: 15_000 });
  const saved = await page.getByTestId("last-saved").innerText();
  assert.doesNotMatch(saved, new RegExp(sale.invoiceNo), "the save made a bill of its own");
  assert.match(saved, /Rs\. 40/);
  await asSold("after the save");

  // Back to the plain counter after a correction: the address and the mode agree.
  await at(`#/pos?edit=${sale.id}`);
  await heading(`Correcting ${sale.invoiceNo}`).waitFor({ timeout: 15_000 });
  await totalIs(page, "180");
  await page.evaluate(() => history.back());
  await heading("Point of sale").waitFor({ timeout: 15_000 });
  assert.equal(await page.evaluate(() => window.location.hash), "#/pos", "Back reached the plain counter");
  await page.getByTestId("no-items").waitFor({ timeout: 10_000 });

  // A correction kept over a reload, while someone else saves the same bill: said, and the bill as it now stands.
  await at(`#/pos?edit=${sale.id}`);
  await heading(`Correcting ${sale.invoiceNo}`).waitFor({ timeout: 15_000 });
  await totalIs(page, "180");
  const since = await billMark(page);
  await page.getByLabel("Quantity of line 1").fill("3");
  await totalIs(page, "300", since);
  await page.waitForFunction((id) => localStorage.getItem(`qalix.counterCorrection.${id}`)?.includes("3000") ?? false,
    owner.id, { timeout: 10_000 });
  // Someone else saves the same bill meanwhile (without the tea); the owner's page is reloaded.
  const draft = await mustCall(page, "invoice_draft", { id: sale.id });
  await mustCall(page, "edit_invoice", { id: sale.id, draft: {
    ...draft, lines: draft.lines.slice(1), payments: [{ ...draft.payments[0], amountPaisa: 12_000 }],
  }, reason: "tea was never taken" });
  await page.reload();
  await heading(`Correcting ${sale.invoiceNo}`).waitFor({ timeout: 15_000 });
  const said = page.getByTestId("pos-message");
  await said.waitFor({ timeout: 15_000 });
  assert.equal(await said.innerText(), `${sale.invoiceNo} was saved by someone else since your correction began: it opens as it now stands, ` +
    "and your unsaved changes to it are gone.");
  await totalIs(page, "120");
  assert.equal(await lines.count(), 2, "the bill as it now stands: sugar and salt");
  assert.deepEqual(ctx.pageErrors ?? [], [], "the page threw");
}
