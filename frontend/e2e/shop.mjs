// Shared steps of the settings flows: a fresh server with a shop that is set
// up through `complete_setup`, an owner signed in, and calls to the back end
// from the page itself: to "/ipc/<name>" on the page's origin in the browser,
// to the window's command channel "ipc://localhost/<name>" in the window.
import assert from "node:assert/strict";

export const OWNER = { name: "Flow Owner", username: "owner", secret: "1357" };

/** Posts one command from the page; resolves to { status, body }. */
export async function call(page, name, args = {}) {
  return page.evaluate(
    async ([n, a]) => {
      const url = location.protocol === "qalix:" ? `ipc://localhost/${encodeURIComponent(n)}` : `/ipc/${encodeURIComponent(n)}`;
      const r = await fetch(url, { method: "POST", body: JSON.stringify(a) });
      const text = await r.text();
      let body = text;
      try {
        body = text === "" ? null : JSON.parse(text);
      } catch {
        // plain-text answers stay text
      }
      return { status: r.status, body };
    },
    [name, args],
  );
}

/** Posts one command and throws unless it answers 200. */
export async function mustCall(page, name, args = {}) {
  const r = await call(page, name, args);
  if (r.status !== 200) throw new Error(`${name}: ${r.status} ${JSON.stringify(r.body)}`);
  return r.body;
}

const region = {
  countryCode: "PK", currencyCode: "PKR", currencySymbol: "Rs.", symbolAfter: false, symbolSpace: true,
  moneyDecimals: 0, numberFormat: "comma_dot", dateFormat: "DD-MM-YYYY", timezone: "Asia/Karachi",
  taxName: "GST", taxInvoiceTitle: "Sales Tax Invoice", taxIdLabel: "NTN", taxRegLabel: "GST no.",
  idDocLabel: "CNIC", cashDenominations: [500000, 100000, 50000, 10000, 5000, 2000, 1000, 500, 200, 100],
};

/**
 * Starts an empty server, sets the shop up (an oil-change shop unless
 * `industry` names another) and signs the owner in, then opens the page on
 * `hash` (default the home screen). Skips the flow when the build does not
 * serve the commands this needs yet.
 */
export async function ownerSignedIn(ctx, hash = "#/", { industry = "oil_change" } = {}) {
  const server = await ctx.fresh();
  const { page } = ctx;
  await page.goto(server.url);
  for (const name of ["complete_setup", "login", "app_status"]) {
    if (!(await ctx.commandServed(name))) ctx.skip(`this build does not serve ${name} yet, so no shop can be set up`);
  }
  const done = await mustCall(page, "complete_setup", {
    input: {
      shop: {
        shopName: "Flow Shop", ownerName: OWNER.name, branchName: "", city: "Lahore", address: "", phone: "",
        phone2: "", email: "", ntn: "", gstNumber: "", tagline: "", footerText: "", bankDetails: "",
      },
      logoDataUrl: null,
      industry,
      modules: [],
      adminName: OWNER.name,
      adminUsername: OWNER.username,
      adminAuthKind: "pin",
      adminSecret: OWNER.secret,
      invoice: {
        pageSize: "a5", invoicePrefix: "INV", gstEnabled: false, gstRateBp: 0, gstMode: "inclusive",
        serviceChargesEnabled: false, creditAllowed: false, sellZeroStock: true,
      },
      startingData: false,
      region,
      paymentMethods: [],
    },
  });
  await mustCall(page, "login", { userId: done.adminUserId, secret: OWNER.secret });
  await page.goto(new URL(hash, page.url()).href);
  await page.reload();
  return server;
}

/** Opens the settings page on one tab, or skips when this build has no such tab. */
export async function openSettingsTab(ctx, tab) {
  const { page } = ctx;
  await page.getByRole("link", { name: "Settings" }).click();
  await page.getByTestId("settings").waitFor({ timeout: 15_000 });
  const button = page.getByTestId(`settings-tab-${tab}`);
  if ((await button.count()) === 0) ctx.skip(`the settings page of this build has no ${tab} tab yet`);
  await button.click();
}

