// The flows' road into the real desktop window: a small W3C WebDriver client
// for Debian's WebKitWebDriver, and a page object with the part of
// Playwright's Page and Locator interface the flows use, so that one flow
// source runs in Chromium (through `qalix --serve`) and in the window.
//
// WebKitWebDriver starts the program itself, with `--automation`; the
// program's window then shows its page from its own scheme and the session
// drives that window's web view. Clicks and keys go through WebDriver's input
// commands (real events in the view); locators are found by a script in the
// page that follows Playwright's rules for test ids, roles, texts and labels.
import { execFileSync, spawn } from "node:child_process";
import { createServer } from "node:net";
import { readFileSync, writeFileSync } from "node:fs";

const ELEMENT = "element-6066-11e4-a52e-4f735466cecf";
const DEFAULT_TIMEOUT_MS = 30_000;
// A new document (a reload, another address) loads and draws the front end
// within this; the limit only stops a hang.
const LOAD_TIMEOUT_MS = 120_000;
const POLL_MS = 100;
// Every WebDriver command has this long to answer. The driver's own waits
// end before it (a script's 30 s), so a command that runs into it will never
// answer: the flow fails at once, naming it.
export const COMMAND_TIMEOUT_MS = 60_000;
const SENT_KEPT = 400;

const KEYS = {
  Control: "\uE009", Shift: "\uE008", Alt: "\uE00A", Meta: "\uE03D", Escape: "\uE00C", Enter: "\uE007",
  Tab: "\uE004", Backspace: "\uE003", Delete: "\uE017", ArrowLeft: "\uE012", ArrowUp: "\uE013",
  ArrowRight: "\uE014", ArrowDown: "\uE015", Home: "\uE011", End: "\uE010", Space: " ",
  // F1 to F12: "\uE031" to "\uE03C".
  ...Object.fromEntries(Array.from({ length: 12 }, (_, i) => [`F${i + 1}`, String.fromCharCode(0xe031 + i)])),
};

export class WebDriverError extends Error {
  constructor(error, message) {
    super(`${error}: ${message}`);
    this.error = error;
  }
}

/**
 * A command the driver did not answer within its limit. The session is then
 * of no more use: every later command of the flow fails with this at once.
 */
export class CommandTimeout extends Error {
  constructor(command, ms) {
    super(`WebDriver did not answer ${command} within ${ms} ms`);
    this.command = command;
  }
}

/** A free TCP port on the loopback interface. */
export function freePort() {
  return new Promise((resolve, reject) => {
    const srv = createServer();
    srv.unref();
    srv.on("error", reject);
    srv.listen(0, "127.0.0.1", () => {
      const { port } = srv.address();
      srv.close(() => resolve(port));
    });
  });
}

/**
 * One WebKitWebDriver server with one session: starts the program at
 * `binary` with --automation under `env` (the data folder lives there).
 */
export class WindowSession {
  static async start(binary, env, { driver = "/usr/bin/WebKitWebDriver" } = {}) {
    const port = await freePort();
    const child = spawn(driver, [`--port=${port}`], { env, stdio: ["ignore", "pipe", "pipe"] });
    const s = new WindowSession(child, `http://127.0.0.1:${port}`);
    child.stdout.on("data", (c) => (s.output += c));
    child.stderr.on("data", (c) => (s.output += c));
    // Until it answers or ends; the limit only stops a hang.
    for (const end = Date.now() + 120_000; ; ) {
      try {
        const r = await fetch(`${s.base}/status`, { signal: AbortSignal.timeout(10_000) });
        if (r.ok) break;
      } catch {
        // not listening yet
      }
      if (child.exitCode !== null) throw new Error(`WebKitWebDriver ended (${child.exitCode}):\n${s.output}`);
      if (Date.now() > end) throw new Error(`WebKitWebDriver did not answer:\n${s.output}`);
      await sleep(100);
    }
    const created = await s.send("POST", "/session", {
      capabilities: {
        alwaysMatch: {
          "webkitgtk:browserOptions": { binary, args: ["--automation"] },
          // The engine's waits for a load to end are not the harness's: a reload or a move answers once
          // sent, and the page object waits for the document it asked for itself (WindowPage.leave, goto).
          pageLoadStrategy: "none",
        },
      },
    }, { timeout: LOAD_TIMEOUT_MS });
    s.id = created.sessionId;
    return s;
  }

  constructor(child, base) {
    this.child = child;
    this.base = base;
    this.output = "";
    this.id = null;
    // The last commands sent: when each began, how long its answer took, what it was, its status.
    this.sent = [];
  }

