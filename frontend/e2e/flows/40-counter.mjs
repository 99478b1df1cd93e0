// A day at the counter: the same code scanned twice makes one line of two;
// codes nobody knows, zero and negative quantities (this one pointing to
// Return) and payments over the bill are refused where they are typed; a 1000 bill paid 600 in cash and
// 300 by card leaves 100 still to pay for a walk-in and 100 on account for a
// customer; the save shows its number in the last-saved strip, from which
// the invoice opens: one line comes back as a return, another is exchanged,
// and the counter sells the replacement against the goods back; a bill is
// held and taken back; a session lost in the middle of a sale keeps the bill
// on the page and the sign-in returns to it, and clearing that bill puts it
// back on hold. Last, the time from a keystroke to the new totals of a
// 50-line bill is measured and printed (not asserted).
import assert from "node:assert/strict";
import { standInForPrint } from "../prints.mjs";
import { billMark, scan, startExchange, totalIs } from "../sales.mjs";
import { mustCall, pickCustomer, shopAtSignIn, typePin } from "../shop.mjs";

const NEEDED = ["list_invoices", "save_product", "save_customer", "set_module", "pos_context", "preview_invoice", "save_invoice",
  "hold_bill", "list_held", "take_held", "search_products", "search_customers", "get_invoice", "list_returns", "create_return",
  "exchange_value", "exchange"];

const OVERPAID = "The payments are more than the bill.";

function product(name, code, barcode, pricePaisa) {
  return {
    kind: "stock", name, name2: "", code, barcode, details: "", retailPricePaisa: pricePaisa, costPaisa: 0,
    reorderPointMilli: 0, autoReorder: false, commissionKind: "inherit", commissionValue: 0, isSerialized: false,
    hasBatches: false, warrantyMonths: 0, rackLocation: "", oilGrade: "", isActive: true, attributes: [],
    partNumbers: [], fitments: [], packagePrices: [],
  };
}

const customer = {
  kind: "individual", name: "Flow Customer", companyName: "", phone: "", phone2: "", email: "", address: "", area: "",
  city: "", cnic: "", ntn: "", gstNumber: "", salesPersonId: null, discountKind: "none", maxDiscountValue: 0,
  creditLimitPaisa: null, notes: "", isActive: true,
};

async function signIn(page) {
  await page.getByTestId("sign-in").waitFor({ timeout: 15_000 });
  await typePin(page, "2468");
  await page.getByTestId("main-layout").waitFor({ timeout: 15_000 });
}