/** The label → value pairs of a facts list (`dl.facts`, one `div` with `dt` and `dd` a fact) inside `scope`. */
export async function readFacts(scope) {
  const out = {};
  for (const row of await scope.locator("dl.facts > div").all()) {
    out[(await row.locator("dt").innerText()).trim()] = (await row.locator("dd").innerText()).trim();
  }
  return out;
}

/**
 * Starts an empty server, sets a general store up with one owner ("Sana",
 * PIN 2468) and opens the sign-in screen. Skips the flow when the build does
 * not serve the commands this needs yet.
 */
export async function shopAtSignIn(ctx) {
  const server = await ctx.fresh();
  const { page } = ctx;
  await page.goto(server.url);
  for (const cmd of ["app_status", "complete_setup", "login"]) {
    if (!(await ctx.commandServed(cmd))) ctx.skip(`this build does not serve ${cmd} yet`);
  }
  const status = await mustCall(page, "app_status");
  const shop = Object.fromEntries(
    ["shopName", "ownerName", "branchName", "city", "address", "phone", "phone2", "email", "ntn", "gstNumber",
      "tagline", "footerText", "bankDetails"].map((k) => [k, ""]),
  );
  shop.shopName = "Refusal Mart";
  await mustCall(page, "complete_setup", {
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
  await page.reload();
  await page.getByTestId("sign-in").waitFor({ timeout: 15_000 });
  return server;
}

/** Types a PIN into the sign-in screen's boxes. */
export async function typePin(page, pin) {
  await page.getByTestId("pin-0").click();
  await page.keyboard.type(pin);
}

/** Signs `user` ({name, id}) in on the sign-in screen, choosing them first when another is offered. */
export async function signInAs(page, user, pin) {
  await page.getByTestId("sign-in").waitFor({ timeout: 15_000 });
  const entryFor = page.getByText(`Enter PIN for ${user.name}`);
  await page.waitForFunction(() => document.querySelector('[data-testid="user-choice"], [data-testid="sign-in-entry"]'),
    null, { timeout: 10_000 });
  if ((await entryFor.count()) === 0) {
    if ((await page.getByTestId("switch-user").count()) > 0) await page.getByTestId("switch-user").click();
    await page.getByTestId(`user-${user.id}`).click();
    await entryFor.waitFor({ timeout: 10_000 });
  }
  await typePin(page, pin);
  await page.getByTestId("main-layout").waitFor({ timeout: 15_000 });
}

/** Locks the program with Ctrl+L: the sign-in screen comes up. */
export async function lockWithKeys(page) {
  await page.keyboard.press("Control+l");
  await page.getByTestId("sign-in").waitFor({ timeout: 15_000 });
}

/** The names under which the page keeps drafts of user `userId` in its storage. */
export const keptDraftsOf = (page, userId) => page.evaluate((id) =>
  Object.keys(localStorage).filter((k) => /^qalix\.[A-Za-z]+\.\d+$/.test(k) && k.endsWith(`.${id}`)).sort(), userId);

/** A customer `name` saved through the commands, with a car `regNo`; answers the customer. */
export async function customerWithCar(page, name, regNo, car = { make: "Toyota", model: "Corolla" }) {
  const customer = await mustCall(page, "save_customer", {
    id: null,
    input: {
      kind: "individual", name, companyName: "", phone: "", phone2: "", email: "", address: "", area: "", city: "",
      cnic: "", ntn: "", gstNumber: "", salesPersonId: null, discountKind: "none", maxDiscountValue: 0,
      creditLimitPaisa: null, notes: "", isActive: true,
    },
  });
  await mustCall(page, "save_vehicle", {
    id: null,
    input: { customerId: customer.id, regNo, vehicleType: "car", ...car, color: "", notes: "", isActive: true },
  });
  return customer;
}

/** The sign-in screen's error text, once shown. */
export async function signInError(page) {
  const error = page.getByTestId("sign-in-error");
  await error.waitFor({ timeout: 15_000 });
  return (await error.textContent())?.trim();
}

/**
 * Changes the page's next request to `login` on its way out, so that the real
 * back end refuses it: "badArgs" sends arguments that do not decode,
 * "unknown" sends it under a name that is no command. The answer it got is
 * kept in window.__refusal ({status, text}).
 */
export async function spoilNextLogin(page, how) {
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

/** The internal-error text every refusal that is not an ApiError shows. */
export const INTERNAL_ERROR_TEXT =
  "Something went wrong. Please try again; if it keeps happening, contact support.";

/** Switches the business modules `on` (through `set_module`) and opens the products page on its tab `tab`. */
export async function openProducts(ctx, tab = "products", on = []) {
  const { page } = ctx;
  for (const module of on) await mustCall(page, "set_module", { module, enabled: true });
  // The reload brings the new modules into the status; the navigation entry
  // then opens the page (an address typed just before the reload can lose
  // the race with a page that is still starting on a busy machine).
  await page.reload();
  await page.locator('nav a[href$="#/products"]').click();
  await page.getByTestId("products-page").waitFor({ timeout: 15_000 });
  await page.getByTestId(`products-tab-${tab}`).click();
}

/**
 * Adds a product through the products page's form (open on its list): each
 * box of `fields` (by its name: name, code, retailPrice, reorder, …) takes
 * its text, and the form is saved and gone.
 */
export async function addProductByForm(page, fields) {
  await page.getByTestId("add-product").click();
  const form = page.getByTestId("product-form");
  for (const [name, text] of Object.entries(fields)) await form.locator(`input[name="${name}"]`).fill(text);
  await form.getByRole("button", { name: "Save" }).click();
  await form.waitFor({ state: "detached", timeout: 10_000 });
}

/**
 * Answers the window shell's open and save dialogs with `path` instead of a
 * person (the call is caught on its way out of the page); what the page
 * asked each dialog for is kept in window.__dialogs ({url, args}).
 */
export async function answerDialogs(page, path) {
  await page.evaluate((chosen) => {
    const original = window.fetch;
    window.__dialogs = [];
    window.fetch = async (input, init) => {
      const url = String(input);
      if (!/plugin%3Adialog%7C(open|save)$/.test(url)) return original(input, init);
      window.__dialogs.push({ url, args: JSON.parse(init.body) });
      return new Response(JSON.stringify(chosen), { status: 200 });
    };
  }, path);
}

/** The box's value once it reads `want` (a text, or a test of the text), or its
 *  last value after `timeout` ms: a form may clear itself a moment after the
 *  list shows what it saved, and a box may follow another's change a frame later. */
export async function settledValue(box, want, timeout = 10_000) {
  const until = Date.now() + timeout;
  const wanted = typeof want === "function" ? want : (value) => value === want;
  for (;;) {
    const value = await box.inputValue();
    if (wanted(value) || Date.now() > until) return value;
    await new Promise((r) => setTimeout(r, 50));
  }
}

/**
 * Waits until nothing matches `locator`: for an element the step before takes
 * away (it stood there before that step, so reading its absence at once could
 * read the page before the step's effect); fails saying `what` when it stays.
 */
export async function gone(locator, what, timeout = 10_000) {
  await locator.waitFor({ state: "detached", timeout }).catch((e) => assert.fail(`${what} (${e.message})`));
}

/**
 * Picks `name` in the open customer picker with Enter. The picker answers
 * each pause in the typing, so an option shown soon after typing may be a
 * part-typed search's (its first row another customer); Enter is pressed
 * once the first option is the one wanted.
 */
export async function pickCustomer(page, name) {
  await page.getByTestId("customer-search").fill(name);
  await page.getByTestId("customer-picker").getByRole("option").first().filter({ hasText: name })
    .waitFor({ timeout: 10_000 });
  await page.keyboard.press("Enter");
}

/**
 * Types `text` into the search box `box`, from a search that finds nothing
 * (`nothing` is the list's "Nothing found." note). A list keeps the rows it
 * shows until its next answer comes, so a row looked for straight after
 * typing may be the unsearched list's, shown before the search answered and
 * moved or drawn anew when it does (a click aimed at it then lands elsewhere);
 * after this, the rows shown are the search's own.
 */
export async function searchFromNothing(box, nothing, text) {
  await box.fill("no such thing anywhere");
  await nothing.waitFor({ timeout: 10_000 });
  await box.fill(text);
}
