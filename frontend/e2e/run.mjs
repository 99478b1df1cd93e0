#!/usr/bin/env node
// End-to-end flows against the real program, on one of two roads:
//  - the browser road (default): starts `qalix --serve --port 0` on an empty
//    data folder and opens Debian's Chromium through playwright-core (no
//    browser download);
//  - the window road (--window): Debian's WebKitWebDriver starts the desktop
//    program itself (`qalix --automation`, its real window and web view) on
//    an empty data folder, and the flow drives that window through the
//    adapter in e2e/webdriver.mjs. Needs a display: run it under
//    `xvfb-run -a dbus-run-session`.
// Every flows/*.mjs runs in name order on the chosen road. Each flow exports
// a default async function(ctx) and fails by throwing.
//
//   node e2e/run.mjs [--window] <path-to-qalix> [filter]
//
// ctx: { page, context, browser, url, baseUrl, fresh, commandServed, skip, log }
//   page     a new page in a new browser context, for this flow only
//   url      the shared server's address with its token (open it first: it
//            sets the bridge's cookie); baseUrl is its origin
//   fresh()  starts another server on its own empty data folder and
//            resolves to { url, baseUrl, dataDir }; stopped at the end (on
//            the window road also printFile: the PDF file the window's
//            prints go to, see e2e/prints.mjs)
//   commandServed(name)  true when the page's server knows the command
//            (call it after opening a page: it uses the page's cookie)
//   skip(reason)  ends the flow as skipped (a flow that needs a command the
//            build does not serve yet); reported, never counted as passed
//   road     "browser" or "window"
// On the window road `page` is the adapter's page, `browser` and `context`
// are null, `url` is the window's own page, and a flow that needs what only
// the browser road has (page events, answering requests itself) is skipped.
// On the window road every WebDriver command has a time limit
// (webdriver.mjs); one that runs out fails its flow at once. A failed window
// flow is reported with its step (the flow's line, and the helpers' lines it
// went through), the command that did not answer and the address shown, and
// leaves the window's picture and the driver's output, named after the flow,
// in $QALIX_E2E_SHOTS (default: the road's output folder, see prints.mjs).
import { execFileSync, spawn } from "node:child_process";
import { mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { basename, dirname, join, relative, resolve } from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";
import { chromium } from "playwright-core";
import { OUT_DIR } from "./prints.mjs";
import { CommandTimeout, WindowPage, WindowSession } from "./webdriver.mjs";

const here = dirname(fileURLToPath(import.meta.url));
// A failure's step is found in its stack, which goes through the harness's own frames first.
Error.stackTraceLimit = 50;
const argv = process.argv.slice(2);
const windowRoad = argv[0] === "--window";
if (windowRoad) argv.shift();
const binary = resolve(argv[0] ?? join(here, "../../build/qalix"));
const only = argv[1]; // optional: run only flows whose file name contains this
const SHOTS = process.env.QALIX_E2E_SHOTS ?? OUT_DIR;
const CHROMIUM = process.env.QALIX_CHROMIUM ?? "/usr/bin/chromium";
// These limits only stop a hang: every step waits for its own effect, and a
// flow's time grows with the machine's load. In the window each step is a
// WebDriver round trip; the longest flow (39-purchasing, about 370 of them)
// took over two minutes with the machine held at five times its cores.
const START_TIMEOUT_MS = 120_000;
const FLOW_TIMEOUT_MS = 300_000;

const servers = [];

class Skip extends Error {}

/** The program's environment on its own empty data folder. */
function programEnv(dataDir) {
  return {
    ...process.env,
    XDG_DATA_HOME: join(dataDir, "data"),
    XDG_STATE_HOME: join(dataDir, "state"),
    XDG_CONFIG_HOME: join(dataDir, "config"),
    XDG_CACHE_HOME: join(dataDir, "cache"),
    ZUQ_API_URL: "http://127.0.0.1:9/api/leads",
    NO_AT_BRIDGE: "1",
  };
}

/** Starts the bridge on an empty data folder; resolves once it prints its address. */
function startServer() {
  const dataDir = mkdtempSync(join(tmpdir(), "qalix-e2e-"));
  const child = spawn(binary, ["--serve", "--port", "0"], {
    env: programEnv(dataDir),
    stdio: ["ignore", "pipe", "pipe"],
  });
  const server = { child, dataDir, output: "" };
  servers.push(server);
  return new Promise((resolvePromise, reject) => {
    const timer = setTimeout(() => reject(new Error(`no address printed within ${START_TIMEOUT_MS} ms:\n${server.output}`)), START_TIMEOUT_MS);
    const onData = (chunk) => {
      server.output += chunk.toString();
      const m = /(http:\/\/127\.0\.0\.1:\d+)\/\?token=[A-Za-z0-9_\-%.~]+/.exec(server.output);
      if (m) {
        clearTimeout(timer);
        resolvePromise({ url: m[0], baseUrl: m[1], dataDir });
      }
    };
    child.stdout.on("data", onData);
    child.stderr.on("data", onData);
    child.on("error", (e) => {
      clearTimeout(timer);
      reject(new Error(`cannot start ${binary}: ${e.message}`));
    });
    child.on("exit", (code, signal) => {
      clearTimeout(timer);
      reject(new Error(`${binary} ended (${signal ?? code}) before printing its address:\n${server.output}`));
    });
  });
}

async function stopServers() {
  for (const s of servers) {
    if (s.child.exitCode === null && s.child.signalCode === null) {
      s.child.kill("SIGTERM");
      await new Promise((r) => {
        const t = setTimeout(() => {
          s.child.kill("SIGKILL");
          r();
        }, 5000);
        s.child.once("exit", () => {
          clearTimeout(t);
          r();
        });
      });
    }
    rmSync(s.dataDir, { recursive: true, force: true });
  }
}

/**
 * The window road's part of a flow's context: `fresh()` starts the program
 * through WebKitWebDriver on an empty data folder and points `page` at its
 * window (a later call replaces the window). `stuck` fails as soon as a
 * command of the flow goes unanswered. `end(failed)` keeps a failed flow's
 * address, picture and driver's output, closes the windows and answers the
 * report's lines about them.
 */
function windowFlow(file) {
  const windows = [];
  const pageErrors = [];
  const page = new WindowPage(pageErrors, (reason) => {
    throw new Skip(`on the window road: ${reason}`);
  });
  let fail;
  const stuck = new Promise((_, reject) => {
    fail = reject;
  });
  stuck.catch(() => {}); // seen through the race in runWindowFlows
  const fresh = async () => {
    const dataDir = mkdtempSync(join(tmpdir(), "qalix-e2e-window-"));
    const entry = { dataDir, session: null };
    windows.push(entry);
    // No shader cache: the web view's helpers would still be writing it into
    // the data folder while it is removed.
    // The driven window prints to this PDF file instead of opening the print dialog.
    const printFile = join(dataDir, "printed.pdf");
    entry.session = await WindowSession.start(binary, {
      ...programEnv(dataDir), MESA_SHADER_CACHE_DISABLE: "true", QALIX_PRINT_TO_FILE: printFile,
    });
    entry.session.onTimeout = fail;
    page.attach(entry.session);
    // The window loads its own page; wait until it has loaded and the front end has mounted.
    await page.newDocument(START_TIMEOUT_MS);
    return { url: "qalix://localhost/", baseUrl: "qalix://localhost", dataDir, printFile };
  };
  const end = async (failed) => {
    const notes = [];
    const session = page.session;
    if (failed && session) {
      mkdirSync(SHOTS, { recursive: true });
      const name = file.replace(/\.mjs$/, "");
      // Each look has a limit of its own: the driver may still be stuck.
      const look = { timeout: 15_000, afterTimeout: true };
      const address = await session.cmd("GET", "/url", undefined, look).catch(() => null);
      notes.push(
        address !== null
          ? `address shown: ${address}`
          : `address shown: not told (the driver did not answer); the last one seen: ${page.shown ?? "none"}`,
      );
      const picture = join(SHOTS, `${name}.png`);
      try {
        writeFileSync(picture, Buffer.from(await session.cmd("GET", "/screenshot", undefined, look), "base64"));
        notes.push(`picture: ${picture}`);
      } catch (e) {
        // The driver's picture comes from the web view; the display's comes whatever the view does.
        try {
          execFileSync("import", ["-window", "root", picture], { timeout: 15_000, stdio: "ignore" });
          notes.push(`picture: ${picture} (of the whole display: the driver gave none, ${e.message})`);
        } catch (e2) {
          notes.push(`no picture: ${e.message}; of the display: ${e2.message}`);
        }
      }
      const output = join(SHOTS, `${name}.driver.log`);
      writeFileSync(output, `${session.output}\n---- the last commands sent\n${session.sent.join("\n")}\n`);
      notes.push(`driver's output and the last commands: ${output}`);
    }
    for (const w of windows) {
      await w.session?.stop();
      // The web view's helper processes may still be writing their caches as they end.
      try {
        rmSync(w.dataDir, { recursive: true, force: true, maxRetries: 10, retryDelay: 200 });
      } catch (e) {
        notes.push(`could not remove ${w.dataDir}: ${e.message}`);
      }
    }
    return notes;
  };
  return { page, pageErrors, fresh, stuck, end };
}

/**
 * The flow's step an error was thrown at: the lines of the flows and their
 * helpers it went through, the flow's first ("flows/21-….mjs:17: await page.reload();").
 */
function stepOf(error) {
  const lines = [];
  for (const m of String(error?.stack ?? "").matchAll(/(file:\/\/[^\s()]+?):(\d+):\d+\)?$/gm)) {
    const path = fileURLToPath(m[1]);
    if (!path.startsWith(here) || ["run.mjs", "webdriver.mjs"].includes(basename(path))) continue;
    let text = "";
    try {
      text = readFileSync(path, "utf8").split("\n")[Number(m[2]) - 1]?.trim() ?? "";
    } catch {
      // a file that cannot be read is named without its line's text
    }
    lines.unshift(`${relative(here, path)}:${m[2]}: ${text}`);
  }
  return lines;
}

