// Whether the back end serves a command. The bindings give a method for every
// command of the interface, built or not, so the page compiles against the
// whole of it; a screen that reaches a command not built yet checks it here
// and leaves that part out until it is (tests hold every screen to this).
import { COMMAND_NAMES } from "../generated/bindings";

const served: ReadonlySet<string> = new Set<string>(COMMAND_NAMES);

/** True when the back end answers the command `name` (snake case, as sent). */
export function commandServed(name: string): boolean {
  return served.has(name);
}
