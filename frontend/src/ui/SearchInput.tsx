// The plain search box of the lists: a magnifier at its start, a clear
// button while it holds text, Escape to empty it, and "/" anywhere in the
// window (outside text boxes and choices, while no dialog or question is
// open) to move the focus into it.
// It never debounces; its owner does.
import { forwardRef, useEffect, useImperativeHandle, useRef } from "react";
import { useTranslation } from "react-i18next";
import { anyDialogOpen } from "./dialogFocus";

function typingSomewhere(target: EventTarget | null): boolean {
  if (!(target instanceof HTMLElement)) return false;
  const tag = target.tagName;
  return tag === "INPUT" || tag === "TEXTAREA" || tag === "SELECT" || target.isContentEditable;
}

export const SearchInput = forwardRef<
  { focus: () => void },
  { value: string; onChange: (text: string) => void; placeholder: string; autoFocus?: boolean; className?: string; testId?: string }
>(function SearchInput(props, ref) {
  const { t } = useTranslation();
  const input = useRef<HTMLInputElement>(null);
  useImperativeHandle(ref, () => ({ focus: () => input.current?.focus() }), []);
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (e.key !== "/" || e.ctrlKey || e.altKey || e.metaKey) return;
      if (typingSomewhere(e.target) || anyDialogOpen()) return;
      e.preventDefault();
      input.current?.focus();
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, []);
  return (
    <div className={props.className ? `search-input ${props.className}` : "search-input"}>
      <span className="search-icon" aria-hidden="true">⌕</span>
      <input ref={input} type="search" value={props.value} placeholder={props.placeholder} aria-label={props.placeholder}
        autoFocus={props.autoFocus} data-testid={props.testId}
        onChange={(e) => props.onChange(e.target.value)}
        onKeyDown={(e) => {
          if (e.key === "Escape" && props.value !== "") {
            e.stopPropagation();
            props.onChange("");
          }
        }} />
      {props.value !== "" && (
        <button type="button" className="search-clear" aria-label={t("common.clear")} onClick={() => {
          props.onChange("");
          input.current?.focus();
        }}>×</button>
      )}
    </div>
  );
});