function withTimeout(promise, ms, what) {
  let timer;
  return Promise.race([
    promise,
    new Promise((_, reject) => {
      timer = setTimeout(() => reject(new Error(`${what} took longer than ${ms} ms`)), ms);
    }),
  ]).finally(() => clearTimeout(timer));
}

async function main() {
  const flowDir = join(here, "flows");
  const flows = readdirSync(flowDir)
    .filter((f) => f.endsWith(".mjs") && (!only || f.includes(only)))
    .sort();
  let passed = 0;
  let failed = 0;
  let skipped = 0;
  let browser;
  if (windowRoad && !process.env.DISPLAY) {
    console.log("FAIL harness: the window road needs a display (run it under xvfb-run -a dbus-run-session)");
    process.exit(1);
  }
  try {
    if (windowRoad) {
      ({ passed, failed, skipped } = await runWindowFlows(flowDir, flows));
      return;
    }
    browser = await chromium.launch({
      executablePath: CHROMIUM,
      headless: true,
      args: [
        "--no-sandbox",
        "--disable-gpu",
        "--disable-quic",
        "--no-first-run",
        "--disable-background-networking",
        "--disable-component-update",
        "--disable-sync",
      ],
    });
    let shared = null;
    for (const file of flows) {
      const started = Date.now();
      let context;
      try {
        shared ??= await startServer();
        context = await browser.newContext({ viewport: { width: 1366, height: 768 } });
        const page = await context.newPage();
        const errors = [];
        page.on("pageerror", (e) => errors.push(e.message));
        const ctx = {
          road: "browser",
          browser,
          context,
          page,
          url: shared.url,
          baseUrl: shared.baseUrl,
          fresh: startServer,
          commandServed: (name) => commandServed(page, name),
          skip: (reason) => {
            throw new Skip(reason);
          },
          pageErrors: errors,
          log: (...a) => console.log(`    ${file}:`, ...a),
        };
        const flow = (await import(pathToFileURL(join(flowDir, file)).href)).default;
        await withTimeout(flow(ctx), FLOW_TIMEOUT_MS, file);
        passed++;
        console.log(`ok   ${file} (${Date.now() - started} ms)`);
      } catch (e) {
        if (e instanceof Skip) {
          skipped++;
          console.log(`skip ${file}: ${e.message}`);
          continue;
        }
        failed++;
        console.log(`FAIL ${file} (${Date.now() - started} ms)\n     ${String(e?.stack ?? e).split("\n").join("\n     ")}`);
      } finally {
        await context?.close().catch(() => {});
      }
    }
  } catch (e) {
    failed++;
    console.log(`FAIL harness: ${e?.stack ?? e}`);
  } finally {
    await browser?.close().catch(() => {});
    await stopServers();
    console.log(`${passed} passed, ${failed} failed${skipped ? `, ${skipped} skipped` : ""}`);
    process.exit(failed === 0 && passed > 0 ? 0 : 1);
  }
}