  /**
   * One command; its answer's value. It fails with a CommandTimeout when no
   * answer has come within `timeout`, and so does every later command except
   * those sent `afterTimeout` (the looks taken at a failure, each with a limit
   * of its own).
   */
  async send(method, path, body, { timeout = COMMAND_TIMEOUT_MS, afterTimeout = false } = {}) {
    if (this.timedOut && !afterTimeout) throw this.timedOut;
    // The session's commands are named without its id.
    const command = `${method} ${this.id ? path.replace(`/session/${this.id}`, "") || "/" : path}`;
    // What is waited for, and from where (the flow's step), for a flow that runs out of time.
    const inFlight = { command, since: Date.now(), from: new Error(command) };
    if (!afterTimeout) this.inFlight = inFlight;
    let r;
    let text;
    try {
      r = await fetch(`${this.base}${path}`, {
        method,
        headers: body === undefined ? {} : { "Content-Type": "application/json; charset=utf-8" },
        body: body === undefined ? undefined : JSON.stringify(body),
        signal: AbortSignal.timeout(timeout),
      });
      text = await r.text();
    } catch (e) {
      if (e?.name !== "TimeoutError") throw e;
      const late = new CommandTimeout(command, timeout);
      if (!afterTimeout) {
        this.timedOut ??= late;
        this.onTimeout?.(late);
      }
      throw late;
    } finally {
      if (this.inFlight === inFlight) this.inFlight = null;
      this.sent.push(`${new Date(inFlight.since).toISOString()} ${Date.now() - inFlight.since} ms ${command}` +
        (text !== undefined ? ` ${r.status}` : " (no answer)"));
      if (this.sent.length > SENT_KEPT) this.sent.shift();
    }
    let json;
    try {
      json = JSON.parse(text);
    } catch {
      throw new WebDriverError("bad answer", `${method} ${path}: ${r.status} ${text}`);
    }
    if (!r.ok || (json.value && json.value.error)) {
      throw new WebDriverError(json.value?.error ?? String(r.status), `${method} ${path}: ${json.value?.message ?? text}`);
    }
    return json.value;
  }

  /** A command of this session: `path` is relative to /session/{id}. */
  cmd(method, path, body, options) {
    return this.send(method, `/session/${this.id}${path}`, body, options);
  }

  /**
   * Ends the session (which closes the program) and the server. A program the
   * session did not close (its driver stuck) ends with the server.
   */
  async stop() {
    const programs = this.programs();
    if (this.id) {
      await this.cmd("DELETE", "", undefined, { timeout: 15_000, afterTimeout: true }).catch(() => {});
      this.id = null;
    }
    if (this.child.exitCode === null && this.child.signalCode === null) {
      this.child.kill("SIGTERM");
      await new Promise((r) => {
        const t = setTimeout(() => {
          this.child.kill("SIGKILL");
          r();
        }, 5000);
        this.child.once("exit", () => {
          clearTimeout(t);
          r();
        });
      });
    }
    for (const { pid, command } of programs) {
      // Still the same process (its id is not yet another's), still running.
      if (commandOf(pid) !== command) continue;
      try {
        process.kill(pid, "SIGKILL");
      } catch {
        // ended meanwhile
      }
    }
  }

  /** The processes the driver started (the program), with their command lines. */
  programs() {
    if (this.child.exitCode !== null || this.child.signalCode !== null) return [];
    let pids = [];
    try {
      pids = execFileSync("ps", ["-o", "pid=", "--ppid", String(this.child.pid)], { encoding: "utf8", timeout: 5000 })
        .split(/\s+/).filter(Boolean).map(Number);
    } catch {
      // none
    }
    return pids.map((pid) => ({ pid, command: commandOf(pid) })).filter((p) => p.command !== null);
  }
}

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

/** A process's command line, or null once it has ended. */
function commandOf(pid) {
  try {
    return readFileSync(`/proc/${pid}/cmdline`, "utf8");
  } catch {
    return null;
  }
}

/**
 * A command that reached a document on its way out: the window's reload or
 * move to another address unloaded it while the command ran ("no such frame:
 * Callback was not called before the unload event"). Like a stale element,
 * what it looked for is found again in the new document once that is ready.
 */
const unloaded = (e) =>
  e instanceof WebDriverError && (e.error === "no such frame" || e.message.includes("before the unload event"));
const stale = (e) => e instanceof WebDriverError && e.error === "stale element reference";

// ---- the page's side: finding elements as Playwright does

