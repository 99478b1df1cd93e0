// The application status, the record the root decides from. `app_status`
// is not yet in the command list the bindings are generated from, so the
// record is declared here from its parts that are; once the command is
// registered, these become re-exports of the generated types and
// `api.appStatus` the generated method.
import type { Permissions, UserPublic } from "../generated/bindings";
import type { RegionalSettings } from "../format/region";

export type ClockState = "ok" | "behind" | "ahead";

export interface ClockStatus {
  state: ClockState;
  now: string;
  lastSeen: string | null;
  minutesBehind: number;
  daysAhead: number;
}

export interface AppStatus {
  setupComplete: boolean;
  shopName: string;
  branchName: string;
  /** The industry profile id; empty before setup. */
  industry: string;
  layout: "service" | "retail" | null;
  startScreen: string | null;
  /** The business modules that are switched on. */
  modules: string[];
  productFields: string[];
  customerFields: string[];
  idleLockMinutes: number;
  users: UserPublic[];
  clock: ClockStatus;
  session: UserPublic | null;
  /** The signed-in user's permissions (an admin: every one); null without a session. */
  permissions: Permissions | null;
  fontScalePct: number;
  appVersion: string;
  region: RegionalSettings;
}
