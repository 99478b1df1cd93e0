import { describe, expect, it } from "vitest";
import type { Permissions, UserPublic } from "../generated/bindings";
import type { AppStatus } from "./appStatus";
import { hasText, t } from "../i18n/i18n";
import { navEntries, visibleNavEntries } from "./nav";
import {
  clampFontScale,
  decideRoot,
  IdleTracker,
  initials,
  isLockShortcut,
  rootFontPx,
  termKeys,
} from "./logic";

const user = (role: UserPublic["role"]): UserPublic => ({ id: 1, name: "Ali Raza Khan", username: "ali", role, authKind: "pin" });
const noPerms = Object.fromEntries(
  ["canAddInventory", "canEditInvoice", "canDeleteInvoice", "canDeleteSupplier", "canSeeAnalytics", "canSeeExpenses",
    "canSeeReports", "canEditExpense", "canDeleteExpense", "canDownloadProducts", "canDownloadSales",
    "canDownloadPurchases", "showDashboardGraphs", "showDashboardStats"].map((k) => [k, false]),
) as unknown as Permissions;

function status(over: Partial<AppStatus>): Pick<AppStatus, "modules" | "permissions" | "session" | "setupComplete"> {
  return { setupComplete: true, modules: [], permissions: null, session: user("cashier"), ...over };
}
const paths = (s: ReturnType<typeof status>) => visibleNavEntries(s).map((e) => e.path);

describe("root decision", () => {
  it("shows setup whenever setup is not complete, then sign-in, then the frame", () => {
    expect(decideRoot({ setupComplete: false, session: user("admin") })).toBe("setup");
    expect(decideRoot({ setupComplete: true, session: null })).toBe("signIn");
    expect(decideRoot({ setupComplete: true, session: user("cashier") })).toBe("frame");
  });
});

describe("navigation entries", () => {
  it("hides Accounts and Reports from a cashier without the flags, and Settings from non-admins", () => {
    expect(paths(status({ permissions: noPerms }))).toEqual([
      "/", "/pos", "/sales", "/due", "/products", "/customers", "/inventory",
    ]);
    expect(paths(status({ permissions: { ...noPerms, canSeeReports: true } }))).toContain("/reports");
    expect(paths(status({ session: user("manager"), permissions: { ...noPerms, canSeeExpenses: true } }))).toEqual([
      "/", "/pos", "/sales", "/due", "/products", "/customers", "/inventory", "/accounts",
    ]);
  });

  it("shows an admin every entry whatever the flags, job cards right after Home when the module is on", () => {
    expect(paths(status({ session: user("admin"), permissions: noPerms, modules: ["job_cards"] }))).toEqual(
      navEntries.map((e) => e.path),
    );
    expect(paths(status({ session: user("admin"), modules: ["job_cards"] }))[1]).toBe("/job-cards");
    expect(paths(status({ session: user("admin") }))).not.toContain("/job-cards");
  });

  it("labels every entry with a catalogue text or an industry word", () => {
    for (const e of navEntries) {
      const key = "key" in e.label ? e.label.key : `terms.default.${e.label.term}`;
      expect(hasText(key), key).toBe(true);
    }
  });
});

describe("idle lock and activity ping", () => {
  it("locks after the limit, with 0 minutes counting as 1", () => {
    const tr = new IdleTracker(0);
    expect(tr.idleExpired(59_999, 0)).toBe(false);
    expect(tr.idleExpired(60_000, 0)).toBe(true);
    expect(tr.idleExpired(4 * 60_000, 5)).toBe(false);
    expect(tr.idleExpired(5 * 60_000, 5)).toBe(true);
  });

  it("activity moves the idle clock forward", () => {
    const tr = new IdleTracker(0);
    tr.activity(50_000);
    expect(tr.idleExpired(100_000, 1)).toBe(false);
    expect(tr.idleExpired(110_000, 1)).toBe(true);
  });

  it("counts activity in another tab without pinging, and never moves the idle clock back", () => {
    const tr = new IdleTracker(0);
    tr.seen(50_000);
    tr.seen(70_000);
    expect(tr.lastPing).toBe(0); // the tab where somebody works pings
    expect(tr.idleExpired(120_000, 1)).toBe(false);
    expect(tr.idleExpired(130_000, 1)).toBe(true);
    tr.activity(140_000);
    tr.seen(135_000); // a late message
    expect(tr.lastActivity).toBe(140_000);
  });

  it("tells the other tabs of its activity at most every 5 seconds", () => {
    const tr = new IdleTracker(0);
    const shared: number[] = [];
    for (let now = 0; now <= 12_000; now += 250) if (tr.shareDue(now)) shared.push(now);
    expect(shared).toEqual([0, 5_000, 10_000]);
  });

  it("pings at most once a minute however busy the user is", () => {
    const tr = new IdleTracker(0);
    let pings = 0;
    for (let now = 0; now <= 180_000; now += 250) if (tr.activity(now)) pings++;
    expect(pings).toBe(2); // at 60,250 and 120,500
    expect(tr.lastPing).toBe(120_500);
  });
});

describe("text size, initials, shortcut, industry words", () => {
  it("clamps the text size to 80…150", () => {
    expect(clampFontScale(150 + 10)).toBe(150);
    expect(clampFontScale(80 - 10)).toBe(80);
    expect(clampFontScale(110)).toBe(110);
    expect(rootFontPx(125)).toBe(20);
  });

  it("takes initials from the first two words", () => {
    expect(initials("ali raza khan")).toBe("AR");
    expect(initials("  Sana ")).toBe("S");
    expect(initials("")).toBe("");
  });

  it("locks on Ctrl+L and Cmd+L but not Ctrl+Shift+L", () => {
    expect(isLockShortcut({ key: "l", ctrlKey: true, metaKey: false, shiftKey: false })).toBe(true);
    expect(isLockShortcut({ key: "L", ctrlKey: false, metaKey: true, shiftKey: false })).toBe(true);
    expect(isLockShortcut({ key: "L", ctrlKey: true, metaKey: false, shiftKey: true })).toBe(false);
    expect(isLockShortcut({ key: "l", ctrlKey: false, metaKey: false, shiftKey: false })).toBe(false);
  });

  it("reads industry words with the default as fall-back", () => {
    const word = (industry: string, w: string) => t(termKeys(industry, w));
    expect(word("spare_parts", "products")).toBe("Parts");
    expect(word("spare_parts", "customer")).toBe("Customer");
    expect(word("clothing", "products")).toBe("Articles");
    expect(word("", "products")).toBe("Products");
  });
});