async function runWindowFlows(flowDir, flows) {
  let passed = 0;
  let failed = 0;
  let skipped = 0;
  for (const file of flows) {
    const started = Date.now();
    const w = windowFlow(file);
    let ok = false;
    try {
      const ctx = {
        road: "window",
        browser: null,
        context: null,
        page: w.page,
        get url() {
          return "qalix://localhost/";
        },
        baseUrl: "qalix://localhost",
        fresh: w.fresh,
        commandServed: (name) => commandServed(w.page, name),
        skip: (reason) => {
          throw new Skip(reason);
        },
        pageErrors: w.pageErrors,
        log: (...a) => console.log(`    ${file}:`, ...a),
      };
      const flow = (await import(pathToFileURL(join(flowDir, file)).href)).default;
      // A command that goes unanswered fails the flow at once, whatever the flow does with its error.
      await withTimeout(Promise.race([flow(ctx), w.stuck]), FLOW_TIMEOUT_MS, file);
      ok = true;
      passed++;
      console.log(`ok   ${file} (window, ${Date.now() - started} ms)`);
    } catch (e) {
      if (e instanceof Skip) {
        ok = true;
        skipped++;
        console.log(`skip ${file}: ${e.message}`);
      } else {
        failed++;
        const lines = [String(e?.stack ?? e)];
        if (e instanceof CommandTimeout) {
          lines.push(...stepOf(e).map((l) => `step: ${l}`));
        } else {
          // Out of time: what the flow was waiting for then, and where it asked.
          const waiting = w.page.session?.inFlight;
          if (waiting) {
            lines.push(`waiting ${Date.now() - waiting.since} ms for the answer to ${waiting.command}`);
            lines.push(...stepOf(waiting.from).map((l) => `step: ${l}`));
          }
        }
        console.log(`FAIL ${file} (window, ${Date.now() - started} ms)\n     ${lines.join("\n").split("\n").join("\n     ")}`);
      }
    } finally {
      for (const note of await w.end(!ok)) console.log(`     ${note}`);
    }
  }
  return { passed, failed, skipped };
}

/** True when the page's back end knows the command (an unknown one is answered 404 before any handler runs). */
function commandServed(page, name) {
  return page.evaluate(async (n) => {
    const url = location.protocol === "qalix:" ? `ipc://localhost/${encodeURIComponent(n)}` : `/ipc/${encodeURIComponent(n)}`;
    return (await fetch(url, { method: "POST", body: "{}" })).status !== 404;
  }, name);
}

await main();
