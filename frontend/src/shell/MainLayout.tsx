// The signed-in frame: clock banner, header with the shop, the account menu
// and the lock button, the navigation row and the routed page area. While it
// is mounted the idle lock, the activity ping and Ctrl+L are live and the
// page's text size follows the user's setting. A lock keeps the user's
// unfinished work (the kept drafts and counter bill) and their place in the
// page (the address, with its query and navigation state) for their return;
// the frame of another user finds neither, and it starts from that user's
// own place (shell/userPlace): everything of the frame that can read the
// address (the navigation's highlight among it) is drawn inside OwnPlace. A lock here locks every tab of the
// program (shell/sessionChannel). The frame names the currency the page
// writes money in (data-currency): a change of the regional settings shows
// there once the page has taken it.
import { useCallback, useEffect, useRef, useState } from "react";
import { useQueryClient } from "@tanstack/react-query";
import { useTranslation } from "react-i18next";
import { Navigate, NavLink, Route, Routes } from "react-router-dom";
import type { UserPublic } from "../generated/bindings";
import type { AppStatus } from "./appStatus";
import { Accounts } from "../accounts/Accounts";
import { Customers } from "../customers/Customers";
import { DueList } from "../due/DueList";
import { Home } from "../home/Home";
import { InventoryPage } from "../inventory/InventoryPage";
import { JobCards } from "../jobcards/JobCards";
import { Pos } from "../pos/Pos";
import { ProductsPage } from "../products/Products";
import { Reports } from "../reports/Reports";
import { Sales } from "../sales/Sales";
import { Settings } from "../settings/Settings";
import { ClockBanner } from "../signin/ClockBanner";
import { api } from "../api/commands";
import { Icon, Logo } from "./icons";
import { clampFontScale, isLockShortcut, rootFontPx } from "./logic";
import { visibleNavEntries } from "./nav";
import { queryKeys } from "../api/queryClient";
import { AppStatusContext, useTerm } from "./status";
import { sessionChannel } from "./sessionChannel";
import { useIdleLock } from "./useIdleLock";
import { UserMenu } from "./UserMenu";
import { OwnPlace } from "./userPlace";

export type LockReason = "manual" | "idle";

export function MainLayout(props: { status: AppStatus; user: UserPublic; onLocked: (idle: boolean) => void }) {
  const { status, user, onLocked } = props;
  const { t } = useTranslation();
  const term = useTerm();
  const queryClient = useQueryClient();

  // ---- locking
  const locking = useRef(false);
  const lock = useCallback(
    async (reason: LockReason) => {
      if (locking.current) return;
      locking.current = true;
      try {
        await api.logout(reason);
        // Every other tab shows the sign-in screen too.
        sessionChannel().post({ kind: "locked", idle: reason === "idle" });
      } catch {
        // A failed logout still locks the page (or, when another user has
        // signed in meanwhile, the status shows that user).
      }
      onLocked(reason === "idle");
      await queryClient.invalidateQueries({ queryKey: queryKeys.appStatus() });
      locking.current = false;
    },
    [onLocked, queryClient],
  );

  const ping = useCallback(() => {
    api.pingActivity().catch(() => {
      // The session may have ended on the back end: let the status decide.
      void queryClient.invalidateQueries({ queryKey: queryKeys.appStatus() });
    });
  }, [queryClient]);

  useIdleLock(status.idleLockMinutes, () => void lock("idle"), ping);

  // The one key of the page that acts over a dialog or a question: a person leaving the till locks it
  // whatever is open, and the lock keeps what the dialogs hold.
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (!isLockShortcut(e)) return;
      e.preventDefault();
      void lock("manual");
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [lock]);

  // ---- text size: the frame's own; leaving the frame restores the default
  const [fontScale, setFontScale] = useState(() => clampFontScale(status.fontScalePct));
  useEffect(() => setFontScale(clampFontScale(status.fontScalePct)), [status.fontScalePct]);
  useEffect(() => {
    document.documentElement.style.fontSize = `${rootFontPx(fontScale)}px`;
  }, [fontScale]);
  useEffect(() => () => {
    document.documentElement.style.fontSize = "";
  }, []);
  const changeFontScale = (pct: number) => {
    const next = clampFontScale(pct);
    setFontScale(next);
    api.setFontScale(next).catch(() => {
      // Kept on screen for this session only.
    });
  };

  // ---- header and navigation
  const subtitle = status.industry ? t(`industries.${status.industry}.name`) : t("app.shortName");
  const shopTitle = status.branchName ? `${status.shopName} · ${status.branchName}` : status.shopName;
  const entries = visibleNavEntries(status);
  const jobCardsOn = (status.modules as string[]).includes("job_cards");
  const isAdmin = user.role === "admin";

  return (
    <AppStatusContext.Provider value={status}>
      <div className="frame" data-testid="main-layout" data-currency={status.region.currencyCode}>
        {status.clock.state !== "ok" && <ClockBanner clock={status.clock} />}
        <OwnPlace userId={user.id}>
          <header className="app-header">
            <Logo />
            <div className="shop">
              <div className="shop-name">{shopTitle}</div>
              <div className="shop-sub">{subtitle}</div>
            </div>
            <div className="header-right">
              <UserMenu user={user} fontScalePct={fontScale} onFontScale={changeFontScale}
                onLock={() => void lock("manual")} />
              <button type="button" className="lock-button" title={t("nav.lockHint")} data-testid="lock"
                onClick={() => void lock("manual")}>
                {t("common.signOut")}
              </button>
            </div>
          </header>
          <nav className="nav-row" aria-label={t("nav.main")}>
            {entries.map((e) => (
              <NavLink key={e.path} to={e.path} end={e.exact} className={({ isActive }) => (isActive ? "nav-item active" : "nav-item")}>
                <Icon name={e.icon} />
                <span>{"key" in e.label ? t(e.label.key) : term(e.label.term)}</span>
              </NavLink>
            ))}
          </nav>
          <main className="page-area">
            <Routes>
              <Route index element={<Home />} />
              <Route path="pos" element={<Pos />} />
              <Route path="sales" element={<Sales />} />
              <Route path="due" element={<DueList />} />
              <Route path="accounts" element={<Accounts />} />
              <Route path="reports" element={<Reports />} />
              <Route path="products" element={<ProductsPage />} />
              <Route path="customers" element={<Customers />} />
              <Route path="inventory" element={<InventoryPage />} />
              {jobCardsOn && <Route path="job-cards" element={<JobCards />} />}
              {isAdmin && <Route path="settings" element={<Settings />} />}
              <Route path="*" element={<Navigate to="/" replace />} />
            </Routes>
          </main>
        </OwnPlace>
      </div>
    </AppStatusContext.Provider>
  );
}
