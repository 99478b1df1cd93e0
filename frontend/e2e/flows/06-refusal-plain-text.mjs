// A command refused with plain text (arguments that do not decode): the
// screen shows the internal-error text, the same in the window and in the
// browser, and the next call goes through.
import assert from "node:assert/strict";
import { INTERNAL_ERROR_TEXT, shopAtSignIn, signInError, spoilNextLogin, typePin } from "../shop.mjs";

export default async function refusalPlainText(ctx) {
  await shopAtSignIn(ctx);
  const { page } = ctx;
  await spoilNextLogin(page, "badArgs");
  await typePin(page, "2468");
  assert.equal(await signInError(page), INTERNAL_ERROR_TEXT);
  const answer = await page.evaluate(() => window.__refusal);
  assert.equal(answer?.status, 400, `the spoiled call was answered: ${JSON.stringify(answer)}`);
  assert.match(answer.text, /^invalid args\b/, "a plain-text refusal, not an ApiError");

  await typePin(page, "2468");
  await page.getByTestId("main-layout").waitFor({ timeout: 15_000 });
  assert.deepEqual(ctx.pageErrors, [], "the page threw");
}
