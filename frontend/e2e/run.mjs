#!/usr/bin/env node
// Browser flows against the real program: starts `qalix --serve --port 0` on
// an empty data folder, opens Debian's Chromium through playwright-core (no
// browser download) and runs every flows/*.mjs in name order. Each flow
// exports a default async function(ctx) and fails by throwing.
//
//   node e2e/run.mjs <path-to-qalix>
//
// ctx: { page, context, browser, url, baseUrl, fresh, log }
//   page     a new page in a new browser context, for this flow only
//   url      the shared server's address with its token (open it first: it
//            sets the bridge's cookie); baseUrl is its origin
//   fresh()  starts another server on its own empty data folder and
//            resolves to { url, baseUrl, dataDir }; stopped at the end
import { spawn } from "node:child_process";
import { mkdtempSync, readdirSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";
import { chromium } from "playwright-core";

const here = dirname(fileURLToPath(import.meta.url));
const binary = resolve(process.argv[2] ?? join(here, "../../build/qalix"));
const only = process.argv[3]; // optional: run only flows whose file name contains this
const CHROMIUM = process.env.QALIX_CHROMIUM ?? "/usr/bin/chromium";
const START_TIMEOUT_MS = 30_000;
const FLOW_TIMEOUT_MS = 120_000;

const servers = [];

/** Starts the bridge on an empty data folder; resolves once it prints its address. */
function startServer() {
  const dataDir = mkdtempSync(join(tmpdir(), "qalix-e2e-"));
  const child = spawn(binary, ["--serve", "--port", "0"], {
    env: {
      ...process.env,
      XDG_DATA_HOME: join(dataDir, "data"),
      XDG_STATE_HOME: join(dataDir, "state"),
      XDG_CONFIG_HOME: join(dataDir, "config"),
      XDG_CACHE_HOME: join(dataDir, "cache"),
      ZUQ_API_URL: "http://127.0.0.1:9/api/leads",
    },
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
  let browser;
  try {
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
          browser,
          context,
          page,
          url: shared.url,
          baseUrl: shared.baseUrl,
          fresh: startServer,
          pageErrors: errors,
          log: (...a) => console.log(`    ${file}:`, ...a),
        };
        const flow = (await import(pathToFileURL(join(flowDir, file)).href)).default;
        await withTimeout(flow(ctx), FLOW_TIMEOUT_MS, file);
        passed++;
        console.log(`ok   ${file} (${Date.now() - started} ms)`);
      } catch (e) {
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
  }
  console.log(`${passed} passed, ${failed} failed`);
  process.exit(failed === 0 && passed > 0 ? 0 : 1);
}

await main();
