// A phone shop takes phones in trade at the counter against a Rs. 50,000
// watch, each phone by its IMEI, as a sale line asks for it. With Buy-back
// ticked, a phone line without its IMEI is not saved (and a bill sent
// without one is refused); a new IMEI comes into stock; an IMEI the shop
// sold comes in again, and its first sale ends (its warranty void, its bill
// no longer holding it, so its view offers no Correct and its correction
// pasted as an address opens none); an IMEI already in stock is refused,
// named and marked on its chip. Before Save, the counter says beside each
// IMEI's chip what the save will do with it: new to the shop, back from the
// sale it names, or refused with the save's reason. Throughout, the phone's level is its IMEIs
// in stock. Once the traded-in phone is sold again, the trade-in bill can no
// longer be deleted: that would take out a phone the shop no longer holds.
import assert from "node:assert/strict";
import { cashSale, openCounter, readyForTradeIns, scan, stockItem, totalIs, typeSerial } from "../sales.mjs";
import { call, gone, mustCall, ownerSignedIn } from "../shop.mjs";

const IN_STOCK = "356938035640011";
const SOLD = "356938035640029";
const NEW = "356938035640037";

export default async function tradeInImei(ctx) {
  await ownerSignedIn(ctx, "#/", { industry: "mobile_electronics" });
  const { page } = ctx;
  // Phones are bought back only into a category that allows it.
  const phones = await readyForTradeIns(ctx, ["get_invoice", "list_invoices", "delete_invoice", "deletion_refusal"], "Phones");
  const units = await mustCall(page, "list_all_units");
  const phone = await stockItem(page, "Trade Phone", "TPHN", 4_000_000, {
    unitId: units.find((u) => u.code === "pcs").id, costPaisa: 3_000_000, isSerialized: true, warrantyMonths: 12,
    purchaseUnits: [], categoryId: phones,
  });
  const watch = await stockItem(page, "Smart Watch", "SWTCH", 5_000_000, { costPaisa: 4_000_000 });
  await mustCall(page, "adjust_stock", {
    input: { variantId: watch, warehouseId: null, batchId: null, mode: "add", qtyMilli: 10_000, reason: "watches in", serials: [] },
  });
  for (const serial of [IN_STOCK, SOLD]) {
    await mustCall(page, "adjust_stock", {
      input: { variantId: phone, warehouseId: null, batchId: null, mode: "add", qtyMilli: 1000, reason: "phones in", serials: [serial] },
    });
  }
  const first = (await cashSale(page, [{ variantId: phone, qty: 1, pricePaisa: 4_000_000, serials: [SOLD] }])).invoice;

  const status = async (serial) => (await mustCall(page, "serial_lookup", { q: serial })).find((r) => r.serial === serial)?.status;
  const warranties = async (serial) =>
    (await mustCall(page, "warranty_lookup", { q: serial })).filter((w) => w.serial === serial).map((w) => `${w.invoiceNo} ${w.status}`);
  // The phone's level and its IMEIs in stock, which must always agree.
  const stockOf = async () => {
    const found = await mustCall(page, "search_products", { filter: { q: "TPHN", includeInactive: false, lowStock: false } });
    const level = found.rows.find((r) => r.variantId === phone).stockMilli;
    const lots = await mustCall(page, "variant_lots", { variantId: phone, warehouseId: null });
    return { level, serials: [...lots.serials].sort() };
  };
  const levelIsSerials = async (serials, when) => {
    const now = await stockOf();
    assert.deepEqual(now.serials, [...serials].sort(), `${when}: the IMEIs in stock`);
    assert.equal(now.level, serials.length * 1000, `${when}: the level is the IMEIs in stock`);
  };
  await levelIsSerials([IN_STOCK], "before any trade-in");

  // Sent without its IMEI, the trade-in is refused and writes nothing.
  const tradeInDraft = (serials) => ({
    layout: "retail", customerId: null, walkinName: "", walkinPhone: "", vehicleId: null, odometerKm: null, intervalKm: null,
    gstInvoice: false, gstInvoiceNo: "",
    lines: [
      { kind: "product", variantId: watch, qtyMilli: 1000, unitPricePaisa: 5_000_000, lineDiscountPaisa: 0, serials: [] },
      { kind: "buyback", variantId: phone, qtyMilli: -1000, unitPricePaisa: 4_000_000, lineDiscountPaisa: 0, serials },
    ],
    invoiceDiscountKind: "none", invoiceDiscountValue: 0, serviceChargesPaisa: 0, shippingPaisa: 0,
    payments: [], payInFull: true,
    cashTenderedPaisa: null, collectPreviousPaisa: 0, serviceMen: [], additionalText: "", notes: "",
  });
  const unnamed = await call(page, "save_invoice", { draft: tradeInDraft([]) });
  assert.equal(unnamed.status, 400, `a trade-in without its IMEI is refused: ${JSON.stringify(unnamed.body)}`);
  assert.equal(unnamed.body.messageKey, "errors.serialsCount");
  await levelIsSerials([IN_STOCK], "after the refused trade-in");

  // At the counter: the watch, then Buy-back ticked and the phone scanned. Without its IMEI the line asks for it
  // and Save waits.
  await openCounter(page);
  const buyBack = async () => {
    await totalIs(page, "50,000", await scan(page, "SWTCH"));
    await page.getByTestId("buyback").click();
    await totalIs(page, "10,000", await scan(page, "TPHN"));
    const line = page.getByTestId("pos-line").nth(1);
    assert.match(await line.locator(".line-description").innerText(), /^Buy-back\s*Trade Phone/);
    return line;
  };
  const typeImei = (line, serial) => typeSerial(page, line, serial);
  // Saves the trade-in; answers its bill's id, once the strip names a bill other than the one it named before.
  let lastNo = null;
  const saved = async () => {
    await page.getByTestId("save-bill").click();
    const savedNo = (before) => {
      const m = /Saved (\S+) · Rs\. 10,000/.exec(document.querySelector('[data-testid="last-saved"]')?.textContent ?? "");
      return m && m[1] !== before ? m[1] : null;
    };
    await page.waitForFunction(savedNo, lastNo, { timeout: 15_000 });
    const no = await page.evaluate(savedNo, lastNo);
    lastNo = no;
    const { today } = await mustCall(page, "pos_context");
    const rows = (await mustCall(page, "list_invoices", {
      filter: { dateFrom: today, dateTo: today, q: no, customerId: null, includeDeleted: false, limit: 10, offset: 0 },
    })).rows;
    return rows.find((r) => r.invoiceNo === no).id;
  };
  let line = await buyBack();
  await line.getByTestId("line-warning").filter({ hasText: "Scan 1 more serial number." }).waitFor({ timeout: 10_000 });
  assert.equal(await page.getByTestId("save-bill").isDisabled(), true, "no trade-in is saved without its IMEI");
  assert.equal((await page.getByTestId("save-blocked").innerText()).trim(),
    "Not saved until each unit has its serial number: scan them on line 2.");

  // What the save will do with each IMEI is said beside its chip once the preview has read it.
  const wordIs = async (line, serial, text) => {
    const word = line.locator(".serial-unit").filter({ has: page.getByTestId("serial-chip").filter({ hasText: serial }) })
      .getByTestId("serial-word");
    await word.waitFor({ timeout: 10_000 });
    const said = (await word.innerText()).trim();
    if (text instanceof RegExp) assert.match(said, text, `the word beside ${serial}`);
    else assert.equal(said, text, `the word beside ${serial}`);
  };

  // A new IMEI comes into stock.
  await typeImei(line, NEW);
  await wordIs(line, NEW, "New to the shop: comes into stock.");
  assert.equal(await line.getByLabel("Quantity of line 2").inputValue(), "-1");
  const tradeInBill = await saved();
  assert.equal(await status(NEW), "in_stock");
  await levelIsSerials([IN_STOCK, NEW], "after a new phone was traded in");

  // The phone the shop sold comes back in trade: in stock again, and its first sale ends.
  line = await buyBack();
  await typeImei(line, SOLD);
  await wordIs(line, SOLD, `Sold on ${first.invoiceNo}: comes back from that sale, whose warranty and return end.`);
  await saved();
  assert.equal(await status(SOLD), "in_stock");
  assert.deepEqual(await warranties(SOLD), [`${first.invoiceNo} void`], "the first sale's warranty ends");
  const firstNow = await mustCall(page, "get_invoice", { id: first.id });
  assert.deepEqual(firstNow.items.flatMap((i) => i.offBillSerials), [SOLD], "the first bill no longer holds the phone");
  await levelIsSerials([IN_STOCK, NEW, SOLD], "after a sold phone was traded in again");
  // The first bill's view says so and offers no Correct; its correction pasted as an address opens none.
  await page.goto(new URL(`#/sales?open=${first.id}`, page.url()).href);
  const firstView = page.getByTestId("invoice-view");
  await firstView.getByTestId("units-off-bill").filter({ hasText: SOLD }).waitFor({ timeout: 15_000 });
  assert.equal(await firstView.getByRole("button", { name: "Correct" }).count(), 0, "no correction of the first bill");
  await page.keyboard.press("Escape");
  await gone(firstView, "the first bill's view closes");
  await page.goto(new URL(`#/pos?edit=${first.id}`, page.url()).href);
  await page.getByTestId("pos-message").filter({ hasText: "can no longer be corrected" }).waitFor({ timeout: 15_000 });
  assert.equal((await page.getByTestId("pos-message").innerText()).trim(),
    "A unit sold on this invoice came back into stock since, so the invoice can no longer be corrected. " +
    `${SOLD} of Trade Phone came back into stock after this sale (bought back or booked in again), so it is no longer on this bill.`);
  assert.equal(await page.locator("h1").innerText(), "Point of sale", "no correction is open");
  await page.getByTestId("no-items").waitFor({ timeout: 10_000 });

  // An IMEI in stock is refused: said with where it is, and marked on its chip; nothing is written.
  line = await buyBack();
  await typeImei(line, IN_STOCK);
  await wordIs(line, IN_STOCK, new RegExp(`^Cannot be taken in: That serial number is already in stock\\. ${IN_STOCK} is in \\S`));
  await page.getByTestId("save-bill").click();
  const refusal = page.getByTestId("pos-error");
  await refusal.waitFor({ timeout: 15_000 });
  assert.match(await refusal.innerText(), new RegExp(`^That serial number is already in stock\\. ${IN_STOCK} is in `));
  await line.locator('[data-testid="serial-chip"][data-refused="true"]').filter({ hasText: IN_STOCK }).waitFor({ timeout: 10_000 });
  await levelIsSerials([IN_STOCK, NEW, SOLD], "after the refused trade-in of a phone in stock");
  // The trade-in is taken off the bill, and nothing of it is saved.
  await page.getByRole("button", { name: `Remove ${IN_STOCK}` }).click();
  await page.getByRole("button", { name: "Remove line 2" }).click();
  await page.getByRole("button", { name: "Remove line 1" }).click();
  await page.getByTestId("no-items").waitFor({ timeout: 10_000 });

  // The first traded-in phone is sold again; its trade-in bill can then no longer be deleted.
  await cashSale(page, [{ variantId: phone, qty: 1, pricePaisa: 4_000_000, serials: [NEW] }]);
  assert.equal(await status(NEW), "sold");
  await levelIsSerials([IN_STOCK, SOLD], "after the resale");
  const deletion = await call(page, "delete_invoice", { id: tradeInBill, reason: "entered by mistake" });
  assert.equal(deletion.status, 400, `the trade-in bill's deletion after the resale is refused: ${JSON.stringify(deletion.body)}`);
  assert.equal(deletion.body.messageKey, "errors.serialsSold");
  assert.equal(deletion.body.detailValues?.serial, NEW, "the refusal names the phone sold again");
  assert.equal(await status(NEW), "sold");
  await levelIsSerials([IN_STOCK, SOLD], "after the refused deletion");
  // Its view says so before any reason is asked, and offers no Delete.
  await page.goto(new URL(`#/sales?open=${tradeInBill}`, page.url()).href);
  const view = page.getByTestId("invoice-view");
  await view.getByTestId("delete-refused").filter({ hasText: "Some of the serial numbers it brought in have left it since" })
    .waitFor({ timeout: 15_000 });
  assert.equal(await view.getByRole("button", { name: "Delete", exact: true }).count(), 0);
  await page.keyboard.press("Escape");
  await gone(view, "the invoice view closes");
  assert.deepEqual(ctx.pageErrors ?? [], [], "the page threw");
}

