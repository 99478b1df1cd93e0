// A job from arrival to the bill: a new car at the gate gets a job from the
// picker's "New customer" without leaving the board, and Escape closes that
// dialog with the focus on none of its boxes. N on the job board opens the
// customer picker, the customer's one car is chosen by itself; a service is
// not offered as a part; a part and a labour line are added, a part's
// quantity of 0 holds Save with its reason, the promise is typed day first
// and shown back, and the job saved with its estimate; the estimate prints on
// A4 with its number and note; "Start work" moves it on, "Make bill" takes
// it to the counter, and the bill saved there puts the tile in "Done today"
// with "Billed …". The job card prints on the 80 mm roll too. At the counter,
// "Add labour" hands the focus to the new line's text, and a labour line
// priced "16o" shows no amount while the price does not read.
import assert from "node:assert/strict";
import { assertPageMm, pdfInfo, pdfShows, pdfText, printToPdf, standInForPrint } from "../prints.mjs";
import { stockItem, totalIs } from "../sales.mjs";
import { customerWithCar, mustCall, ownerSignedIn, pickCustomer } from "../shop.mjs";

const NEEDED = ["set_module", "save_product", "save_customer", "save_vehicle", "visit_summary", "pos_context", "job_board",
  "save_job_card", "get_job_card", "set_job_status", "job_card_draft", "preview_invoice", "save_invoice"];

const ESTIMATE_NOTE = "Prices are estimates; the final bill may differ if more work is needed, which we will ask you about first.";

