// Every command a screen calls is one the back end serves. The bindings have
// a method for every command of the interface, built or not, so the compiler
// cannot tell; this reads the page's sources for calls through `api` /
// `commandBindings` and for `invokeCommand("name", …)`, and holds each to the
// served list (COMMAND_NAMES, made from the router's own command list). A
// call of a command not built yet passes only where the same file checks
// `commandServed("that_name")` and so leaves that part out until it is built.
import { readdirSync, readFileSync, statSync } from "node:fs";
import { join, relative } from "node:path";
import { describe, expect, it } from "vitest";
import { COMMAND_NAMES, makeCommandBindings } from "../generated/bindings";
import { commandServed } from "./served";

const srcRoot = join(new URL(".", import.meta.url).pathname, "..");

type Source = { path: string; text: string };

function* pageSources(dir: string): Generator<string> {
  for (const name of readdirSync(dir)) {
    const path = join(dir, name);
    if (statSync(path).isDirectory()) {
      if (name !== "generated" && name !== "test") yield* pageSources(path);
    } else if (/\.tsx?$/.test(name) && !/\.test\.tsx?$/.test(name)) {
      yield path;
    }
  }
}

/** Method name (camel case) → command name, read from the bindings themselves. */
function commandOfMethod(): Map<string, string> {
  let sent = "";
  const bindings = makeCommandBindings(async (cmd) => {
    sent = cmd;
    return null;
  }) as unknown as Record<string, (...args: unknown[]) => Promise<unknown>>;
  const out = new Map<string, string>();
  for (const [method, fn] of Object.entries(bindings)) {
    void fn();
    out.set(method, sent);
  }
  return out;
}

type Call = { path: string; command: string };

/** The commands each source calls; a method that is no command is named as it is written. */
function callsIn(sources: Source[], commands: Map<string, string>): Call[] {
  const calls: Call[] = [];
  for (const { path, text } of sources) {
    for (const m of text.matchAll(/\b(?:api|commandBindings)\.([A-Za-z_$][\w$]*)/g)) {
      calls.push({ path, command: commands.get(m[1]) ?? `api.${m[1]}` });
    }
    for (const m of text.matchAll(/\binvokeCommand\s*(?:<[^>]*>)?\s*\(\s*["'`]([^"'`]+)["'`]/g)) {
      if (!m[1].startsWith("plugin:")) calls.push({ path, command: m[1] });
    }
  }
  return calls;
}

/** The calls that reach a command the back end does not serve, unguarded. */
function unservedCalls(sources: Source[], served: (name: string) => boolean, commands: Map<string, string>): Call[] {
  const text = new Map(sources.map((s) => [s.path, s.text]));
  return callsIn(sources, commands).filter(
    ({ path, command }) => !served(command) && !(text.get(path) ?? "").includes(`commandServed("${command}")`),
  );
}

describe("commands the screens call", () => {
  const commands = commandOfMethod();

  it("reads each method's command from the bindings", () => {
    expect(commands.size).toBeGreaterThanOrEqual(COMMAND_NAMES.length);
    expect(commands.get("saveInvoice")).toBe("save_invoice");
    expect(commands.get("addTip")).toBe("add_tip");
    expect(commandServed("save_invoice")).toBe(true);
    expect(commandServed("add_tip")).toBe((COMMAND_NAMES as readonly string[]).includes("add_tip"));
  });

  it("finds unbuilt and unknown calls unless the file checks the command first", () => {
    const served = (name: string) => name === "list_staff";
    const sources: Source[] = [
      { path: "open.tsx", text: 'api.listStaff(false); api.addTip(1, 2, 3); invokeCommand<X>("list_tips", {});' },
      { path: "guarded.tsx", text: 'if (commandServed("add_tip")) void api.addTip(1, 2, 3);' },
      { path: "shell.ts", text: 'invokeCommand("plugin:dialog|open", {}); commandBindings.noSuchThing();' },
    ];
    expect(unservedCalls(sources, served, commands)).toEqual([
      { path: "open.tsx", command: "add_tip" },
      { path: "open.tsx", command: "list_tips" },
      { path: "shell.ts", command: "api.noSuchThing" },
    ]);
  });

  it("are all served, or checked before they are called", () => {
    const sources = [...pageSources(srcRoot)].map((path) => ({
      path: relative(srcRoot, path),
      text: readFileSync(path, "utf8"),
    }));
    const found = new Set(callsIn(sources, commands).map((c) => c.command));
    expect(found.has("save_invoice") && found.has("login")).toBe(true);
    expect(unservedCalls(sources, commandServed, commands)).toEqual([]);
  });
});
