import { useMemo, type RefObject } from "react";
import { useInvalidFields } from "../ui/useInvalidFields";

/**
 * The names of the boxes marked invalid inside `box`, as they are drawn: a
 * box keeps its own text and marks itself, and the bill waits for it.
 */
export function useInvalidBoxes(box: RefObject<HTMLElement | null>): string[] {
  const { fields } = useInvalidFields(box);
  return useMemo(() => fields.map((f) => f.name), [fields]);
}
