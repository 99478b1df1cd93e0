// The owner switches on job cards in the business profile tab: the
// requirements come on with it and the navigation shows "Job cards".
import assert from "node:assert/strict";
import { mustCall, openSettingsTab, ownerSignedIn } from "../shop.mjs";

export default async function settingsBusiness(ctx) {
  await ownerSignedIn(ctx);
  const { page } = ctx;
  assert.equal(await page.getByRole("link", { name: "Job cards" }).count(), 0, "no job cards before the switch");
  await openSettingsTab(ctx, "business");
  const tab = page.getByTestId("business-tab");
  await tab.getByTestId("current-industry").filter({ hasText: "Oil change / lube shop" }).waitFor({ timeout: 10_000 });
  const switches = tab.getByTestId("business-modules");
  await switches.getByTestId("module-job_cards").check();
  await page.getByRole("link", { name: "Job cards" }).waitFor({ timeout: 10_000 });
  for (const id of ["vehicles", "services", "job_cards"]) {
    assert.equal(await switches.getByTestId(`module-${id}`).isChecked(), true, `${id} shows on`);
  }
  const view = await mustCall(page, "business_profile");
  const on = view.modules.filter((m) => m.enabled).map((m) => m.id);
  assert.deepEqual(on, ["vehicles", "services", "job_cards"]);

  // Switching vehicles off takes job cards with it, and the entry goes.
  await switches.getByTestId("module-vehicles").uncheck();
  await page.getByRole("link", { name: "Job cards" }).waitFor({ state: "detached", timeout: 10_000 });
  assert.equal(await switches.getByTestId("module-job_cards").isChecked(), false);
  assert.equal(await switches.getByTestId("module-services").isChecked(), true);
  assert.deepEqual(ctx.pageErrors, [], "the page threw");
}
