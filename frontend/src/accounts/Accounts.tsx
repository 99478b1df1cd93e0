// The accounts page: the heading and the tab row. The open tab lives in the
// address ("/accounts?tab=recovery"); choosing one replaces it without a new
// history entry, and an unknown tab opens the first. Each tab is one entry
// of ACCOUNT_TABS, in display order.
import { useQuery } from "@tanstack/react-query";
import type { ReactNode } from "react";
import { useTranslation } from "react-i18next";
import { useSearchParams } from "react-router-dom";
import { api } from "../api/commands";
import { queryKeys } from "../api/queryClient";
import { ErrorAlert } from "../ui/ErrorAlert";
import { ReceivablesTab } from "./ReceivablesTab";
import { RecoveryTab } from "./RecoveryTab";
import "./accounts.css";

interface AccountTab {
  id: string;
  /** The catalogue key of the tab's text. */
  label: string;
  render: (today: string) => ReactNode;
}

const ACCOUNT_TABS: readonly AccountTab[] = [
  { id: "receivables", label: "accountsPage.tabs.receivables", render: () => <ReceivablesTab /> },
  { id: "recovery", label: "accountsPage.tabs.recovery", render: (today) => <RecoveryTab today={today} /> },
];

export function Accounts() {
  const { t } = useTranslation();
  const [params, setParams] = useSearchParams();
  const context = useQuery({ queryKey: queryKeys.posContext(), queryFn: () => api.posContext() });
  const tab = ACCOUNT_TABS.find((x) => x.id === params.get("tab")) ?? ACCOUNT_TABS[0];
  const openTab = (id: string) => setParams((p) => {
    const next = new URLSearchParams(p);
    next.set("tab", id);
    return next;
  }, { replace: true });

  if (!context.data) {
    return (
      <div className="accounts-page" data-testid="accounts">
        {context.error ? <ErrorAlert error={context.error} /> : <p>{t("common.loading")}</p>}
      </div>
    );
  }
  return (
    <div className="accounts-page" data-testid="accounts">
      <h1>{t("accountsPage.title")}</h1>
      <div className="tab-row" role="tablist">
        {ACCOUNT_TABS.map((x) => (
          <button key={x.id} type="button" role="tab" aria-selected={x === tab} data-testid={`accounts-tab-${x.id}`}
            className={x === tab ? "tab active" : "tab"} onClick={() => openTab(x.id)}>
            {t(x.label)}
          </button>
        ))}
      </div>
      <div className="tab-panel" role="tabpanel">{tab.render(context.data.today)}</div>
    </div>
  );
}
