// The page loads under its content-security policy, an inline script is
// refused, and a new database shows the setup wizard.
import assert from "node:assert/strict";

export default async function boot(ctx) {
  const server = await ctx.fresh();
  const { page } = ctx;
  const problems = [];
  page.on("console", (m) => {
    if (m.type() === "error") problems.push(m.text());
  });
  page.on("requestfailed", (r) => problems.push(`request failed: ${r.url()} ${r.failure()?.errorText ?? ""}`));
  const response = await page.goto(server.url);
  assert.ok(response, "no response for the page");
  assert.equal(response.status(), 200);
  const csp = response.headers()["content-security-policy"] ?? "";
  assert.match(csp, /script-src 'self'/, `page policy: ${csp}`);
  assert.match(csp, /object-src 'none'/, `page policy: ${csp}`);
  assert.doesNotMatch(csp, /'unsafe-inline'[^;]*;?\s*$|script-src[^;]*'unsafe-inline'/, `inline scripts allowed: ${csp}`);

  await page.getByTestId("setup-wizard").waitFor({ timeout: 15_000 });
  // The bundled Inter font is used, and loading broke no rule of the policy.
  const interLoaded = await page.evaluate(async () => {
    await document.fonts.ready;
    return [...document.fonts].some((f) => f.family.replace(/["']/g, "") === "Inter" && f.status === "loaded");
  });
  assert.equal(interLoaded, true, "the Inter font did not load");
  assert.deepEqual(problems, [], "errors while loading the page");

  const outcome = await page.evaluate(
    () =>
      new Promise((resolve) => {
        window.__inlineRan = false;
        const done = (violation) => resolve({ violation, ran: window.__inlineRan });
        document.addEventListener("securitypolicyviolation", (e) => done(e.violatedDirective), { once: true });
        const s = document.createElement("script");
        s.textContent = "window.__inlineRan = true;";
        document.head.appendChild(s);
        setTimeout(() => done(null), 2000);
      }),
  );
  assert.equal(outcome.ran, false, "an inline script ran");
  assert.match(String(outcome.violation), /^script-src/, "no policy violation reported for the inline script");

  assert.deepEqual(ctx.pageErrors, [], "the page threw");
}
