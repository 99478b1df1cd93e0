// The owner renames the shop and sets a branch: the header follows at once.
// An empty idle-lock field is refused keeping what was typed; a logo over
// 512 KB is refused on the page, a small one is stored.
import assert from "node:assert/strict";
import { mustCall, openSettingsTab, ownerSignedIn } from "../shop.mjs";

// A 1×1 PNG.
const PNG = Buffer.from(
  "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNkYPhfDwAChwGA60e6kgAAAABJRU5ErkJggg==",
  "base64",
);

export default async function settingsShop(ctx) {
  await ownerSignedIn(ctx);
  const { page } = ctx;
  if (!(await ctx.commandServed("save_shop_profile"))) ctx.skip("this build does not serve save_shop_profile yet");
  const header = page.locator(".app-header .shop-name");
  assert.equal(await header.textContent(), "Flow Shop");
  await openSettingsTab(ctx, "shop");
  const tab = page.getByTestId("shop-tab");
  await tab.waitFor({ timeout: 15_000 });
  const field = (name) => tab.locator(`[name="${name}"]`);
  assert.equal(await field("shopName").inputValue(), "Flow Shop");
  assert.equal(await field("city").inputValue(), "Lahore");

  // Refused by the back end: the entries stay as typed.
  await field("shopName").fill("Renamed Shop");
  await field("branchName").fill("Gulberg");
  await field("idleLockMinutes").fill("");
  await tab.getByRole("button", { name: "Save" }).click();
  await tab.getByText("Choose between 1 and 240 minutes.").waitFor({ timeout: 10_000 });
  assert.equal(await field("shopName").inputValue(), "Renamed Shop");
  assert.equal(await header.textContent(), "Flow Shop", "nothing was saved");

  // A logo over 512 KB never reaches the back end.
  await field("logo").setInputFiles({ name: "big.png", mimeType: "image/png", buffer: Buffer.alloc(600 * 1024) });
  await tab.getByText("The image is larger than 512 KB.").waitFor({ timeout: 5_000 });
  await field("logo").setInputFiles({ name: "logo.png", mimeType: "image/png", buffer: PNG });
  await tab.getByTestId("logo-preview").waitFor({ timeout: 5_000 });

  await field("idleLockMinutes").fill("2a0");
  assert.equal(await field("idleLockMinutes").inputValue(), "20", "the minutes keep digits only");
  await tab.getByRole("button", { name: "Save" }).click();
  await tab.getByText("Saved", { exact: true }).waitFor({ timeout: 10_000 });
  await page.waitForFunction(() => document.querySelector(".app-header .shop-name")?.textContent === "Renamed Shop · Gulberg",
    null, { timeout: 10_000 });

  const stored = await mustCall(page, "shop_profile");
  assert.equal(stored.profile.shopName, "Renamed Shop");
  assert.equal(stored.profile.branchName, "Gulberg");
  assert.equal(stored.idleLockMinutes, 20);
  assert.equal(stored.logoDataUrl, `data:image/png;base64,${PNG.toString("base64")}`);
  const status = await mustCall(page, "app_status");
  assert.equal(status.idleLockMinutes, 20);

  // Remove takes the logo away on the next save.
  await tab.getByRole("button", { name: "Remove logo" }).click();
  await tab.getByRole("button", { name: "Save" }).click();
  await tab.getByText("Saved", { exact: true }).waitFor({ timeout: 10_000 });
  assert.equal((await mustCall(page, "shop_profile")).logoDataUrl, null);
  assert.deepEqual(ctx.pageErrors, [], "the page threw");
}
