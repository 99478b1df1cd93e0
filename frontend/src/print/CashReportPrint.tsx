// The daily cash report: the day's summary, the close with its counted notes,
// the non-cash takings and every movement, as the cash day answered them.
import { useTranslation } from "react-i18next";
import type { CashDay } from "../generated/bindings";
import { formatDate, formatDateTime, formatMoney, formatTime } from "../format/format";
import { type PrintShop, PrintHeader, PrintRows } from "./InvoicePrints";

export function CashReportPrint({ day, shop }: { day: CashDay; shop: PrintShop }) {
  const { t } = useTranslation();
  const s = day.summary;
  const rows: { label: string; value: string; strong?: boolean }[] = [
    { label: t("cash.openingCash"), value: formatMoney(s.openingPaisa) },
    ...s.lines.filter((l) => l.amountPaisa !== 0).map((l) => ({
      label: `${t(`cash.kinds.${l.kind}`)} (${l.count})`, value: formatMoney(l.amountPaisa),
    })),
    { label: t("cash.expectedCash"), value: formatMoney(s.expectedPaisa), strong: true },
  ];
  if (day.close?.status === "closed") {
    rows.push({ label: t("cash.counted"), value: formatMoney(day.close.countedPaisa) });
    rows.push({ label: t("cash.difference"), value: formatMoney(day.close.differencePaisa), strong: true });
  } else if (day.close) {
    // Reopened: the count belongs to the last close and its expected cash.
    const at = formatDateTime(day.close.closedAt);
    rows.push({ label: t("cash.lastCloseExpected", { at }), value: formatMoney(day.close.expectedPaisa) });
    rows.push({ label: t("cash.lastCloseCounted", { at }), value: formatMoney(day.close.countedPaisa) });
    rows.push({ label: t("cash.lastCloseDifference", { at }), value: formatMoney(day.close.differencePaisa) });
  }
  const notes = (day.close?.denominations ?? []).filter((d) => d.count > 0);
  return (
    <div className="cash-report" data-testid="cash-report">
      <PrintHeader shop={shop} title={t("cash.reportTitle", { date: formatDate(day.businessDate) })} />
      <PrintRows rows={rows} />
      {s.nonCash.length > 0 && (
        <>
          <h4>{t("cash.notCash")}</h4>
          <PrintRows rows={s.nonCash.map((n) => ({ label: n.paymentType, value: formatMoney(n.amountPaisa) }))} />
        </>
      )}
      {notes.length > 0 && (
        <>
          <h4>{t("cash.notesCounted")}</h4>
          <PrintRows rows={notes.map((d) => ({
            label: `${formatMoney(d.valuePaisa)} × ${d.count}`, value: formatMoney(d.valuePaisa * d.count),
          }))} />
        </>
      )}
      <h4>{t("cash.movements")}</h4>
      <table>
        <tbody>
          {day.movements.map((m, i) => (
            <tr key={i}>
              <td>{formatTime(m.at)}</td>
              <td>{t(`cash.kinds.${m.kind}`)}</td>
              <td>{[m.reference, m.party].filter((x) => x).join(" · ")}</td>
              <td className="num">{formatMoney(m.amountPaisa)}</td>
            </tr>
          ))}
        </tbody>
      </table>
    </div>
  );
}
