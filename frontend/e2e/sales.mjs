// Shared steps of the sales flows: stock items made through `save_product`
// and sales saved through `save_invoice`, straight from the page, so a flow
// starts from saved invoices (the counter screen has flows of its own).
import { mustCall } from "./shop.mjs";

/** The commands a flow over saved invoices needs; the flow is skipped when the build lacks one. */
export async function needSalesCommands(ctx, names) {
  for (const name of names) {
    if (!(await ctx.commandServed(name))) ctx.skip(`this build does not serve ${name} yet`);
  }
}

/**
 * Readies a signed-in shop for an exchange: the commands it needs served, the
 * exchanges module on, and no automatic print of the new bill (only the
 * exchange's credit note prints).
 */
export async function readyForExchanges(ctx) {
  await needSalesCommands(ctx, ["save_product", "search_products", "pos_context", "preview_invoice", "save_invoice",
    "invoice_settings", "save_invoice_settings", "set_module", "get_invoice", "list_returns", "exchange_value", "exchange"]);
  await mustCall(ctx.page, "set_module", { module: "exchanges", enabled: true });
  const settings = await mustCall(ctx.page, "invoice_settings");
  await mustCall(ctx.page, "save_invoice_settings", { input: { ...settings, autoPrint: false } });
}

/**
 * Makes a stock item at `pricePaisa`; answers its variant id. `data` sets
 * other fields of the product (kind, hasBatches, isSerialized, unitId, …).
 */
export async function stockItem(page, name, code, pricePaisa, data = {}) {
  await mustCall(page, "save_product", {
    id: null,
    input: {
      data: {
        kind: "stock", name, name2: "", code, barcode: "", details: "", retailPricePaisa: pricePaisa, costPaisa: 0,
        reorderPointMilli: 0, autoReorder: false, commissionKind: "inherit", commissionValue: 0, isSerialized: false,
        hasBatches: false, warrantyMonths: 0, rackLocation: "", oilGrade: "", isActive: true, attributes: [],
        partNumbers: [], fitments: [], packagePrices: [], ...data,
      },
      image: { kind: "keep" },
    },
  });
  const found = await mustCall(page, "search_products", { filter: { q: code, includeInactive: false, lowStock: false } });
  const row = found.rows.find((r) => r.code === code);
  if (!row) throw new Error(`the new item ${code} is not found`);
  return row.variantId;
}

/** Line discounts on, product-based discounts and printing off: the counter flows' invoice settings. */
export async function lineDiscountsOn(page) {
  const settings = await mustCall(page, "invoice_settings");
  await mustCall(page, "save_invoice_settings", {
    input: { ...settings, itemizedDiscounts: true, productBasedDiscounts: false, autoPrint: false },
  });
}

/** Opens the counter afresh (the settings as saved) and waits for its item box. */
export async function openCounter(page) {
  await page.goto(new URL("#/pos", page.url()).href);
  await page.reload();
  await page.getByTestId("item-search").waitFor({ timeout: 15_000 });
}

/**
 * Saves a cash sale of `lines` ([{ variantId, qty, pricePaisa, serials? }], whole units; `serials` the IMEIs of a
 * serialised line's units) to a walk-in; answers the invoice view.
 */
export async function cashSale(page, lines, { walkinName = "" } = {}) {
  const context = await mustCall(page, "pos_context");
  const cash = context.paymentTypes.find((p) => p.code === "cash");
  const total = lines.reduce((s, l) => s + l.qty * l.pricePaisa, 0);
  return mustCall(page, "save_invoice", {
    draft: {
      layout: "retail", customerId: null, walkinName, walkinPhone: "", vehicleId: null, odometerKm: null, intervalKm: null,
      gstInvoice: false, gstInvoiceNo: "",
      lines: lines.map((l) => ({
        kind: "product", variantId: l.variantId, qtyMilli: l.qty * 1000, unitPricePaisa: l.pricePaisa, lineDiscountPaisa: 0,
        ...(l.serials ? { serials: l.serials } : {}),
      })),
      invoiceDiscountKind: "none", invoiceDiscountValue: 0, serviceChargesPaisa: 0, shippingPaisa: 0,
      payments: [{ paymentTypeId: cash.id, amountPaisa: total, reference: "" }],
      cashTenderedPaisa: null, collectPreviousPaisa: 0, serviceMen: [], additionalText: "", notes: "",
    },
  });
}

