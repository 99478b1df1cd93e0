// The accounts page: the heading and its tabs. The open tab lives in the
// address ("/accounts?tab=expenses"); choosing a tab replaces it without a
// new history entry, and any other value opens the cash tab. Today's business
// date comes from the counter's context, read first.
import { useQuery } from "@tanstack/react-query";
import { useTranslation } from "react-i18next";
import { useSearchParams } from "react-router-dom";
import { api } from "../api/commands";
import { queryKeys } from "../api/queryClient";
import { ErrorAlert } from "../ui/ErrorAlert";
import { CashTab } from "./CashTab";
import { accountTabFor, accountTabs } from "./logic";
import { MoneyTab } from "./MoneyTab";
import { ReceivablesTab } from "./ReceivablesTab";
import { RecoveryTab } from "./RecoveryTab";
import { TipsTab } from "./TipsTab";
import "./accounts.css";

export function Accounts() {
  const { t } = useTranslation();
  const [params, setParams] = useSearchParams();
  const tab = accountTabFor(params.get("tab"));
  const context = useQuery({ queryKey: queryKeys.posContext(), queryFn: () => api.posContext() });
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
  const today = context.data.today;
  return (
    <div className="accounts-page" data-testid="accounts">
      <h1>{t("accounts.title")}</h1>
      <div className="tab-row" role="tablist">
        {accountTabs.map((id) => (
          <button key={id} type="button" role="tab" aria-selected={id === tab} data-testid={`accounts-tab-${id}`}
            className={id === tab ? "tab active" : "tab"} onClick={() => openTab(id)}>
            {t(`accounts.tabs.${id}`)}
          </button>
        ))}
      </div>
      <div className="tab-panel" role="tabpanel">
        {tab === "cash" && <CashTab today={today} />}
        {tab === "expenses" && <MoneyTab key="expense" kind="expense" today={today} />}
        {tab === "revenue" && <MoneyTab key="revenue" kind="revenue" today={today} />}
        {tab === "receivables" && <ReceivablesTab />}
        {tab === "recovery" && <RecoveryTab today={today} />}
        {tab === "tips" && <TipsTab />}
      </div>
    </div>
  );
}
