// What customers paid on their accounts between two dates (both today at
// first; "To" never after today: a To after it is marked, not replaced),
// with the sum of the rows shown.
import { useQuery } from "@tanstack/react-query";
import { useTranslation } from "react-i18next";
import { api } from "../api/commands";
import { queryKeys } from "../api/queryClient";
import { DateField } from "../format/DateField";
import { formatDate, formatMoney } from "../format/format";
import { useDateRange } from "../ui/dateRange";
import { DateRangeRefusal } from "../ui/DateRangeRefusal";
import { ErrorAlert } from "../ui/ErrorAlert";
import { Field } from "../ui/Field";

export function RecoveryTab({ today }: { today: string }) {
  const { t } = useTranslation();
  const dates = useDateRange({ from: today, to: today }, {
    labels: { from: t("recovery.from"), to: t("recovery.to") }, today,
  });
  const { from, to } = dates;
  // A refused range runs nothing and shows no receipt of the range before.
  const refused = dates.accepted === null;
  const list = useQuery({
    queryKey: queryKeys.recovery(from, to),
    queryFn: () => api.recovery(from, to),
    enabled: from !== "" && to !== "" && !refused,
  });
  const data = refused ? undefined : list.data;
  const rows = data ?? [];
  const sum = rows.reduce((s, r) => s + r.amountPaisa, 0);
  return (
    <div data-testid="recovery-tab">
      <div className="tool-row">
        <Field label={t("recovery.from")}>
          <DateField {...dates.box("from")} aria-label={t("recovery.from")} />
        </Field>
        <Field label={t("recovery.to")}>
          <DateField {...dates.box("to")} aria-label={t("recovery.to")} />
        </Field>
        {data && <strong data-testid="recovery-sum">{t("recovery.received", { amount: formatMoney(sum) })}</strong>}
      </div>
      <DateRangeRefusal range={dates} />
      <ErrorAlert error={list.error} />
      {data && (rows.length === 0 ? (
        <p className="note" data-testid="recovery-empty">{t("recovery.empty")}</p>
      ) : (
        <table className="table" data-testid="recovery-table">
          <thead>
            <tr>
              <th>{t("recovery.date")}</th>
              <th>{t("recovery.name")}</th>
              <th>{t("recovery.paymentType")}</th>
              <th>{t("recovery.document")}</th>
              <th>{t("recovery.by")}</th>
              <th className="num">{t("recovery.amount")}</th>
            </tr>
          </thead>
          <tbody>
            {rows.map((r) => (
              <tr key={r.id} data-testid="recovery-row">
                <td>{formatDate(r.businessDate)}</td>
                <td>{r.customer}</td>
                <td>{r.paymentType}</td>
                <td className="mono">{[r.invoiceNo ?? "", r.reference].filter((s) => s).join(" ")}</td>
                <td>{r.receivedBy ?? ""}</td>
                <td className="num">{formatMoney(r.amountPaisa)}</td>
              </tr>
            ))}
          </tbody>
        </table>
      ))}
    </div>
  );
}
