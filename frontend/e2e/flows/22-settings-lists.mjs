// The owner adds a payment type and a staff member; an impossible joining
// date is refused in its box, with Save held and its reason, never saved as
// no date.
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
  const joined = dialog.locator('input[name="joiningDate"]');
  await joined.fill("31-11-2026");
  await dialog.getByText("Not a day of the calendar: type it as DD-MM-YYYY.").waitFor({ timeout: 10_000 });
  await dialog.getByTestId("save-reason").filter({ hasText: "Correct the boxes marked in red to save." }).waitFor({ timeout: 10_000 });
  assert.ok(await dialog.getByRole("button", { name: "Save" }).isDisabled(), "Save waits for the date");
  await joined.click();
  await page.keyboard.press("Enter");
  assert.equal(await page.getByTestId("staff-row").filter({ hasText: "Akram" }).count(), 0, "Enter saves nothing");
  await joined.fill("30-11-2026");
  await dialog.getByTestId("save-reason").waitFor({ state: "detached", timeout: 10_000 });
  await dialog.getByRole("button", { name: "Save" }).click();
  const row = page.getByTestId("staff-row").filter({ hasText: "Akram" });
  await row.waitFor({ timeout: 10_000 });
  // The list read after this save would hold a row that Enter saved too.
  assert.equal(await row.count(), 1, "Enter saved nothing");
  assert.match(await row.innerText(), /Mechanic/);
  assert.match(await row.innerText(), /Flow Owner/, "the linked user's name shows under Signs in as");
  assert.match(await row.innerText(), /30-11-2026/, "the joining date is kept");
  assert.deepEqual(ctx.pageErrors, [], "the page threw");
}
