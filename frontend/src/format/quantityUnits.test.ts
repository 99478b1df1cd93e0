// Every quantity of the stock screens (the inventory and purchasing pages)
// says what it counts: a box a quantity is typed in is a QtyBox, whose unit
// stands beside it, and a quantity written out is written with its unit
// (formatQtyWithUnit, whose unit is asked for); the plain text of a quantity
// (formatQty) only fills a box, which shows its unit itself. The screens are
// read from their sources, not from a list: a new box or column there that
// shows a bare number fails here.
import { describe, expect, it } from "vitest";
import { elements, files } from "../test/pageSources";

const stockScreens = [...files].filter(([file]) => /^(?:inventory|purchasing)\/.*\.tsx$/.test(file));

/** The lines of `text`, numbered, for a finding that names where it is. */
const linesOf = (file: string, text: string) => text.split("\n").map((line, i) => ({ at: `${file}:${i + 1}`, text: line.trim() }));

describe("quantities on the stock screens", () => {
  it("finds the stock screens' quantity boxes and the quantities they write out", () => {
    // The checks below would pass vacuously on none.
    expect(stockScreens.flatMap(([, text]) => elements(text, "QtyBox")).length).toBeGreaterThan(5);
    expect(stockScreens.filter(([, text]) => /\bformatQtyWithUnit\(/.test(text)).length).toBeGreaterThan(8);
  });

  it("types every quantity in a box that shows its unit", () => {
    const bare = stockScreens.flatMap(([file, text]) => elements(text, "input")
      .filter((tag) => /inputMode="(?:decimal|numeric)"/.test(tag))
      .map((tag) => `${file}: ${tag.replace(/\s+/g, " ").slice(0, 140)}`));
    expect(bare, "a quantity box without its unit: make it a QtyBox").toEqual([]);
  });

  it("writes every quantity out with its unit", () => {
    // formatQty's plain text is a box's own (its value, or the text a line's box starts with).
    const boxText = /\b(?:qty\w*|value)\s*[:=]\s*\{?[^,]*\bformatQty\(/i;
    const bare = stockScreens.flatMap(([file, text]) => linesOf(file, text)
      .filter((l) => /\bformatQtyGrouped\(|\bformatNumber\(/.test(l.text) || (/\bformatQty\(/.test(l.text) && !boxText.test(l.text)))
      .map((l) => `${l.at}: ${l.text}`));
    expect(bare, "a quantity written without its unit: write it with formatQtyWithUnit").toEqual([]);
  });
});