export default async function counter(ctx) {
  await shopAtSignIn(ctx);
  const { page } = ctx;
  for (const name of NEEDED) {
    if (!(await ctx.commandServed(name))) ctx.skip(`this build does not serve ${name} yet`);
  }
  await signIn(page);
  await mustCall(page, "set_module", { module: "credit", enabled: true });
  await mustCall(page, "set_module", { module: "exchanges", enabled: true });
  for (const [name, code, barcode, price] of [["Flow Oil", "FLOIL", "8964000000111", 60_000], ["Flow Filter", "FLFLT", "", 40_000],
    ["Flow Oil 5L", "FLOIL5", "", 90_000]]) {
    await mustCall(page, "save_product", { id: null, input: { data: product(name, code, barcode, price), image: { kind: "keep" } } });
  }
  await mustCall(page, "save_customer", { id: null, input: customer });

  await page.goto(new URL("#/pos", page.url()).href);
  await page.reload();
  await page.getByTestId("item-search").waitFor({ timeout: 15_000 });

  // The scanner's code twice: one line of two.
  const first = await scan(page, "8964000000111");
  await scan(page, "8964000000111");
  await totalIs(page, "1,200", first);
  assert.equal(await page.getByTestId("pos-line").count(), 1, "the second scan raised the first line");
  assert.equal(await page.getByLabel("Quantity of line 1").inputValue(), "2");

  // A code nobody knows is reported under the box and adds nothing.
  await scan(page, "NO-SUCH-CODE");
  await page.getByTestId("item-not-found").waitFor({ timeout: 10_000 });
  assert.equal(await page.getByTestId("pos-line").count(), 1);

  // A zero quantity is refused on the line: while it shows, the line and the bill show no figure (the
  // figures of two are not the line's); the bill keeps its two.
  await page.getByLabel("Quantity of line 1").fill("0");
  assert.equal(await page.getByLabel("Quantity of line 1").getAttribute("aria-invalid"), "true");
  await page.getByTestId("line-amount").first().filter({ hasText: /^—$/ }).waitFor({ timeout: 10_000 });
  await page.getByTestId("total-amount").filter({ hasText: /^—$/ }).waitFor({ timeout: 10_000 });
  await page.getByLabel("Quantity of line 1").fill("2");
  await totalIs(page, "1,200");

  // A negative quantity of a sold item is refused by its box, which says
  // that goods coming back go through Return; the save waits with that
  // reason, the bill keeps its line, and neither the line nor the bill shows
  // a figure of the two sold before.
  await page.getByLabel("Quantity of line 1").fill("-1");
  await page.getByTestId("save-blocked").filter({ hasText: "Quantity of line 1 (a quantity above 0; goods coming back are " +
    "taken back with Return on their invoice)" }).waitFor({ timeout: 10_000 });
  assert.equal(await page.getByLabel("Quantity of line 1").getAttribute("aria-invalid"), "true");
  assert.equal(await page.getByTestId("pos-line").count(), 1);
  await page.getByTestId("line-amount").first().filter({ hasText: /^—$/ }).waitFor({ timeout: 10_000 });
  await page.getByTestId("total-amount").filter({ hasText: /^—$/ }).waitFor({ timeout: 10_000 });
  assert.equal(await page.getByTestId("pos-error").count(), 0, "the box's refusal is the only one");
  assert.ok(await page.getByTestId("save-bill").isDisabled(), "nothing is saved with a refused box");

  // A 1000 bill of two lines: 600 cash and 300 card leave 100.
  const one = await billMark(page);
  await page.getByLabel("Quantity of line 1").fill("1");
  await scan(page, "FLFLT");
  await totalIs(page, "1,000", one);
  assert.equal(await page.getByTestId("pos-line").count(), 2);
  assert.equal(await page.getByTestId("pos-error").count(), 0);
  await page.getByRole("button", { name: "Split / card" }).click();
  await page.getByLabel("Amount 1").fill("600");
  await page.getByRole("button", { name: "Add payment" }).click();
  await page.getByLabel("Payment type 2").selectOption({ label: "Card" });
  await page.getByLabel("Amount 2").fill("300");
  const status = page.getByTestId("split-status");
  await status.filter({ hasText: "Rs. 100 still to pay" }).waitFor({ timeout: 10_000 });
  // Paid over the bill: the excess is shown, the back end's refusal stands
  // above the save button, and the save waits with the bill kept.
  await page.getByLabel("Amount 2").fill("500");
  await status.filter({ hasText: "Rs. 100 too much" }).waitFor({ timeout: 10_000 });
  const refusal = page.getByTestId("pos-error").filter({ hasText: OVERPAID });
  await refusal.waitFor({ timeout: 10_000 });
  assert.ok(await page.getByTestId("save-bill").isDisabled(), "nothing is saved against a refused payment");
  await page.getByTestId("item-search").click();
  await page.keyboard.press("Control+Enter");
  await refusal.waitFor({ timeout: 10_000 });
  assert.equal(await page.getByTestId("pos-line").count(), 2, "the bill is kept");
  assert.equal(await page.getByTestId("last-saved").count(), 0, "nothing was saved");
  await page.getByLabel("Amount 2").fill("300");
  await status.filter({ hasText: "Rs. 100 still to pay" }).waitFor({ timeout: 10_000 });

  // The same split for a customer puts the 100 on account.
  await page.getByTestId("customer-button").click();
  await pickCustomer(page, "Flow Customer");
  await page.getByTestId("customer-button").filter({ hasText: "Flow Customer" }).waitFor({ timeout: 10_000 });
  await status.filter({ hasText: "Rs. 100 on account" }).waitFor({ timeout: 10_000 });
  await totalIs(page, "1,000");
  await page.getByTestId("balance-after").filter({ hasText: "Rs. 100" }).waitFor({ timeout: 10_000 });

  // Save: the strip shows the number and the bill starts anew.
  await page.getByTestId("item-search").click();
  await page.keyboard.press("Control+Enter");
  const strip = page.getByTestId("last-saved");
  await strip.waitFor({ timeout: 15_000 });
  const saved = await strip.innerText();
  assert.match(saved, /Saved INV\S* · Rs\. 1,000/, `the strip: ${saved}`);
  await page.getByTestId("no-items").waitFor({ timeout: 10_000 });
  const { today } = await mustCall(page, "pos_context");
  const invoices = await mustCall(page, "list_invoices", {
    filter: { dateFrom: today, dateTo: today, q: "", customerId: null, includeDeleted: false, limit: 10, offset: 0 },
  });
  const number = /Saved (\S+)/.exec(saved)[1];
  const sold = invoices.rows.find((r) => r.invoiceNo === number);
  assert.ok(sold && sold.creditPaisa === 10_000, `invoice ${number} keeps 100 on account: ${JSON.stringify(invoices.rows)}`);

  await returnAndExchange(ctx, sold);

  // Hold a bill and take it back.
  await totalIs(page, "600", await scan(page, "FLOIL"));
  await page.getByRole("button", { name: "Hold (F8)" }).click();
  await page.getByTestId("pos-message").filter({ hasText: "“Bill with 1 items” is on hold." }).waitFor({ timeout: 10_000 });
  assert.equal(await page.getByTestId("pos-line").count(), 0, "holding empties the counter");
  await page.getByRole("button", { name: "Held bills" }).click();
  const held = page.getByTestId("held-bills");
  // The list tells the bills apart by what they hold.
  await held.getByTestId("held-contents").filter({ hasText: "1 item · Rs. 600" }).waitFor({ timeout: 10_000 });
  const taken = await billMark(page);
  await held.getByRole("button", { name: "Bill with 1 items" }).click();
  await held.waitFor({ state: "detached", timeout: 10_000 });
  await totalIs(page, "600", taken);
  assert.equal((await mustCall(page, "list_held")).length, 0, "the bill taken back left the list");

  // The session ends behind the page's back in the middle of the sale.
  await mustCall(page, "logout", { reason: "manual" });
  await page.getByLabel("Quantity of line 1").fill("3");
  await page.getByTestId("sign-in").waitFor({ timeout: 15_000 });
  await signIn(page);
  await page.getByTestId("pos-line").first().waitFor({ timeout: 15_000 });
  assert.equal(await page.getByLabel("Quantity of line 1").inputValue(), "3", "the bill came back as it was left");
  await totalIs(page, "1,800");
  // Cleared, a bill taken from the held list goes back there as it was left; Clear asks first.
  await page.getByRole("button", { name: "Clear (Esc)" }).click();
  await page.getByTestId("confirm-clear").getByRole("button", { name: "Clear the bill" }).click();
  await page.getByTestId("pos-message").filter({ hasText: "“Bill with 1 items” is on hold." }).waitFor({ timeout: 10_000 });
  assert.equal(await page.getByTestId("pos-line").count(), 0, "clearing empties the counter");
  const back = await mustCall(page, "list_held");
  assert.deepEqual(back.map((b) => [b.label, JSON.parse(b.payloadJson).draft.lines[0].qtyMilli]), [["Bill with 1 items", 3000]],
    "the cleared bill is back on hold with its quantity of three");
  await mustCall(page, "take_held", { id: back[0].id });

  await measureFiftyLines(page);
  assert.deepEqual(ctx.pageErrors ?? [], [], "the page threw");
}

