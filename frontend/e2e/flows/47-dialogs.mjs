// Dialogs on a 1366×768 screen. The stock History dialog, opened by its
// button, takes the focus, so Escape closes it, and the focus returns to the
// button. A job long enough to scroll keeps its whole row of buttons on the
// screen and clear to press, at the top of its content as at the bottom. 2
// typed in a new labour line's Hours box reads "2", not "02".
import assert from "node:assert/strict";
import { stockItem } from "../sales.mjs";
import { customerWithCar, mustCall, ownerSignedIn, pickCustomer, searchFromNothing } from "../shop.mjs";

const NEEDED = ["set_module", "save_product", "save_customer", "save_vehicle", "visit_summary", "stock_log", "job_board",
  "save_job_card", "get_job_card"];
const LABOUR = ["Brake service", "Oil change", "Wheel alignment", "Tuning", "Wash"];

export default async function dialogs(ctx) {
  await ownerSignedIn(ctx, "#/", { industry: "auto_workshop" });
  const { page } = ctx;
  for (const name of NEEDED) {
    if (!(await ctx.commandServed(name))) ctx.skip(`this build does not serve ${name} yet`);
  }
  await mustCall(page, "set_module", { module: "job_cards", enabled: true });
  await stockItem(page, "Flow Dialog Pad", "FDP-1", 45_000);
  await customerWithCar(page, "Flow Dialog Rider", "LED-1366");
  // The page learns of the new module when it is read again.
  await page.reload();
  const screen = await page.evaluate(() => [window.innerWidth, window.innerHeight]);
  assert.ok(screen[0] <= 1366 && screen[1] <= 768, `the page is no larger than a 1366×768 screen: ${screen}`);

  // The History dialog has no field: it takes the focus itself, Escape closes it, the focus is back on its button.
  await page.goto(new URL("#/inventory", page.url()).href);
  await page.getByTestId("inventory").waitFor({ timeout: 15_000 });
  await searchFromNothing(page.getByTestId("stock-search"), page.getByTestId("stock-empty"), "Flow Dialog Pad");
  const row = page.getByTestId("stock-row").filter({ hasText: "Flow Dialog Pad" });
  await row.waitFor({ timeout: 10_000 });
  await row.getByRole("button", { name: "History of Flow Dialog Pad" }).click();
  const history = page.getByTestId("history-dialog");
  await history.waitFor({ timeout: 5_000 });
  assert.ok(await page.evaluate(() => Boolean(document.activeElement?.closest("[data-testid=history-dialog]"))),
    "the focus is in the History dialog");
  await page.keyboard.press("Escape");
  await history.waitFor({ state: "detached", timeout: 5_000 });
  assert.equal(await page.evaluate(() => document.activeElement?.getAttribute("aria-label")), "History of Flow Dialog Pad",
    "the focus is back on the button that opened it");

  // A job with a part and five labour lines: more than the screen holds.
  await page.goto(new URL("#/job-cards", page.url()).href);
  await page.getByTestId("job-cards").waitFor({ timeout: 15_000 });
  await page.getByTestId("new-job").click();
  await pickCustomer(page, "Flow Dialog Rider");
  const dialog = page.getByTestId("job-dialog");
  await dialog.locator("select[name=vehicle]").filter({ hasText: "LED-1366" }).waitFor({ timeout: 10_000 });
  const partSearch = dialog.getByTestId("job-part-search");
  await partSearch.fill("FDP-1");
  await page.keyboard.press("Enter");
  await dialog.getByTestId("job-part").first().waitFor({ timeout: 10_000 });
  for (const [i, what] of LABOUR.entries()) {
    await dialog.getByRole("button", { name: "Add labour", exact: true }).click();
    await dialog.getByLabel("Labour (what was done)").nth(i).fill(what);
  }
  // The new line's Hours box holds 0; a click and a typed 2 make it 2.
  const hours = dialog.getByLabel("Hours").nth(LABOUR.length - 1);
  assert.equal(await hours.inputValue(), "0");
  await hours.click();
  await page.keyboard.type("2");
  assert.equal(await hours.inputValue(), "2", "2 typed in Hours reads 2");

  // Every button of the job's row is inside the window and is what a press there reaches, wherever the content is scrolled.
  const reach = await page.evaluate(() => {
    const box = document.querySelector("[data-testid=job-dialog]");
    const buttons = [...box.querySelectorAll(".job-actions button")];
    const outOfReach = () => buttons.filter((b) => {
      const r = b.getBoundingClientRect();
      const hit = document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2);
      return r.top < 0 || r.left < 0 || r.bottom > window.innerHeight || r.right > window.innerWidth || !b.contains(hit);
    }).map((b) => b.textContent);
    const scrolls = box.scrollHeight > box.clientHeight;
    box.scrollTop = 0;
    const atTop = outOfReach();
    box.scrollTop = box.scrollHeight;
    const atBottom = outOfReach();
    return { scrolls, count: buttons.length, atTop, atBottom };
  });
  assert.ok(reach.scrolls, "the job is taller than the screen, so its content scrolls");
  assert.ok(reach.count >= 5, `the job's buttons are found: ${reach.count}`);
  assert.deepEqual(reach.atTop, [], "no button is out of reach with the content at its top");
  assert.deepEqual(reach.atBottom, [], "nor at its bottom");

  await dialog.getByRole("button", { name: "Save", exact: true }).click();
  await dialog.getByTestId("job-totals").filter({ hasText: "Estimate: Rs. 450" }).waitFor({ timeout: 10_000 });
  const saved = await mustCall(page, "job_board", { q: "LED-1366" });
  const card = await mustCall(page, "get_job_card", { id: saved[0].id });
  assert.deepEqual(card.labour.map((l) => l.hoursMilli), [0, 0, 0, 0, 2000], "the hours saved as typed");
  await dialog.getByTestId("job-close").click();
  await dialog.waitFor({ state: "detached", timeout: 10_000 });
}
