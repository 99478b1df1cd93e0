// The reports tab: the catalogue on the left, the chosen report with its
// dates, filters, table and totals on the right, printed on A4 or exported to
// CSV or Excel. The print and the export go through the result cache, so a
// lost session returns to the sign-in screen.
import { useQuery, useQueryClient } from "@tanstack/react-query";
import { useState } from "react";
import { useTranslation } from "react-i18next";
import { api } from "../api/commands";
import { errorText } from "../api/commandError";
import { queryKeys } from "../api/queryClient";
import { DateField } from "../format/DateField";
import { formatDate } from "../format/format";
import type { Report, ReportId, ReportInfo } from "../generated/bindings";
import { usePrint } from "../print/PrintHost";
import { printShop } from "../print/usePrintLayouts";
import { useAppStatus, useTerm } from "../shell/status";
import { useDateRange } from "../ui/dateRange";
import { DateRangeRefusal } from "../ui/DateRangeRefusal";
import { ErrorAlert } from "../ui/ErrorAlert";
import { exportToFile } from "../ui/exportToFile";
import { useSubmit } from "../ui/useSubmit";
import {
  datePresetRange, exportFileName, personsNamed, presets, printSizeFor, reportFilter, reportGroups, type Choices, type Preset,
  type Range,
} from "./logic";
import { ReportFilters } from "./ReportFilters";
import { ReportPrint, ReportTable } from "./ReportTable";

type Message = { ok: boolean; text: string } | null;
type ExportFormat = "csv" | "xlsx";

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

export function ReportsTab(props: { catalogue: ReportInfo[]; today: string }) {
  const { t } = useTranslation();
  const term = useTerm();
  const client = useQueryClient();
  const print = usePrint();
  const nameOf = useReportName();
  const subtitleOf = useSubtitle(props.today);
  const [selected, setSelected] = useState<ReportId>(props.catalogue[0]?.id ?? "sales");
  const [preset, setPreset] = useState<Preset>("today");
  // The range is what the boxes show: the heading names it, and a range the rule refuses runs nothing.
  const dates = useDateRange(datePresetRange("today", props.today), {
    labels: { from: t("sales.from"), to: t("sales.to") }, today: props.today,
  });
  const range: Range = { from: dates.from, to: dates.to };
  const [choices, setChoices] = useState<Choices>({});
  const [message, setMessage] = useState<Message>(null);

  const info = props.catalogue.find((r) => r.id === selected);
  const undated = info?.undated ?? false;
  const offered = info?.filters ?? [];
  const filter = reportFilter(offered, range, choices);
  // A refused range runs nothing; neither it nor a refused run shows the figures of the range before.
  const refused = dates.accepted === null;
  const report = useQuery({
    queryKey: queryKeys.report(selected, filter), queryFn: () => api.runReport(selected, filter), staleTime: 0,
    placeholderData: (prev) => prev, enabled: !refused,
  });
  const shown = !refused && !report.isError && report.data && report.data.id === selected ? report.data : undefined;
  const subtitle = subtitleOf(undated, range);

  const choosePreset = (p: Preset) => {
    setPreset(p);
    dates.set(datePresetRange(p, props.today, range));
  };
  const labels = (report: Report) => ({
    title: nameOf(selected), subtitle, headers: report.columns.map((c) => t(`reports.cols.${c.key}`)),
    total: t("reports.total"),
  });
  const failed = (e: unknown) => setMessage({ ok: false, text: errorText(t, e) });
  // A cancelled save dialog says nothing.
  const exporting = useSubmit({
    mutationFn: (v: { format: ExportFormat; report: Report }) =>
      exportToFile(exportFileName(selected, range, v.format), { name: v.format.toUpperCase(), extension: v.format },
        (path) => api.exportReport(selected, filter, v.format, labels(v.report), path)),
    onSuccess: (saved) => {
      if (saved) setMessage({ ok: true, text: t("csv.exported", saved) });
    },
    onError: failed,
  });
  const printing = useSubmit({
    mutationFn: async (report: Report) => {
      const shop = await printShop(client);
      await print(
        <ReportPrint report={report} name={nameOf(selected)} subtitle={subtitle} shopName={shop.profile.shopName}
          branch={shop.profile.branchName} />,
        printSizeFor(report.columns.length),
      );
    },
    onError: failed,
  });
  const exportAs = (format: ExportFormat) => {
    if (!shown) return;
    setMessage(null);
    exporting.mutate({ format, report: shown });
  };
  const printReport = () => {
    if (!shown) return;
    setMessage(null);
    printing.mutate(shown);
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
              <button type="button" disabled={printing.isPending} onClick={printReport} data-testid="report-print-button">
                {t("pos.print")}
              </button>
              <button type="button" onClick={() => exportAs("csv")} data-testid="report-csv">CSV</button>
              <button type="button" onClick={() => exportAs("xlsx")} data-testid="report-xlsx">Excel</button>
            </div>
          )}
        </div>
        {/* An undated report draws no dates, unless the range it is still sent with is refused: then the marked boxes stand. */}
        {(!undated || refused) && (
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
                  <DateField name="from" {...dates.box("from")} />
                </label>
                <label className="inline-field">
                  <span>{t("sales.to")}</span>
                  <DateField name="to" {...dates.box("to")} />
                </label>
              </>
            )}
          </div>
        )}
        <ReportFilters fields={offered} choices={choices}
          onChoose={(f, v) => setChoices((c) => ({ ...c, [f]: v }))} />
        {message && (
          <p className={message.ok ? "report-message" : "report-message error"} data-testid="report-message">
            {message.text}
          </p>
        )}
        <DateRangeRefusal range={dates} />
        {report.isError && <ErrorAlert error={report.error} testId="report-error" />}
        {shown?.costHidden && <p className="muted small">{t("reports.costHidden")}</p>}
        {shown && shown.leftEmpty.length > 0 && (
          <p className="muted small" data-testid="report-left-empty">
            {t("reports.leftEmpty", {
              columns: shown.leftEmpty.map((k) => t(`reports.cols.${k}`)).join(", "),
              filters: personsNamed(filter).map((f) => (f === "customer" ? term("customer") : t(`reports.person.${f}`)))
                .join(t("reports.or")).toLowerCase(),
            })}
          </p>
        )}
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