/**
 * From the last-saved strip to the invoice: the filter comes back off the
 * customer's account (its credit note prints), then one of the oil goes into
 * an exchange and the counter sells a 900 oil against its 600: 300 to pay,
 * the new bill saved with the credit, the credit note printed before it.
 */
async function returnAndExchange(ctx, sold) {
  const { page } = ctx;
  await page.getByTestId("last-saved").getByRole("button", { name: "Open" }).click();
  const view = page.getByTestId("invoice-view");
  await view.getByTestId("invoice-screen").waitFor({ timeout: 15_000 });
  await standInForPrint(ctx);

  await view.getByRole("button", { name: "Return", exact: true }).click();
  const ret = page.getByTestId("return-dialog");
  await ret.getByLabel("Returning Flow Filter").fill("1");
  await ret.getByLabel("Reason").fill("faulty filter");
  await ret.getByRole("button", { name: "Return 1 item" }).click();
  await ret.getByTestId("return-confirm").getByRole("button", { name: "Make the return" }).click();
  await ret.waitFor({ state: "detached", timeout: 10_000 });
  await view.getByTestId("credit-note-line").waitFor({ timeout: 10_000 });

  await startExchange(page, view, "Flow Oil", "wrong grade");
  await page.getByRole("heading", { name: `Exchange for ${sold.invoiceNo}` }).waitFor({ timeout: 15_000 });
  await page.getByTestId("customer-button").filter({ hasText: "Flow Customer" }).waitFor({ timeout: 10_000 });
  assert.match(await page.getByTestId("exchange-panel").innerText(), /Goods back from \S+\s+Rs\. -600/);

  await totalIs(page, "900", await scan(page, "FLOIL5"));
  await page.getByTestId("exchange-panel").filter({ hasText: "Rs. 300" }).waitFor({ timeout: 10_000 });
  await page.getByTestId("item-search").click();
  await page.keyboard.press("Control+Enter");
  const strip = page.getByTestId("last-saved");
  await strip.filter({ hasText: "Rs. 900" }).waitFor({ timeout: 15_000 });
  const newNumber = /Saved (\S+)/.exec(await strip.innerText())[1];
  assert.notEqual(newNumber, sold.invoiceNo);
  await page.getByRole("heading", { name: "Point of sale" }).waitFor({ timeout: 10_000 });

  // Two credit notes: the filter off the account, the oil for the exchange.
  const returns = await mustCall(page, "list_returns", { invoiceId: sold.id });
  assert.deepEqual(returns.map((r) => [r.refundMethod, r.totalPaisa, r.reason]),
    [["account", 40_000, "faulty filter"], ["exchange", 60_000, "wrong grade"]], `a return and an exchange: ${JSON.stringify(returns)}`);
  const { today } = await mustCall(page, "pos_context");
  const rows = (await mustCall(page, "list_invoices", {
    filter: { dateFrom: today, dateTo: today, q: newNumber, customerId: null, includeDeleted: false, limit: 10, offset: 0 },
  })).rows;
  const made = await mustCall(page, "get_invoice", { id: rows.find((r) => r.invoiceNo === newNumber).id });
  assert.equal(made.invoice.totalPaisa, 90_000);
  assert.equal(made.customer?.name, "Flow Customer", "the new bill is the same customer's");
  assert.equal(made.invoice.creditPaisa, 0, `nothing of the new bill on account: ${JSON.stringify(made.invoice)}`);
  assert.deepEqual(made.payments.map((p) => [p.code, p.amountPaisa]), [["exchange", 60_000], ["cash", 30_000]],
    "the goods back pay 600 of the new bill, cash the 300 left");
  if (ctx.road === "browser") {
    const printed = await page.evaluate(() => window.__printed.map((p) => p.size));
    assert.deepEqual(printed, ["a5", "a5"], "the return's credit note, then the exchange's");
  }
}

