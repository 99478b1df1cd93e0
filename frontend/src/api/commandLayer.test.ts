import { afterEach, describe, expect, it, vi } from "vitest";
import { COMMAND_NAMES } from "../generated/bindings";
import { t } from "../i18n/i18n";
import { CommandError, errorText, isSessionError, runCommand } from "./commandError";
import { commandUrl, invokeCommand } from "./invoke";
import { makeQueryClient, queryKeyCommands, queryKeys, type QueryKeyName } from "./queryClient";
import { onSessionChanged, setShownUser } from "./shownUser";

// The rejection value of a promise that must reject (read as a CommandError,
// whose fields a plain Error simply lacks).
async function rejection(p: Promise<unknown>): Promise<CommandError> {
  try {
    await p;
  } catch (e) {
    return e as CommandError;
  }
  throw new Error("expected a rejection");
}

function fakeFetch(status: number, body: string, type: string) {
  const calls: { url: string; init: RequestInit }[] = [];
  const fn = (async (url: string, init: RequestInit) => {
    calls.push({ url, init });
    return new Response(body, { status, headers: { "content-type": type } });
  }) as unknown as typeof fetch;
  return { fn, calls };
}

describe("invokeCommand", () => {
  it("posts the argument object to the call's address", async () => {
    const f = fakeFetch(200, '{"ok":1}', "application/json");
    await expect(invokeCommand("login", { userId: 3, secret: "1234" }, f.fn)).resolves.toEqual({ ok: 1 });
    expect(f.calls[0].url).toBe("/ipc/login");
    expect(f.calls[0].init.method).toBe("POST");
    expect(JSON.parse(f.calls[0].init.body as string)).toEqual({ userId: 3, secret: "1234" });
    expect(f.calls[0].init.credentials).toBe("same-origin");
  });

  it("names the user the page shows on every command, and not on window-shell calls", async () => {
    const f = fakeFetch(200, "null", "application/json");
    const header = (i: number) => new Headers(f.calls[i].init.headers).get("Qalix-Shown-User");
    await invokeCommand("app_status", {}, f.fn);
    setShownUser(7);
    await invokeCommand("save_invoice", {}, f.fn);
    await invokeCommand("plugin:dialog|open", {}, f.fn);
    setShownUser(null);
    await invokeCommand("login", {}, f.fn);
    expect([0, 1, 2, 3].map(header)).toEqual(["0", "7", null, "0"]);
    expect(new Headers(f.calls[1].init.headers).get("Content-Type")).toBe("text/plain;charset=UTF-8");
  });

  it("encodes window-shell call names", () => {
    expect(commandUrl("plugin:dialog|open", true)).toBe("ipc://localhost/plugin%3Adialog%7Copen");
    expect(commandUrl("app_status", false)).toBe("/ipc/app_status");
  });

  it("answers null for a command without a result", async () => {
    await expect(invokeCommand("logout", {}, fakeFetch(200, "null", "application/json").fn)).resolves.toBeNull();
  });

  it("rejects with a CommandError for an ApiError answer", async () => {
    const f = fakeFetch(400, '{"code":"forbidden","messageKey":"errors.forbidden"}', "application/json");
    const err = await rejection(invokeCommand("list_users", {}, f.fn));
    expect(err).toBeInstanceOf(CommandError);
    expect(err.code).toBe("forbidden");
    expect(err.messageKey).toBe("errors.forbidden");
    expect(err.message).toBe("errors.forbidden");
  });

  it("rejects with a plain Error carrying a plain-text refusal", async () => {
    for (const status of [400, 404]) {
      const err = await rejection(invokeCommand("x", {}, fakeFetch(status, "invalid args for x: missing userId", "text/plain").fn));
      expect(err).not.toBeInstanceOf(CommandError);
      expect(err).toBeInstanceOf(Error);
      expect(err.message).toBe("invalid args for x: missing userId");
    }
  });
});

