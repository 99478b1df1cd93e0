// The application status of a set-up shop with a signed-in admin, for tests;
// pass what a case changes.
import type { UserPublic } from "../generated/bindings";
import type { AppStatus } from "../shell/appStatus";

export const statusAdmin: UserPublic = { id: 1, name: "Sana Malik", username: "sana", role: "admin", authKind: "pin" };

export function signedInStatus(over: Partial<AppStatus> = {}): AppStatus {
  return {
    setupComplete: true, shopName: "Raza Autos", branchName: "", industry: "", layout: null, startScreen: null,
    modules: [], productFields: [], customerFields: [], idleLockMinutes: 5, users: [], session: statusAdmin,
    clock: { state: "ok", now: "", lastSeen: null, minutesBehind: 0, daysAhead: 0 },
    permissions: null, fontScalePct: 100, appVersion: "1.0.3",
    region: {
      countryCode: "PK", currencyCode: "PKR", currencySymbol: "Rs.", symbolAfter: false, symbolSpace: true,
      moneyDecimals: 0, numberFormat: "comma_dot", dateFormat: "DD-MM-YYYY", timezone: "Asia/Karachi",
      taxName: "GST", taxInvoiceTitle: "Sales Tax Invoice", taxIdLabel: "NTN", taxRegLabel: "GST no.",
      idDocLabel: "CNIC", cashDenominations: [500000],
    },
    ...over,
  } as AppStatus;
}
