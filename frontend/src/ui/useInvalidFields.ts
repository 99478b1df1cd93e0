// A form's save waits while any of its boxes is marked invalid, and says
// which boxes and why. Each box keeps its own text and marks itself
// (aria-invalid="true"); a box may say what it wants in
// data-invalid-reason. The form reads them as they are drawn, so a box
// added, removed or corrected is seen without the form tracking it.
import { useEffect, useState, type RefObject } from "react";
import { useTranslation } from "react-i18next";

/** One box marked invalid: its name as the person sees it and, when it says, what it wants. */
export interface InvalidField {
  name: string;
  reason: string;
}

/** The text of a label without the text of the boxes inside it. */
function labelText(label: Element): string {
  let out = "";
  for (const node of label.childNodes) {
    if (node instanceof HTMLInputElement || node instanceof HTMLTextAreaElement || node instanceof HTMLSelectElement) continue;
    out += node instanceof Element ? labelText(node) : node.textContent ?? "";
  }
  return out;
}

/** How a box is called: its aria-label, else the text of its label, else its name. */
export function fieldName(el: Element): string {
  const aria = el.getAttribute("aria-label")?.trim();
  if (aria) return aria;
  const labels = "labels" in el ? (el as HTMLInputElement).labels : null;
  const label = labels?.[0] ?? el.closest("label");
  const text = label ? labelText(label).replace(/\s+/g, " ").trim() : "";
  return text || el.getAttribute("name") || "";
}

/** The boxes inside `root` marked invalid, in page order, each name and reason once. */
export function readInvalidFields(root: ParentNode | null | undefined): InvalidField[] {
  const seen = new Set<string>();
  const out: InvalidField[] = [];
  for (const el of root?.querySelectorAll('[aria-invalid="true"]') ?? []) {
    const field = { name: fieldName(el), reason: el.getAttribute("data-invalid-reason")?.trim() ?? "" };
    const key = `${field.name}\n${field.reason}`;
    if (seen.has(key)) continue;
    seen.add(key);
    out.push(field);
  }
  return out;
}

function sameFields(a: readonly InvalidField[], b: readonly InvalidField[]): boolean {
  return a.length === b.length && a.every((f, i) => f.name === b[i].name && f.reason === b[i].reason);
}

/**
 * The invalid boxes inside `box` and the text that holds the save:
 * `reason` is null while every box reads, else names each marked box with
 * what it wants ("Expiry (a date written DD-MM-YYYY)").
 */
export function useInvalidFields(box: RefObject<HTMLElement | null>): { fields: InvalidField[]; reason: string | null } {
  const { t } = useTranslation();
  const [fields, setFields] = useState<InvalidField[]>([]);
  useEffect(() => {
    const read = () => {
      const found = readInvalidFields(box.current);
      setFields((before) => (sameFields(before, found) ? before : found));
    };
    read();
    const watch = new MutationObserver(read);
    if (box.current) {
      watch.observe(box.current, {
        subtree: true, childList: true, attributes: true, attributeFilter: ["aria-invalid", "data-invalid-reason"],
      });
    }
    return () => watch.disconnect();
  });
  const reason = fields.length === 0 ? null : t("validation.fixBoxes", {
    boxes: fields.map((f) => (f.reason ? t("validation.boxWants", { box: f.name, wants: f.reason }) : f.name)).join(", "),
  });
  return { fields, reason };
}
