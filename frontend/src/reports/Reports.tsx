// The reports page: the catalogue on the left, the chosen report with its
// dates, filters, table and totals on the right, printed on A4 or exported to
// CSV or Excel; and the analytics tab with the months, best customers and
// brands. Every figure comes from the back end's answer.
import { useQuery, useQueryClient } from "@tanstack/react-query";
import { useState } from "react";
import { useTranslation } from "react-i18next";
import { useSearchParams } from "react-router-dom";
import { api } from "../api/commands";
import { errorText } from "../api/commandError";
import { showSaveDialog } from "../api/platform";
import { PRINT_SETTINGS_STALE_MS, queryKeys } from "../api/queryClient";
import { DateField } from "../format/DateField";
import { formatDate, formatMoney, formatNumber } from "../format/format";
import type { Report, ReportId, ReportInfo } from "../generated/bindings";
import { usePrint } from "../print/PrintHost";
import { useAppStatus, useTerm } from "../shell/status";
import { BarChart } from "../ui/BarChart";
import { ErrorAlert } from "../ui/ErrorAlert";
import {
  addDays, alignEnd, datePresetRange, exportFileName, formatReportCell, presets, printSizeFor, reportFilter,
  reportFilterFields, reportGroups, type Choices, type FilterField, type Preset, type Range,
} from "./logic";
import "./reports.css";

type Message = { ok: boolean; text: string } | null;

function useReportName() {
  const { t } = useTranslation();
  const taxName = useAppStatus()?.region.taxName ?? "";
  return (id: ReportId) => t(`reports.names.${id}`, { tax: taxName });
}

function useSubtitle(today: string) {
  const { t } = useTranslation();
  return (undated: boolean, range: Range) => {
    if (undated) return t("reports.asOf", { date: formatDate(today) });
    if (range.from === range.to) return formatDate(range.from);
    return t("reports.range", { from: formatDate(range.from), to: formatDate(range.to) });
  };
}

/** The table of a report: headers, rows, and (unless left out) the totals line. */
export function ReportTable(props: { report: Report; totals?: boolean; colour?: boolean; testId?: string }) {
  const { t } = useTranslation();
  const { report } = props;
  const cls = (k: number) => (alignEnd(report.columns[k].kind) ? "num" : undefined);
  return (
    <table className="report-table" data-testid={props.testId}>
      <thead>
        <tr>{report.columns.map((c, k) => <th key={c.key} className={cls(k)}>{t(`reports.cols.${c.key}`)}</th>)}</tr>
      </thead>
      <tbody>
        {report.rows.map((row, r) => (
          <tr key={r}>
            {report.columns.map((c, k) => {
              const cell = row[k];
              const negative = props.colour !== false && (cell?.value ?? 0) < 0;
              return (
                <td key={c.key} className={[cls(k), negative ? "negative" : ""].filter(Boolean).join(" ") || undefined}>
                  {formatReportCell(cell, c.kind)}
                </td>
              );
            })}
          </tr>
        ))}
      </tbody>
      {props.totals !== false && (
        <tfoot>
          <tr data-testid="report-totals">
            {report.columns.map((c, k) => (
              <td key={c.key} className={cls(k)}>
                {k === 0
                  ? t("reports.totalRows", { count: report.rows.length })
                  : c.total ? formatReportCell(report.totals[k], c.kind) : ""}
              </td>
            ))}
          </tr>
        </tfoot>
      )}
    </table>
  );
}

function ReportPrint(props: { report: Report; name: string; subtitle: string; shopName: string; branch: string }) {
  return (
    <div className="report-print" data-testid="report-print">
      <div className="report-print-head">
        <div>
          <div className="report-print-title">{props.name}</div>
          <div>{props.subtitle}</div>
        </div>
        <div className="report-print-shop">
          <strong>{props.shopName}</strong>
          <div>{props.branch}</div>
        </div>
      </div>
      <ReportTable report={props.report} colour={false} />
    </div>
  );
}

