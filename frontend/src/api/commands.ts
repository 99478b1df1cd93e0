// The two levels every screen calls through: invokeCommand (the channel) and
// api (one typed method per command, generated from the command registry,
// resolving to the command's result or rejecting with a CommandError).
// Screens use api.
import { makeCommandBindings } from "../generated/bindings";
import { runCommand } from "./commandError";
import { invokeCommand } from "./invoke";

export const api = makeCommandBindings((cmd, args) => runCommand(() => invokeCommand(cmd, args ?? {})));

export type Api = typeof api;

/** The same methods as api (the name the generated bindings go by). */
export const commandBindings: Api = api;
