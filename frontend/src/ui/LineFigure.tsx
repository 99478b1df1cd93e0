// A figure of one line of a form (its amount) is the figure of what the line
// holds only while every box it is worked out from reads. While one is marked
// invalid (aria-invalid="true": a price "16o", a quantity "1.5" of a whole
// unit), the line's figure was worked out from the last entry that read, not
// from what the box shows, so the cell shows "—", as the totals do. The cell
// reads the drawn marks of its own row, so a box added to the line, or a
// line moved up by a removal, is followed without anyone telling it. A box
// the figure is not worked out from (a batch's expiry, a new selling price)
// sits inside an element marked `data-figure-apart`: its refusal holds the
// save, but the figure stays, since it is still the figure of what the line
// holds.
import { useEffect, useRef, useState, type ReactNode, type RefObject } from "react";

/** The element that holds one line: the table row, or the nearest element marked `data-line`. */
function lineOf(el: Element): Element | null {
  return el.closest("[data-line], tr");
}

/** Whether a box of `line` that its figure is worked out from is marked invalid. */
function figureBoxUnread(line: Element): boolean {
  return [...line.querySelectorAll('[aria-invalid="true"]')].some((box) => box.closest("[data-figure-apart]") === null);
}

/** True while a box of the line holding `cell` that its figure reads is marked invalid. */
export function useLineUnread(cell: RefObject<HTMLElement | null>): boolean {
  const [unread, setUnread] = useState(false);
  useEffect(() => {
    const line = cell.current ? lineOf(cell.current) : null;
    if (!line) return;
    const read = () => setUnread(figureBoxUnread(line));
    read();
    const watch = new MutationObserver(read);
    watch.observe(line, { subtree: true, childList: true, attributes: true, attributeFilter: ["aria-invalid"] });
    return () => watch.disconnect();
  });
  return unread;
}

/** A table cell with a line's figure: `children`, or "—" while a box of its line that it reads does not read. */
export function LineFigureCell(props: { className?: string; testId?: string; children: ReactNode }) {
  const cell = useRef<HTMLTableCellElement>(null);
  const unread = useLineUnread(cell);
  return (
    <td ref={cell} className={props.className} data-testid={props.testId} data-unread={unread ? "true" : undefined}>
      {unread ? "—" : props.children}
    </td>
  );
}
