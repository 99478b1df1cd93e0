// Where the keyboard is while a dialog is open. A dialog takes the focus when
// it opens (its first field, or the dialog itself when it has none), so that
// its keys (Escape above all) reach it and not the button that opened it;
// when it closes, the focus goes back to that button. Escape pressed while
// the focus is outside every dialog (a press on the page, a removed line)
// belongs to the dialog on top.
import { useLayoutEffect, useRef, useState, type RefObject } from "react";

const FIELDS = 'input:not([type="hidden"]), select, textarea';
const DIALOGS = '[role="dialog"], [role="alertdialog"]';

/** The first box in `dialog` that can take typing: not disabled (nor in a disabled fieldset) and not hidden. */
export function firstField(dialog: HTMLElement): HTMLElement | null {
  for (const el of dialog.querySelectorAll<HTMLElement>(FIELDS)) {
    if (el.matches(":disabled") || el.closest("[hidden]")) continue;
    return el;
  }
  return null;
}

/**
 * True while any dialog or question is open over the page: the page's own keys then wait for it. Every
 * key listener of the window or the document asks this (or, for a dialog's own keys, `isOnTop`) before
 * it acts (ui/pageKeys.test.ts finds them in the sources).
 */
export function anyDialogOpen(): boolean {
  return document.querySelector('[aria-modal="true"]') !== null;
}

/**
 * True while `el` is in the dialog on top of every other (the last one open): a dialog's own keys act
 * only then, never beneath a question or a dialog opened over it.
 */
export function isOnTop(el: Element | null): boolean {
  const open = document.querySelectorAll('[aria-modal="true"]');
  const top = open[open.length - 1];
  return el !== null && top !== undefined && top.contains(el);
}

/** True when the focus is in no dialog: on the page behind, or on nothing. */
export function focusOutsideDialogs(): boolean {
  const at = document.activeElement;
  return !at || at === document.body || !at.closest(DIALOGS);
}

/**
 * True when the dialog `box` (drawn in `frame`) is on top: the last modal in
 * the page is the dialog itself or a question of its own beside it in its
 * frame, not a dialog drawn inside it nor a question over everything.
 */
export function isTopDialog(frame: HTMLElement, box: HTMLElement): boolean {
  const open = document.querySelectorAll('[aria-modal="true"]');
  const top = open[open.length - 1];
  return top === box || (top !== undefined && frame.contains(top) && !box.contains(top));
}

/**
 * Binds the focus to the dialog `box` (drawn inside `root`, which also holds
 * the questions asked over it) for as long as it is open, and hands Escape
 * pressed outside every dialog to `onEscape` while this dialog is on top.
 */
export function useDialogFocus(
  root: RefObject<HTMLElement | null>,
  box: RefObject<HTMLElement | null>,
  onEscape: () => void,
): void {
  // Read while the dialog is first drawn: by the time its effects run, a box
  // marked autoFocus already holds the focus.
  const [opener] = useState(() => (document.activeElement instanceof HTMLElement ? document.activeElement : null));
  const escape = useRef(onEscape);
  useLayoutEffect(() => {
    escape.current = onEscape;
  });

  useLayoutEffect(() => {
    const dialog = box.current;
    const frame = root.current;
    if (dialog && !dialog.contains(document.activeElement)) (firstField(dialog) ?? dialog).focus();
    const onKey = (e: KeyboardEvent) => {
      if (e.key !== "Escape" || e.defaultPrevented || !dialog || !frame || !isTopDialog(frame, dialog)) return;
      if (!focusOutsideDialogs()) return;
      e.preventDefault();
      escape.current();
    };
    // Heard before the page's own keys, which must not also take this Escape.
    window.addEventListener("keydown", onKey, true);
    return () => {
      window.removeEventListener("keydown", onKey, true);
      // Back to the opener, unless the focus has already gone somewhere else on purpose.
      const at = document.activeElement;
      const leaving = !at || at === document.body || (frame?.contains(at) ?? false);
      if (leaving && opener?.isConnected) opener.focus();
    };
  }, [root, box, opener]);
}
