// The sign-in screens' rules that do not need a browser: the PIN boxes'
// editing, the remembered user, the recovery code's form and the clock
// banner's duration text.
import type { TFunction } from "i18next";
import type { UserPublic } from "../generated/bindings";
import { westernDigits } from "../format/digits";

export const PIN_LENGTH = 4;
export const LAST_USER_KEY = "zuq.lastUserId";

/** Typing `typed` into box `index`: the new value and the box to focus, or null when no digit was typed. */
export function pinTyped(value: string, index: number, typed: string): { value: string; focus: number } | null {
  const digits = westernDigits(typed).replace(/\D/g, "");
  if (!digits) return null;
  const next = (value.slice(0, index) + digits).slice(0, PIN_LENGTH);
  return { value: next, focus: Math.min(next.length, PIN_LENGTH - 1) };
}

/** Backspace in box `index`: the new value and focus, or null when nothing changes. */
export function pinBackspace(value: string, index: number): { value: string; focus: number } | null {
  if (index < value.length) return { value: value.slice(0, index) + value.slice(index + 1), focus: index };
  if (index > 0 && value.length > 0) return { value: value.slice(0, -1), focus: index - 1 };
  return null;
}

/** The digits of a pasted text, at most four. */
export function pinPasted(text: string): string {
  return westernDigits(text).replace(/\D/g, "").slice(0, PIN_LENGTH);
}

/** The box a focus on `index` really goes to: never past the first empty one. */
export function pinFocusTarget(value: string, index: number): number {
  return Math.min(index, value.length, PIN_LENGTH - 1);
}

/** The remembered user's id, or null when absent or storage refuses. */
export function readLastUser(): number | null {
  try {
    const text = window.sessionStorage.getItem(LAST_USER_KEY);
    if (text === null || !/^\d+$/.test(text)) return null;
    return Number(text);
  } catch {
    return null;
  }
}

/** Remembers the user who signed in last; storage that refuses is ignored. */
export function rememberUser(id: number): void {
  try {
    window.sessionStorage.setItem(LAST_USER_KEY, String(id));
  } catch {
    // A page without session storage simply shows the choice next time.
  }
}

/** The user chosen on arrival: the remembered one, else the only one, else nobody. */
export function userOnArrival(users: readonly UserPublic[], remembered: number | null): UserPublic | null {
  const found = remembered === null ? undefined : users.find((u) => u.id === remembered);
  if (found) return found;
  return users.length === 1 ? users[0] : null;
}

/** True when the code holds exactly 12 letters and digits once everything else is removed. */
export function recoveryCodeValid(code: string): boolean {
  return code.replace(/[^A-Za-z0-9]/g, "").length === 12;
}

/** How far the clock is behind, in days, hours or minutes. */
export function durationText(t: TFunction, minutes: number): string {
  if (minutes >= 2880) return t("clock.days", { count: Math.floor(minutes / 1440) });
  if (minutes >= 120) return t("clock.hours", { count: Math.floor(minutes / 60) });
  return t("clock.minutes", { count: minutes });
}
