// The paper sizes a print can take, each with its page rule: the CSS `@page`
// rule that sets the paper and margins, and the body text size of the print.
// The rule is written into the print container, so the page carries it when
// the window (or the browser) prints; the container's class and data
// attributes name the size as well.

export type PrintSize = "a4" | "a4l" | "a5" | "a6" | "thermal80" | "sticker" | "label";

export const PRINT_SIZES: readonly PrintSize[] = ["a4", "a4l", "a5", "a6", "thermal80", "sticker", "label"];

export interface PageSpec {
  /** Paper width in millimetres. */
  widthMm: number;
  /** Paper height in millimetres; null on the roll, where it follows the content. */
  heightMm: number | null;
  /** Margins in millimetres: top and bottom, left and right. */
  marginMm: { block: number; inline: number };
  /** Body text size in points. */
  fontPt: number;
}

export const PAGE_SPECS: Record<PrintSize, PageSpec> = {
  a4: { widthMm: 210, heightMm: 297, marginMm: { block: 10, inline: 10 }, fontPt: 11 },
  a4l: { widthMm: 297, heightMm: 210, marginMm: { block: 8, inline: 8 }, fontPt: 11 },
  a5: { widthMm: 148, heightMm: 210, marginMm: { block: 8, inline: 8 }, fontPt: 9.5 },
  a6: { widthMm: 105, heightMm: 148, marginMm: { block: 5, inline: 5 }, fontPt: 8 },
  thermal80: { widthMm: 80, heightMm: null, marginMm: { block: 2, inline: 3 }, fontPt: 9 },
  sticker: { widthMm: 70, heightMm: 50, marginMm: { block: 2, inline: 2 }, fontPt: 8 },
  label: { widthMm: 50, heightMm: 30, marginMm: { block: 1, inline: 1 }, fontPt: 7 },
};

/** The shortest roll print, so a near-empty receipt still feeds out of the printer. */
export const MIN_ROLL_MM = 30;

/** CSS pixels per millimetre (96 px to the inch). */
export const PX_PER_MM = 96 / 25.4;

/** The width the content may take: the paper less its side margins (74 mm on the roll). */
export function contentWidthMm(size: PrintSize): number {
  const s = PAGE_SPECS[size];
  return s.widthMm - 2 * s.marginMm.inline;
}

/** The margins as the print container names them: "<top and bottom>x<left and right>" in millimetres. */
export function marginsMm(size: PrintSize): string {
  const m = PAGE_SPECS[size].marginMm;
  return `${m.block}x${m.inline}`;
}

/**
 * The paper of a print in millimetres. On the roll the height is the
 * content's height (measured in CSS pixels) plus the top and bottom margins,
 * never less than MIN_ROLL_MM; before the content is measured it is the
 * shortest roll.
 */
export function paperMm(size: PrintSize, contentHeightPx?: number): { width: number; height: number } {
  const s = PAGE_SPECS[size];
  if (s.heightMm !== null) return { width: s.widthMm, height: s.heightMm };
  const content = contentHeightPx && contentHeightPx > 0 ? contentHeightPx / PX_PER_MM : 0;
  const height = Math.max(MIN_ROLL_MM, Math.ceil(content + 2 * s.marginMm.block));
  return { width: s.widthMm, height };
}

/**
 * The style text of a print: the `@page` rule with the paper and margins,
 * then the body text size and content width of the container of that size.
 */
export function pageRule(size: PrintSize, contentHeightPx?: number): string {
  const s = PAGE_SPECS[size];
  const paper = paperMm(size, contentHeightPx);
  return (
    `@page { size: ${paper.width}mm ${paper.height}mm; margin: ${s.marginMm.block}mm ${s.marginMm.inline}mm; }\n` +
    `.print-root.print-${size} { font-size: ${s.fontPt}pt; width: ${contentWidthMm(size)}mm; }`
  );
}