// Runs in the page (as the body of a WebDriver script). `find(steps)` walks a
// locator's steps from the document; `state(el)` reads what the flows ask.
const PAGE_HELPERS = String.raw`
const norm = (s) => String(s ?? '').replace(/\s+/g, ' ').trim();
const matcher = (m, exact) => {
  if (m && typeof m === 'object' && 'source' in m) { const re = new RegExp(m.source, m.flags); return (t) => re.test(t); }
  const want = norm(m);
  return exact ? (t) => t === want : (t) => t.toLowerCase().includes(want.toLowerCase());
};
const rendered = (el) => {
  if (!el.isConnected) return false;
  const r = el.getBoundingClientRect();
  return r.width > 0 && r.height > 0 && getComputedStyle(el).visibility !== 'hidden';
};
const ariaHidden = (el) => { for (let e = el; e; e = e.parentElement) if (e.getAttribute('aria-hidden') === 'true') return true; return false; };
const SKIP = new Set(['SCRIPT', 'STYLE', 'NOSCRIPT', 'TEMPLATE', 'HEAD']);
const textOf = (el) => norm(el.textContent);
const implicitRole = (el) => {
  const tag = el.tagName.toLowerCase();
  const type = (el.getAttribute('type') || '').toLowerCase();
  switch (tag) {
    case 'a': case 'area': return el.hasAttribute('href') ? 'link' : null;
    case 'button': return 'button';
    case 'input':
      if (['button', 'submit', 'reset', 'image'].includes(type)) return 'button';
      if (type === 'checkbox') return 'checkbox';
      if (type === 'radio') return 'radio';
      if (type === 'number') return 'spinbutton';
      if (type === 'range') return 'slider';
      if (type === 'search') return 'searchbox';
      if (['hidden', 'file', 'color', 'date', 'datetime-local', 'month', 'time', 'week', 'password'].includes(type)) return null;
      return 'textbox';
    case 'textarea': return 'textbox';
    case 'select': return el.multiple || el.size > 1 ? 'listbox' : 'combobox';
    case 'option': return 'option';
    case 'h1': case 'h2': case 'h3': case 'h4': case 'h5': case 'h6': return 'heading';
    case 'nav': return 'navigation';
    case 'main': return 'main';
    case 'dialog': return 'dialog';
    case 'ul': case 'ol': return 'list';
    case 'li': return 'listitem';
    case 'table': return 'table';
    case 'tr': return 'row';
    case 'td': return 'cell';
    case 'th': return 'columnheader';
    case 'img': return el.getAttribute('alt') === '' ? 'presentation' : 'img';
    case 'form': return 'form';
    case 'dl': return null;
    default: return null;
  }
};
const roleOf = (el) => (el.getAttribute('role') || '').trim().split(/\s+/)[0] || implicitRole(el);
const FROM_CONTENT = new Set(['button', 'link', 'heading', 'checkbox', 'radio', 'tab', 'menuitem', 'option', 'cell',
  'columnheader', 'row', 'switch', 'tooltip', 'treeitem', 'listitem', 'menuitemcheckbox', 'menuitemradio']);
const contentName = (node) => {
  let out = '';
  for (const c of node.childNodes) {
    if (c.nodeType === 3) out += c.nodeValue;
    else if (c.nodeType === 1) {
      if (c.getAttribute('aria-hidden') === 'true' || SKIP.has(c.tagName)) continue;
      if (c.hasAttribute('aria-label')) out += ' ' + c.getAttribute('aria-label') + ' ';
      else if (c.tagName === 'IMG') out += ' ' + (c.getAttribute('alt') || '') + ' ';
      else out += ' ' + contentName(c) + ' ';
    }
  }
  return out;
};
const labelsOf = (el) => {
  const out = [];
  if (el.labels) for (const l of el.labels) out.push(l);
  return out;
};
const labelText = (l, control) => {
  const copy = l.cloneNode(true);
  for (const c of copy.querySelectorAll('input, select, textarea, button')) c.remove();
  return norm(copy.textContent);
};
const accessibleName = (el) => {
  const by = el.getAttribute('aria-labelledby');
  if (by) return norm(by.split(/\s+/).map((id) => document.getElementById(id)?.textContent ?? '').join(' '));
  const aria = el.getAttribute('aria-label');
  if (aria && norm(aria)) return norm(aria);
  const tag = el.tagName;
  if (tag === 'INPUT' || tag === 'SELECT' || tag === 'TEXTAREA') {
    const ls = labelsOf(el).map((l) => labelText(l, el)).join(' ');
    if (norm(ls)) return norm(ls);
    if (tag === 'INPUT' && ['button', 'submit', 'reset'].includes(el.type)) return norm(el.value);
    return norm(el.getAttribute('title') || el.getAttribute('placeholder') || '');
  }
  if (FROM_CONTENT.has(roleOf(el))) {
    const n = norm(contentName(el));
    if (n) return n;
  }
  return norm(el.getAttribute('title') || '');
};
const inOrder = (list) => {
  const set = [...new Set(list)];
  set.sort((a, b) => (a === b ? 0 : a.compareDocumentPosition(b) & Node.DOCUMENT_POSITION_FOLLOWING ? -1 : 1));
  return set;
};
const below = (root) => [...(root.querySelectorAll ? root.querySelectorAll('*') : [])];
const step = (roots, s) => {
  switch (s.kind) {
    case 'css': return inOrder(roots.flatMap((r) => [...r.querySelectorAll(s.selector)]));
    case 'testid': return inOrder(roots.flatMap((r) => [...r.querySelectorAll('[data-testid=' + JSON.stringify(s.id) + ']')]));
    case 'role': {
      const nameOk = s.name === undefined ? () => true : matcher(s.name, s.exact);
      return inOrder(roots.flatMap((r) => below(r).filter((el) =>
        roleOf(el) === s.role && !ariaHidden(el) && (rendered(el) || el.tagName === 'OPTION') && nameOk(accessibleName(el)))));
    }
    case 'text': {
      const ok = matcher(s.text, s.exact);
      return inOrder(roots.flatMap((r) => {
        const hits = below(r).filter((el) => !SKIP.has(el.tagName) && ok(textOf(el)));
        return hits.filter((el) => !hits.some((h) => h !== el && el.contains(h)));
      }));
    }
    case 'label': {
      const ok = matcher(s.text, s.exact);
      return inOrder(roots.flatMap((r) => below(r).filter((el) => {
        if (!['INPUT', 'SELECT', 'TEXTAREA'].includes(el.tagName) && !el.hasAttribute('aria-label') && !el.hasAttribute('aria-labelledby')) return false;
        const aria = el.getAttribute('aria-label');
        if (aria && ok(norm(aria))) return true;
        const by = el.getAttribute('aria-labelledby');
        if (by && ok(norm(by.split(/\s+/).map((id) => document.getElementById(id)?.textContent ?? '').join(' ')))) return true;
        return labelsOf(el).some((l) => ok(labelText(l, el)));
      })));
    }
    case 'filter': {
      const ok = matcher(s.hasText, false);
      return roots.filter((el) => ok(textOf(el)));
    }
    case 'nth': {
      const i = s.index < 0 ? roots.length + s.index : s.index;
      return roots[i] ? [roots[i]] : [];
    }
    default: throw new Error('unknown locator step ' + s.kind);
  }
};
const find = (steps) => steps.reduce((roots, s) => step(roots, s), [document]);
if (!window.__e2eErrors) {
  window.__e2eErrors = [];
  window.addEventListener('error', (e) => window.__e2eErrors.push(String(e.message)));
  window.addEventListener('unhandledrejection', (e) => window.__e2eErrors.push(String(e.reason?.message ?? e.reason)));
}
const drainErrors = () => window.__e2eErrors.splice(0);
// Disabled as Playwright reads it: a disabled control (or one in a disabled fieldset), or inside aria-disabled.
const inert = (el) => el.matches(':disabled') || !!el.closest('[aria-disabled="true"]');
`;