/** From an invoice's open view, one of `item` goes into an exchange: the view closes and the counter takes over. */
export async function startExchange(page, view, item, reason) {
  await view.getByRole("button", { name: "Exchange", exact: true }).click();
  const dialog = page.getByTestId("return-dialog");
  await dialog.getByLabel(`Returning ${item}`).fill("1");
  await dialog.getByLabel("Reason").fill(reason);
  await dialog.getByRole("button", { name: "Exchange 1 line" }).click();
  await view.waitFor({ state: "detached", timeout: 10_000 });
}

// The counter's bill carries the mark of what its figures answer: data-bill
// counts the changes of the bill (what goes to the back end), data-answer is
// the count its figures answer, or "pending" while that answer is on its way.
// A step after an action reads the mark first (billMark, or the scan's own
// answer) and waits for a later bill that is answered: the action's own
// effect, never a figure that already stood before it.

/** The counter's bill mark (data-bill) as it stands now. */
export async function billMark(page) {
  return page.evaluate(() => Number(document.querySelector('[data-testid="pos-bill"]')?.getAttribute("data-bill") ?? -1));
}

/** Waits until the counter's bill has changed since the mark `since` and its figures answer the bill as it now stands. */
export async function billAnswered(page, since, timeout = 15_000) {
  await page.waitForFunction((before) => {
    const bill = document.querySelector('[data-testid="pos-bill"]');
    const now = Number(bill?.getAttribute("data-bill"));
    return now > before && bill.getAttribute("data-answer") === String(now);
  }, since, { timeout });
}

/** Runs `action` at the counter, then waits for the answer to the bill it changed. */
export async function billChange(page, action) {
  const since = await billMark(page);
  await action();
  await billAnswered(page, since);
}

/**
 * Waits until the counter's figures answer the bill as it stands (changed
 * since the mark `since`, when given) and its total reads "Rs. {text}".
 */
export async function totalIs(page, text, since = null) {
  await page.waitForFunction(({ want, before }) => {
    const bill = document.querySelector('[data-testid="pos-bill"]');
    const now = bill?.getAttribute("data-bill");
    const box = document.querySelector('[data-testid="total"]');
    return bill?.getAttribute("data-answer") === now && (before === null || Number(now) > before) &&
      box?.getAttribute("data-pending") === "false" && box.querySelector('[data-testid="total-amount"]')?.textContent === want;
  }, { want: `Rs. ${text}`, before: since }, { timeout: 15_000 });
}

/**
 * Types `code` into the counter's item box and presses Enter; answers the
 * bill mark from before, for the step that waits for what the scan added.
 */
export async function scan(page, code) {
  const since = await billMark(page);
  await page.getByTestId("item-search").click();
  await page.keyboard.type(code);
  await page.keyboard.press("Enter");
  return since;
}

/**
 * Readies a signed-in phone shop to take phones in trade: the commands it
 * needs served, the serials module on, no automatic print, and a category
 * named `category` whose items are bought back; answers that category's id.
 */
export async function readyForTradeIns(ctx, names, category) {
  const { page } = ctx;
  await needSalesCommands(ctx, ["save_category", "save_product", "search_products", "pos_context", "preview_invoice",
    "save_invoice", "invoice_settings", "save_invoice_settings", "set_module", "list_all_units", "adjust_stock",
    "serial_lookup", "warranty_lookup", "variant_lots", ...names]);
  await mustCall(page, "set_module", { module: "serials", enabled: true });
  const settings = await mustCall(page, "invoice_settings");
  await mustCall(page, "save_invoice_settings", { input: { ...settings, autoPrint: false } });
  return (await mustCall(page, "save_category", {
    id: null,
    input: {
      parentId: null, code: "", name: category, name2: "", color: "", allowPurchase: true, commissionKind: "none",
      commissionValue: 0, loyaltyPointsPer100Rupees: 0, isActive: true,
    },
  })).find((c) => c.name === category).id;
}

/** Types `serial` into the serial box of the counter's `line` and waits for the bill's answer and its chip. */
export async function typeSerial(page, line, serial) {
  const since = await billMark(page);
  await line.getByLabel("Scan serial / IMEI").click();
  await page.keyboard.type(serial);
  await page.keyboard.press("Enter");
  await billAnswered(page, since);
  await line.getByTestId("serial-chip").filter({ hasText: serial }).waitFor({ timeout: 10_000 });
}
