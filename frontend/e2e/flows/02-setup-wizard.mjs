// A new database opens on the setup wizard.
import assert from "node:assert/strict";

export default async function setupWizard(ctx) {
  const server = await ctx.fresh();
  const { page } = ctx;
  await page.goto(server.url);
  if (!(await ctx.commandServed("app_status"))) ctx.skip("this build does not serve app_status yet");
  await page.getByTestId("setup-wizard").waitFor({ timeout: 15_000 });
  assert.deepEqual(ctx.pageErrors, [], "the page threw");
}
