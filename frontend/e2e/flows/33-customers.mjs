// The owner adds a customer, stays in the form to add a vehicle with its
// service interval, finds the customer by the plate typed without a dash,
// and sees the duplicate-mobile warning when a second customer gets the
// same number.
import assert from "node:assert/strict";
import { mustCall, ownerSignedIn } from "../shop.mjs";

export default async function customers(ctx) {
  await ownerSignedIn(ctx);
  const { page } = ctx;
  for (const cmd of ["search_customers", "save_customer", "save_vehicle", "customers_with_phone"]) {
    if (!(await ctx.commandServed(cmd))) ctx.skip(`this build does not serve ${cmd} yet`);
  }
  await mustCall(page, "set_module", { module: "vehicles", enabled: true });
  await page.goto(new URL("#/customers", page.url()).href);
  await page.reload();
  await page.getByTestId("customers-page").waitFor({ timeout: 15_000 });
  await page.getByTestId("customer-list-empty").waitFor({ timeout: 10_000 });

  await page.getByTestId("add-customer").click();
  const form = page.getByTestId("customer-form");
  await form.locator('input[name="phone"]').fill("0300-1234567");
  await form.locator('input[name="name"]').fill("Flow Asad");
  await form.locator('input[name="city"]').fill("Lahore");
  await form.getByRole("button", { name: "Save" }).click();
  // With vehicles kept, the new customer stays open for them.
  await form.getByRole("heading", { name: "Edit customer" }).waitFor({ timeout: 10_000 });

  await form.getByTestId("add-vehicle").click();
  const vehicle = page.getByTestId("vehicle-form");
  await vehicle.locator('input[name="regNo"]').fill("lea 1234");
  await vehicle.locator('input[name="make"]').fill("Toyota");
  await vehicle.locator('input[name="model"]').fill("Corolla");
  await vehicle.locator('input[name="lastOdometerKm"]').fill("41000");
  await vehicle.getByRole("button", { name: "5k" }).click();
  assert.equal((await vehicle.getByTestId("next-due").innerText()).trim(), "Next due at 46,000 km");
  await vehicle.getByRole("button", { name: "Save" }).click();
  await vehicle.waitFor({ state: "detached", timeout: 10_000 });
  const saved = form.getByTestId("vehicle-button");
  await saved.waitFor({ timeout: 10_000 });
  const savedText = await saved.innerText();
  assert.match(savedText, /LEA.?1234/, "the plate is shown as stored");
  assert.match(savedText, /Toyota Corolla/);
  await form.getByRole("button", { name: "Close" }).click();
  await form.waitFor({ state: "detached", timeout: 10_000 });

  // The plate typed another way finds the customer. The customer was listed before, and the list keeps
  // its rows until the next answer: the search starts from one that finds nothing.
  const search = page.getByTestId("customer-search");
  await search.fill("no such customer");
  await page.getByTestId("customer-list-empty").filter({ hasText: "Nothing found." }).waitFor({ timeout: 10_000 });
  await search.fill("lea1234");
  await page.waitForFunction(() => document.querySelector('[data-testid="customer-search"]')?.value === "lea1234");
  const rows = page.getByTestId("customer-row");
  await rows.filter({ hasText: "Flow Asad" }).waitFor({ timeout: 10_000 });
  assert.equal(await rows.count(), 1);
  assert.match(await rows.first().innerText(), /LEA.?1234/);

  // A second customer with the same mobile number is warned about, not blocked.
  await search.fill("");
  await page.getByTestId("add-customer").click();
  await form.locator('input[name="phone"]').fill("03001234567");
  const warning = form.getByTestId("phone-taken");
  await warning.waitFor({ timeout: 10_000 });
  assert.match(await warning.innerText(), /already saved for: Flow Asad/);
  await form.locator('input[name="name"]').fill("Flow Asad Two");
  await form.getByRole("button", { name: "Save" }).click();
  await form.getByRole("heading", { name: "Edit customer" }).waitFor({ timeout: 10_000 });
  await form.getByRole("button", { name: "Close" }).click();
  await rows.filter({ hasText: "Flow Asad Two" }).waitFor({ timeout: 10_000 });
  assert.deepEqual(ctx.pageErrors, [], "the page threw");
}
