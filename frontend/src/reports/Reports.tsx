// The reports page: the reports tab and, for those allowed, the analytics
// tab, chosen by the address's "tab". Each tab is its own file.
import { useQuery } from "@tanstack/react-query";
import { useTranslation } from "react-i18next";
import { useSearchParams } from "react-router-dom";
import { api } from "../api/commands";
import { queryKeys } from "../api/queryClient";
import { useAppStatus } from "../shell/status";
import { ErrorAlert } from "../ui/ErrorAlert";
import { AnalyticsTab } from "./AnalyticsTab";
import { ReportsTab } from "./ReportsTab";
import "./reports.css";

export function Reports() {
  const { t } = useTranslation();
  const status = useAppStatus();
  const [params, setParams] = useSearchParams();
  const perms = status?.permissions;
  const isAdmin = status?.session?.role === "admin";
  const analyticsAllowed = isAdmin || !!perms?.canSeeAnalytics;
  const tab = analyticsAllowed && params.get("tab") === "analytics" ? "analytics" : "reports";
  const context = useQuery({ queryKey: queryKeys.posContext(), queryFn: () => api.posContext() });
  const catalogue = useQuery({ queryKey: queryKeys.reports(), queryFn: () => api.listReports() });
  const choose = (next: "reports" | "analytics") =>
    setParams((p) => {
      const out = new URLSearchParams(p);
      out.set("tab", next);
      return out;
    }, { replace: true });
  const today = context.data?.today;
  return (
    <div className="reports-page" data-testid="reports">
      <h1>{t("reports.title")}</h1>
      {analyticsAllowed && (
        <div className="tab-row" role="tablist">
          {(["reports", "analytics"] as const).map((k) => (
            <button key={k} type="button" role="tab" aria-selected={k === tab} className={k === tab ? "tab active" : "tab"}
              data-testid={`reports-tab-${k}`} onClick={() => choose(k)}>
              {t(`reports.tabs.${k}`)}
            </button>
          ))}
        </div>
      )}
      {context.isError && <ErrorAlert error={context.error} />}
      {catalogue.isError && <ErrorAlert error={catalogue.error} />}
      {tab === "reports" && today && catalogue.data && <ReportsTab catalogue={catalogue.data} today={today} />}
      {tab === "analytics" && today && <AnalyticsTab today={today} />}
    </div>
  );
}
