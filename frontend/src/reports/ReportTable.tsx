// A report's table (headers, rows and the totals line) as both tabs show it,
// and the printed page that carries it with the shop's name.
import { useTranslation } from "react-i18next";
import type { Report } from "../generated/bindings";
import { alignEnd, formatReportCell } from "./logic";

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

/** The printed report: its name and dates, the shop and branch, and the table without colour. */
export function ReportPrint(props: { report: Report; name: string; subtitle: string; shopName: string; branch: string }) {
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
