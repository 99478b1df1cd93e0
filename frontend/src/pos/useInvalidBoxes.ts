import { useEffect, useState, type RefObject } from "react";

/**
 * The names of the boxes marked invalid inside `box`, as they are drawn: a
 * box keeps its own text and marks itself, and the bill waits for it.
 */
export function useInvalidBoxes(box: RefObject<HTMLElement | null>): string[] {
  const [names, setNames] = useState<string[]>([]);
  useEffect(() => {
    const read = () => {
      const found = [...(box.current?.querySelectorAll('[aria-invalid="true"]') ?? [])]
        .map((el) => el.getAttribute("aria-label") ?? "");
      setNames((before) => (before.join("\n") === found.join("\n") ? before : found));
    };
    read();
    const watch = new MutationObserver(read);
    if (box.current) watch.observe(box.current, { subtree: true, childList: true, attributes: true, attributeFilter: ["aria-invalid"] });
    return () => watch.disconnect();
  });
  return names;
}
