// A kept exchange reads its bill again. The owner exchanges everything of a
// Rs. 4,100 bill (two covers at Rs. 800 and a charger at Rs. 2,500) for a
// Rs. 500 glass: Rs. 3,600 to give back. Meanwhile another till refunds the
// charger: when the owner's counter comes back (a reload), it says what
// changed ("Charger: 1 → 0", worth Rs. 4,100 → Rs. 1,600), the save waits
// until the owner goes on with the goods as they now stand, and the credit
// note is the Rs. 1,600 on screen. The same over another user's correction
// of the bill (one cover fewer: Rs. 3,300). And an entry the tab's record
// does not know is nobody's: with the tab's session storage cleared and the
// page reloaded, the cashier's Back reaches the counter's plain address, not
// the owner's exchange, which stays the owner's.
import assert from "node:assert/strict";
import { cashSale, needSalesCommands, readyForExchanges, scan, stockItem, totalIs } from "../sales.mjs";
import { lockWithKeys as lock, mustCall, OWNER, ownerSignedIn, signInAs } from "../shop.mjs";

export default async function exchangeReadAgain(ctx) {
  await ownerSignedIn(ctx, "#/", { industry: "general_store" });
  const { page } = ctx;
  await readyForExchanges(ctx);
  await needSalesCommands(ctx, ["invoice_draft", "edit_invoice", "create_return", "create_user"]);
  const owner = { ...OWNER, id: (await mustCall(page, "app_status")).session.id };
  const cover = await stockItem(page, "Again Cover", "ACOV", 80_000);
  const charger = await stockItem(page, "Again Charger", "ACHG", 250_000);
  await stockItem(page, "Again Glass", "AGLS", 50_000);
  const sell = async () => (await cashSale(page, [{ variantId: cover, qty: 2, pricePaisa: 80_000 },
    { variantId: charger, qty: 1, pricePaisa: 250_000 }])).invoice;
  const heading = (name) => page.getByRole("heading", { name, level: 1 });
  const panel = page.getByTestId("exchange-panel");

  /** From the invoice's view, everything goes into an exchange, and a glass on the new bill. */
  const exchangeEverything = async (sale) => {
    await page.goto(new URL(`#/sales?open=${sale.id}`, page.url()).href);
    await page.reload();
    const view = page.getByTestId("invoice-view");
    await view.getByTestId("invoice-screen").waitFor({ timeout: 15_000 });
    await view.getByRole("button", { name: "Exchange", exact: true }).click();
    const dialog = page.getByTestId("return-dialog");
    await dialog.getByLabel("Reason").fill("wrong model");
    await dialog.getByRole("button", { name: "Exchange everything" }).click();
    await heading(`Exchange for ${sale.invoiceNo}`).waitFor({ timeout: 15_000 });
    await totalIs(page, "500", await scan(page, "AGLS"));
    await panel.filter({ hasText: "Rs. 3,600" }).waitFor({ timeout: 15_000 });
    await page.waitForFunction((id) => localStorage.getItem(`qalix.counterExchange.${id}`)?.includes("\"goods\":{") ?? false,
      owner.id, { timeout: 10_000 });
  };
  /** The counter back after a reload: the change said, the save held until the owner goes on, then the goods shown booked. */
  const readAgain = async (sale, said, worth) => {
    await page.reload();
    await heading(`Exchange for ${sale.invoiceNo}`).waitFor({ timeout: 15_000 });
    const changed = page.getByTestId("exchange-changed");
    await changed.waitFor({ timeout: 15_000 });
    assert.deepEqual(await changed.locator("li").allInnerTexts(), said, "what changed is said");
    assert.equal(await page.getByTestId("save-blocked").innerText(),
      `Not saved until you go on with the goods back as ${sale.invoiceNo} now stands.`);
    assert.equal(await page.getByTestId("save-bill").isDisabled(), true, "the save waits");
    await page.getByTestId("take-goods").click();
    await changed.waitFor({ state: "detached", timeout: 10_000 });
    await page.waitForFunction(() => !document.querySelector('[data-testid="save-bill"]')?.disabled, null, { timeout: 15_000 });
    await page.keyboard.press("Control+Enter");
    await page.getByTestId("last-saved").waitFor({ timeout: 15_000 });
    const returns = await mustCall(page, "list_returns", { invoiceId: sale.id });
    assert.deepEqual(returns.filter((r) => r.refundMethod === "exchange").map((r) => r.totalPaisa), [worth],
      `the credit note is the value on screen: ${JSON.stringify(returns)}`);
  };

  // Another till refunds the charger while the owner's exchange is kept.
  const first = await sell();
  await exchangeEverything(first);
  const items = (await mustCall(page, "get_invoice", { id: first.id })).items;
  const chargerLine = items.find((i) => i.description === "Again Charger");
  await mustCall(page, "create_return", { input: { invoiceId: first.id, refundMethod: "cash", paymentTypeId: null,
    lines: [{ invoiceItemId: chargerLine.id, qtyMilli: 1000, restock: true }], reason: "faulty charger" } });
  await readAgain(first, ["Again Charger: 1 → 0", "Worth Rs. 4,100 → Rs. 1,600"], 160_000);

  // Another user corrects the bill to one cover while the owner's exchange is kept.
  const second = await sell();
  await exchangeEverything(second);
  const draft = await mustCall(page, "invoice_draft", { id: second.id });
  await mustCall(page, "edit_invoice", { id: second.id, reason: "one cover only", draft: {
    ...draft, lines: draft.lines.map((l, i) => (i === 0 ? { ...l, qtyMilli: 1000 } : l)),
    payments: [{ ...draft.payments[0], amountPaisa: 330_000 }],
  } });
  await readAgain(second, ["Again Cover: 2 → 1", "Worth Rs. 4,100 → Rs. 3,300"], 330_000);

  // The tab's session storage cleared: the cashier's Back does not reach the owner's exchange.
  const users = await mustCall(page, "create_user", {
    input: { name: "Till", username: "till", role: "cashier", authKind: "pin", secret: "8642" },
  });
  const till = { name: "Till", id: users.find((u) => u.username === "till").id };
  const third = await sell();
  await exchangeEverything(third);
  await page.locator('nav a[href$="#/"]').first().click();
  await page.getByTestId("home").waitFor({ timeout: 15_000 });
  await lock(page);
  await page.evaluate(() => sessionStorage.clear());
  await page.reload();
  await signInAs(page, till, "8642");
  await page.getByTestId("home").waitFor({ timeout: 15_000 });
  await page.evaluate(() => history.back());
  await page.waitForFunction(() => window.location.hash === "#/pos", null, { timeout: 15_000 });
  await page.getByTestId("item-search").waitFor({ timeout: 15_000 });
  assert.equal(await page.getByRole("heading", { level: 1 }).innerText(), "Point of sale", "the cashier's own plain counter");
  assert.equal(await panel.count(), 0, "no exchange for the cashier");
  assert.equal(await page.evaluate(() => history.state?.usr ?? null), null, "the entry lost its navigation state");
  // The owner's exchange is still his.
  await lock(page);
  await signInAs(page, owner, owner.secret);
  await page.goto(new URL("#/pos", page.url()).href);
  await heading(`Exchange for ${third.invoiceNo}`).waitFor({ timeout: 15_000 });
  assert.deepEqual(await mustCall(page, "list_returns", { invoiceId: third.id }), [], "nothing came back from the owner's bill");
  assert.deepEqual(ctx.pageErrors ?? [], [], "the page threw");
}
