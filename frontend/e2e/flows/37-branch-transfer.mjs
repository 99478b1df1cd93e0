// The owner sends two units of an item to another branch as a transfer file,
// then receives that file: it brings the stock back once, and a second look
// at the same file says it was received. The window shell's file dialogs are
// answered by the flow (they would wait for a person): the page's calls to
// them are caught on their way out and given the path, and what the page
// asked them for is kept.
import assert from "node:assert/strict";
import { mkdtempSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { answerDialogs, mustCall, openProducts, ownerSignedIn } from "../shop.mjs";

export default async function branchTransfer(ctx) {
  await ownerSignedIn(ctx);
  const { page } = ctx;
  await openProducts(ctx, "products");
  await page.getByTestId("product-list").getByTestId("product-list-empty").waitFor({ timeout: 10_000 });
  await page.getByTestId("add-product").click();
  const form = page.getByTestId("product-form");
  await form.locator('input[name="name"]').fill("Flow Plug");
  await form.locator('input[name="code"]').fill("FPLUG");
  await form.locator('input[name="retailPrice"]').fill("300");
  await form.getByRole("button", { name: "Save" }).click();
  await form.waitFor({ state: "detached", timeout: 10_000 });
  const found = await mustCall(page, "stock_list", {
    filter: { q: "FPLUG", warehouseId: null, lowStock: false, negative: false, limit: 10, offset: 0 },
  });
  const variantId = found.rows[0].variantId;
  await mustCall(page, "adjust_stock", {
    input: { variantId, warehouseId: null, batchId: null, mode: "add", qtyMilli: 5000, reason: "opening stock", serials: [] },
  });
  const stockNow = async () => (await mustCall(page, "stock_list", {
    filter: { q: "FPLUG", warehouseId: null, lowStock: false, negative: false, limit: 10, offset: 0 },
  })).rows[0].qtyMilli;

  const file = join(mkdtempSync(join(tmpdir(), "qalix-transfer-")), "out.json");
  await page.goto(new URL("#/inventory?tab=transfers", page.url()).href);
  await page.getByTestId("transfers-tab").waitFor({ timeout: 15_000 });
  await page.getByTestId("transfers-tab").getByText("No transfers yet.").waitFor({ timeout: 10_000 });
  await answerDialogs(page, file);

  await page.getByRole("button", { name: "Send to a branch" }).click();
  const send = page.getByTestId("transfer-dialog");
  await send.locator('input[name="branch"]').fill("Main St. #2");
  await send.getByLabel("Add item: name, code or barcode").fill("FPLUG");
  await page.keyboard.press("Enter");
  await send.getByLabel("Quantity of Flow Plug").fill("2");
  await send.getByRole("button", { name: "Take out and save file" }).click();
  await send.waitFor({ state: "detached", timeout: 10_000 });
  const saveAsked = (await page.evaluate(() => window.__dialogs))[0];
  assert.match(saveAsked.url, /save$/);
  assert.match(saveAsked.args.options.defaultPath, /^transfer-Main-St-2-\d{4}-\d{2}-\d{2}\.json$/);
  assert.deepEqual(saveAsked.args.options.filters, [{ name: "Transfer", extensions: ["json"] }]);
  const sent = page.getByTestId("transfer-row").filter({ hasText: "Sent to branch" });
  await sent.waitFor({ timeout: 10_000 });
  assert.match(await sent.innerText(), /Main St\. #2/);
  assert.equal(await stockNow(), 3000, "two units left the shop");

  const receive = async () => {
    await page.getByRole("button", { name: "Receive from a branch" }).click();
    const dialog = page.getByTestId("receive-dialog");
    await dialog.getByRole("button", { name: "Choose transfer file…" }).click();
    await dialog.getByTestId("transfer-preview").waitFor({ timeout: 10_000 });
    return dialog;
  };
  let dialog = await receive();
  assert.match(await dialog.getByTestId("transfer-preview").innerText(), /From Flow Shop/);
  await dialog.getByRole("button", { name: "Receive into stock" }).click();
  await dialog.waitFor({ state: "detached", timeout: 10_000 });
  await page.getByTestId("transfer-row").filter({ hasText: "From branch" }).waitFor({ timeout: 10_000 });
  assert.equal(await stockNow(), 5000, "the file brought the two units in");

  dialog = await receive();
  await dialog.getByText("This transfer file has already been received.").waitFor({ timeout: 5_000 });
  assert.equal(await dialog.getByRole("button", { name: "Receive into stock" }).isDisabled(), true);
  const openAsked = (await page.evaluate(() => window.__dialogs)).filter((d) => /open$/.test(d.url));
  assert.equal(openAsked.length, 2);
  assert.equal(openAsked[0].args.options.multiple, false);
  assert.deepEqual(ctx.pageErrors ?? [], [], "the page threw");
}
