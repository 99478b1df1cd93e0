// The shell's decisions as plain functions, so they can be tested without a
// page: which root screen a status asks for, when the idle lock falls, when
// an activity ping is due, the text size, the user's initials.
import type { AppStatus } from "./appStatus";

export type RootScreen = "setup" | "signIn" | "frame";

/** The root's choice for a status: setup first, then sign-in, then the frame. */
export function decideRoot(status: Pick<AppStatus, "setupComplete" | "session">): RootScreen {
  if (!status.setupComplete) return "setup";
  if (!status.session) return "signIn";
  return "frame";
}

export const IDLE_CHECK_MS = 15_000;
export const PING_EVERY_MS = 60_000;
/** How often a tab tells the others that somebody is working in it. */
export const SHARE_ACTIVITY_EVERY_MS = 5_000;

/**
 * Last activity and last ping of the signed-in frame. Both start at the
 * moment the frame mounts; a change of the idle limit keeps them. Activity
 * in the program's other tabs counts as well: the idle lock falls only when
 * nobody has worked in any of them.
 */
export class IdleTracker {
  lastActivity: number;
  lastPing: number;
  lastShared = Number.NEGATIVE_INFINITY;

  constructor(now: number) {
    this.lastActivity = now;
    this.lastPing = now;
  }

  /** Records activity; true when a ping is due now (and counts it as sent). */
  activity(now: number): boolean {
    this.lastActivity = now;
    if (now - this.lastPing > PING_EVERY_MS) {
      this.lastPing = now;
      return true;
    }
    return false;
  }

  /** Records activity in another tab: it keeps this one open too; that tab pings for it. */
  seen(now: number): void {
    this.lastActivity = Math.max(this.lastActivity, now);
  }

  /** True when this tab's activity is due to be told to the others now (at most once every 5 s); counts it as told. */
  shareDue(now: number): boolean {
    if (now - this.lastShared < SHARE_ACTIVITY_EVERY_MS) return false;
    this.lastShared = now;
    return true;
  }

  /** True when the idle limit (at least 1 minute) has passed since the last activity. */
  idleExpired(now: number, idleLockMinutes: number): boolean {
    const limit = Math.max(1, Number.isFinite(idleLockMinutes) ? idleLockMinutes : 1) * 60_000;
    return now - this.lastActivity >= limit;
  }
}

export const FONT_SCALE_MIN = 80;
export const FONT_SCALE_MAX = 150;
export const FONT_SCALE_STEP = 10;

/** A text size in percent, kept within 80…150. */
export function clampFontScale(pct: number): number {
  if (!Number.isFinite(pct)) return 100;
  return Math.min(FONT_SCALE_MAX, Math.max(FONT_SCALE_MIN, Math.round(pct)));
}

/** The root font size in pixels for a text size in percent. */
export function rootFontPx(pct: number): number {
  return (16 * clampFontScale(pct)) / 100;
}

/** The first letters of the first two words of a name, upper case. */
export function initials(name: string): string {
  return name
    .trim()
    .split(/\s+/)
    .filter(Boolean)
    .slice(0, 2)
    .map((w) => [...w][0] ?? "")
    .join("")
    .toUpperCase();
}

/** True for Ctrl+L / Cmd+L without Shift. */
export function isLockShortcut(e: { key: string; ctrlKey: boolean; metaKey: boolean; shiftKey: boolean; altKey?: boolean }): boolean {
  return (e.ctrlKey || e.metaKey) && !e.shiftKey && !e.altKey && e.key.toLowerCase() === "l";
}

/** The industry-word keys to try, most specific first. */
export function termKeys(industry: string | null | undefined, word: string): string[] {
  const keys = industry ? [`terms.${industry}.${word}`] : [];
  keys.push(`terms.default.${word}`);
  return keys;
}
