import { describe, expect, it } from "vitest";
import { LOGO_MAX_BYTES, logoFileProblem } from "../ui/imageFile";
import { idleLockText, idleLockValue, logoShown } from "./shopLogic";

describe("idle-lock field", () => {
  it.each([
    ["15", "15", 15],
    ["", "", 0],
    ["  ", "", 0],
    ["1a5", "15", 15],
    ["-5", "5", 5],
    ["0240", "0240", 240],
    ["2.5", "25", 25],
  ])("typed %j keeps %j and sends %d", (typed, kept, sent) => {
    expect(idleLockText(typed)).toBe(kept);
    expect(idleLockValue(typed)).toBe(sent);
  });
});

describe("logo file", () => {
  it.each([
    ["image/png", LOGO_MAX_BYTES, null],
    ["image/png", LOGO_MAX_BYTES + 1, "size"],
    ["image/jpeg", 1, null],
    ["image/webp", 600 * 1024, "size"],
    ["image/gif", 10, "type"],
    ["image/svg+xml", 10, "type"],
    ["", 10, "type"],
  ] as const)("%s of %d bytes: %s", (type, size, problem) => {
    expect(logoFileProblem({ type, size })).toBe(problem);
  });

  it.each([
    ["data:image/png;base64,AAA", { kind: "keep" }, "data:image/png;base64,AAA"],
    [null, { kind: "keep" }, null],
    ["data:image/png;base64,AAA", { kind: "remove" }, null],
    ["data:image/png;base64,AAA", { kind: "set", dataUrl: "data:image/webp;base64,BBB" }, "data:image/webp;base64,BBB"],
    [null, { kind: "set", dataUrl: "data:image/jpeg;base64,CCC" }, "data:image/jpeg;base64,CCC"],
  ] as const)("stored %j with %j shows %j", (stored, change, shown) => {
    expect(logoShown(stored, change)).toBe(shown);
  });
});
