// Where the keyboard is while a dialog is open. A dialog takes the focus when
// it opens (its first field, or the dialog itself when it has none), so that
// its keys (Escape above all) reach it and not the button that opened it;
// when it closes, the focus goes back to that button. While it is the modal
// on top, the focus stays inside it: Tab past its last stop goes to its first,
// Shift+Tab before its first to its last, and no Tab takes the focus behind its
// backdrop (the page's account menu, a dialog beneath). Escape pressed while the
// focus is outside every dialog (a press on the page, a removed line) belongs
// to the dialog on top.
import { useLayoutEffect, useRef, useState, type RefObject } from "react";

const FIELDS = 'input:not([type="hidden"]), select, textarea';
const DIALOGS = '[role="dialog"], [role="alertdialog"]';

const STOPS = 'a[href], button, input:not([type="hidden"]), select, textarea, iframe, summary, [tabindex], ' +
  '[contenteditable]:not([contenteditable="false"])';

/**
 * The elements of `box` that Tab reaches, in page order: not disabled, not
 * hidden, not taken out of the order (a negative tabindex), and of a group of
 * radio buttons only the one ticked.
 */
export function tabStops(box: HTMLElement): HTMLElement[] {
  return [...box.querySelectorAll<HTMLElement>(STOPS)].filter((el) => {
    if (el.tabIndex < 0 || el.matches(":disabled") || el.closest("[hidden], [inert]")) return false;
    // Where the engine can tell, a box not drawn (display: none, visibility: hidden) is no stop.
    if (typeof el.checkVisibility === "function" && !el.checkVisibility({ visibilityProperty: true })) return false;
    if (el instanceof HTMLInputElement && el.type === "radio" && el.name !== "" && !el.checked) {
      const group = [...box.querySelectorAll<HTMLInputElement>("input[type=radio]")].filter((r) => r.name === el.name);
      return !group.some((r) => r.checked) && group[0] === el;
    }
    return true;
  });
}

/**
 * True for a Tab, with or without Shift. WebKitGTK names Shift+Tab's key
 * "Unidentified" (the layout's left tab), so the key's place tells it too.
 */
export function isTabKey(e: Pick<KeyboardEvent, "key" | "code">): boolean {
  return e.key === "Tab" || (e.key === "Unidentified" && e.code === "Tab");
}

/**
 * Keeps Tab inside the modal `box` while it is on top: Tab from its last stop
 * (or from outside it) goes to its first, Shift+Tab from its first (or from
 * the dialog itself, or from outside) to its last; and where the engine's own
 * move from a stop between takes the focus out all the same (a stop it counts
 * otherwise), the focus comes back, to the first stop or the last. Answers the
 * undoing.
 */
export function keepTabInside(box: HTMLElement): () => void {
  // The way of a Tab the engine is moving now (its move follows the key at once).
  let moving: "on" | "back" | null = null;
  // Only the modal on top acts (a modal's own stops hold no other's).
  const onTab = (e: KeyboardEvent) => {
    if (!isTabKey(e) || e.defaultPrevented || e.altKey || e.ctrlKey || e.metaKey || !isOnTop(box)) return;
    const stops = tabStops(box);
    const at = document.activeElement;
    const inside = at instanceof HTMLElement && box.contains(at);
    if (stops.length === 0) {
      e.preventDefault();
      box.focus();
      return;
    }
    const first = stops[0];
    const last = stops[stops.length - 1];
    if (e.shiftKey ? !inside || at === first || at === box : !inside || at === last) {
      e.preventDefault();
      (e.shiftKey ? last : first).focus();
      return;
    }
    moving = e.shiftKey ? "back" : "on";
    setTimeout(() => (moving = null), 0);
  };
  const onFocus = (e: FocusEvent) => {
    if (moving === null || !isOnTop(box) || !(e.target instanceof Node) || box.contains(e.target)) return;
    const stops = tabStops(box);
    (moving === "back" ? stops[stops.length - 1] : stops[0])?.focus();
  };
  // Heard before the page's own keys and focus handlers.
  window.addEventListener("keydown", onTab, true);
  document.addEventListener("focusin", onFocus, true);
  return () => {
    window.removeEventListener("keydown", onTab, true);
    document.removeEventListener("focusin", onFocus, true);
  };
}

/** keepTabInside for the modal `box` for as long as it is drawn. */
export function useTabInside(box: RefObject<HTMLElement | null>): void {
  useLayoutEffect(() => (box.current ? keepTabInside(box.current) : undefined), [box]);
}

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
 * the questions asked over it) for as long as it is open, keeps Tab inside it
 * while it is on top (keepTabInside), and hands Escape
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
    const release = dialog ? keepTabInside(dialog) : () => {};
    const onKey = (e: KeyboardEvent) => {
      if (e.key !== "Escape" || e.defaultPrevented || !dialog || !frame || !isTopDialog(frame, dialog)) return;
      if (!focusOutsideDialogs()) return;
      e.preventDefault();
      escape.current();
    };
    // Heard before the page's own keys, which must not also take this Escape.
    window.addEventListener("keydown", onKey, true);
    return () => {
      // Let go first: the opener may be behind this dialog, which is still in the page.
      release();
      window.removeEventListener("keydown", onKey, true);
      // Back to the opener, unless the focus has already gone somewhere else on purpose.
      const at = document.activeElement;
      const leaving = !at || at === document.body || (frame?.contains(at) ?? false);
      if (leaving && opener?.isConnected) opener.focus();
    };
  }, [root, box, opener]);
}
