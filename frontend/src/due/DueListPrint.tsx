// The printed due list: the kind as title, the due-by date, the shop's name,
// and one line per row with the number to call and the last outcome.
import { useTranslation } from "react-i18next";
import { formatDate } from "../format/format";
import type { DueList } from "../generated/bindings";
import { kmOrAmount, type DueKind } from "./logic";

export function DueListPrint(props: { kind: DueKind; list: DueList; shopName: string }) {
  const { t } = useTranslation();
  return (
    <div className="due-print" data-testid="due-print-sheet">
      <div className="due-print-head">
        <div>
          <div className="due-print-title">{t(`due.kinds.${props.kind}`)}</div>
          <div>{t("due.printSubtitle", { date: formatDate(props.list.dateTo) })}</div>
        </div>
        <strong>{props.shopName}</strong>
      </div>
      <table>
        <thead>
          <tr>
            <th>{t("due.cols.customer")}</th>
            <th>{t("due.cols.phone")}</th>
            <th>{t("due.cols.regNo")}</th>
            <th>{t("due.cols.item")}</th>
            <th>{t("due.cols.dueDate")}</th>
            <th>{t("due.cols.dueKmOrAmount")}</th>
            <th>{t("due.cols.lastOutcome")}</th>
          </tr>
        </thead>
        <tbody>
          {props.list.rows.map((r) => (
            <tr key={r.id}>
              <td>{r.customer}</td>
              <td>{r.phone}</td>
              <td>{r.regNo ?? ""}</td>
              <td>{r.vehicle || r.product || ""}</td>
              <td>{formatDate(r.dueDate)}</td>
              <td>{kmOrAmount(r, (km) => km)}</td>
              <td>{r.lastOutcome ? t(`due.outcomes.${r.lastOutcome}`) : ""}</td>
            </tr>
          ))}
        </tbody>
      </table>
    </div>
  );
}
