// Restoring from a file: a backup is made, the shop changes after it, and the
// restore preview of that file shows the file's counts, not today's data.
//
// The loopback bridge has no window shell, so "plugin:dialog|open" is not a
// command it serves; the flow answers that one call itself, as the desktop
// window's open dialog would (the chosen path, or null when cancelled). All
// other calls reach the real program.
import assert from "node:assert/strict";
import { mustCall, openSettingsTab, ownerSignedIn, readFacts } from "../shop.mjs";

const OPEN_DIALOG = "plugin:dialog|open";

function product(name) {
  return {
    kind: "stock", name, name2: "", code: "", barcode: "", details: "", retailPricePaisa: 150000, costPaisa: 120000,
    reorderPointMilli: 0, autoReorder: false, commissionKind: "inherit", commissionValue: 0, isSerialized: false,
    hasBatches: false, warrantyMonths: 0, rackLocation: "", oilGrade: "", isActive: true, attributes: [],
    partNumbers: [], fitments: [], packagePrices: [],
  };
}

async function addProduct(page, name) {
  await mustCall(page, "save_product", { id: null, input: { data: product(name), image: { kind: "keep" } } });
}

/** Answers the open dialog with `answer()` and records the options the page asked with. */
async function fakeOpenDialog(page, answer) {
  const asked = [];
  await page.route(
    (url) => decodeURIComponent(url.pathname) === `/ipc/${OPEN_DIALOG}`,
    async (route) => {
      asked.push(JSON.parse(route.request().postData() ?? "{}"));
      await route.fulfill({ status: 200, contentType: "application/json", body: JSON.stringify(answer()) });
    },
  );
  return asked;
}

export default async function restorePreview(ctx) {
  await ownerSignedIn(ctx);
  const { page } = ctx;
  for (const name of ["save_product", "backup_now", "restore_preview"]) {
    if (!(await ctx.commandServed(name))) ctx.skip(`this build does not serve ${name} yet`);
  }
  await addProduct(page, "Engine Oil 5W-30");
  await addProduct(page, "Oil Filter");

  await openSettingsTab(ctx, "backup");
  const tab = page.getByTestId("backup-tab");
  await tab.getByTestId("backup-settings").waitFor({ timeout: 10_000 });
  const message = tab.getByTestId("backup-message");
  await tab.getByRole("button", { name: "Back up now" }).click();
  await message.filter({ hasText: "Backup saved:" }).waitFor({ timeout: 15_000 });
  const path = (await message.innerText()).replace(/^Backup saved:\s*/, "").trim();
  assert.match(path, /\.db$/, `the saved path names a database file: ${path}`);

  // After the backup the live shop has a third product; the file keeps two.
  await addProduct(page, "Air Filter");

  let chosen = null;
  const asked = await fakeOpenDialog(page, () => chosen);

  // A cancelled chooser: nothing runs, no message, no dialog.
  await tab.getByRole("button", { name: "Restore from a file…" }).click();
  await until(() => asked.length > 0, "the open dialog is asked");
  await expectQuiet(page, tab);
  assert.equal(asked.length, 1, "the open dialog was asked once");
  assert.deepEqual(asked[0].options, {
    directory: false, multiple: false, filters: [{ name: "Backup", extensions: ["db"] }],
  });

  // The backup file chosen: the preview shows what that file holds.
  chosen = path;
  await tab.getByRole("button", { name: "Restore from a file…" }).click();
  const dialog = page.getByTestId("restore-dialog");
  await dialog.waitFor({ timeout: 15_000 });
  const shown = await readFacts(dialog);
  assert.equal(shown.Shop, "Flow Shop");
  assert.equal(shown.Products, "2", "the file's products, not the three of today");
  assert.equal(shown.Customers, "0");
  assert.equal(shown.Invoices, "0");
  assert.equal(shown["Invoices from"], "—");
  assert.equal(shown["Last invoice"], "—");
  assert.equal(await message.count(), 0, "a preview leaves no message under the action row");

  const confirm = dialog.getByRole("button", { name: "Restore and restart" });
  const typed = dialog.getByLabel("Type RESTORE to confirm");
  assert.equal(await confirm.isDisabled(), true);
  await typed.fill("RESTORED");
  assert.equal(await confirm.isDisabled(), true, "RESTORED does not confirm");
  await typed.fill(" restore ");
  assert.equal(await confirm.isDisabled(), false, "' restore ' confirms");
  await dialog.getByRole("button", { name: "Cancel" }).click();
  await dialog.waitFor({ state: "detached" });

  // The same file from the list of backups, without the chooser: the same counts.
  const fileName = path.split("/").pop();
  await tab.getByTestId("backup-row").filter({ hasText: fileName }).getByRole("button", { name: "Restore…" }).click();
  await dialog.waitFor({ timeout: 15_000 });
  const listed = await readFacts(dialog);
  assert.equal(listed.Products, "2");
  assert.equal(listed.Shop, "Flow Shop");
  assert.equal(asked.length, 2, "the list's button asks no chooser");
  await page.keyboard.press("Escape");
  await dialog.waitFor({ state: "detached" });
  assert.deepEqual(ctx.pageErrors, [], "the page threw");
}

/** Resolves once `done()` holds (polled every 50 ms), or fails after 10 s. */
async function until(done, what) {
  for (const end = Date.now() + 10_000; !done(); ) {
    if (Date.now() > end) throw new Error(`timed out: ${what}`);
    await new Promise((r) => setTimeout(r, 50));
  }
}

/** No restore dialog and no message, after the page has had time to act on the answer. */
async function expectQuiet(page, tab) {
  await page.waitForTimeout(300);
  assert.equal(await page.getByTestId("restore-dialog").count(), 0, "a cancelled chooser opens no dialog");
  assert.equal(await tab.getByTestId("backup-message").count(), 1, "the backup message stays as it was");
  assert.match(await tab.getByTestId("backup-message").innerText(), /^Backup saved:/);
}
