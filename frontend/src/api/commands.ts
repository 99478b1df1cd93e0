// The two levels every screen calls through: invokeCommand (the channel) and
// api (one typed method per command, generated from the command registry,
// resolving to the command's result or rejecting with a CommandError).
// Screens use api. Every call passes here, so here a write that succeeded
// marks stale what it changed (./staleAfter), once the screen that sent it
// has taken its answer.
import { makeCommandBindings } from "../generated/bindings";
import { runCommand } from "./commandError";
import { invokeCommand } from "./invoke";
import { queryClient } from "./queryClient";
import { markStaleAfter } from "./staleAfter";

export const api = makeCommandBindings(async (cmd, args) => {
  const answer = await runCommand(() => invokeCommand(cmd, args ?? {}));
  // After the sender's own handling of the answer (its cache updates and its
  // own refresh, which this then does not repeat).
  setTimeout(() => markStaleAfter(queryClient, cmd), 0);
  return answer;
});

export type Api = typeof api;

/** The same methods as api (the name the generated bindings go by). */
export const commandBindings: Api = api;
