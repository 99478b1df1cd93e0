// A number or money box takes the whole of its content when it gets the
// focus, by Tab as by a click, so that typing replaces the 0 (or the old
// amount) instead of adding digits to it.
import type { FocusEvent, KeyboardEvent, MouseEvent } from "react";

// Boxes whose content was just selected by a focus: the mouse button that
// gave the focus must not then drop the selection where it was released.
const justFocused = new WeakSet<HTMLInputElement>();

export const selectOnFocus = {
  onFocus(e: FocusEvent<HTMLInputElement>) {
    e.currentTarget.select();
    justFocused.add(e.currentTarget);
  },
  onMouseUp(e: MouseEvent<HTMLInputElement>) {
    if (justFocused.delete(e.currentTarget)) e.preventDefault();
  },
  onKeyDown(e: KeyboardEvent<HTMLInputElement>) {
    justFocused.delete(e.currentTarget);
  },
  onBlur(e: FocusEvent<HTMLInputElement>) {
    justFocused.delete(e.currentTarget);
  },
};

type Handlers = Partial<{
  onFocus: (e: FocusEvent<HTMLInputElement>) => void;
  onMouseUp: (e: MouseEvent<HTMLInputElement>) => void;
  onKeyDown: (e: KeyboardEvent<HTMLInputElement>) => void;
  onBlur: (e: FocusEvent<HTMLInputElement>) => void;
}>;

/** `selectOnFocus` joined with a box's own handlers of the same events (its own run after). */
export function withSelectOnFocus(own: Handlers): Required<Handlers> {
  return {
    onFocus: (e) => { selectOnFocus.onFocus(e); own.onFocus?.(e); },
    onMouseUp: (e) => { selectOnFocus.onMouseUp(e); own.onMouseUp?.(e); },
    onKeyDown: (e) => { selectOnFocus.onKeyDown(e); own.onKeyDown?.(e); },
    onBlur: (e) => { selectOnFocus.onBlur(e); own.onBlur?.(e); },
  };
}