function FilterSelects(props: { id: ReportId; choices: Choices; onChoose: (f: FilterField, v: number | null) => void }) {
  const { t } = useTranslation();
  const term = useTerm();
  const status = useAppStatus();
  const fields = reportFilterFields(props.id);
  const wants = (f: FilterField) => fields.includes(f);
  const customerFilter = {
    q: "", kind: null, salesPersonId: null, outstanding: false, dormantDays: null, today: null, includeInactive: true,
    limit: 300, offset: 0,
  };
  const customers = useQuery({
    queryKey: queryKeys.customers(customerFilter), queryFn: () => api.searchCustomers(customerFilter),
    enabled: wants("customer"),
  });
  const staff = useQuery({ queryKey: queryKeys.staff(true), queryFn: () => api.listStaff(true), enabled: wants("staff") });
  const lookups = useQuery({
    queryKey: queryKeys.productLookups(), queryFn: () => api.productLookups(),
    enabled: wants("category") || wants("brand") || wants("supplier"),
  });
  const optionsOf = (f: FilterField): { id: number; name: string }[] => {
    switch (f) {
      case "customer": return (customers.data?.rows ?? []).map((c) => ({ id: c.id, name: c.name }));
      case "user": return (status?.users ?? []).map((u) => ({ id: u.id, name: u.name }));
      case "staff": return (staff.data ?? []).map((s) => ({ id: s.id, name: s.data.name }));
      case "category":
        return (lookups.data?.categories ?? []).map((c) => ({ id: c.id, name: c.parentId ? `— ${c.name}` : c.name }));
      case "brand": return (lookups.data?.brands ?? []).map((b) => ({ id: b.id, name: b.name }));
      case "supplier": return lookups.data?.suppliers ?? [];
    }
  };
  if (fields.length === 0) return null;
  return (
    <div className="report-filters">
      {fields.map((f) => (
        <label key={f} className="inline-field">
          <span>{f === "customer" ? term("customer") : t(`reports.filters.${f}`)}</span>
          <select name={`filter-${f}`} value={props.choices[f] ?? ""} data-testid={`report-filter-${f}`}
            onChange={(e) => props.onChoose(f, e.target.value === "" ? null : Number(e.target.value))}>
            <option value="">
              {f === "customer" ? t("reports.allOf", { what: term("customers").toLowerCase() }) : t(`reports.filtersAll.${f}`)}
            </option>
            {optionsOf(f).map((o) => <option key={o.id} value={o.id}>{o.name}</option>)}
          </select>
        </label>
      ))}
    </div>
  );
}

