// The owner creates a cashier with permissions; the cashier signs in and
// sees no Settings entry.
import assert from "node:assert/strict";
import { call, mustCall, openSettingsTab, ownerSignedIn } from "../shop.mjs";

export default async function settingsUsers(ctx) {
  await ownerSignedIn(ctx);
  const { page } = ctx;
  await openSettingsTab(ctx, "users");
  await page.getByRole("button", { name: "Add user" }).click();
  const add = page.getByTestId("add-user-dialog");
  await add.locator('input[name="name"]').fill("Cash Ier");
  await add.locator('input[name="username"]').fill("  Cashier1 ");
  await add.getByTestId("secret").fill("24a68");
  assert.equal(await add.getByTestId("secret").inputValue(), "2468", "a PIN keeps four digits only");
  await add.getByRole("button", { name: "Add user" }).click();
  const row = page.getByTestId("user-row-cashier1");
  await row.waitFor({ timeout: 10_000 });

  await row.getByRole("button", { name: "Edit" }).click();
  const edit = page.getByTestId("edit-user-dialog");
  await edit.locator('input[name="canSeeReports"]').check();
  await edit.locator('select[name="maxDiscountKind"]').selectOption("percent");
  await edit.locator('input[name="maxDiscountValue"]').fill("12.5");
  await edit.getByRole("button", { name: "Save" }).click();
  await edit.waitFor({ state: "detached", timeout: 10_000 });

  const users = await mustCall(page, "list_users");
  const cashier = users.find((u) => u.username === "cashier1");
  assert.equal(cashier.role, "cashier");
  assert.equal(cashier.permissions.canSeeReports, true);
  assert.equal(cashier.permissions.maxDiscountKind, "percent");
  assert.equal(cashier.permissions.maxDiscountValue, 1250);

  // Sign in as the cashier: the frame shows no Settings entry.
  await call(page, "logout", { reason: "manual" });
  await mustCall(page, "login", { userId: cashier.id, secret: "2468" });
  await page.goto(new URL("#/", page.url()).href);
  await page.reload();
  await page.getByRole("navigation").waitFor({ timeout: 15_000 });
  assert.equal(await page.getByRole("link", { name: "Settings" }).count(), 0, "a cashier sees no Settings entry");
  assert.deepEqual(ctx.pageErrors, [], "the page threw");
}