function serialize(m) {
  return m instanceof RegExp ? { source: m.source, flags: m.flags } : m;
}

// ---- Playwright's Page and Locator, over a session

export class WindowPage {
  /** `errors` receives the page's uncaught errors (ctx.pageErrors). */
  constructor(errors, unsupported) {
    this.session = null;
    this.errors = errors;
    this.unsupported = unsupported;
    // The address the window showed at the last look (for a failure's report).
    this.shown = null;
    this.keyboard = new Keyboard(this);
    this.mouse = new Mouse(this);
  }

  attach(session) {
    this.session = session;
  }

  get s() {
    if (!this.session) throw new Error("no window: the flow has not started one (ctx.fresh())");
    return this.session;
  }

  /**
   * Runs `body` in the page with the helpers; `args` are its arguments. A run
   * that the document's unloading cut short runs again in the new document,
   * once that is ready (element references of the old one are then stale).
   */
  async run(body, args = []) {
    for (const end = Date.now() + LOAD_TIMEOUT_MS; ; ) {
      let r;
      try {
        r = await this.s.cmd("POST", "/execute/sync", {
          script: `${PAGE_HELPERS}\nconst __r = (() => { ${body} })();\nreturn { r: __r, errors: drainErrors(), shown: location.href };`,
          args,
        });
      } catch (e) {
        if (!unloaded(e) || Date.now() > end) throw e;
        await this.newDocument(Math.max(end - Date.now(), POLL_MS));
        continue;
      }
      this.errors.push(...r.errors);
      this.shown = r.shown;
      return r.r;
    }
  }

