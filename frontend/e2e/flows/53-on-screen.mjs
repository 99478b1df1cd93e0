// At 1366×768 (the size both roads run at) every control stands where a
// click reaches it: on the counter, the bill's discount boxes lie within the
// Totals card; a customer saved for the first time offers "Add vehicle" in
// the window, above the dialog's row of buttons (not under it) and without
// any scrolling, and holds the focus there.
import assert from "node:assert/strict";
import { needSalesCommands, openCounter, scan, stockItem, totalIs } from "../sales.mjs";
import { mustCall, ownerSignedIn } from "../shop.mjs";

/**
 * Where the element `selector` is drawn as the page stands (nothing is
 * scrolled for it): its box, whether it lies within the window and within
 * the nearest `card` around it, and whether a click at its middle reaches it.
 */
function placeOf(page, selector, card = null) {
  return page.evaluate(([sel, cardSel]) => {
    const el = document.querySelector(sel);
    if (!el) return null;
    const r = el.getBoundingClientRect();
    const c = cardSel ? el.closest(cardSel).getBoundingClientRect() : null;
    const hit = document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2);
    const edges = (b) => [b.left, b.top, b.right, b.bottom].map(Math.round).join(",");
    return {
      box: edges(r),
      card: c ? edges(c) : "",
      window: `${window.innerWidth}x${window.innerHeight}`,
      inWindow: r.left >= 0 && r.top >= 0 && r.right <= window.innerWidth && r.bottom <= window.innerHeight,
      inCard: !c || (r.left >= c.left && r.right <= c.right && r.top >= c.top && r.bottom <= c.bottom),
      reached: !!hit && (hit === el || el.contains(hit)),
      focused: document.activeElement === el,
    };
  }, [selector, card]);
}

export default async function onScreen(ctx) {
  await ownerSignedIn(ctx);
  const { page } = ctx;
  await needSalesCommands(ctx, ["save_product", "search_products", "pos_context", "preview_invoice"]);
  for (const cmd of ["search_customers", "save_customer"]) {
    if (!(await ctx.commandServed(cmd))) ctx.skip(`this build does not serve ${cmd} yet`);
  }
  assert.deepEqual(await page.evaluate(() => [window.innerWidth <= 1366, window.innerHeight <= 768]), [true, true],
    "the flow runs in a window no larger than 1366×768");

  // The counter: each kind of bill discount shows its box within the Totals card.
  await stockItem(page, "Flow Tablets", "FTAB", 45_000);
  await openCounter(page);
  if (await page.getByTestId("customer-picker").count()) {
    await page.keyboard.press("Escape");
    await page.getByTestId("customer-picker").waitFor({ state: "detached", timeout: 10_000 });
  }
  await scan(page, "FTAB");
  await totalIs(page, "450");
  const kind = page.getByLabel("Bill discount", { exact: true });
  for (const [choice, box] of [["amount", "Discount"], ["percent", "%"]]) {
    await kind.selectOption(choice);
    const selector = `[data-testid="totals"] .bill-discount input[aria-label="${box}"]`;
    await page.locator(selector).waitFor({ timeout: 10_000 });
    await page.evaluate(() => document.querySelector('[data-testid="totals"]').scrollIntoView({ block: "nearest" }));
    for (const control of [selector, '[data-testid="totals"] .bill-discount select']) {
      const place = await placeOf(page, control, '[data-testid="totals"]');
      assert.ok(place.inCard && place.inWindow && place.reached,
        `${control} (${choice}) at ${place.box}, the Totals card at ${place.card}, the window ${place.window}: ` +
        JSON.stringify(place));
    }
  }

  // A new customer, saved: "Add vehicle" is where a click reaches it at once.
  // With credit and tax on, the form fills the dialog: the vehicles part a
  // save adds comes at its foot, where the row of buttons stands.
  for (const module of ["vehicles", "credit", "gst"]) await mustCall(page, "set_module", { module, enabled: true });
  await page.goto(new URL("#/customers", page.url()).href);
  await page.reload();
  await page.getByTestId("customers-page").waitFor({ timeout: 15_000 });
  await page.getByTestId("add-customer").click();
  const form = page.getByTestId("customer-form");
  await form.locator('input[name="phone"]').fill("0300-7654321");
  await form.locator('input[name="name"]').fill("Flow Bilal");
  await form.locator('select[name="discountKind"]').selectOption("amount");
  await form.locator('textarea[name="notes"]').fill("Comes on Fridays");
  await form.getByRole("button", { name: "Save" }).click();
  await form.getByRole("heading", { name: "Edit customer" }).waitFor({ timeout: 10_000 });
  const addVehicle = '[data-testid="customer-form"] [data-testid="add-vehicle"]';
  await page.waitForFunction((sel) => document.activeElement === document.querySelector(sel), addVehicle,
    { timeout: 10_000 });
  const place = await placeOf(page, addVehicle);
  assert.ok(place.inWindow && place.reached && place.focused, `"Add vehicle" at ${place.box}, the window ${place.window}: ` +
    JSON.stringify(place));
  await page.keyboard.press("Enter");
  await page.getByTestId("vehicle-form").waitFor({ timeout: 10_000 });
  assert.deepEqual(ctx.pageErrors ?? [], [], "the page threw");
}
