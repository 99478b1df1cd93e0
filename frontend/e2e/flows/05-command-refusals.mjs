// The three kinds of refusal reach the screen alike on every road: a command
// that answers 400 with its ApiError shows that error's text; a plain-text
// refusal (arguments that do not decode) and an unknown command (404) show
// the internal-error text. The sign-in screen's own call is the one refused:
// for the last two, the page's next `login` request is changed on its way
// out (its arguments spoiled, or its name), so the real back end answers it.
import assert from "node:assert/strict";
import { call } from "../shop.mjs";

const INTERNAL = "Something went wrong. Please try again; if it keeps happening, contact support.";

/** Changes the page's next request to `login` with `change(url, init)`; records the answer it got. */
async function spoilNextLogin(page, how) {
  await page.evaluate((kind) => {
    const original = window.fetch;
    window.__refusal = null;
    window.fetch = async (input, init) => {
      const url = String(input);
      if (!/\/login$/.test(url)) return original(input, init);
      window.fetch = original;
      const sent = kind === "unknown" ? url.replace(/\/login$/, "/login_from_nowhere") : url;
      const body = kind === "badArgs" ? JSON.stringify({ userId: "first", secret: 2468 }) : init.body;
      const response = await original(sent, { ...init, body });
      window.__refusal = { status: response.status, text: await response.clone().text() };
      return response;
    };
  }, how);
}

async function shownError(page) {
  const error = page.getByTestId("sign-in-error");
  await error.waitFor({ timeout: 15_000 });
  return (await error.textContent())?.trim();
}

export default async function commandRefusals(ctx) {
  const server = await ctx.fresh();
  const { page } = ctx;
  await page.goto(server.url);
  for (const cmd of ["app_status", "complete_setup", "login"]) {
    if (!(await ctx.commandServed(cmd))) ctx.skip(`this build does not serve ${cmd} yet`);
  }
  const status = (await call(page, "app_status")).body;
  const shop = Object.fromEntries(
    ["shopName", "ownerName", "branchName", "city", "address", "phone", "phone2", "email", "ntn", "gstNumber",
      "tagline", "footerText", "bankDetails"].map((k) => [k, ""]),
  );
  shop.shopName = "Refusal Mart";
  const done = await call(page, "complete_setup", {
    input: {
      region: status.region, paymentMethods: [], shop, logoDataUrl: null, industry: "general_store", modules: [],
      adminName: "Sana", adminUsername: "sana", adminAuthKind: "pin", adminSecret: "2468",
      invoice: {
        pageSize: "a5", invoicePrefix: "INV", gstEnabled: false, gstRateBp: 0, gstMode: "inclusive",
        serviceChargesEnabled: false, creditAllowed: true, sellZeroStock: true,
      },
      startingData: false,
    },
  });
  assert.equal(done.status, 200, `complete_setup answered ${done.status}: ${JSON.stringify(done.body)}`);
  await page.reload();
  await page.getByTestId("sign-in").waitFor({ timeout: 15_000 });

  const typePin = async (pin) => {
    await page.getByTestId("pin-0").click();
    await page.keyboard.type(pin);
  };

  // 400 with an ApiError: the error's own text.
  await typePin("9999");
  assert.equal(await shownError(page), "Wrong PIN or password.");

  // 400 with a plain-text refusal: the internal-error text.
  await spoilNextLogin(page, "badArgs");
  await typePin("2468");
  assert.equal(await shownError(page), INTERNAL);
  const badArgs = await page.evaluate(() => window.__refusal);
  assert.equal(badArgs?.status, 400, `the spoiled call was answered: ${JSON.stringify(badArgs)}`);
  assert.match(badArgs.text, /^invalid args\b/, "a plain-text refusal, not an ApiError");

  // 404 for an unknown name: the internal-error text.
  await spoilNextLogin(page, "unknown");
  await typePin("2468");
  await page.waitForFunction(() => window.__refusal !== null, null, { timeout: 15_000 });
  assert.equal(await shownError(page), INTERNAL);
  const unknown = await page.evaluate(() => window.__refusal);
  assert.equal(unknown.status, 404);

  // The channel is sound afterwards: the right PIN signs in.
  await typePin("2468");
  await page.getByTestId("main-layout").waitFor({ timeout: 15_000 });
  assert.deepEqual(ctx.pageErrors, [], "the page threw");
}