  /**
   * Waits until the window shows a document that `leave` did not mark (a new
   * one) that has loaded and drawn the front end. WebDriver's reload and
   * address commands can answer before the old document has even begun to
   * unload, so their answer alone says nothing of which document is shown.
   */
  async newDocument(timeout = LOAD_TIMEOUT_MS) {
    for (const end = Date.now() + timeout; ; ) {
      let ready = false;
      try {
        ready = await this.s.cmd("POST", "/execute/sync", {
          script: "return !window.__e2eLeaving && document.readyState === 'complete' && !!document.querySelector('#root > *');",
          args: [],
        });
      } catch (e) {
        if (!unloaded(e)) throw e;
      }
      if (ready) return;
      if (Date.now() > end) throw new Error(`no new document was ready within ${timeout} ms`);
      await sleep(POLL_MS);
    }
  }

  /** Marks the document shown, runs `go` (which replaces it) and waits for the new one. */
  async leave(go, timeout = LOAD_TIMEOUT_MS) {
    await this.run("window.__e2eLeaving = true;");
    try {
      await go();
    } catch (e) {
      // The answer of a command that unloaded its own document: the move is under way.
      if (!unloaded(e)) throw e;
    }
    await this.newDocument(timeout);
  }

  /**
   * Opens `url`, then waits as Playwright's goto does: for the new document
   * to be ready, or, for an address that differs from the shown one only
   * after its "#" (the same document), for the window to have moved there.
   * That move is seen by its "hashchange" (caught from before the command),
   * since the front end may move on from it at once: a page the signed-in
   * user may not see sends them Home.
   */
  async goto(url, { timeout = LOAD_TIMEOUT_MS } = {}) {
    const shown = await this.run("return location.href;");
    const sameDocument = url.includes("#") && url.split("#")[0] === shown.split("#")[0];
    if (!sameDocument) {
      await this.leave(() => this.s.cmd("POST", "/url", { url }), timeout);
      return null;
    }
    const target = await this.run(
      `const want = new URL(arguments[0], location.href).href;
      if (want === location.href) return null;
      window.__e2eMovedTo = [];
      if (!window.__e2eSeesMoves) {
        window.__e2eSeesMoves = true;
        addEventListener('hashchange', (e) => window.__e2eMovedTo.push(e.newURL));
      }
      return want;`,
      [url],
    );
    if (target === null) return null; // shown already: there is nowhere to move
    await this.s.cmd("POST", "/url", { url });
    for (const end = Date.now() + timeout; ; ) {
      const moved = await this.run(
        "return location.href === arguments[0] || (window.__e2eMovedTo ?? []).includes(arguments[0]);",
        [target],
      );
      if (moved) return null;
      if (Date.now() > end) throw new Error(`the window did not move to ${url} within ${timeout} ms`);
      await sleep(POLL_MS);
    }
  }

  /** Reloads the page and waits until the new document is ready. */
  async reload({ timeout = LOAD_TIMEOUT_MS } = {}) {
    await this.leave(() => this.s.cmd("POST", "/refresh", {}), timeout);
  }

  /** The page's address, as a base for hash addresses (the window always shows its own page). */
  url() {
    return "qalix://localhost/";
  }

  /** Runs `fn` in the page; as Playwright's, it fails when a reload cuts it short (it may have acted). */
  async evaluate(fn, arg) {
    const r = await this.s.cmd("POST", "/execute/async", {
      script:
        `${PAGE_HELPERS}\nconst done = arguments[arguments.length - 1];\n` +
        `Promise.resolve().then(() => (${fn.toString()})(arguments[0]))` +
        `.then((v) => done({ ok: v === undefined ? null : v, errors: drainErrors() }),` +
        ` (e) => done({ failed: String(e && e.stack || e), errors: drainErrors() }));`,
      args: [arg === undefined ? null : arg],
    });
    this.errors.push(...r.errors);
    if ("failed" in r) throw new Error(`page.evaluate: ${r.failed}`);
    return r.ok;
  }

