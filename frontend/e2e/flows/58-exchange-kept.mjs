// An exchange begun at the counter is kept as the counter's bill is: one tea
// of a saved sale comes back through the invoice's Exchange, a sugar goes on
// the new bill, and after Ctrl+L and the same PIN, and again after a reload,
// the counter shows the goods back and the sugar as they were. Clear asks
// before it drops the exchange: Keep editing leaves it untouched, and
// dropping it ends it with nothing returned and nothing kept.
import assert from "node:assert/strict";
import { billMark, cashSale, readyForExchanges, scan, startExchange, stockItem, totalIs } from "../sales.mjs";
import { gone, keptDraftsOf, lockWithKeys as lock, mustCall, OWNER, ownerSignedIn, signInAs } from "../shop.mjs";

export default async function exchangeKept(ctx) {
  await ownerSignedIn(ctx, "#/", { industry: "general_store" });
  const { page } = ctx;
  await readyForExchanges(ctx);
  const tea = await stockItem(page, "Swap Tea", "STEA", 6_000);
  await stockItem(page, "Swap Sugar", "SSUG", 4_000);
  const sale = await cashSale(page, [{ variantId: tea, qty: 2, pricePaisa: 6_000 }]);
  const no = sale.invoice.invoiceNo;
  const owner = { ...OWNER, id: (await mustCall(page, "app_status")).session.id };

  // From the invoice: one tea comes back, and the counter opens on the exchange.
  await page.goto(new URL(`#/sales?open=${sale.invoice.id}`, page.url()).href);
  await page.reload();
  const view = page.getByTestId("invoice-view");
  await view.getByTestId("invoice-screen").waitFor({ timeout: 15_000 });
  await startExchange(page, view, "Swap Tea", "wrong blend");
  const title = page.getByRole("heading", { name: `Exchange for ${no}` });
  await title.waitFor({ timeout: 15_000 });
  const goodsBack = page.getByTestId("exchange-panel").filter({ hasText: `Goods back from ${no}` });
  await goodsBack.waitFor({ timeout: 10_000 });

  // A sugar on the new bill: Rs. 40 against the Rs. 60 of the tea back.
  await totalIs(page, "40", await scan(page, "SSUG"));
  const asLeft = async (what) => {
    await title.waitFor({ timeout: 15_000 });
    await page.getByTestId("pos-line").filter({ hasText: "Swap Sugar" }).waitFor({ timeout: 15_000 });
    assert.equal(await page.getByTestId("pos-line").count(), 1, `${what}: the new bill's one line`);
    assert.match(await goodsBack.innerText(), /Rs\. -60/, `${what}: the goods back`);
    await totalIs(page, "40");
  };

  await lock(page);
  await signInAs(page, owner, owner.secret);
  await asLeft("after the lock");

  await page.reload();
  await asLeft("after a reload");

  // Clear asks; Keep editing leaves the exchange as it was.
  const ask = page.getByTestId("confirm-clear");
  await page.getByRole("button", { name: "Clear (Esc)" }).click();
  await ask.getByRole("heading", { name: `Drop the exchange for ${no}?` }).waitFor({ timeout: 10_000 });
  const since = await billMark(page);
  await ask.getByRole("button", { name: "Keep editing" }).click();
  await gone(ask, "Keep editing closes the question");
  await asLeft("after Keep editing");
  assert.equal(await billMark(page), since, "Keep editing changed nothing of the bill");

  // Dropped on purpose: a new bill, nothing returned, nothing kept.
  await page.getByRole("button", { name: "Clear (Esc)" }).click();
  await ask.getByRole("button", { name: "Drop the exchange" }).click();
  await page.getByRole("heading", { name: "Point of sale" }).waitFor({ timeout: 10_000 });
  await page.getByTestId("no-items").waitFor({ timeout: 10_000 });
  assert.deepEqual(await mustCall(page, "list_returns", { invoiceId: sale.invoice.id }), [], "nothing came back");
  assert.ok(!(await keptDraftsOf(page, owner.id)).includes(`qalix.counterExchange.${owner.id}`), "the dropped exchange is not kept");
  await page.reload();
  await page.getByTestId("no-items").waitFor({ timeout: 15_000 });
  assert.equal(await page.getByTestId("exchange-panel").count(), 0, "a reload finds no exchange");
  assert.deepEqual(ctx.pageErrors ?? [], [], "the page threw");
}
