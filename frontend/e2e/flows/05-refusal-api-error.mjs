// A command that answers 400 with its ApiError: the screen shows that
// error's own text (the same in the window and in the browser).
import assert from "node:assert/strict";
import { shopAtSignIn, signInError, typePin } from "../shop.mjs";

export default async function refusalApiError(ctx) {
  await shopAtSignIn(ctx);
  const { page } = ctx;
  await typePin(page, "9999");
  assert.equal(await signInError(page), "Wrong PIN or password.");
  await typePin(page, "2468");
  await page.getByTestId("main-layout").waitFor({ timeout: 15_000 });
  assert.deepEqual(ctx.pageErrors, [], "the page threw");
}
