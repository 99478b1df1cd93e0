// The account menu: initials, name and role; text size, change of one's own
// PIN or password, and locking.
import { useEffect, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import type { UserPublic } from "../generated/bindings";
import { ChangeSecretDialog } from "../signin/ChangeSecretDialog";
import { anyDialogOpen } from "../ui/dialogFocus";
import { FONT_SCALE_MAX, FONT_SCALE_MIN, FONT_SCALE_STEP, initials } from "./logic";

export function UserMenu(props: {
  user: UserPublic;
  fontScalePct: number;
  onFontScale: (pct: number) => void;
  onLock: () => void;
}) {
  const { t } = useTranslation();
  const [open, setOpen] = useState(false);
  const [changing, setChanging] = useState(false);
  const box = useRef<HTMLDivElement>(null);

  useEffect(() => {
    if (!open) return;
    const onDown = (e: MouseEvent) => {
      if (box.current && !box.current.contains(e.target as Node)) setOpen(false);
    };
    // Escape belongs to a dialog or question open over the page, not to the menu beneath it.
    const onKey = (e: KeyboardEvent) => {
      if (e.key === "Escape" && !anyDialogOpen()) setOpen(false);
    };
    document.addEventListener("mousedown", onDown);
    document.addEventListener("keydown", onKey);
    return () => {
      document.removeEventListener("mousedown", onDown);
      document.removeEventListener("keydown", onKey);
    };
  }, [open]);

  const pct = props.fontScalePct;
  return (
    <div className="user-menu" ref={box}>
      <button type="button" className="user-button" aria-haspopup="menu" aria-expanded={open}
        aria-label={t("nav.accountMenu")} onClick={() => setOpen((o) => !o)} data-testid="user-menu">
        <span className="avatar">{initials(props.user.name)}</span>
        <span className="user-text">
          <span className="user-name">{props.user.name}</span>
          <span className="user-role">{t(`roles.${props.user.role}`)}</span>
        </span>
      </button>
      {open && (
        <div className="menu" role="menu">
          <div className="menu-row">
            <span>{t("nav.textSize")}</span>
            <span className="text-size">
              <button type="button" aria-label={t("nav.textSmaller")} disabled={pct <= FONT_SCALE_MIN}
                onClick={() => props.onFontScale(pct - FONT_SCALE_STEP)}>−</button>
              <span className="pct" data-testid="font-scale">{pct}%</span>
              <button type="button" aria-label={t("nav.textLarger")} disabled={pct >= FONT_SCALE_MAX}
                onClick={() => props.onFontScale(pct + FONT_SCALE_STEP)}>+</button>
            </span>
          </div>
          <button type="button" role="menuitem" className="menu-item"
            onClick={() => { setOpen(false); setChanging(true); }}>
            {t("nav.changeSecret")}
          </button>
          <button type="button" role="menuitem" className="menu-item"
            onClick={() => { setOpen(false); props.onLock(); }}>
            <span>{t("common.signOut")}</span>
            <span className="shortcut">Ctrl+L</span>
          </button>
        </div>
      )}
      {changing && <ChangeSecretDialog onClose={() => setChanging(false)} />}
    </div>
  );
}
