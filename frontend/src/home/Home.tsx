// The home screen: a greeting, today's figures, the things that need
// attention with links to the screens that deal with them, the week's best
// sellers and two 30-day charts, all from the one dashboard answer; then the
// shop's business type with its features and the program's version.
import { useQuery } from "@tanstack/react-query";
import { useTranslation } from "react-i18next";
import { Link } from "react-router-dom";
import { api } from "../api/commands";
import { queryKeys } from "../api/queryClient";
import { formatMoney, formatNumber, formatQty } from "../format/format";
import type { Attention, Dashboard } from "../generated/bindings";
import { useAppStatus } from "../shell/status";
import { BarChart } from "../ui/BarChart";
import { CreditLine } from "../ui/CreditLine";
import { ErrorAlert } from "../ui/ErrorAlert";
import { Glyph } from "../ui/glyphs";
import "./home.css";

const attentionLinks: readonly { key: keyof Attention; to: string }[] = [
  { key: "lowStock", to: "/inventory?tab=reorder" },
  { key: "belowZero", to: "/inventory" },
  { key: "vehiclesDue", to: "/due" },
  { key: "remindersDue", to: "/due" },
  { key: "jobsOpen", to: "/job-cards" },
  { key: "promisesDue", to: "/accounts?tab=receivables" },
  { key: "expiring", to: "/inventory?tab=expiry" },
];

export function DashboardTile(props: { label: string; value: string; strong?: boolean; testId?: string }) {
  return (
    <div className="dash-tile" data-testid={props.testId}>
      <div className="dash-tile-label">{props.label}</div>
      <div className={props.strong ? "dash-tile-value strong" : "dash-tile-value"}>{props.value}</div>
    </div>
  );
}

function Tiles({ stats }: { stats: NonNullable<Dashboard["stats"]> }) {
  const { t } = useTranslation();
  const profit = stats.grossProfitPaisa;
  return (
    <div className="dash-tiles" data-testid="dash-tiles">
      <DashboardTile label={t("dashboard.sales")} value={formatMoney(stats.salesPaisa)} strong testId="dash-sales" />
      <DashboardTile label={t("dashboard.invoices")} value={formatNumber(stats.invoices, 0)} testId="dash-invoices" />
      <DashboardTile label={t("dashboard.average")} value={formatMoney(stats.averagePaisa)} />
      <DashboardTile label={t("dashboard.cash")} value={formatMoney(stats.cashExpectedPaisa)} />
      <DashboardTile label={t("dashboard.receivables")} value={formatMoney(stats.receivablesPaisa)} />
      {profit !== null && profit !== undefined ? (
        <DashboardTile label={t("dashboard.profit")} value={formatMoney(profit)} testId="dash-profit" />
      ) : (
        <DashboardTile label={t("dashboard.returns")} value={formatMoney(stats.returnsPaisa)} testId="dash-returns" />
      )}
    </div>
  );
}

export function Home() {
  const { t } = useTranslation();
  const status = useAppStatus();
  const dash = useQuery({ queryKey: queryKeys.dashboard(), queryFn: () => api.dashboard(), staleTime: 0,
    refetchInterval: 60_000 });
  const data = dash.data;
  return (
    <div className="home-page" data-testid="home">
      <h1>{t("home.greeting", { name: status?.session?.name ?? "" })}</h1>
      {dash.isError && <ErrorAlert error={dash.error} testId="home-error" />}
      {data?.stats && <Tiles stats={data.stats} />}
      {data && (
        <div className="home-columns">
          <section className="card" data-testid="dash-last30">
            <h2>{t("dashboard.last30")}</h2>
            {data.graphs ? (
              <div className="home-charts">
                <div>
                  <div className="muted small">{t("dashboard.salesChart")}</div>
                  <BarChart points={data.graphs.sales} format={formatMoney} label={t("dashboard.salesChart")}
                    testId="chart-sales" />
                </div>
                <div>
                  <div className="muted small">{t("dashboard.customersServed")}</div>
                  <BarChart points={data.graphs.customers} format={(v) => formatNumber(v, 0)}
                    label={t("dashboard.customersServed")} testId="chart-customers" />
                </div>
              </div>
            ) : (
              <p className="muted" data-testid="graphs-off">✦ {t("dashboard.graphsOff")}</p>
            )}
          </section>
          <div className="home-side">
            <section className="card" data-testid="dash-attention">
              <h2>{t("dashboard.attention")}</h2>
              <ul className="attention-list">
                {attentionLinks.map(({ key, to }) => {
                  const count = data.attention[key];
                  if (count === null || count === undefined) return null;
                  return (
                    <li key={key}>
                      <Link to={to} className="attention-row" data-testid={`attention-${key}`}>
                        <span className="attention-icon">{count > 0 && <Glyph name="warning" />}</span>
                        <span>{t(`dashboard.${key}`)}</span>
                        <strong className="attention-count">{formatNumber(count, 0)}</strong>
                      </Link>
                    </li>
                  );
                })}
              </ul>
            </section>
            <section className="card" data-testid="dash-best">
              <h2>{t("dashboard.bestSellers")}</h2>
              <ol className="best-list">
                {data.bestSellers.length === 0 && <li className="muted">{t("dashboard.noSales")}</li>}
                {data.bestSellers.map((r, k) => (
                  <li key={`${r.name}-${k}`}>
                    <span className="best-name" dir="auto">{r.name}</span>
                    <span className="muted">{formatQty(r.qtyMilli)}</span>
                    <span className="best-sales">{formatMoney(r.salesPaisa)}</span>
                  </li>
                ))}
              </ol>
            </section>
          </div>
        </div>
      )}
      {status && (
        <section className="card">
          <h2>{t("home.industry")}</h2>
          <div className="home-industry">{t(`industries.${status.industry}.name`)}</div>
          <div className="muted small">{t("home.modules")}</div>
          <div className="pills">
            {status.modules.map((m) => <span key={m} className="pill">{t(`modules.${m}.name`)}</span>)}
          </div>
        </section>
      )}
      <p className="muted small">{t("home.version")} {status?.appVersion ?? ""}</p>
      <CreditLine />
    </div>
  );
}