describe("invokeCommand inside the window", () => {
  afterEach(() => {
    delete (globalThis as { window?: unknown }).window;
  });

  // The window's scheme shows the page no response headers: every answer is
  // read from its status and body alone.
  function headerless(status: number, body: string) {
    const calls: { url: string; init: RequestInit }[] = [];
    const fn = (async (url: string, init: RequestInit) => {
      calls.push({ url, init });
      const r = new Response(body, { status });
      Object.defineProperty(r, "headers", { value: new Headers() });
      return r;
    }) as unknown as typeof fetch;
    return { fn, calls };
  }

  it("posts to the command channel and reads the answer without headers", async () => {
    (globalThis as { window?: unknown }).window = { location: { protocol: "qalix:" } };
    const ok = headerless(200, '{"setupComplete":false,"industries":[{"id":"spare_parts"}]}');
    await expect(invokeCommand("app_status", {}, ok.fn)).resolves.toEqual({
      setupComplete: false,
      industries: [{ id: "spare_parts" }],
    });
    expect(ok.calls[0].url).toBe("ipc://localhost/app_status");
    expect(ok.calls[0].init.credentials).toBe("omit");

    const api = await rejection(invokeCommand("login", {}, headerless(400, '{"code":"invalid_pin","messageKey":"errors.invalidPin"}').fn));
    expect(api).toBeInstanceOf(CommandError);
    expect([api.code, api.messageKey]).toEqual(["invalid_pin", "errors.invalidPin"]);
    expect(api.detailKey).toBeUndefined();
    const full = await rejection(invokeCommand("adjust_stock", {}, headerless(400,
      '{"code":"validation","messageKey":"errors.quantity","detailKey":"errors.levelVariantFull"}').fn));
    expect([full.code, full.messageKey, full.detailKey]).toEqual(["validation", "errors.quantity", "errors.levelVariantFull"]);
    expect(full.detailValues).toEqual({});
    // The names a detail shows come as strings; anything else in their place is dropped.
    const where = await rejection(invokeCommand("save_invoice", {}, headerless(400,
      '{"code":"validation","messageKey":"errors.serialNotInStock","detailKey":"errors.serialInWarehouse",' +
      '"detailValues":{"serial":"IMEI-7","warehouse":"Godown","count":3}}').fn));
    expect([where.detailKey, where.detailValues]).toEqual(["errors.serialInWarehouse", { serial: "IMEI-7", warehouse: "Godown" }]);

    for (const [status, body] of [
      [400, "invalid args for login: missing field secret"],
      [400, '{"code":"x"}'],
      [404, "Command nope not found"],
      [403, "plugin:fs|read not allowed"],
    ] as const) {
      const err = await rejection(invokeCommand("login", {}, headerless(status, body).fn));
      expect(err, body).not.toBeInstanceOf(CommandError);
      expect(err.message).toBe(body);
    }
  });
});

describe("runCommand", () => {
  afterEach(() => vi.restoreAllMocks());

  it("passes the result and a CommandError on, and makes anything else the internal error", async () => {
    await expect(runCommand(async () => 7)).resolves.toBe(7);
    const original = new CommandError("forbidden", "errors.forbidden");
    await expect(runCommand(() => Promise.reject(original))).rejects.toBe(original);
    const log = vi.spyOn(console, "error").mockImplementation(() => {});
    for (const failure of [new Error("Command nope not found"), new TypeError("Load failed"), "text"]) {
      const err = await rejection(runCommand(() => Promise.reject(failure)));
      expect(err).toBeInstanceOf(CommandError);
      expect([err.code, err.messageKey]).toEqual(["internal", "errors.internal"]);
    }
    expect(log).toHaveBeenCalledTimes(3);
  });

  it("tells the page when a call was refused because the session is not the one it shows", async () => {
    const heard = vi.fn();
    const stop = onSessionChanged(heard);
    for (const code of ["forbidden", "session_expired", "session_changed"]) {
      await runCommand(() => Promise.reject(new CommandError(code, "errors.x"))).catch(() => {});
    }
    expect(heard).toHaveBeenCalledTimes(1);
    stop();
    await runCommand(() => Promise.reject(new CommandError("session_changed", "errors.sessionChanged"))).catch(() => {});
    expect(heard).toHaveBeenCalledTimes(1);
  });
});

describe("errorText and isSessionError", () => {
  const internal = "Something went wrong. Please try again; if it keeps happening, contact support.";
  it.each([
    ["a known key", new CommandError("forbidden", "errors.forbidden"), "You don't have permission to do this."],
    ["an unknown key", new CommandError("validation", "errors.brandNew"), internal],
    ["a namespace, not a text", new CommandError("validation", "errors"), internal],
    ["no key", new CommandError(undefined, undefined), internal],
    ["a plain Error", new Error("boom"), internal],
    ["a string", "boom", internal],
    ["a key naming the full level", new CommandError("validation", "errors.quantity", "errors.levelBatchFull"),
      "Check the quantity. This batch's stock in that warehouse would pass the most one stock level holds (1,000,000,000,000 units)."],
    ["a detail the page does not know", new CommandError("validation", "errors.quantity", "errors.brandNew"),
      "Check the quantity."],
    ["a serial held in another warehouse",
      new CommandError("validation", "errors.serialNotInStock", "errors.serialInWarehouse", { serial: "IMEI-7", warehouse: "Godown" }),
      "That serial number is not in stock. IMEI-7 is in Godown."],
  ])("%s", (_name, error, expected) => {
    expect(errorText(t, error)).toBe(expected);
  });

  it("knows the session codes", () => {
    expect(isSessionError(new CommandError("not_authenticated", "errors.notAuthenticated"))).toBe(true);
    expect(isSessionError(new CommandError("session_expired", "errors.sessionExpired"))).toBe(true);
    expect(isSessionError(new CommandError("session_changed", "errors.sessionChanged"))).toBe(true);
    expect(isSessionError(new CommandError("forbidden", "errors.forbidden"))).toBe(false);
    expect(isSessionError(new Error("session_expired"))).toBe(false);
  });
});

