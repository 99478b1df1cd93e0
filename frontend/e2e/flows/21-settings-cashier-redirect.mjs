// A cashier who opens the settings address lands on the home screen.
import assert from "node:assert/strict";
import { mustCall, ownerSignedIn } from "../shop.mjs";

export default async function cashierRedirect(ctx) {
  await ownerSignedIn(ctx);
  const { page } = ctx;
  const users = await mustCall(page, "create_user", {
    input: { name: "Till", username: "till", role: "cashier", authKind: "pin", secret: "8642" },
  });
  const till = users.find((u) => u.username === "till");
  await mustCall(page, "logout", { reason: "manual" });
  await mustCall(page, "login", { userId: till.id, secret: "8642" });
  await page.goto(new URL("#/settings?tab=users", page.url()).href);
  await page.reload();
  await page.getByRole("navigation").waitFor({ timeout: 15_000 });
  await page.waitForFunction(() => location.hash === "#/" || location.hash === "", null, { timeout: 10_000 });
  assert.equal(await page.getByTestId("settings").count(), 0, "the settings page is not shown to a cashier");
  assert.deepEqual(ctx.pageErrors, [], "the page threw");
}
