// The About tab shows the running program's version and data folder, and
// the integrity check of a new shop reports a healthy database and an
// intact audit log.
import assert from "node:assert/strict";
import { mustCall, openSettingsTab, ownerSignedIn, readFacts } from "../shop.mjs";

export default async function about(ctx) {
  const server = await ownerSignedIn(ctx);
  const { page } = ctx;
  for (const name of ["about", "check_integrity"]) {
    if (!(await ctx.commandServed(name))) ctx.skip(`this build does not serve ${name} yet`);
  }
  const status = await mustCall(page, "app_status");
  assert.notEqual(status.appVersion, "", "the status carries the version");

  await openSettingsTab(ctx, "about");
  const tab = page.getByTestId("about-tab");
  await tab.getByRole("heading", { name: "Qalix" }).waitFor({ timeout: 10_000 });
  await tab.locator("dl.facts").waitFor({ timeout: 10_000 });
  const shown = await readFacts(tab);
  assert.equal(shown.Version, status.appVersion);
  assert.ok(shown["Data folder"].startsWith(server.dataDir), `the data folder is the server's: ${shown["Data folder"]}`);
  assert.match(shown["Database size"], /^\d+\.\d MB$/);
  assert.match(shown["Database version"], /^\d+$/);
  assert.equal(shown.Invoices, "0");

  const verify = tab.getByRole("button", { name: "Verify integrity" });
  await verify.click();
  const ok = tab.getByText(/^Database is healthy and the audit log is intact \(\d+ entries checked\)\.$/);
  await ok.waitFor({ timeout: 15_000 });
  const checked = Number(/\((\d+) entries/.exec(await ok.innerText())[1]);
  assert.ok(checked > 0, "setting the shop up and signing in wrote audit entries, and all were checked");
  assert.equal(await tab.locator(".alert-error").count(), 0, "no failure is shown");
  assert.equal(await verify.isDisabled(), false, "the button is free again once the check is done");
  assert.deepEqual(ctx.pageErrors, [], "the page threw");
}