describe("result cache", () => {
  it("has one key per command it reads, each a command the back end serves", () => {
    const names = Object.keys(queryKeyCommands) as QueryKeyName[];
    expect(Object.keys(queryKeys)).toEqual(names);
    for (const name of names) expect(queryKeys[name]()).toEqual([name]);
    const commands = Object.values(queryKeyCommands);
    const served: readonly string[] = COMMAND_NAMES;
    expect(commands.filter((c) => !served.includes(c))).toEqual([]);
    expect(new Set(commands).size).toBe(commands.length);
    expect(queryKeys.products({ q: "oil" })).toEqual(["products", { q: "oil" }]);
    expect(queryKeys.appStatus()).toEqual(["appStatus"]);
  });

  it("uses 30-second freshness, no retries and no refetch on focus", () => {
    const q = makeQueryClient().getDefaultOptions().queries!;
    expect([q.staleTime, q.retry, q.refetchOnWindowFocus]).toEqual([30_000, false, false]);
  });

  it("applies the per-key rules", () => {
    const client = makeQueryClient();
    expect(client.getQueryDefaults(["industryCatalog"]).staleTime).toBe(Infinity);
    expect(client.getQueryDefaults(["dashboard"])).toMatchObject({ staleTime: 0, refetchInterval: 60_000 });
    expect(client.getQueryDefaults(["customerAccount", 7]).staleTime).toBe(0);
    expect(client.getQueryDefaults(["jobCard", 5]).staleTime).toBe(0);
    expect(client.getQueryDefaults(["products", { q: "oil" }]).placeholderData).toBeTypeOf("function");
    expect(client.getQueryDefaults(["users"]).staleTime).toBeUndefined();
  });

  it("invalidates the status after a session failure of a read or a write, and only then", async () => {
    const client = makeQueryClient();
    const spy = vi.spyOn(client, "invalidateQueries");
    await client
      .fetchQuery({ queryKey: ["x"], queryFn: () => Promise.reject(new CommandError("forbidden", "errors.forbidden")) })
      .catch(() => {});
    expect(spy).not.toHaveBeenCalled();
    await client
      .fetchQuery({
        queryKey: ["y"],
        queryFn: () => Promise.reject(new CommandError("session_expired", "errors.sessionExpired")),
      })
      .catch(() => {});
    expect(spy).toHaveBeenCalledWith({ queryKey: ["appStatus"] });
    spy.mockClear();
    const m = client.getMutationCache().build(client, {
      mutationFn: () => Promise.reject(new CommandError("not_authenticated", "errors.notAuthenticated")),
    });
    await m.execute(undefined).catch(() => {});
    expect(spy).toHaveBeenCalledWith({ queryKey: ["appStatus"] });
  });
});

describe("api", () => {
  afterEach(() => {
    vi.unstubAllGlobals();
    vi.restoreAllMocks();
  });

  it("resolves to the command's result and rejects with the page's errors, without an envelope", async () => {
    const { api } = await import("./commands");
    const answers: [number, string][] = [
      [200, "7"],
      [400, '{"code":"invalid_pin","messageKey":"errors.invalidPin"}'],
      [404, "Command login not found"],
    ];
    const sent: [string, unknown][] = [];
    vi.stubGlobal("fetch", async (url: string, init: RequestInit) => {
      sent.push([url, JSON.parse(init.body as string)]);
      const [status, body] = answers.shift()!;
      return new Response(body, { status });
    });
    vi.spyOn(console, "error").mockImplementation(() => {});
    await expect(api.login(3, "1234")).resolves.toBe(7);
    expect(sent[0]).toEqual(["/ipc/login", { userId: 3, secret: "1234" }]);
    const refused = await rejection(api.login(3, "0000"));
    expect(refused).toBeInstanceOf(CommandError);
    expect(refused.messageKey).toBe("errors.invalidPin");
    const unknown = await rejection(api.login(3, "0000"));
    expect([unknown.code, unknown.messageKey]).toEqual(["internal", "errors.internal"]);
  });
});
