// The analytics tab: sales by month over a chosen span, the average bill,
// how many customers came back, the best customers and the brands.
import { useQuery } from "@tanstack/react-query";
import { useTranslation } from "react-i18next";
import { api } from "../api/commands";
import { queryKeys } from "../api/queryClient";
import { DateField } from "../format/DateField";
import { formatDate, formatMoney, formatNumber } from "../format/format";
import { BarChart } from "../ui/BarChart";
import { useDateRange } from "../ui/dateRange";
import { DateRangeRefusal } from "../ui/DateRangeRefusal";
import { ErrorAlert } from "../ui/ErrorAlert";
import { addDays } from "./logic";
import { ReportTable } from "./ReportTable";

export function AnalyticsTab(props: { today: string }) {
  const { t } = useTranslation();
  const dates = useDateRange({ from: `${addDays(props.today, -334).slice(0, 7)}-01`, to: props.today }, {
    labels: { from: t("sales.from"), to: t("sales.to") }, today: props.today,
  });
  const filter = { dateFrom: dates.from, dateTo: dates.to };
  // A refused span runs nothing and shows nothing of the span before.
  const refused = dates.accepted === null;
  const result = useQuery({
    queryKey: queryKeys.analytics(filter), queryFn: () => api.analytics(filter), staleTime: 0,
    placeholderData: (prev) => prev, enabled: !refused,
  });
  const a = refused || result.isError ? undefined : result.data;
  const withProfit = (a?.months ?? []).some((m) => m.grossProfitPaisa !== null);
  return (
    <div className="analytics" data-testid="analytics">
      <div className="tool-row">
        <label className="inline-field">
          <span>{t("sales.from")}</span>
          <DateField name="from" {...dates.box("from")} />
        </label>
        <label className="inline-field">
          <span>{t("sales.to")}</span>
          <DateField name="to" {...dates.box("to")} />
        </label>
      </div>
      <DateRangeRefusal range={dates} />
      {result.isError && <ErrorAlert error={result.error} />}
      {a && (
        <>
          <div className="stat-tiles">
            <div className="stat-tile"><div>{t("analytics.sales")}</div><strong>{formatMoney(a.salesPaisa)}</strong></div>
            <div className="stat-tile"><div>{t("analytics.average")}</div><strong>{formatMoney(a.averagePaisa)}</strong></div>
            <div className="stat-tile"><div>{t("analytics.customers")}</div><strong>{formatNumber(a.customers, 0)}</strong></div>
            <div className="stat-tile">
              <div>{t("analytics.cameBack")}</div><strong>{`${(a.repeatRateBp / 100).toFixed(1)}%`}</strong>
            </div>
          </div>
          <h3>{t("analytics.months")}</h3>
          <BarChart points={a.months.map((m) => ({ label: m.month, value: m.salesPaisa }))} format={formatMoney}
            label={t("analytics.months")} testId="chart-months" />
          <table className="report-table">
            <thead>
              <tr>
                <th>{t("analytics.month")}</th><th className="num">{t("analytics.bills")}</th>
                <th className="num">{t("analytics.sales")}</th><th className="num">{t("analytics.average")}</th>
                {withProfit && <th className="num">{t("analytics.grossProfit")}</th>}
                <th className="num">{t("analytics.customers")}</th><th className="num">{t("analytics.new")}</th>
                <th className="num">{t("analytics.returning")}</th>
              </tr>
            </thead>
            <tbody>
              {a.months.map((m) => (
                <tr key={m.month}>
                  <td>{m.month}</td><td className="num">{formatNumber(m.invoices, 0)}</td>
                  <td className="num">{formatMoney(m.salesPaisa)}</td><td className="num">{formatMoney(m.averagePaisa)}</td>
                  {withProfit && <td className="num">{m.grossProfitPaisa !== null ? formatMoney(m.grossProfitPaisa) : ""}</td>}
                  <td className="num">{formatNumber(m.customers, 0)}</td><td className="num">{formatNumber(m.newCustomers, 0)}</td>
                  <td className="num">{formatNumber(m.customers - m.newCustomers, 0)}</td>
                </tr>
              ))}
            </tbody>
          </table>
          <h3>{t("analytics.topCustomers")}</h3>
          <ul className="top-customers">
            {a.topCustomers.map((c) => (
              <li key={c.customerId}>
                <span>{c.name}</span>
                <span className="muted">{t("analytics.visits", { count: c.invoices })}</span>
                <span className="muted">{formatDate(c.lastVisit)}</span>
                <span className="num">{formatMoney(c.salesPaisa)}</span>
              </li>
            ))}
          </ul>
          <h3>{t("analytics.brands")}</h3>
          <ReportTable report={a.brands} totals={false} />
        </>
      )}
    </div>
  );
}
