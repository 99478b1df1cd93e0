// A phone shop sells new Galaxy A15s and buys phones back only as "Used
// Phone". At the counter, with Buy-back ticked, an IMEI the shop sold as a
// Galaxy A15 is refused as a used phone: said with the bill that sold it and
// the item it was sold as, marked on its chip, nothing written, the first
// sale's warranty still open. Each refusal is said beside its chip before Save. An IMEI in stock as a Galaxy A15 is refused
// too, said with where it is. A phone that came back damaged on a credit note
// is not bought again. Throughout, each item's level is its IMEIs in stock.
import assert from "node:assert/strict";
import { cashSale, openCounter, readyForTradeIns, scan, stockItem, totalIs, typeSerial } from "../sales.mjs";
import { mustCall, ownerSignedIn } from "../shop.mjs";

const SOLD = "356938035641118";
const IN_STOCK = "356938035641126";
const DAMAGED = "356938035641134";

export default async function tradeInAnotherItem(ctx) {
  await ownerSignedIn(ctx, "#/", { industry: "mobile_electronics" });
  const { page } = ctx;
  const used = await readyForTradeIns(ctx, ["create_return", "get_invoice"], "Used phones");
  const pcs = (await mustCall(page, "list_all_units")).find((u) => u.code === "pcs").id;
  const a15 = await stockItem(page, "Galaxy A15", "GA15", 4_500_000, {
    unitId: pcs, costPaisa: 4_000_000, isSerialized: true, warrantyMonths: 12, purchaseUnits: [],
  });
  const usedPhone = await stockItem(page, "Used Phone", "UPHN", 4_000_000, {
    unitId: pcs, costPaisa: 3_000_000, isSerialized: true, purchaseUnits: [], categoryId: used,
  });
  const watch = await stockItem(page, "Smart Watch", "SWTCH", 5_000_000, { costPaisa: 4_000_000 });
  await mustCall(page, "adjust_stock", {
    input: { variantId: watch, warehouseId: null, batchId: null, mode: "add", qtyMilli: 10_000, reason: "watches in", serials: [] },
  });
  await mustCall(page, "adjust_stock", {
    input: { variantId: a15, warehouseId: null, batchId: null, mode: "add", qtyMilli: 2000, reason: "phones in", serials: [SOLD, IN_STOCK] },
  });
  await mustCall(page, "adjust_stock", {
    input: { variantId: usedPhone, warehouseId: null, batchId: null, mode: "add", qtyMilli: 1000, reason: "phones in", serials: [DAMAGED] },
  });
  const bilal = (await cashSale(page, [{ variantId: a15, qty: 1, pricePaisa: 4_500_000, serials: [SOLD] }])).invoice;
  const damagedSale = (await cashSale(page, [{ variantId: usedPhone, qty: 1, pricePaisa: 4_000_000, serials: [DAMAGED] }])).invoice;
  const note = await mustCall(page, "create_return", {
    input: {
      invoiceId: damagedSale.id,
      lines: [{ invoiceItemId: (await mustCall(page, "get_invoice", { id: damagedSale.id })).items[0].id, qtyMilli: 1000,
        restock: false, serials: [DAMAGED] }],
      refundMethod: "cash", paymentTypeId: null, reason: "screen dead",
    },
  });

  const inStock = async (variantId) => [...(await mustCall(page, "variant_lots", { variantId, warehouseId: null })).serials].sort();
  const levelOf = async (code, variantId) => (await mustCall(page, "search_products", {
    filter: { q: code, includeInactive: false, lowStock: false },
  })).rows.find((r) => r.variantId === variantId).stockMilli;
  const nothingTakenIn = async (when) => {
    assert.deepEqual(await inStock(a15), [IN_STOCK], `${when}: the Galaxy A15s in stock`);
    assert.equal(await levelOf("GA15", a15), 1000, `${when}: the Galaxy A15's level is its IMEIs`);
    assert.deepEqual(await inStock(usedPhone), [], `${when}: no used phone in stock`);
    assert.equal(await levelOf("UPHN", usedPhone), 0, `${when}: the used phones' level is its IMEIs`);
    const open = (await mustCall(page, "warranty_lookup", { q: SOLD })).filter((w) => w.serial === SOLD)
      .map((w) => `${w.invoiceNo} ${w.status}`);
    assert.deepEqual(open, [`${bilal.invoiceNo} active`], `${when}: Bilal's warranty stands`);
  };
  await nothingTakenIn("before any trade-in");

  // The watch, then Buy-back ticked and a used phone scanned.
  await openCounter(page);
  await totalIs(page, "50,000", await scan(page, "SWTCH"));
  await page.getByTestId("buyback").click();
  await totalIs(page, "10,000", await scan(page, "UPHN"));
  const line = page.getByTestId("pos-line").nth(1);
  assert.match(await line.locator(".line-description").innerText(), /^Buy-back\s*Used Phone/);
  const typeImei = (serial) => typeSerial(page, line, serial);
  // Saves; answers the refusal's text once it names `serial`, and checks its chip is marked. Before Save, the
  // counter said the same refusal beside the chip.
  const refusedSaving = async (serial) => {
    const word = line.locator(".serial-unit").filter({ has: page.getByTestId("serial-chip").filter({ hasText: serial }) })
      .getByTestId("serial-word");
    await word.waitFor({ timeout: 10_000 });
    const said = (await word.innerText()).trim();
    await page.getByTestId("save-bill").click();
    const refusal = page.getByTestId("pos-error").filter({ hasText: serial });
    await refusal.waitFor({ timeout: 15_000 });
    await line.locator('[data-testid="serial-chip"][data-refused="true"]').filter({ hasText: serial }).waitFor({ timeout: 10_000 });
    const refused = (await refusal.innerText()).trim();
    assert.equal(said, `Cannot be taken in: ${refused}`, `before Save the counter said the refusal of ${serial}`);
    return refused;
  };
  const chipOff = async (serial) => {
    await page.getByRole("button", { name: `Remove ${serial}` }).click();
    await line.getByTestId("serial-chip").filter({ hasText: serial }).waitFor({ state: "detached", timeout: 10_000 });
  };

  // Bilal's Galaxy A15 as a used phone: refused, naming his bill.
  await typeImei(SOLD);
  assert.equal(await refusedSaving(SOLD), "The shop already holds or has sold that serial number. " +
    `${SOLD} was sold as Galaxy A15 on bill ${bilal.invoiceNo}: take it back on that bill, or buy it back as Galaxy A15.`);
  await nothingTakenIn("after the refused trade-in of a phone sold as another item");
  await chipOff(SOLD);

  // A Galaxy A15 in stock as a used phone: refused, naming where it is.
  await typeImei(IN_STOCK);
  assert.match(await refusedSaving(IN_STOCK),
    new RegExp(`^That serial number is already in stock\\. ${IN_STOCK} is in .+ as Galaxy A15\\.$`));
  await nothingTakenIn("after the refused trade-in of a phone in stock as another item");
  await chipOff(IN_STOCK);

  // A used phone back damaged on a credit note is not paid for again.
  await typeImei(DAMAGED);
  assert.equal(await refusedSaving(DAMAGED), "The shop already holds or has sold that serial number. " +
    `${DAMAGED} (Used Phone) came back damaged on credit note ${note.returnNo}: the shop already holds it.`);
  await nothingTakenIn("after the refused trade-in of a phone back damaged");
  assert.equal((await mustCall(page, "serial_lookup", { q: DAMAGED })).find((r) => r.serial === DAMAGED)?.status, "returned");
  assert.deepEqual(ctx.pageErrors ?? [], [], "the page threw");
}
