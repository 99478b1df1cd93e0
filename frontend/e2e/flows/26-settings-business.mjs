// The owner switches on job cards in the business profile tab: the
// requirements come on with it and the navigation shows "Job cards".
import assert from "node:assert/strict";
import { mustCall, openSettingsTab, ownerSignedIn } from "../shop.mjs";

export default async function settingsBusiness(ctx) {
  await ownerSignedIn(ctx);
  const { page } = ctx;
  await page.getByRole("navigation").waitFor({ timeout: 15_000 });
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

  // Change the business type: the preview names what changes, the change applies the switches as shown.
  await tab.getByRole("button", { name: "Change business type…" }).click();
  const dialog = page.getByTestId("industry-change-dialog");
  assert.equal(await dialog.getByTestId("change-to-oil_change").isDisabled(), true, "the current type is not offered");
  await dialog.getByTestId("change-to-car_wash").click();
  await dialog.getByText("What will change").waitFor({ timeout: 10_000 });
  assert.match(await dialog.getByTestId("change-line").innerText(), /Oil change \/ lube shop → Car wash and detailing/);
  await dialog.getByTestId("module-job_cards").check();
  await dialog.getByRole("button", { name: "Change business type", exact: true }).click();
  await dialog.waitFor({ state: "detached", timeout: 10_000 });
  await tab.getByTestId("current-industry").filter({ hasText: "Car wash and detailing" }).waitFor({ timeout: 10_000 });
  await page.getByRole("link", { name: "Job cards" }).waitFor({ timeout: 10_000 });
  const after = await mustCall(page, "business_profile");
  assert.equal(after.industry, "car_wash");
  assert.ok(after.modules.find((m) => m.id === "job_cards").enabled, "the switch set in the preview was applied");
  assert.deepEqual(ctx.pageErrors, [], "the page threw");
}