export default async function jobCards(ctx) {
  const server = await ownerSignedIn(ctx, "#/", { industry: "auto_workshop" });
  const { page } = ctx;
  for (const name of NEEDED) {
    if (!(await ctx.commandServed(name))) ctx.skip(`this build does not serve ${name} yet`);
  }
  await mustCall(page, "set_module", { module: "job_cards", enabled: true });
  await stockItem(page, "Flow Brake Pad", "FBP-1", 450_000, { rackLocation: "B2" });
  await stockItem(page, "Flow Wheel Wash", "FWW-1", 50_000, { kind: "service" });
  await customerWithCar(page, "Flow Rider", "LEA-4321", { make: "Honda", model: "City" });

  await page.reload();
  await page.locator('nav a[href$="#/job-cards"]').click();
  const board = page.getByTestId("job-cards");
  await board.waitFor({ timeout: 15_000 });

  // A new car at the gate: "New customer" in the job's picker, its car added in the form, and the job opens for it.
  await page.getByTestId("new-job").click();
  await page.getByTestId("customer-picker").getByRole("button", { name: "New customer" }).click();
  const form = page.getByTestId("customer-form");
  await form.locator('input[name="name"]').fill("Flow Gate Walker");
  await form.getByRole("button", { name: "Save" }).click();
  await form.getByTestId("add-vehicle").click();
  const car = page.getByTestId("vehicle-form");
  await car.locator('input[name="regNo"]').fill("LEB-777");
  await car.locator('input[name="make"]').fill("Suzuki");
  await car.getByRole("button", { name: "Save" }).click();
  await car.waitFor({ state: "detached", timeout: 10_000 });
  await form.getByTestId("vehicle-button").waitFor({ timeout: 10_000 });
  await form.getByRole("button", { name: "Close" }).click();
  const dialog = page.getByTestId("job-dialog");
  await dialog.getByTestId("job-heading").filter({ hasText: "Flow Gate Walker" }).waitFor({ timeout: 10_000 });
  await dialog.locator("select[name=vehicle]").filter({ hasText: "LEB-777" }).waitFor({ timeout: 10_000 });
  // Escape closes it also when the focus is on none of its boxes (a press on its text).
  await dialog.getByTestId("job-heading").click();
  assert.ok(await page.evaluate(() => {
    const at = document.activeElement;
    return at === null || at === document.body || at.matches("[data-testid=job-dialog]");
  }), "the press on the text leaves the focus on none of its boxes");
  await page.keyboard.press("Escape");
  await dialog.waitFor({ state: "detached", timeout: 10_000 });

  // N opens the picker; the customer picked, the dialog opens with the one car chosen.
  await page.getByRole("heading", { name: "Job cards" }).click();
  await page.keyboard.press("n");
  await pickCustomer(page, "Flow Rider");
  await dialog.waitFor({ timeout: 10_000 });
  await dialog.locator("select[name=vehicle]").filter({ hasText: "LEA-4321" }).waitFor({ timeout: 10_000 });
  await page.waitForFunction(() => document.querySelector("[data-testid=job-dialog] select[name=vehicle]")?.value !== "0",
    null, { timeout: 10_000 });

  await dialog.locator("textarea[name=complaints]").fill("Squeal when braking");
  // A service is not a part: not listed, and Enter finds nothing.
  const partSearch = dialog.getByTestId("job-part-search");
  await partSearch.fill("Flow");
  await dialog.getByRole("option").filter({ hasText: "Flow Brake Pad" }).waitFor({ timeout: 10_000 });
  assert.equal(await dialog.getByRole("option").filter({ hasText: "Flow Wheel Wash" }).count(), 0, "no service among the parts");
  await partSearch.fill("FWW-1");
  await page.keyboard.press("Enter");
  await dialog.getByText("Nothing found for “FWW-1”.").waitFor({ timeout: 10_000 });
  assert.equal(await dialog.getByTestId("job-part").count(), 0, "the service added nothing");
  await partSearch.fill("FBP-1");
  await page.keyboard.press("Enter");
  await dialog.getByTestId("job-part").filter({ hasText: "Flow Brake Pad" }).waitFor({ timeout: 10_000 });
  // A quantity of 0 stays shown as typed, and every save waits with its reason.
  const qty = dialog.getByTestId("job-part").getByLabel("Qty");
  await qty.fill("0");
  const save = dialog.getByRole("button", { name: "Save", exact: true });
  await dialog.getByTestId("save-reason").filter({ hasText: "Not saved until these boxes are corrected: Qty (a quantity above 0)." })
    .waitFor({ timeout: 10_000 });
  assert.ok(await save.isDisabled(), "Save waits for the quantity");
  assert.ok(await dialog.getByRole("button", { name: "Print estimate", exact: true }).isDisabled(), "so does every save");
  assert.equal(await qty.inputValue(), "0");
  await qty.fill("1");
  await dialog.getByTestId("save-reason").waitFor({ state: "detached", timeout: 10_000 });
  // The promise typed in the shop's date order (day first); a month-first text does not read and holds Save.
  const promise = dialog.getByLabel("Promised for");
  await promise.fill("12-15-2026 17:30");
  await dialog.getByTestId("save-reason").filter({ hasText: "Promised for" }).waitFor({ timeout: 10_000 });
  await promise.fill("15-12-2026 17:30");
  await dialog.getByTestId("save-reason").waitFor({ state: "detached", timeout: 10_000 });
  await dialog.getByRole("button", { name: "Add labour", exact: true }).click();
  await dialog.getByLabel("Labour (what was done)").fill("Brake service");
  await dialog.getByLabel("Labour amount").fill("1500");
  await save.click();
  const totals = dialog.getByTestId("job-totals");
  await totals.filter({ hasText: "Estimate: Rs. 6,000" }).waitFor({ timeout: 10_000 });
  const saved = await mustCall(page, "job_board", { q: "LEA-4321" });
  assert.equal(saved[0]?.promisedAt, "2026-12-15T17:30", "the promise is stored as typed");
  assert.equal(await promise.inputValue(), "15-12-2026 17:30", "and shown back in the shop's order");
  const heading = await dialog.locator("h2").innerText();
  const jobNo = /Job card (\S+)/.exec(heading)?.[1];
  assert.ok(jobNo?.startsWith("JC-"), `the dialog names the saved job: ${heading}`);

  // The estimate on A4.
  await standInForPrint(ctx);
  const pdf = await printToPdf(ctx, server, "job-estimate", () =>
    dialog.getByRole("button", { name: "Print estimate", exact: true }).click());
  const info = pdfInfo(pdf);
  assertPageMm(info, 210, 297, "the estimate");
  // The window's print engine writes "fi" and "ff" as ligatures.
  const text = pdfText(pdf).normalize("NFKC");
  for (const wanted of ["Estimate", jobNo, ESTIMATE_NOTE, "Flow Brake Pad", "Brake service", "LEA-4321"]) {
    assert.ok(pdfShows(text, wanted), `the estimate shows ${wanted}:\n${text}`);
  }

  // The job card on the 80 mm roll, with its checklist.
  await dialog.locator("select[name=paper]").selectOption({ label: "80 mm roll" });
  const roll = await printToPdf(ctx, server, "job-card-roll", () =>
    dialog.getByRole("button", { name: "Print job card", exact: true }).click());
  assertPageMm(pdfInfo(roll), 80, null, "the job card on the roll");
  const rollText = pdfText(roll).normalize("NFKC");
  for (const wanted of ["Job card", jobNo, "Checklist", "Spare wheel: OK", "Flow Brake Pad"]) {
    assert.ok(pdfShows(rollText, wanted), `the job card shows ${wanted}:\n${rollText}`);
  }
  if (ctx.road === "browser") {
    const printed = await page.evaluate(() => window.__printed.map((p) => p.size));
    assert.deepEqual(printed, ["a4", "thermal80"]);
  }

  await dialog.getByRole("button", { name: "Start work", exact: true }).click();
  await dialog.getByTestId("job-heading").filter({ hasText: "In progress" }).waitFor({ timeout: 10_000 });

  // Make bill: the counter takes the job's bill and saves it.
  await dialog.getByRole("button", { name: "Make bill", exact: true }).click();
  await dialog.waitFor({ state: "detached", timeout: 10_000 });
  await totalIs(page, "6,000");
  // "Add labour" puts the focus in the new line's text: what is typed lands there, and its spaces add no line.
  const lines = await page.getByTestId("pos-line").count();
  await page.getByRole("button", { name: "Add labour", exact: true }).click();
  await page.keyboard.type("Wheel balance and check");
  assert.equal(await page.getByTestId("pos-line").nth(lines).getByLabel("Labour (what was done)").inputValue(),
    "Wheel balance and check");
  assert.equal(await page.getByTestId("pos-line").count(), lines + 1, "one labour line, however many spaces were typed");
  // Priced "16o", the labour line shows no amount (not the Rs. 16 read before the letter), as the total
  // shows none, and the bill waits.
  const labour = page.getByTestId("pos-line").nth(lines);
  const labourPrice = labour.getByLabel(`Price of line ${lines + 1}`);
  await labourPrice.fill("16");
  await totalIs(page, "6,016");
  await labour.getByTestId("line-amount").filter({ hasText: "Rs. 16" }).waitFor({ timeout: 10_000 });
  await labourPrice.fill("16o");
  await labour.getByTestId("line-amount").filter({ hasText: /^—$/ }).waitFor({ timeout: 10_000 });
  await page.getByTestId("total-amount").filter({ hasText: /^—$/ }).waitFor({ timeout: 10_000 });
  await page.getByTestId("save-blocked").filter({ hasText: `Price of line ${lines + 1}` }).waitFor({ timeout: 10_000 });
  assert.ok(await page.getByTestId("save-bill").isDisabled(), "the bill waits for the price");
  await page.getByRole("button", { name: `Remove line ${lines + 1}` }).click();
  await totalIs(page, "6,000");
  await page.getByTestId("item-search").click();
  await page.keyboard.press("Control+Enter");
  const strip = page.getByTestId("last-saved");
  await strip.waitFor({ timeout: 15_000 });
  const invoiceNo = /Saved (\S+)/.exec(await strip.innerText())?.[1];
  assert.ok(invoiceNo, "the counter saved the job's bill");

  // Back on the board the job is done today and billed (the counter may
  // already ask for the next customer).
  await page.getByTestId("no-items").waitFor({ timeout: 10_000 });
  if ((await page.locator(".modal-backdrop").count()) > 0) await page.keyboard.press("Escape");
  await page.locator('nav a[href$="#/job-cards"]').click();
  await board.waitFor({ timeout: 15_000 });
  const done = page.getByTestId("jobs-col-done");
  const tile = done.getByTestId("job-tile").filter({ hasText: jobNo });
  await tile.waitFor({ timeout: 10_000 });
  assert.match(await tile.innerText(), new RegExp(`Billed ${invoiceNo.replace(/[-/]/g, "\\$&")}`));
  assert.equal(await page.getByTestId("jobs-col-open").getByTestId("job-tile").count(), 0, "nothing is left open");
  assert.deepEqual(ctx.pageErrors ?? [], [], "the page threw");
}
