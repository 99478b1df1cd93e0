// The owner adds a payment type and a staff member.
import assert from "node:assert/strict";
import { openSettingsTab, ownerSignedIn } from "../shop.mjs";

export default async function settingsLists(ctx) {
  await ownerSignedIn(ctx);
  const { page } = ctx;
  await openSettingsTab(ctx, "payments");
  const tab = page.getByTestId("payment-types-tab");
  await tab.locator('input[name="name"]').fill("Easy Wallet");
  await tab.getByRole("button", { name: "Add payment type" }).click();
  await tab.getByTestId("payment-type-row").filter({ hasText: "Easy Wallet" }).waitFor({ timeout: 10_000 });
  assert.equal(await tab.locator('input[name="name"]').inputValue(), "", "the add field empties after a save");

  await openSettingsTab(ctx, "staff");
  await page.getByRole("button", { name: "Add staff" }).click();
  const dialog = page.getByTestId("staff-dialog");
  await dialog.locator('input[name="name"]').fill("Akram");
  await dialog.locator('select[name="role"]').selectOption("mechanic");
  await dialog.locator('select[name="userId"]').selectOption({ label: "Flow Owner" });
  await dialog.getByRole("button", { name: "Save" }).click();
  const row = page.getByTestId("staff-row").filter({ hasText: "Akram" });
  await row.waitFor({ timeout: 10_000 });
  assert.match(await row.innerText(), /Mechanic/);
  assert.match(await row.innerText(), /Flow Owner/, "the linked user's name shows under Signs in as");
  assert.deepEqual(ctx.pageErrors, [], "the page threw");
}
