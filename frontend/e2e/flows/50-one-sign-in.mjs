// One sign-in for every tab of the browser. A lock in tab B locks tab A; the
// owner signing in in A brings B to the owner; a cashier signing in in B
// brings A to the cashier without A being touched, and A asks nothing in
// between but the status. A third tab that hears none of this (its messages
// are lost) still shows the owner with the owner's bill: its save is refused,
// nothing is booked, the tab follows to the cashier and the owner's bill
// stays kept for the owner. A bill saved in A is the cashier's. Last, with
// the idle lock at one minute, typing in A keeps A and B open well past the
// minute, and once nobody types both lock. The window shows one page, so on
// the window road only what every page holds to is checked: a call that
// names another user than the signed-in one is refused through the window's
// channel too, and one naming the signed-in user runs.
import assert from "node:assert/strict";
import { needSalesCommands, scan, stockItem, totalIs } from "../sales.mjs";
import { keptDraftsOf, lockWithKeys, mustCall, OWNER, ownerSignedIn, signInAs } from "../shop.mjs";

const SHOWN = "qalix-shown-user";

/**
 * Listens in `tab` on the channel the tabs share, for the next news of
 * activity from another tab; `heard(tab)` then waits for it. The program's
 * own listener in that tab opened the channel first, so it has the news by
 * the time this one does.
 */
const listenForActivity = (tab) => tab.evaluate(() => {
  window.__activityHeard = new Promise((resolve) => {
    const channel = new BroadcastChannel("qalix.session");
    channel.onmessage = (e) => {
      if (e.data?.kind !== "activity") return;
      channel.close();
      resolve(true);
    };
  });
});
async function heard(tab) {
  let timer;
  const late = new Promise((_, reject) => {
    timer = setTimeout(() => reject(new Error("no news of the activity reached the other tab within 15 s")), 15_000);
  });
  try {
    await Promise.race([tab.evaluate(() => window.__activityHeard), late]);
  } finally {
    clearTimeout(timer);
  }
}

/** Who the tab's account menu shows. */
const menuName = (page) => page.getByTestId("user-menu").innerText();

async function shows(page, name) {
  await page.getByTestId("user-menu").filter({ hasText: name }).waitFor({ timeout: 15_000 });
}

/** Another tab of the same browser on the counter, signed in as whoever is. */
async function openTab(ctx, errors, { deaf = false } = {}) {
  const tab = await ctx.context.newPage();
  tab.on("pageerror", (e) => errors.push(e.message));
  if (deaf) {
    // A tab whose messages from the other tabs never arrive.
    await tab.addInitScript(() => {
      window.BroadcastChannel = undefined;
      const add = window.addEventListener;
      window.addEventListener = function (type, ...rest) {
        if (type !== "storage") add.call(this, type, ...rest);
      };
    });
  }
  await tab.goto(new URL("#/pos", ctx.page.url()).href);
  await tab.getByTestId("item-search").waitFor({ timeout: 15_000 });
  return tab;
}

/** The answer to ping_activity from a page that names `claim` as the user it shows: [status, body]. */
function pingNaming(page, claim) {
  return page.evaluate(async ([shown]) => {
    const url = location.protocol === "qalix:" ? "ipc://localhost/ping_activity" : "/ipc/ping_activity";
    const r = await fetch(url, { method: "POST", body: "{}", headers: { "Qalix-Shown-User": shown } });
    return [r.status, await r.text()];
  }, [String(claim)]);
}

async function windowNamesItsUser(ctx) {
  await ownerSignedIn(ctx);
  const id = (await mustCall(ctx.page, "app_status")).session.id;
  const [status, body] = await pingNaming(ctx.page, id + 1);
  assert.equal(status, 400);
  assert.deepEqual(JSON.parse(body), { code: "session_changed", messageKey: "errors.sessionChanged" });
  assert.equal((await pingNaming(ctx.page, id))[0], 200);
  await ctx.page.getByTestId("main-layout").waitFor({ timeout: 15_000 });
}