  /** Polls `fn` until it answers truly; as Playwright's, it goes on in the new document after a reload. */
  async waitForFunction(fn, arg, { timeout = DEFAULT_TIMEOUT_MS } = {}) {
    for (const end = Date.now() + timeout; ; ) {
      try {
        if (await this.evaluate(fn, arg)) return;
      } catch (e) {
        if (!unloaded(e) || Date.now() > end) throw e;
        await this.newDocument(Math.max(end - Date.now(), POLL_MS));
        continue;
      }
      if (Date.now() > end) throw new Error(`waitForFunction timed out after ${timeout} ms: ${fn}`);
      await sleep(POLL_MS);
    }
  }

  waitForTimeout(ms) {
    return sleep(ms);
  }

  async screenshot({ path } = {}) {
    const png = Buffer.from(await this.s.cmd("GET", "/screenshot"), "base64");
    if (path) writeFileSync(path, png);
    return png;
  }

  on(event) {
    if (event !== "pageerror") this.unsupported(`page events ("${event}") are not seen through WebDriver`);
  }

  route() {
    this.unsupported("answering the page's requests (page.route) needs the browser road");
  }

  locator(selector) {
    return new Locator(this, [{ kind: "css", selector }]);
  }
  getByTestId(id) {
    return new Locator(this, [{ kind: "testid", id }]);
  }
  getByRole(role, { name, exact = false } = {}) {
    return new Locator(this, [{ kind: "role", role, name: serialize(name), exact }]);
  }
  getByText(text, { exact = false } = {}) {
    return new Locator(this, [{ kind: "text", text: serialize(text), exact }]);
  }
  getByLabel(text, { exact = false } = {}) {
    return new Locator(this, [{ kind: "label", text: serialize(text), exact }]);
  }
}

class Keyboard {
  constructor(page) {
    this.page = page;
  }

  async perform(actions) {
    await this.page.s.cmd("POST", "/actions", { actions: [{ type: "key", id: "keyboard", actions }] });
    await this.page.s.cmd("DELETE", "/actions").catch(() => {});
  }

  async type(text) {
    const actions = [];
    for (const ch of text) actions.push({ type: "keyDown", value: ch }, { type: "keyUp", value: ch });
    await this.perform(actions);
  }

  /** A key or a chord such as "Control+l" or "Escape". */
  async press(chord) {
    const keys = chord.split("+").map((k) => KEYS[k] ?? k);
    const actions = [];
    for (const k of keys) actions.push({ type: "keyDown", value: k });
    for (const k of [...keys].reverse()) actions.push({ type: "keyUp", value: k });
    await this.perform(actions);
  }
}

class Mouse {
  constructor(page) {
    this.page = page;
  }

  /** A press and release of the main button at (x, y) of the window's view, as a person's click there. */
  async click(x, y) {
    const at = { type: "pointerMove", x: Math.round(x), y: Math.round(y), origin: "viewport" };
    await this.page.s.cmd("POST", "/actions", {
      actions: [{
        type: "pointer", id: "mouse", parameters: { pointerType: "mouse" },
        actions: [at, { type: "pointerDown", button: 0 }, { type: "pointerUp", button: 0 }],
      }],
    });
    await this.page.s.cmd("DELETE", "/actions").catch(() => {});
  }
}

class Locator {
  constructor(page, steps) {
    this.page = page;
    this.steps = steps;
  }

  child(s) {
    return new Locator(this.page, [...this.steps, s]);
  }
  locator(selector) {
    return this.child({ kind: "css", selector });
  }
  getByTestId(id) {
    return this.child({ kind: "testid", id });
  }
  getByRole(role, { name, exact = false } = {}) {
    return this.child({ kind: "role", role, name: serialize(name), exact });
  }
  getByText(text, { exact = false } = {}) {
    return this.child({ kind: "text", text: serialize(text), exact });
  }
  getByLabel(text, { exact = false } = {}) {
    return this.child({ kind: "label", text: serialize(text), exact });
  }
  filter({ hasText }) {
    return this.child({ kind: "filter", hasText: serialize(hasText) });
  }
  first() {
    return this.child({ kind: "nth", index: 0 });
  }
  nth(index) {
    return this.child({ kind: "nth", index });
  }

  toString() {
    return JSON.stringify(this.steps);
  }

  /** Runs `body` with `els` (the matches) and `el` (the first) in scope. */
  query(body, extra = null) {
    return this.page.run(`const els = find(arguments[0]); const el = els[0]; const extra = arguments[1]; ${body}`, [
      this.steps,
      extra,
    ]);
  }

  async count() {
    return this.query("return els.length;");
  }

