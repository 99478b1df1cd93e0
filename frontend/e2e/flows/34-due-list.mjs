// With the service rule on (every 90 days), a customer whose car was last
// serviced 100 days ago is on the service list, 10 days late. The owner
// notes a call as "Will come", then "Not interested", which takes the row
// off the list until the dismissed rows are shown.
//
// The counter is what records a visit; on a build whose counter cannot sell
// yet, the flow writes the visit date into the database file the way a sale
// would leave it.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { readdirSync, statSync } from "node:fs";
import { join } from "node:path";
import { mustCall, ownerSignedIn } from "../shop.mjs";

/** The shop database under a server's data folder. */
function findDatabase(dir) {
  for (const name of readdirSync(dir)) {
    const path = join(dir, name);
    if (name === "zuq.db") return path;
    if (statSync(path).isDirectory()) {
      const found = findDatabase(path);
      if (found) return found;
    }
  }
  return null;
}

/** The date `days` before the date `today` ("YYYY-MM-DD"). */
function daysBefore(today, days) {
  return new Date(Date.parse(`${today}T00:00:00Z`) - days * 86_400_000).toISOString().slice(0, 10);
}

export default async function dueList(ctx) {
  const server = await ownerSignedIn(ctx);
  const { page } = ctx;
  for (const cmd of ["due_list", "record_outcome", "save_reminder_rule", "save_customer", "save_vehicle"]) {
    if (!(await ctx.commandServed(cmd))) ctx.skip(`this build does not serve ${cmd} yet`);
  }
  for (const module of ["vehicles", "service_due"]) await mustCall(page, "set_module", { module, enabled: true });
  await mustCall(page, "save_reminder_rule", {
    rule: {
      kind: "service_due", isEnabled: true, daysBefore: 2, intervalDays: 90, intervalKm: null, thresholdPaisa: null,
      minAgeDays: null,
    },
  });
  const customer = await mustCall(page, "save_customer", {
    id: null,
    input: {
      kind: "individual", name: "Flow Bilal", companyName: "", phone: "0321-7654321", phone2: "", email: "",
      address: "", area: "Gulberg", city: "Lahore", cnic: "", ntn: "", gstNumber: "", salesPersonId: null,
      discountKind: "none", maxDiscountValue: 0, creditLimitPaisa: null, notes: "", isActive: true,
    },
  });
  const owner = await mustCall(page, "save_vehicle", {
    id: null,
    input: {
      customerId: customer.id, regNo: "LEB-707", vehicleType: "car", make: "Honda", model: "City", modelYear: 2019,
      color: "", lastOdometerKm: 52000, intervalKm: 5000, notes: "", isActive: true,
    },
  });
  const vehicleId = owner.vehicles[0].id;
  const db = findDatabase(server.dataDir);
  assert.ok(db, "the shop database is in the server's data folder");
  const { today } = await mustCall(page, "due_list", {
    filter: { kind: "service_due", dateTo: null, dateFrom: null, vehicleType: null, area: "", q: "", includeDismissed: false },
  });
  const visit = daysBefore(today, 100);
  execFileSync("sqlite3", ["-cmd", ".timeout 5000", db,
    `UPDATE vehicles SET last_visit_date = '${visit}' WHERE id = ${Number(vehicleId)};` +
    `UPDATE customers SET last_visit_date = '${visit}' WHERE id = ${Number(customer.id)};`]);

  await page.goto(new URL("#/due", page.url()).href);
  await page.reload();
  await page.getByTestId("due-page").waitFor({ timeout: 15_000 });
  const row = page.getByTestId("due-row").filter({ hasText: "Flow Bilal" });
  await row.waitFor({ timeout: 10_000 });
  const text = await row.innerText();
  assert.match(text, /LEB-707/);
  assert.match(text, /10 days late/, "due 90 days after the visit");
  assert.match(await page.getByTestId("due-tab-service_due").innerText(), /Service due \(1\)/);

  await row.locator('input[name="note"]').fill("comes on Friday");
  await row.getByRole("button", { name: "Will come" }).click();
  const lastCall = row.getByTestId("last-call");
  await lastCall.filter({ hasText: "Will come" }).waitFor({ timeout: 10_000 });
  assert.match(await lastCall.innerText(), /comes on Friday/);
  assert.equal(await row.locator('input[name="note"]').inputValue(), "", "the note is cleared");

  await row.getByRole("button", { name: "Not interested" }).click();
  await page.getByTestId("due-empty").waitFor({ timeout: 10_000 });
  assert.equal(await page.getByTestId("due-row").count(), 0);
  await page.locator('input[name="showDismissed"]').check();
  await row.filter({ hasText: "Not interested" }).waitFor({ timeout: 10_000 });
  assert.deepEqual(ctx.pageErrors, [], "the page threw");
}
