// The application status, the record the root decides from, as the command
// registry declares it.
export type { AppStatus, ClockState, ClockStatus } from "../generated/bindings";