  async all() {
    const n = await this.count();
    return Array.from({ length: n }, (_, i) => this.nth(i));
  }

  async waitFor({ state = "visible", timeout = DEFAULT_TIMEOUT_MS } = {}) {
    for (const end = Date.now() + timeout; ; ) {
      const seen = await this.query(`
        if (extra === 'attached') return els.length > 0;
        if (extra === 'detached') return els.length === 0;
        if (extra === 'visible') return els.some(rendered);
        return !els.some(rendered);`, state);
      if (seen) return;
      if (Date.now() > end) throw new Error(`waiting for ${this} to be ${state} timed out after ${timeout} ms`);
      await sleep(POLL_MS);
    }
  }

  /** The first match, once attached (and visible when asked); its WebDriver reference. */
  async element({ visible = false, timeout = DEFAULT_TIMEOUT_MS } = {}) {
    for (const end = Date.now() + timeout; ; ) {
      const el = await this.query(`
        const ok = extra ? els.filter(rendered) : els;
        if (ok.length === 0) return null;
        ok[0].scrollIntoView({ block: 'center', inline: 'center' });
        return ok[0];`, visible);
      if (el) return el;
      if (Date.now() > end) throw new Error(`no ${visible ? "visible " : ""}element for ${this} within ${timeout} ms`);
      await sleep(POLL_MS);
    }
  }

  /** Runs `body` with `el` (the first match) and `extra` in scope. */
  async withElement(body, extra = null, { visible = false, timeout = DEFAULT_TIMEOUT_MS } = {}) {
    const end = Date.now() + timeout;
    for (;;) {
      const ref = await this.element({ visible, timeout: Math.max(end - Date.now(), POLL_MS) });
      try {
        return await this.page.run(`const el = arguments[0]; const extra = arguments[1]; ${body}`, [ref, extra]);
      } catch (e) {
        // An element the page redrew, or whose document a reload replaced, between finding
        // it and this run (which then did not begin): find it again.
        if (!stale(e) || Date.now() > end) throw e;
      }
    }
  }

  async click({ timeout = DEFAULT_TIMEOUT_MS } = {}) {
    const end = Date.now() + timeout;
    for (;;) {
      const ref = await this.element({ visible: true, timeout: Math.max(0, end - Date.now()) });
      let disabled;
      try {
        disabled = await this.page.run("return inert(arguments[0]);", [ref]);
      } catch (e) {
        // An element the page re-rendered between finding it and this look (a page still
        // starting after a reload draws its frame anew): find it again.
        if (!stale(e) || Date.now() > end) throw e;
        continue;
      }
      if (!disabled) {
        try {
          await this.page.s.cmd("POST", `/element/${ref[ELEMENT]}/click`, {});
          return;
        } catch (e) {
          if (!(e instanceof WebDriverError)) throw e;
          // Gone before the click reached it (redrawn, or its document unloaded): find it again.
          if (stale(e) || unloaded(e)) continue;
          // Drawn under a part of itself or of its own label (a table row's cells, an input under its
          // switch): click it as the page would see a click there. Under anything else (a dialog on its
          // way out), wait until it is uncovered, as Playwright does, rather than click through.
          if (e.error === "element not interactable" || e.error === "element click intercepted") {
            const over = await this.page.run(
              `const el = arguments[0];
              const r = el.getBoundingClientRect();
              const hit = document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2);
              const label = el.closest('label') || (el.labels && el.labels[0]) || null;
              if (hit && (hit === el || el.contains(hit) || (label && label.contains(hit)))) return null;
              return hit ? hit.outerHTML.slice(0, 100) : 'nothing';`,
              [ref],
            );
            if (over === null) {
              await this.page.run("arguments[0].click();", [ref]);
              return;
            }
            if (Date.now() > end) throw new Error(`${this} stayed covered by ${over} for ${timeout} ms`);
            await sleep(POLL_MS);
            continue;
          }
          throw e;
        }
      }
      if (Date.now() > end) throw new Error(`${this} stayed disabled for ${timeout} ms`);
      await sleep(POLL_MS);
    }
  }

