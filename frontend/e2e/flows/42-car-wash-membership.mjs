// A car wash at the counter: a customer who bought a 10-wash card comes back
// with two cars. Both washes are taken from the card: each line says
// "Membership" where a price would stand and comes to nothing, the bill
// totals nothing, the card has two washes fewer, and the printed bill (the
// receipt and the A5 page) shows the washes as taken from the membership.
import assert from "node:assert/strict";
import { pdfShows, pdfText, printToPdf, standInForPrint } from "../prints.mjs";
import { needSalesCommands, scan, totalIs } from "../sales.mjs";
import { mustCall, ownerSignedIn, pickCustomer } from "../shop.mjs";

const NEEDED = ["set_module", "save_product", "search_products", "save_customer", "visit_summary", "pos_context",
  "preview_invoice", "save_invoice", "get_invoice"];

function product(kind, name, code, pricePaisa, extra) {
  return {
    kind, name, name2: "", code, barcode: "", details: "", retailPricePaisa: pricePaisa, costPaisa: 0, reorderPointMilli: 0,
    autoReorder: false, commissionKind: "inherit", commissionValue: 0, isSerialized: false, hasBatches: false,
    warrantyMonths: 0, rackLocation: "", oilGrade: "", isActive: true, attributes: [], partNumbers: [], fitments: [],
    packagePrices: [], ...extra,
  };
}

async function variantOf(page, code) {
  const found = await mustCall(page, "search_products", { filter: { q: code, includeInactive: false, lowStock: false } });
  const row = found.rows.find((r) => r.code === code);
  if (!row) throw new Error(`the new item ${code} is not found`);
  return row.variantId;
}

export default async function carWashMembership(ctx) {
  const server = await ownerSignedIn(ctx, "#/", { industry: "car_wash" });
  const { page } = ctx;
  await needSalesCommands(ctx, NEEDED);
  for (const module of ["services", "wash_packages"]) await mustCall(page, "set_module", { module, enabled: true });

  for (const data of [
    product("package", "Full Wash", "FW", 150_000, { packagePrices: [{ vehicleType: "car", pricePaisa: 150_000 }] }),
    product("membership", "10-Wash Card", "WC10", 1_200_000, { membership: { kind: "count", washes: 10, days: null } }),
  ]) {
    await mustCall(page, "save_product", { id: null, input: { data, image: { kind: "keep" } } });
  }
  const customer = await mustCall(page, "save_customer", {
    id: null,
    input: {
      kind: "individual", name: "Flow Member", companyName: "", phone: "", phone2: "", email: "", address: "", area: "",
      city: "", cnic: "", ntn: "", gstNumber: "", salesPersonId: null, discountKind: "none", maxDiscountValue: 0,
      creditLimitPaisa: null, notes: "", isActive: true,
    },
  });
  // The card is sold on an earlier bill.
  await mustCall(page, "save_invoice", {
    draft: {
      layout: "service", customerId: customer.id, walkinName: "", walkinPhone: "", vehicleId: null, odometerKm: null,
      intervalKm: null, gstInvoice: false, gstInvoiceNo: "",
      lines: [{ kind: "membership", variantId: await variantOf(page, "WC10"), qtyMilli: 1000, unitPricePaisa: 1_200_000,
        lineDiscountPaisa: 0 }],
      invoiceDiscountKind: "none", invoiceDiscountValue: 0, serviceChargesPaisa: 0, shippingPaisa: 0, payments: [],
      payInFull: true, collectPreviousPaisa: 0, serviceMen: [], additionalText: "", notes: "",
    },
  });
  const washesLeft = async () =>
    (await mustCall(page, "visit_summary", { customerId: customer.id, vehicleId: null })).memberships.map((m) => m.washesLeft);
  assert.deepEqual(await washesLeft(), [10]);

  await page.goto(new URL("#/pos", page.url()).href);
  await page.reload();
  await page.getByTestId("item-search").waitFor({ timeout: 15_000 });
  const picker = page.getByTestId("customer-picker");
  if ((await picker.count()) === 0) await page.getByTestId("customer-button").click();
  await pickCustomer(page, "Flow Member");
  await page.getByTestId("customer-button").filter({ hasText: "Flow Member" }).waitFor({ timeout: 10_000 });

  // Two washes at Rs 1,500 until the card pays for them.
  await scan(page, "FW");
  await scan(page, "FW");
  await totalIs(page, "3,000");
  const lines = page.getByTestId("pos-line");
  assert.equal(await lines.count(), 2, "each wash is a line of its own");
  for (const n of [0, 1]) {
    await lines.nth(n).getByLabel("Pay for this wash").selectOption({ label: "From 10-Wash Card (10 left)" });
  }
  await totalIs(page, "0");
  for (const n of [0, 1]) {
    const line = lines.nth(n);
    assert.equal((await line.getByTestId("line-membership").innerText()).trim(), "Membership");
    assert.equal((await line.getByTestId("line-amount").innerText()).trim(), "Rs. 0");
  }

  await page.getByTestId("item-search").click();
  await page.keyboard.press("Control+Enter");
  const strip = page.getByTestId("last-saved");
  await strip.waitFor({ timeout: 15_000 });
  const saved = await strip.innerText();
  assert.match(saved, /Saved INV\S* · Rs\. 0/, `the strip: ${saved}`);
  assert.deepEqual(await washesLeft(), [8], "two washes were counted on the card");

  // A service counter asks for the next customer straight away; the bill just saved opens from the strip.
  if ((await picker.count()) > 0) {
    await page.keyboard.press("Escape");
    await picker.waitFor({ state: "detached", timeout: 10_000 });
  }

  await strip.getByRole("button", { name: "Open" }).click();
  const view = page.getByTestId("invoice-view");
  await view.getByTestId("invoice-screen").waitFor({ timeout: 15_000 });
  await standInForPrint(ctx);
  for (const [button, name] of [["Receipt (80 mm)", "wash-receipt"], ["Print", "wash-invoice-a5"]]) {
    const pdf = await printToPdf(ctx, server, name, () => view.getByRole("button", { name: button, exact: true }).click());
    const text = pdfText(pdf);
    for (const wanted of ["Full Wash", "Membership"]) {
      assert.ok(pdfShows(text, wanted), `${name} shows ${wanted}:\n${text}`);
    }
    assert.ok(!pdfShows(text, "1,500"), `${name} charges no wash price:\n${text}`);
  }
  assert.deepEqual(ctx.pageErrors, [], "the page threw");
}
