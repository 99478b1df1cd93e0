// @vitest-environment jsdom
import { afterEach, describe, expect, it } from "vitest";
import type { UserPublic } from "../generated/bindings";
import { t } from "../i18n/i18n";
import {
  durationText,
  LAST_USER_KEY,
  pinBackspace,
  pinFocusTarget,
  pinPasted,
  pinTyped,
  readLastUser,
  recoveryCodeValid,
  rememberUser,
  userOnArrival,
} from "./logic";

const user = (id: number): UserPublic => ({ id, name: `U${id}`, username: `u${id}`, role: "cashier", authKind: "pin" });

describe("PIN boxes", () => {
  it.each([
    ["", 0, "1", "1", 1],
    ["", 2, "7", "7", 1], // a digit typed past the value lands in the first empty box
    ["12", 2, "a3b", "123", 3],
    ["123", 3, "4", "1234", 3],
    ["1234", 1, "9", "19", 2], // typing into a filled box replaces it and drops what followed
    ["12", 0, "56789", "5678", 3],
  ])("typing into %j at %i with %j gives %j, focus %i", (value, index, typed, next, focus) => {
    expect(pinTyped(value, index, typed)).toEqual({ value: next, focus });
  });

  it("ignores typing without digits", () => {
    expect(pinTyped("12", 2, "x ")).toBeNull();
  });

  it("backspace removes the digit in the box, or the last one from past the value", () => {
    expect(pinBackspace("1234", 1)).toEqual({ value: "134", focus: 1 });
    expect(pinBackspace("12", 3)).toEqual({ value: "1", focus: 2 });
    expect(pinBackspace("", 0)).toBeNull();
    expect(pinBackspace("", 2)).toBeNull();
  });

  it("paste keeps the digits in order, at most four; focus never goes past the first empty box", () => {
    expect(pinPasted("PIN: 1-2 3x4 5")).toBe("1234");
    expect(pinFocusTarget("1", 3)).toBe(1);
    expect(pinFocusTarget("1234", 3)).toBe(3);
    expect(pinFocusTarget("12", 0)).toBe(0);
  });
});

describe("the user chosen on arrival", () => {
  afterEach(() => window.sessionStorage.clear());

  it("is the remembered user, else the only one, else nobody", () => {
    expect(userOnArrival([user(1), user(2)], 2)?.id).toBe(2);
    expect(userOnArrival([user(1), user(2)], null)).toBeNull();
    expect(userOnArrival([user(1), user(2)], 9)).toBeNull();
    expect(userOnArrival([user(5)], null)?.id).toBe(5);
  });

  it("is remembered as decimal text in session storage", () => {
    expect(readLastUser()).toBeNull();
    rememberUser(12);
    expect(window.sessionStorage.getItem(LAST_USER_KEY)).toBe("12");
    expect(readLastUser()).toBe(12);
    window.sessionStorage.setItem(LAST_USER_KEY, "junk");
    expect(readLastUser()).toBeNull();
  });
});

describe("secret forms", () => {
  it("accepts a recovery code of 12 letters and digits whatever separates them", () => {
    expect(recoveryCodeValid("abcd efgh jkl2")).toBe(true);
    expect(recoveryCodeValid("ABCD-EFGH-JKLM")).toBe(true);
    expect(recoveryCodeValid("ABCD-EFGH-JKL")).toBe(false);
    expect(recoveryCodeValid("ABCD-EFGH-JKLMN")).toBe(false);
  });
});

describe("clock duration text", () => {
  it.each([
    [2879, "47 hours"],
    [2880, "2 days"],
    [119, "119 minutes"],
    [120, "2 hours"],
    [1, "1 minute"],
  ])("%i minutes read %j", (minutes, text) => {
    expect(durationText(t, minutes)).toBe(text);
  });
});