  async fill(value, { timeout = DEFAULT_TIMEOUT_MS } = {}) {
    const end = Date.now() + timeout;
    for (;;) {
      const ref = await this.element({ visible: true, timeout: Math.max(end - Date.now(), POLL_MS) });
      try {
        // A box that takes no typing now (disabled while its form works, or read-only) is waited
        // for, as Playwright does; then select everything, delete it, type the new text: the page sees the keys.
        const editable = await this.page.run(
          `const el = arguments[0];
          if (inert(el) || el.readOnly) return false;
          el.focus();
          try { el.setSelectionRange(0, el.value.length); } catch { el.select(); }
          return true;`,
          [ref],
        );
        if (!editable) {
          if (Date.now() > end) throw new Error(`${this} took no typing for ${timeout} ms`);
          await sleep(POLL_MS);
          continue;
        }
        await this.page.s.cmd("POST", `/element/${ref[ELEMENT]}/value`, { text: `${KEYS.Delete}${value}` });
        return;
      } catch (e) {
        // A field the page re-rendered (or whose document unloaded) between finding and
        // typing: find it again and type the whole text anew (typing starts by clearing it).
        const transient = (e instanceof WebDriverError && e.error === "unknown error") || stale(e) || unloaded(e);
        if (!transient || Date.now() > end) throw e;
        await sleep(POLL_MS);
      }
    }
  }

  async setChecked(want) {
    const now = await this.withElement("return el.checked === true || el.getAttribute('aria-checked') === 'true';");
    if (now === want) return;
    await this.click();
    for (const end = Date.now() + 5000; ; ) {
      const after = await this.withElement("return el.checked === true || el.getAttribute('aria-checked') === 'true';");
      if (after === want) return;
      if (Date.now() > end) throw new Error(`${this} did not become ${want ? "checked" : "unchecked"}`);
      await sleep(POLL_MS);
    }
  }
  check() {
    return this.setChecked(true);
  }
  uncheck() {
    return this.setChecked(false);
  }

  /**
   * Chooses an option as the Chromium road's selectOption does: waits until
   * the list is shown and enabled and holds the option (a list the page is
   * still loading), then chooses it as a person would.
   */
  async selectOption(choice, { timeout = DEFAULT_TIMEOUT_MS } = {}) {
    const want = typeof choice === "string" ? { value: choice } : choice;
    const end = Date.now() + timeout;
    for (;;) {
      const state = await this.withElement(
        `if (el.disabled || el.closest('fieldset[disabled]')) return 'disabled';
        const option = [...el.options].find((o) => (extra.value !== undefined ? o.value === extra.value : norm(o.label) === norm(extra.label)));
        if (!option) return 'missing';
        const setter = Object.getOwnPropertyDescriptor(HTMLSelectElement.prototype, 'value').set;
        el.focus();
        setter.call(el, option.value);
        el.dispatchEvent(new Event('input', { bubbles: true }));
        el.dispatchEvent(new Event('change', { bubbles: true }));
        return 'chosen';`,
        want,
        { visible: true, timeout: Math.max(end - Date.now(), POLL_MS) },
      );
      if (state === "chosen") return;
      if (Date.now() > end) {
        throw new Error(
          state === "disabled"
            ? `${this} stayed disabled for ${timeout} ms`
            : `${this} has no option ${JSON.stringify(choice)} within ${timeout} ms`,
        );
      }
      await sleep(POLL_MS);
    }
  }

  async setInputFiles({ name, mimeType, buffer }) {
    await this.withElement(
      `const bytes = Uint8Array.from(atob(extra.data), (c) => c.charCodeAt(0));
      const t = new DataTransfer();
      t.items.add(new File([bytes], extra.name, { type: extra.mimeType }));
      el.files = t.files;
      el.dispatchEvent(new Event('input', { bubbles: true }));
      el.dispatchEvent(new Event('change', { bubbles: true }));`,
      { name, mimeType, data: buffer.toString("base64") },
    );
  }

  async textContent({ timeout = DEFAULT_TIMEOUT_MS } = {}) {
    return this.withElement("return el.textContent;", null, { timeout });
  }
  async innerText({ timeout = DEFAULT_TIMEOUT_MS } = {}) {
    return this.withElement("return el.innerText;", null, { timeout });
  }
  async inputValue({ timeout = DEFAULT_TIMEOUT_MS } = {}) {
    return this.withElement("return el.value;", null, { timeout });
  }
  async getAttribute(name) {
    return this.withElement("return el.getAttribute(extra);", name);
  }
  async allInnerTexts() {
    return this.query("return els.map((e) => e.innerText);");
  }
  async allTextContents() {
    return this.query("return els.map((e) => e.textContent);");
  }
  async isDisabled() {
    return this.withElement(
      "return el.disabled === true || !!el.closest('fieldset[disabled]') || el.getAttribute('aria-disabled') === 'true';",
    );
  }
  async isChecked() {
    return this.withElement("return el.checked === true || el.getAttribute('aria-checked') === 'true';");
  }
}
