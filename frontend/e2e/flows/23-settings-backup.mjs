// Backing up now adds a row to the list of backups.
import assert from "node:assert/strict";
import { openSettingsTab, ownerSignedIn } from "../shop.mjs";

export default async function settingsBackup(ctx) {
  await ownerSignedIn(ctx);
  const { page } = ctx;
  await openSettingsTab(ctx, "backup");
  const tab = page.getByTestId("backup-tab");
  await tab.getByTestId("backup-settings").waitFor({ timeout: 10_000 });
  const before = await tab.getByTestId("backup-row").count();
  await tab.getByRole("button", { name: "Back up now" }).click();
  await tab.getByTestId("backup-message").filter({ hasText: "Backup saved:" }).waitFor({ timeout: 15_000 });
  await page.waitForFunction(
    (n) => document.querySelectorAll('[data-testid="backup-row"]').length > n, before, { timeout: 10_000 });
  assert.deepEqual(ctx.pageErrors, [], "the page threw");
}
