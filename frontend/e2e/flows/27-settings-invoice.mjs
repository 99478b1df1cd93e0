// The owner changes invoice settings: the typed prefix is saved in
// capitals, and what was saved reads back after the page reloads.
import assert from "node:assert/strict";
import { mustCall, openSettingsTab, ownerSignedIn } from "../shop.mjs";

export default async function settingsInvoice(ctx) {
  await ownerSignedIn(ctx);
  const { page } = ctx;
  for (const name of ["invoice_settings", "save_invoice_settings"]) {
    if (!(await ctx.commandServed(name))) ctx.skip(`this build does not serve ${name} yet`);
  }
  await openSettingsTab(ctx, "invoice");
  const tab = page.getByTestId("invoice-tab");
  const field = (name) => tab.locator(`[name="${name}"]`);
  await field("invoicePrefix").waitFor({ timeout: 10_000 });
  await field("invoicePrefix").fill("shop-1");
  assert.equal(await field("invoicePrefix").inputValue(), "SHOP-1", "the prefix is typed in capitals");
  await field("pageSize").selectOption("thermal80");
  await field("dockStations").fill("4");
  await field("shippingEnabled").check();
  await field("shippingDefault").fill("150");
  await field("autoPrint").check();

  // A pattern without a sequence is refused; the entries stay as typed.
  await field("invoiceNumberFormat").fill("{PREFIX}-{YY}");
  await tab.getByRole("button", { name: "Save" }).click();
  await tab.getByRole("alert").filter({ hasText: "{SEQ}" }).waitFor({ timeout: 10_000 });
  assert.equal(await field("invoicePrefix").inputValue(), "SHOP-1");
  assert.equal(await field("shippingDefault").inputValue(), "150");

  await field("invoiceNumberFormat").fill("{PREFIX}/{YYYY}/{SEQ:4}");
  await tab.getByRole("button", { name: "Save" }).click();
  await tab.getByText("Saved", { exact: true }).waitFor({ timeout: 10_000 });
  const stored = await mustCall(page, "invoice_settings");
  assert.equal(stored.invoicePrefix, "SHOP-1");
  assert.equal(stored.invoiceNumberFormat, "{PREFIX}/{YYYY}/{SEQ:4}");
  assert.equal(stored.pageSize, "thermal80");
  assert.equal(stored.dockStations, 4);
  assert.equal(stored.shippingEnabled, true);
  assert.equal(stored.autoPrint, true);

  // Read back on a fresh page.
  await page.reload();
  await openSettingsTab(ctx, "invoice");
  await field("invoicePrefix").waitFor({ timeout: 10_000 });
  assert.equal(await field("invoicePrefix").inputValue(), "SHOP-1");
  assert.equal(await field("invoiceNumberFormat").inputValue(), "{PREFIX}/{YYYY}/{SEQ:4}");
  assert.equal(await field("pageSize").inputValue(), "thermal80");
  assert.equal(await field("autoPrint").isChecked(), true);
  assert.equal(await field("shippingDefault").inputValue(), "150");
  assert.deepEqual(ctx.pageErrors, [], "the page threw");
}
