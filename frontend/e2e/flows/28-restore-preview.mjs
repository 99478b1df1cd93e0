// Restoring from a file: a backup is made, the shop changes after it, and the
// restore preview of that file shows the file's counts, not today's data.
//
// The open dialog is the window shell's own chooser, which no test can click
// (and which the loopback bridge does not have): the flow answers that one
// call itself, in the page, as the chooser would (the chosen path, or null
// when cancelled). All other calls reach the real program.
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

/**
 * Answers the page's open-dialog calls with `window.__dialogAnswer` and keeps
 * the argument objects they carried in `window.__dialogAsked`.
 */
async function fakeOpenDialog(page) {
  await page.evaluate((name) => {
    const original = window.fetch;
    window.__dialogAnswer = null;
    window.__dialogAsked = [];
    window.fetch = async (input, init) => {
      const url = String(input);
      if (!url.endsWith(`/${encodeURIComponent(name)}`)) return original(input, init);
      window.__dialogAsked.push(JSON.parse(init?.body ?? "{}"));
      return new Response(JSON.stringify(window.__dialogAnswer), { status: 200 });
    };
  }, OPEN_DIALOG);
  return {
    choose: (path) => page.evaluate((p) => {
      window.__dialogAnswer = p;
    }, path),
    asked: () => page.evaluate(() => window.__dialogAsked),
  };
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

  const chooser = await fakeOpenDialog(page);

  // A cancelled chooser: nothing runs, no message, no dialog.
  await tab.getByRole("button", { name: "Restore from a file…" }).click();
  await page.waitForFunction(() => window.__dialogAsked.length > 0, null, { timeout: 10_000 });
  await expectQuiet(page, tab);
  let asked = await chooser.asked();
  assert.equal(asked.length, 1, "the open dialog was asked once");
  assert.deepEqual(asked[0].options, {
    directory: false, multiple: false, filters: [{ name: "Backup", extensions: ["db"] }],
  });

  // The backup file chosen: the preview shows what that file holds.
  await chooser.choose(path);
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
  // The word typed asks before Cancel throws it away.
  await dialog.getByRole("button", { name: "Cancel" }).click();
  await page.getByTestId("discard-question").getByRole("button", { name: "Discard changes" }).click();
  await dialog.waitFor({ state: "detached" });

  // The same file from the list of backups, without the chooser: the same counts.
  const fileName = path.split("/").pop();
  await tab.getByTestId("backup-row").filter({ hasText: fileName }).getByRole("button", { name: "Restore…" }).click();
  await dialog.waitFor({ timeout: 15_000 });
  const listed = await readFacts(dialog);
  assert.equal(listed.Products, "2");
  assert.equal(listed.Shop, "Flow Shop");
  asked = await chooser.asked();
  assert.equal(asked.length, 2, "the list's button asks no chooser");
  await page.keyboard.press("Escape");
  await dialog.waitFor({ state: "detached" });
  assert.deepEqual(ctx.pageErrors, [], "the page threw");
}

/** No restore dialog and no message, after the page has had time to act on the answer. */
async function expectQuiet(page, tab) {
  await page.waitForTimeout(300);
  assert.equal(await page.getByTestId("restore-dialog").count(), 0, "a cancelled chooser opens no dialog");
  assert.equal(await tab.getByTestId("backup-message").count(), 1, "the backup message stays as it was");
  assert.match(await tab.getByTestId("backup-message").innerText(), /^Backup saved:/);
}