export default async function oneSignIn(ctx) {
  if (ctx.road === "window") return windowNamesItsUser(ctx);
  await ctx.context.clock.install();
  await ownerSignedIn(ctx, "#/pos");
  const a = ctx.page;
  await needSalesCommands(ctx, ["create_user", "save_product", "search_products", "save_invoice", "list_invoices",
    "save_shop_profile", "shop_profile"]);
  const owner = { ...OWNER, id: (await mustCall(a, "app_status")).session.id };
  const users = await mustCall(a, "create_user", {
    input: { name: "Usman", username: "usman", role: "cashier", authKind: "pin", secret: "8642" },
  });
  const usman = { name: "Usman", id: users.find((u) => u.username === "usman").id };
  await stockItem(a, "Tab Tea", "TTEA", 6_000);
  const { profile } = await mustCall(a, "shop_profile");
  await mustCall(a, "save_shop_profile", { input: { profile, logo: { kind: "keep" }, idleLockMinutes: 1 } });
  await a.reload();
  await a.getByTestId("item-search").waitFor({ timeout: 15_000 });

  const errors = [];
  const b = await openTab(ctx, errors);
  const c = await openTab(ctx, errors, { deaf: true });
  assert.match(await menuName(b), /Flow Owner/);

  // The owner's bill in the deaf tab.
  await scan(c, "TTEA");
  await c.getByTestId("pos-line").first().waitFor({ timeout: 15_000 });
  await totalIs(c, "60");

  // A lock in B locks A.
  await b.bringToFront();
  await lockWithKeys(b);
  await a.getByTestId("sign-in").waitFor({ timeout: 15_000 });

  // The owner signs in in A: B shows the owner.
  await a.bringToFront();
  await signInAs(a, owner, owner.secret);
  await shows(b, "Flow Owner");

  // B locks, and the cashier signs in in B: A shows the cashier untouched,
  // having asked nothing but the status while it did not show the cashier.
  await b.bringToFront();
  await lockWithKeys(b);
  await a.getByTestId("sign-in").waitFor({ timeout: 15_000 });
  const sentByA = [];
  a.on("request", (r) => {
    if (new URL(r.url()).pathname.startsWith("/ipc/")) sentByA.push([new URL(r.url()).pathname.slice(5), r.headers()[SHOWN]]);
  });
  await signInAs(b, usman, "8642");
  await shows(a, "Usman");
  assert.ok(sentByA.length > 0, "A read the status");
  for (const [name, claim] of sentByA) {
    assert.ok(claim === String(usman.id) || (claim === "0" && name === "app_status"),
      `A sent ${name} showing user ${claim} before it showed the cashier`);
  }

  // The deaf tab still shows the owner with the owner's bill. Its save is
  // refused, and it follows: it shows the cashier, the bill is booked to
  // nobody, and it stays kept for the owner.
  assert.match(await menuName(c), /Flow Owner/);
  await c.bringToFront();
  await c.getByTestId("item-search").click();
  await c.keyboard.press("Control+Enter");
  await shows(c, "Usman");
  // The cashier starts from his own place in that tab, never from the owner's counter.
  await c.getByTestId("home").waitFor({ timeout: 15_000 });
  await c.locator('nav a[href$="#/pos"]').click();
  await c.getByTestId("item-search").waitFor({ timeout: 15_000 });
  assert.equal(await c.getByTestId("pos-line").count(), 0, "the cashier does not see the owner's bill");
  assert.ok((await keptDraftsOf(c, owner.id)).includes(`qalix.counterBill.${owner.id}`), "the owner's bill stays kept");
  await c.close();

  // A bill saved in A is the cashier's, as A shows (A shows his own place, Home, not the owner's counter).
  await a.bringToFront();
  await a.getByTestId("home").waitFor({ timeout: 15_000 });
  await a.locator('nav a[href$="#/pos"]').click();
  await a.getByTestId("item-search").waitFor({ timeout: 15_000 });
  await scan(a, "TTEA");
  await a.getByTestId("pos-line").first().waitFor({ timeout: 15_000 });
  await totalIs(a, "60");
  await a.getByTestId("item-search").click();
  await a.keyboard.press("Control+Enter");
  await a.getByTestId("last-saved").waitFor({ timeout: 15_000 });
  const { today } = await mustCall(a, "pos_context");
  const bills = await mustCall(a, "list_invoices", {
    filter: { dateFrom: today, dateTo: today, q: "", customerId: null, includeDeleted: true, limit: 10, offset: 0 },
  });
  assert.deepEqual(bills.rows.map((r) => r.createdByName), ["Usman"], "one bill, the cashier's");

  // The idle lock at one minute: typing in A keeps both tabs open for a
  // minute and a half; then nobody types, and both lock.
  // A tells the others of its activity at most every 5 s: past that, each press below is news.
  await ctx.context.clock.runFor(5_000);
  for (let i = 0; i < 6; i++) {
    await listenForActivity(b);
    await a.keyboard.press("Shift");
    await heard(b); // the news reaches B
    await ctx.context.clock.runFor(15_000);
  }
  for (const tab of [a, b]) {
    assert.equal(await tab.getByTestId("main-layout").count(), 1, "a tab locked while somebody typed in A");
  }
  await ctx.context.clock.runFor(80_000);
  for (const tab of [a, b]) {
    await tab.getByTestId("idle-notice").waitFor({ timeout: 15_000 });
  }
  assert.deepEqual([...ctx.pageErrors, ...errors], [], "a page threw");
}
