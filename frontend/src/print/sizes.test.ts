import { describe, expect, it } from "vitest";
import { contentWidthMm, marginsMm, pageRule, paperMm, PRINT_SIZES, PX_PER_MM, type PrintSize } from "./sizes";

describe("print sizes", () => {
  it.each<[PrintSize, string, string, number]>([
    ["a4", "210mm 297mm", "10mm 10mm", 11],
    ["a4l", "297mm 210mm", "8mm 8mm", 11],
    ["a5", "148mm 210mm", "8mm 8mm", 9.5],
    ["a6", "105mm 148mm", "5mm 5mm", 8],
    ["sticker", "70mm 50mm", "2mm 2mm", 8],
    ["label", "50mm 30mm", "1mm 1mm", 7],
  ])("%s prints on %s with margins %s at %s pt", (size, paper, margin, pt) => {
    const rule = pageRule(size);
    expect(rule).toContain(`@page { size: ${paper}; margin: ${margin}; }`);
    expect(rule).toContain(`.print-root.print-${size} { font-size: ${pt}pt;`);
    // The same margins go to the window shell, which sets them on the printer's page.
    expect(marginsMm(size)).toBe(margin.replace(/mm/g, "").replace(" ", "x"));
  });

  it("gives every size a rule of its own class", () => {
    for (const size of PRINT_SIZES) expect(pageRule(size)).toMatch(new RegExp(`\\.print-${size} `));
  });

  it("cuts the 80 mm roll where the content ends, margins added, never shorter than the minimum", () => {
    expect(contentWidthMm("thermal80")).toBe(74);
    expect(pageRule("thermal80")).toContain("margin: 2mm 3mm;");
    expect(marginsMm("thermal80")).toBe("2x3");
    expect(pageRule("thermal80")).toContain("width: 74mm;");
    // 100 mm of content plus 2 mm above and below.
    expect(paperMm("thermal80", 100 * PX_PER_MM)).toEqual({ width: 80, height: 104 });
    expect(pageRule("thermal80", 100 * PX_PER_MM)).toContain("size: 80mm 104mm;");
    // A part of a millimetre is rounded up, so nothing is cut off.
    expect(paperMm("thermal80", 100.2 * PX_PER_MM).height).toBe(105);
    expect(paperMm("thermal80").height).toBe(30);
    expect(paperMm("thermal80", 5 * PX_PER_MM).height).toBe(30);
  });

  it("keeps the fixed papers whatever the content's height", () => {
    expect(paperMm("label", 5000)).toEqual({ width: 50, height: 30 });
    expect(contentWidthMm("label")).toBe(48);
  });
});
