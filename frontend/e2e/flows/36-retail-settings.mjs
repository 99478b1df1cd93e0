// The owner sets the return policy, adds a coupon and sees it listed, then
// switches it off and finds it again only among the switched-off coupons.
import assert from "node:assert/strict";
import { mustCall, openSettingsTab, ownerSignedIn } from "../shop.mjs";

export default async function retailSettings(ctx) {
  await ownerSignedIn(ctx);
  const { page } = ctx;
  await mustCall(page, "set_module", { module: "coupons", enabled: true });
  await page.reload();

  await openSettingsTab(ctx, "retail");
  const retail = page.getByTestId("retail-tab");
  const days = retail.locator('input[name="returnPolicyDays"]');
  await days.waitFor({ timeout: 10_000 });
  await days.fill("14");
  await retail.getByRole("button", { name: "Save" }).click();
  await retail.getByText("Saved").waitFor({ timeout: 10_000 });
  const stored = await mustCall(page, "retail_settings");
  assert.equal(stored.returnPolicyDays, 14);

  await page.getByTestId("settings-tab-coupons").click();
  const tab = page.getByTestId("coupons-tab");
  await tab.getByText("No coupons yet.").waitFor({ timeout: 10_000 });
  await tab.getByRole("button", { name: "New coupon" }).click();
  const editor = page.getByTestId("coupon-editor");
  await editor.locator('input[name="code"]').fill("flow10");
  await editor.locator('input[name="minBill"]').fill("1000");
  await editor.getByRole("button", { name: "Save" }).click();
  await editor.waitFor({ state: "detached", timeout: 10_000 });
  const row = tab.getByTestId("coupon-row").filter({ hasText: "FLOW10" });
  await row.waitFor({ timeout: 10_000 });
  const text = await row.innerText();
  assert.match(text, /10%/);
  assert.match(text, /bill ≥ Rs\. 1,000/);

  // Switched off, it leaves the list and comes back struck through.
  await row.click();
  await editor.waitFor({ timeout: 5_000 });
  await editor.getByLabel("Active").uncheck();
  await editor.getByRole("button", { name: "Save" }).click();
  await editor.waitFor({ state: "detached", timeout: 10_000 });
  await tab.getByText("No coupons yet.").waitFor({ timeout: 10_000 });
  await tab.getByLabel("Show switched off").check();
  await tab.getByTestId("coupon-row").filter({ hasText: "FLOW10" }).waitFor({ timeout: 10_000 });
  assert.match(await tab.getByTestId("coupon-row").first().getAttribute("class"), /switched-off/);
  assert.deepEqual(ctx.pageErrors ?? [], [], "the page threw");
}
