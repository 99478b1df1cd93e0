import { describe, expect, it } from "vitest";
import { cleanSecret, secretProblem, secretValid } from "./secretRule";

describe("secret rule", () => {
  it.each([
    ["pin", "1234", null],
    ["pin", "0000", null],
    ["pin", "123", "validation.pinFormat"],
    ["pin", "12345", "validation.pinFormat"],
    ["pin", "12a4", "validation.pinFormat"],
    ["pin", "١٢٣٤", "validation.pinFormat"], // Arabic-Indic digits are not ASCII digits
    ["pin", " 123", "validation.pinFormat"],
    ["password", "abcdef", null],
    ["password", "abcde", "validation.passwordFormat"],
    ["password", "in side", null],
    ["password", " secret12", "validation.passwordFormat"],
    ["password", "secret12 ", "validation.passwordFormat"],
    ["password", "secret12\u00a0", "validation.passwordFormat"],
    ["password", "\u3000secret12", "validation.passwordFormat"],
    ["password", "x".repeat(64), null],
    ["password", "x".repeat(65), "validation.passwordFormat"],
    // Six characters outside the basic plane are six, not twelve code units.
    ["password", "😀".repeat(5), "validation.passwordFormat"],
    ["password", "😀".repeat(6), null],
    ["password", "😀".repeat(64), null],
  ] as const)("%s %j → %s", (kind, secret, problem) => {
    expect(secretProblem(kind, secret)).toBe(problem);
    expect(secretValid(kind, secret)).toBe(problem === null);
  });

  it("keeps at most four digits of a PIN and 64 characters of a password", () => {
    expect(cleanSecret("pin", "12a345")).toBe("1234");
    expect(cleanSecret("password", "x".repeat(70))).toHaveLength(64);
    expect([...cleanSecret("password", "😀".repeat(70))]).toHaveLength(64);
    expect(cleanSecret("password", " ab ")).toBe(" ab ");
  });
});