function ReportRunner(props: { catalogue: ReportInfo[]; today: string }) {
  const { t } = useTranslation();
  const client = useQueryClient();
  const print = usePrint();
  const nameOf = useReportName();
  const subtitleOf = useSubtitle(props.today);
  const [selected, setSelected] = useState<ReportId>(props.catalogue[0]?.id ?? "sales");
  const [preset, setPreset] = useState<Preset>("today");
  const [range, setRange] = useState<Range>(datePresetRange("today", props.today));
  const [choices, setChoices] = useState<Choices>({});
  const [message, setMessage] = useState<Message>(null);
  const [busy, setBusy] = useState(false);

  const info = props.catalogue.find((r) => r.id === selected);
  const undated = info?.undated ?? false;
  const filter = reportFilter(selected, range, choices);
  const report = useQuery({
    queryKey: queryKeys.report(selected, filter), queryFn: () => api.runReport(selected, filter), staleTime: 0,
    placeholderData: (prev) => prev,
  });
  const shown = report.data && report.data.id === selected ? report.data : undefined;
  const subtitle = subtitleOf(undated, range);

  const choosePreset = (p: Preset) => {
    setPreset(p);
    setRange(datePresetRange(p, props.today, range));
  };
  const exportAs = async (format: "csv" | "xlsx") => {
    if (!shown) return;
    setMessage(null);
    try {
      const path = await showSaveDialog({
        defaultPath: exportFileName(selected, range, format),
        filters: [{ name: format.toUpperCase(), extensions: [format] }],
      });
      if (path === null) return;
      const labels = {
        title: nameOf(selected), subtitle, headers: shown.columns.map((c) => t(`reports.cols.${c.key}`)),
        total: t("reports.total"),
      };
      const count = await api.exportReport(selected, filter, format, labels, path);
      setMessage({ ok: true, text: t("csv.exported", { count, path }) });
    } catch (e) {
      setMessage({ ok: false, text: errorText(t, e) });
    }
  };
  const printReport = async () => {
    if (!shown) return;
    setBusy(true);
    setMessage(null);
    try {
      const shop = await client.fetchQuery({
        queryKey: queryKeys.shopProfile(), queryFn: () => api.shopProfile(), staleTime: PRINT_SETTINGS_STALE_MS,
      });
      await print(
        <ReportPrint report={shown} name={nameOf(selected)} subtitle={subtitle} shopName={shop.profile.shopName}
          branch={shop.profile.branchName} />,
        printSizeFor(shown.columns.length),
      );
    } catch (e) {
      setMessage({ ok: false, text: errorText(t, e) });
    } finally {
      setBusy(false);
    }
  };

  return (
    <div className="report-runner">
      <nav className="report-list" aria-label={t("reports.list")}>
        {reportGroups.map((g) => {
          const items = props.catalogue.filter((r) => r.group === g);
          if (items.length === 0) return null;
          return (
            <div key={g} className="report-group">
              <h3>{t(`reports.groups.${g}`)}</h3>
              {items.map((r) => (
                <button key={r.id} type="button" className={r.id === selected ? "report-pick active" : "report-pick"}
                  data-testid={`report-${r.id}`} aria-pressed={r.id === selected}
                  onClick={() => { setSelected(r.id); setMessage(null); }}>
                  {nameOf(r.id)}
                </button>
              ))}
            </div>
          );
        })}
      </nav>
      <section className="report-body">
        <div className="report-head">
          <div>
            <h2 data-testid="report-name">{nameOf(selected)}</h2>
            <div className="muted" data-testid="report-subtitle">{subtitle}</div>
          </div>
          {shown && (
            <div className="row-actions">
              <button type="button" disabled={busy} onClick={() => void printReport()} data-testid="report-print-button">
                {t("pos.print")}
              </button>
              <button type="button" onClick={() => void exportAs("csv")} data-testid="report-csv">CSV</button>
              <button type="button" onClick={() => void exportAs("xlsx")} data-testid="report-xlsx">Excel</button>
            </div>
          )}
        </div>
        {!undated && (
          <div className="report-dates" role="group" aria-label={t("reports.dates")}>
            {presets.map((p) => (
              <button key={p} type="button" className={p === preset ? "preset active" : "preset"}
                data-testid={`preset-${p}`} onClick={() => choosePreset(p)}>
                {t(`reports.presets.${p}`)}
              </button>
            ))}
            {preset === "custom" && (
              <>
                <label className="inline-field">
                  <span>{t("sales.from")}</span>
                  <DateField name="from" value={range.from}
                    onChange={(v) => { if (v && v <= range.to) setRange({ ...range, from: v }); }} />
                </label>
                <label className="inline-field">
                  <span>{t("sales.to")}</span>
                  <DateField name="to" value={range.to}
                    onChange={(v) => { if (v && v >= range.from && v <= props.today) setRange({ ...range, to: v }); }} />
                </label>
              </>
            )}
          </div>
        )}
        <FilterSelects id={selected} choices={choices}
          onChoose={(f, v) => setChoices((c) => ({ ...c, [f]: v }))} />
        {message && (
          <p className={message.ok ? "report-message" : "report-message error"} data-testid="report-message">
            {message.text}
          </p>
        )}
        {report.isError && <ErrorAlert error={report.error} testId="report-error" />}
        {shown?.costHidden && <p className="muted small">{t("reports.costHidden")}</p>}
        {shown && (
          <div className={report.isFetching ? "report-table-wrap loading" : "report-table-wrap"}>
            <ReportTable report={shown} testId="report-table" />
            {shown.rows.length === 0 && <p className="muted">{t("reports.empty")}</p>}
          </div>
        )}
      </section>
    </div>
  );
}

function AnalyticsTab(props: { today: string }) {
  const { t } = useTranslation();
  const [from, setFrom] = useState(() => {
    const d = addDays(props.today, -334);
    return `${d.slice(0, 7)}-01`;
  });
  const [to, setTo] = useState(props.today);
  const filter = { dateFrom: from, dateTo: to };
  const result = useQuery({
    queryKey: queryKeys.analytics(filter), queryFn: () => api.analytics(filter), staleTime: 0,
    placeholderData: (prev) => prev,
  });
  const a = result.data;
  const withProfit = (a?.months ?? []).some((m) => m.grossProfitPaisa !== null);
  return (
    <div className="analytics" data-testid="analytics">
      <div className="tool-row">
        <label className="inline-field">
          <span>{t("sales.from")}</span>
          <DateField name="from" value={from} onChange={(v) => { if (v && v <= to) setFrom(v); }} />
        </label>
        <label className="inline-field">
          <span>{t("sales.to")}</span>
          <DateField name="to" value={to} onChange={(v) => { if (v && v >= from && v <= props.today) setTo(v); }} />
        </label>
      </div>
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
      {tab === "reports" && today && catalogue.data && <ReportRunner catalogue={catalogue.data} today={today} />}
      {tab === "analytics" && today && <AnalyticsTab today={today} />}
    </div>
  );
}
