import { describe, expect, it } from "vitest";
import { presetMethodsText, recordNumbering } from "./regionLogic";

describe("country presets", () => {
  it.each([
    ["PK", "JazzCash, Easypaisa"],
    ["sa", "mada, STC Pay"],
    ["GB", null],
    ["DE", null],
    ["ZZ", "Mobile wallet"],
  ])("%s names %j", (code, text) => {
    expect(presetMethodsText(code)).toBe(text);
  });
});

describe("record ids", () => {
  it("stay with one object and differ between objects", () => {
    const recordId = recordNumbering();
    const a = { x: 1 };
    const b = { x: 1 };
    expect(recordId(a)).toBe(recordId(a));
    expect(recordId(a)).not.toBe(recordId(b));
  });
});
