// The owner switches the shop to the Germany preset: money on the page is
// then written the German way (a cashier's discount limit in the users tab).
import assert from "node:assert/strict";
import { gone, mustCall, openSettingsTab, ownerSignedIn } from "../shop.mjs";

const permissions = {
  canAddInventory: false, canEditInvoice: false, canDeleteInvoice: false, canDeleteSupplier: false,
  canSeeReports: false, canSeeAnalytics: false, canSeeExpenses: false, canEditExpense: false,
  canDeleteExpense: false, canDownloadProducts: false, canDownloadSales: false, canDownloadPurchases: false,
  showDashboardGraphs: false, showDashboardStats: false, maxDiscountKind: "amount", maxDiscountValue: 125050,
};

async function discountLimitShown(ctx) {
  const { page } = ctx;
  await openSettingsTab(ctx, "users");
  await page.getByTestId("user-row-cashier1").getByRole("button", { name: "Edit" }).click();
  const dialog = page.getByTestId("edit-user-dialog");
  const value = await dialog.locator('input[name="maxDiscountValue"]').inputValue();
  const kind = await dialog.locator('select[name="maxDiscountKind"] option[value="amount"]').textContent();
  await dialog.getByRole("button", { name: "Cancel" }).click();
  return { value, kind };
}

export default async function settingsRegion(ctx) {
  await ownerSignedIn(ctx);
  const { page } = ctx;
  if (!(await ctx.commandServed("save_regional_settings"))) ctx.skip("this build does not serve save_regional_settings yet");
  await mustCall(page, "create_user", {
    input: { name: "Cash Ier", username: "cashier1", role: "cashier", authKind: "pin", secret: "2468", permissions },
  });
  assert.deepEqual(await discountLimitShown(ctx), { value: "1250.50", kind: "Amount (Rs.)" });

  await openSettingsTab(ctx, "region");
  const tab = page.getByTestId("region-tab");
  await tab.getByRole("heading", { name: "Region & currency" }).waitFor({ timeout: 15_000 });
  await tab.getByLabel("Country").selectOption("DE");
  assert.equal(await tab.getByLabel("Time zone").inputValue(), "Asia/Karachi", "a preset keeps the zone");
  await tab.getByLabel("Country").selectOption("SA");
  await tab.getByText("Payment methods used in this country (mada, STC Pay)", { exact: false }).waitFor({ timeout: 5_000 });
  await tab.getByLabel("Country").selectOption("DE");
  await gone(tab.getByTestId("payment-methods-hint"), "Germany brings no extra payment methods");
  await tab.getByRole("button", { name: "Save" }).click();
  await tab.getByText("Saved. Screens and bills now use these settings.").waitFor({ timeout: 10_000 });
  // The page takes the new settings with the status it reads after the save, which the frame then names.
  await page.locator('[data-testid="main-layout"][data-currency="EUR"]').waitFor({ timeout: 10_000 });

  const stored = await mustCall(page, "regional_settings");
  assert.equal(stored.countryCode, "DE");
  assert.equal(stored.currencyCode, "EUR");
  assert.equal(stored.numberFormat, "dot_comma");
  assert.equal(stored.timezone, "Asia/Karachi");

  assert.deepEqual(await discountLimitShown(ctx), { value: "1250,50", kind: "Amount (€)" });
  assert.deepEqual(ctx.pageErrors, [], "the page threw");
}
