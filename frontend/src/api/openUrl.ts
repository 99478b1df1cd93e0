// Loaded on first use only: opens an address with the system's handler
// through the window shell's URL opener.
import { invokeCommand } from "./invoke";

export function openUrl(url: string, withProgram?: string): Promise<unknown> {
  const args: Record<string, unknown> = { url };
  if (withProgram !== undefined) args.with = withProgram;
  return invokeCommand("plugin:opener|open_url", args);
}
