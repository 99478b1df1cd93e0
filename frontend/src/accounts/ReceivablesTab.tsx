// Who owes the shop: the total and its ageing, one row a customer (largest
// balance first), and the promised payments due within the chosen days.
// A row opens the customer's account; closing it asks both lists again. The
// user's kept typing in an account opened here (left by a lock or a reload)
// opens that account again at once.
import { useQuery, useQueryClient } from "@tanstack/react-query";
import { useState } from "react";
import { useTranslation } from "react-i18next";
import { api } from "../api/commands";
import { queryKeys } from "../api/queryClient";
import { formatDate, formatMoney } from "../format/format";
import { ErrorAlert } from "../ui/ErrorAlert";
import { useKeptDraft } from "../ui/keptDrafts";
import { CustomerAccountDialog } from "./CustomerAccountDialog";
import { AGEING_RANGES, overLimit, readAccountDraft, RECEIVABLES_ACCOUNT_FORM, type AccountDraft } from "./logic";

const PROMISE_DAYS = [0, 7, 30] as const;

export function ReceivablesTab() {
  const { t } = useTranslation();
  const client = useQueryClient();
  const [days, setDays] = useState<number>(7);
  const { found: kept } = useKeptDraft(RECEIVABLES_ACCOUNT_FORM, readAccountDraft);
  const [open, setOpen] = useState<{ customerId: number; kept?: AccountDraft } | null>(
    () => kept && { customerId: kept.customerId, kept });
  const list = useQuery({ queryKey: queryKeys.receivables(), queryFn: () => api.receivables() });
  const promised = useQuery({ queryKey: queryKeys.promises(days), queryFn: () => api.promises(days) });
  const close = () => {
    setOpen(null);
    void client.invalidateQueries({ queryKey: queryKeys.receivables() });
    void client.invalidateQueries({ queryKey: queryKeys.promises() });
  };

  const data = list.data;
  return (
    <div data-testid="receivables-tab">
      <ErrorAlert error={list.error ?? promised.error} />
      {data && (
        <>
          <div className="ageing-line" data-testid="receivables-total">
            <strong>{t("receivables.owe", { amount: formatMoney(data.totalPaisa) })}</strong>
            {data.ageingTotal.map((amount, i) => (
              <span key={i} className={i === 3 && amount > 0 ? "late" : undefined}>
                {t("receivables.bucketDays", { range: AGEING_RANGES[i] })}: {formatMoney(amount)}
              </span>
            ))}
          </div>
          {data.rows.length === 0 ? (
            <p className="note" data-testid="receivables-empty">{t("receivables.empty")}</p>
          ) : (
            <table className="table sticky-head" data-testid="receivables-table">
              <thead>
                <tr>
                  <th>{t("receivables.name")}</th>
                  <th>{t("receivables.mobile")}</th>
                  <th>{t("receivables.lastPayment")}</th>
                  {AGEING_RANGES.map((r) => <th key={r} className="num">{r}</th>)}
                  <th className="num">{t("receivables.balance")}</th>
                </tr>
              </thead>
              <tbody>
                {data.rows.map((row) => (
                  <tr key={row.customerId} tabIndex={0} data-testid="receivable-row" onClick={() => setOpen({ customerId: row.customerId })}
                    onKeyDown={(e) => { if (e.key === "Enter") setOpen({ customerId: row.customerId }); }}>
                    <td>
                      <span dir="auto">{row.name}</span>
                      {overLimit(row.balancePaisa, row.creditLimitPaisa) && (
                        <span className="badge balance-owes">{t("receivables.overLimit")}</span>
                      )}
                    </td>
                    <td className="mono">{row.phone}</td>
                    <td>{row.lastPaymentDate ? formatDate(row.lastPaymentDate) : "—"}</td>
                    {row.ageing.map((amount, i) => (
                      <td key={i} className={i === 3 && amount > 0 ? "num late-cell" : "num"} data-testid={`ageing-${i}`}>
                        {amount === 0 ? "" : formatMoney(amount)}
                      </td>
                    ))}
                    <td className="num"><strong>{formatMoney(row.balancePaisa)}</strong></td>
                  </tr>
                ))}
              </tbody>
            </table>
          )}
        </>
      )}

      <h2>{t("receivables.promised")}</h2>
      <div className="tool-row">
        <label>
          {t("receivables.show")}{" "}
          <select value={days} onChange={(e) => setDays(Number(e.target.value))} data-testid="promise-days">
            {PROMISE_DAYS.map((d) => (
              <option key={d} value={d}>{d === 0 ? t("receivables.dueToday") : t("receivables.dueWithin", { count: d })}</option>
            ))}
          </select>
        </label>
      </div>
      {promised.data && (promised.data.length === 0 ? (
        <p className="note" data-testid="promises-empty">{t("receivables.noPromises")}</p>
      ) : (
        <table className="table" data-testid="promises-table">
          <thead>
            <tr>
              <th>{t("receivables.promisedFor")}</th>
              <th>{t("receivables.name")}</th>
              <th>{t("receivables.invoice")}</th>
              <th className="num">{t("receivables.onBill")}</th>
              <th className="num">{t("receivables.balance")}</th>
            </tr>
          </thead>
          <tbody>
            {promised.data.map((p) => (
              <tr key={p.invoiceId} tabIndex={0} onClick={() => setOpen({ customerId: p.customerId })}
                onKeyDown={(e) => { if (e.key === "Enter") setOpen({ customerId: p.customerId }); }}>
                <td>
                  {formatDate(p.promissoryDate)}
                  {p.overdue && <> · <strong className="balance-owes">{t("receivables.overdue")}</strong></>}
                </td>
                <td>{p.customer} <span className="muted mono">{p.phone}</span></td>
                <td className="mono">{p.invoiceNo}</td>
                <td className="num">{formatMoney(p.creditPaisa)}</td>
                <td className="num">{formatMoney(p.balancePaisa)}</td>
              </tr>
            ))}
          </tbody>
        </table>
      ))}
      {open !== null && (
        <CustomerAccountDialog customerId={open.customerId} kept={open.kept} keptAs={RECEIVABLES_ACCOUNT_FORM}
          onClose={close} />
      )}
    </div>
  );
}
