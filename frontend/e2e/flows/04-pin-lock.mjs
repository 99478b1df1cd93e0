// Signing in with a PIN, locking with Ctrl+L and signing in again; a wrong
// PIN shows its message and leaves the user chosen.
import assert from "node:assert/strict";
import { call } from "../shop.mjs";

/** Posts one command from the page; resolves to { status, body } with the body as text. */
async function command(page, name, args) {
  const r = await call(page, name, args);
  return { status: r.status, body: typeof r.body === "string" ? r.body : JSON.stringify(r.body) };
}

export default async function pinLock(ctx) {
  const server = await ctx.fresh();
  const { page } = ctx;
  await page.goto(server.url);
  for (const cmd of ["app_status", "complete_setup", "login"]) {
    if (!(await ctx.commandServed(cmd))) ctx.skip(`this build does not serve ${cmd} yet`);
  }
  // The shop is set up through the command itself; the wizard has its own flow.
  const status = JSON.parse((await command(page, "app_status", {})).body);
  const shop = Object.fromEntries(
    ["shopName", "ownerName", "branchName", "city", "address", "phone", "phone2", "email", "ntn", "gstNumber",
      "tagline", "footerText", "bankDetails"].map((k) => [k, ""]),
  );
  shop.shopName = "Corner Mart";
  const input = {
    region: status.region,
    paymentMethods: [],
    shop,
    logoDataUrl: null,
    industry: "general_store",
    modules: [],
    adminName: "Sana",
    adminUsername: "sana",
    adminAuthKind: "pin",
    adminSecret: "1357",
    invoice: {
      pageSize: "a5", invoicePrefix: "INV", gstEnabled: false, gstRateBp: 0, gstMode: "inclusive",
      serviceChargesEnabled: false, creditAllowed: true, sellZeroStock: true,
    },
    startingData: false,
    lead: { heardFrom: "", teamSize: "", systemLanguage: "en", screen: "1x1" },
  };
  const done = await command(page, "complete_setup", { input });
  assert.equal(done.status, 200, `complete_setup answered ${done.status}: ${done.body}`);
  await page.reload();

  await page.getByTestId("sign-in").waitFor({ timeout: 15_000 });
  await page.getByRole("heading", { name: "Corner Mart" }).waitFor();
  await page.getByTestId("pin-0").click();
  await page.keyboard.type("1357");
  await page.getByTestId("main-layout").waitFor({ timeout: 15_000 });

  await page.keyboard.press("Control+l");
  await page.getByTestId("sign-in").waitFor({ timeout: 15_000 });
  await page.getByText("Enter PIN for Sana").waitFor();

  // A wrong PIN: the catalogue's message, the boxes emptied, the user still chosen.
  await page.getByTestId("pin-0").click();
  await page.keyboard.type("9999");
  const error = page.getByTestId("sign-in-error");
  await error.waitFor({ timeout: 15_000 });
  assert.equal((await error.textContent())?.trim(), "Wrong PIN or password.");
  assert.equal(await page.getByTestId("pin-0").inputValue(), "");

  // Typing again clears the message; the right PIN signs in.
  await page.getByTestId("pin-0").click();
  await page.keyboard.type("1");
  assert.equal(await error.count(), 0, "the message stays while typing again");
  await page.keyboard.type("357");
  await page.getByTestId("main-layout").waitFor({ timeout: 15_000 });
  assert.deepEqual(ctx.pageErrors, [], "the page threw");
}
