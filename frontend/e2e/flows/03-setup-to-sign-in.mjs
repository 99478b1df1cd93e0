// A new spare-parts shop goes through every step of the setup wizard, sees
// the owner's recovery code once and signs in as the new owner; the owner
// renames the shop in Settings → Shop, sees the new name in the header, and
// Ctrl+L locks.
import assert from "node:assert/strict";
import { openSettingsTab } from "../shop.mjs";

export default async function setupToSignIn(ctx) {
  const server = await ctx.fresh();
  const { page } = ctx;
  await page.goto(server.url);
  for (const cmd of ["app_status", "industry_catalog", "complete_setup"]) {
    if (!(await ctx.commandServed(cmd))) ctx.skip(`this build does not serve ${cmd} yet`);
  }
  const next = () => page.getByTestId("setup-next").click();
  const step = (name) => page.getByTestId(`setup-step-${name}`).waitFor({ timeout: 15_000 });

  await step("region");
  await next();

  await step("shop");
  await next(); // the shop name is required: the wizard stays
  await page.getByText("Required").first().waitFor();
  await page.getByTestId("shop-shopName").fill("Raza Auto Parts");
  await page.getByTestId("shop-city").fill("Lahore");
  await next();

  await step("business");
  await page.getByTestId("industry-spare_parts").click();
  await next();

  await step("modules");
  await next();

  await step("admin");
  await page.getByTestId("admin-name").fill("Imran Raza");
  await page.getByTestId("admin-username").fill(" Imran ");
  await page.getByTestId("admin-secret").fill("2468");
  await page.getByTestId("admin-secret-confirm").fill("2469");
  await next();
  await page.getByText("The PINs do not match").waitFor();
  await page.getByTestId("admin-secret-confirm").fill("2468");
  await next();

  await step("invoice");
  await next();

  await step("data");
  await next(); // Finish setup

  const code = (await page.getByTestId("recovery-code").textContent({ timeout: 15_000 })) ?? "";
  assert.equal(code.replace(/[^A-Za-z0-9]/g, "").length, 12, `recovery code shown: ${code}`);
  const start = page.getByTestId("start-app");
  assert.equal(await start.isDisabled(), true, "start is enabled before the code is acknowledged");
  await page.getByTestId("recovery-ack").check();
  await start.click();

  // One user: the PIN entry for the owner is shown at once, no user choice.
  await page.getByTestId("sign-in").waitFor({ timeout: 15_000 });
  await page.getByText("Enter PIN for Imran Raza").waitFor();
  assert.equal(await page.getByTestId("switch-user").count(), 0, "a single user offers a change of user");
  await page.getByTestId("pin-0").click();
  await page.keyboard.type("2468");
  await page.getByTestId("main-layout").waitFor({ timeout: 15_000 });

  const header = page.locator(".app-header .shop-name");
  assert.equal(await header.textContent(), "Raza Auto Parts");
  await openSettingsTab(ctx, "shop");
  const tab = page.getByTestId("shop-tab");
  await tab.locator('[name="shopName"]').fill("Raza Motors");
  await tab.getByRole("button", { name: "Save" }).click();
  await tab.getByText("Saved", { exact: true }).waitFor({ timeout: 10_000 });
  await page.waitForFunction(() => document.querySelector(".app-header .shop-name")?.textContent === "Raza Motors",
    null, { timeout: 10_000 });

  await page.keyboard.press("Control+l");
  await page.getByTestId("sign-in").waitFor({ timeout: 15_000 });
  await page.getByText("Enter PIN for Imran Raza").waitFor();
  assert.deepEqual(ctx.pageErrors, [], "the page threw");
}
