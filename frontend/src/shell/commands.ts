// The three levels every screen calls through: invokeCommand (the channel),
// commandBindings (one typed method per command, generated from the command
// registry, answering an ok/error envelope) and api (the same methods,
// resolving to the data or rejecting with a CommandError). Screens use api.
import { makeCommandBindings } from "../generated/bindings";
import type { AppStatus } from "./appStatus";
import { unwrapResult, type Envelope } from "./commandError";
import { invokeCommand } from "./invoke";

export const commandBindings = makeCommandBindings((cmd, args) => invokeCommand(cmd, args ?? {}));

type Bindings = typeof commandBindings;
type Unwrapped<F> = F extends (...args: infer A) => Promise<infer R>
  ? (...args: A) => Promise<R extends { status: "ok"; data: infer D } ? D : never>
  : never;
export type Api = { [K in keyof Bindings]: Unwrapped<Bindings[K]> };

function makeApi(bindings: Bindings): Api {
  const out: Record<string, unknown> = {};
  for (const [name, method] of Object.entries(bindings)) {
    out[name] = (...args: unknown[]) =>
      unwrapResult(() => (method as (...a: unknown[]) => Promise<Envelope<unknown>>)(...args));
  }
  return out as Api;
}

// `app_status` through the same unwrapping as every generated method, until
// the command joins the generated bindings.
function appStatus(): Promise<AppStatus> {
  return unwrapResult(async () => ({ status: "ok" as const, data: await invokeCommand<AppStatus>("app_status", {}) }));
}

export const api: Omit<Api, "appStatus"> & { appStatus: () => Promise<AppStatus> } = { ...makeApi(commandBindings), appStatus };