/**
 * A 50-line bill (held through the command, taken back on the screen); then
 * five quantity changes, each timed from the keystroke to the new total on
 * screen. The figures are printed, not asserted: they include the 120 ms
 * pause the counter waits before asking.
 */
async function measureFiftyLines(page) {
  const lines = [];
  for (let i = 1; i <= 50; i += 1) {
    const code = `M${String(i).padStart(3, "0")}`;
    const made = await mustCall(page, "save_product", {
      id: null, input: { data: product(`Measured ${i}`, code, "", 1000 * i), image: { kind: "keep" } },
    });
    lines.push({
      kind: "product", variantId: made.variantId, freeServiceId: null, qtyMilli: 1000, unitPricePaisa: 1000 * i,
      discountedPricePaisa: null, lineDiscountPaisa: 0, vehicleType: null, serials: [], batchId: null, saleUnitId: null,
    });
  }
  const pos = await mustCall(page, "pos_context");
  const draft = {
    layout: "retail", customerId: null, walkinName: "", walkinPhone: "", vehicleId: null, odometerKm: null, intervalKm: null,
    gstInvoice: false, gstInvoiceNo: "", lines, invoiceDiscountKind: "none", invoiceDiscountValue: 0, serviceChargesPaisa: 0,
    shippingPaisa: pos.settings.shippingEnabled ? pos.settings.shippingDefaultPaisa : 0, payments: [], cashTenderedPaisa: null,
    collectPreviousPaisa: 0, collectPreviousTypeId: null, promissoryDate: null, salesPersonId: null, serviceMen: [],
    dockStation: null, additionalText: "", notes: "",
  };
  await mustCall(page, "hold_bill", { label: "Fifty lines", payload: JSON.stringify({ draft, split: null, tendered: null }) });
  await page.getByRole("button", { name: "Held bills" }).click();
  const taken = await billMark(page);
  await page.getByTestId("held-bills").getByRole("button", { name: "Fifty lines" }).click();
  const sum = (lines.reduce((s, l) => s + l.unitPricePaisa, 0) / 100).toLocaleString("en-US");
  await totalIs(page, sum, taken);

  const times = [];
  for (let round = 0; round < 5; round += 1) {
    const qty = String(round + 2);
    const box = page.getByLabel("Quantity of line 50");
    await box.click();
    await page.evaluate(() => {
      const el = document.activeElement;
      el.select?.();
    });
    // The clock starts at the keystroke and stops at the first change of the
    // shown total that is no longer awaited, both seen inside the page.
    await page.evaluate(() => {
      const totals = document.querySelector('[data-testid="total"]');
      const before = totals.querySelector('[data-testid="total-amount"]').textContent;
      window.__lastKey = 0;
      window.__shownAt = 0;
      window.addEventListener("keydown", () => { window.__lastKey = performance.now(); }, { capture: true });
      const watch = new MutationObserver(() => {
        const now = totals.querySelector('[data-testid="total-amount"]').textContent;
        if (totals.getAttribute("data-pending") === "false" && now !== before && window.__lastKey > 0) {
          window.__shownAt = performance.now();
          watch.disconnect();
        }
      });
      watch.observe(totals, { subtree: true, childList: true, characterData: true, attributes: true });
    });
    await page.keyboard.type(qty);
    await page.waitForFunction(() => window.__shownAt > 0, null, { timeout: 15_000 });
    times.push(await page.evaluate(() => window.__shownAt - window.__lastKey));
  }
  times.sort((a, b) => a - b);
  const median = times[Math.floor(times.length / 2)];
  // The back end's share: the same preview asked directly, five times.
  const asked = [];
  for (let round = 0; round < 5; round += 1) {
    asked.push(await page.evaluate(async (d) => {
      const url = location.protocol === "qalix:" ? "ipc://localhost/preview_invoice" : "/ipc/preview_invoice";
      const t0 = performance.now();
      const r = await fetch(url, { method: "POST", body: JSON.stringify({ draft: d, editingId: null }) });
      await r.json();
      return performance.now() - t0;
    }, { ...draft, payInFull: true }));
  }
  asked.sort((a, b) => a - b);
  console.log(`     50-line preview asked directly: median ${asked[2].toFixed(0)} ms`);
  console.log(`     50-line bill, keystroke to new totals: median ${median.toFixed(0)} ms ` +
    `(${times.map((t) => t.toFixed(0)).join(", ")}; 120 ms of it is the pause before the preview is asked)`);
}
