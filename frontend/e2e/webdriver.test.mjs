// The window road's driver client against a stand-in driver that never
// finishes its answer: the command fails at its limit, named without the
// session's id; the flow is told at once; every later command of the session
// fails the same way without reaching the driver, except the looks taken at
// a failure, which still go.
import { createServer } from "node:http";
import { afterEach, describe, expect, it } from "vitest";
import { CommandTimeout, WindowSession } from "./webdriver.mjs";

const LIMIT_MS = 300;

let server = null;
afterEach(async () => {
  server?.closeAllConnections();
  await new Promise((r) => (server ? server.close(r) : r()));
  server = null;
});

/** A driver whose refresh is `stuck(res)`; it answers everything else at once. Its base address and its requests. */
async function driver(stuck) {
  const asked = [];
  server = createServer((req, res) => {
    asked.push(`${req.method} ${req.url}`);
    if (req.url.endsWith("/refresh")) return stuck(res);
    res.writeHead(200, { "Content-Type": "application/json" });
    res.end(JSON.stringify({ value: "qalix://localhost/#/" }));
  });
  await new Promise((r) => server.listen(0, "127.0.0.1", r));
  return { base: `http://127.0.0.1:${server.address().port}`, asked };
}

describe("a command the driver does not answer", () => {
  it.each([
    ["no answer at all", () => {}],
    ["an answer cut off after its head", (res) => res.writeHead(200, { "Content-Type": "application/json" }).write('{"val')],
  ])("%s fails at its limit, and so does every later command but a look", async (_, stuck) => {
    const { base, asked } = await driver(stuck);
    const session = new WindowSession(null, base);
    session.id = "s-1";
    const told = [];
    session.onTimeout = (e) => told.push(e);

    const late = await session.cmd("POST", "/refresh", {}, { timeout: LIMIT_MS }).catch((e) => e);
    expect(late).toBeInstanceOf(CommandTimeout);
    expect(late.message).toBe(`WebDriver did not answer POST /refresh within ${LIMIT_MS} ms`);
    expect(told).toEqual([late]);
    expect(session.inFlight).toBeNull();
    expect(session.sent.at(-1)).toMatch(/ POST \/refresh \(no answer\)$/);

    // The session is of no more use: the next command does not reach the driver.
    await expect(session.cmd("POST", "/execute/sync", { script: "", args: [] })).rejects.toBe(late);
    expect(asked.filter((a) => a.includes("/execute/"))).toEqual([]);

    // A look at the failure still goes, and a second unanswered look does not tell the flow again.
    expect(await session.cmd("GET", "/url", undefined, { timeout: 30_000, afterTimeout: true })).toBe("qalix://localhost/#/");
    await expect(session.cmd("POST", "/refresh", {}, { timeout: LIMIT_MS, afterTimeout: true })).rejects.toBeInstanceOf(
      CommandTimeout,
    );
    expect(told).toEqual([late]);
  });
});
