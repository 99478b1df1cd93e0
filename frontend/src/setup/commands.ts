// The setup commands through the same channel and unwrapping as the
// generated bindings; none of them needs a session.
import { unwrapResult } from "../shell/commandError";
import { invokeCommand } from "../shell/invoke";
import type { IndustryCatalog, SetupInput, SetupResult } from "./types";

function call<T>(cmd: string, args: Record<string, unknown> = {}): Promise<T> {
  return unwrapResult(async () => ({ status: "ok" as const, data: await invokeCommand<T>(cmd, args) }));
}

export const setupApi = {
  industryCatalog: () => call<IndustryCatalog>("industry_catalog"),
  completeSetup: (input: SetupInput) => call<SetupResult>("complete_setup", { input }),
  sendRegistration: () => call<{ sent: boolean }>("send_registration"),
};
