// The tips of one invoice, and adding one for a staff member.
import { useQuery, useQueryClient } from "@tanstack/react-query";
import { useEffect, useState } from "react";
import { useTranslation } from "react-i18next";
import { formatMoney } from "../format/format";
import { MoneyField } from "../format/MoneyField";
import type { TipRow } from "../print/invoiceRecords";
import { api } from "../api/commands";
import { ErrorAlert } from "../ui/ErrorAlert";
import { queryKeys } from "../api/queryClient";
import { useMarkedBoxes } from "../ui/markedBoxes";
import { useSubmit } from "../ui/useSubmit";

/**
 * The tips box of an invoice: its tips, and adding one for a staff member.
 * `onTyped` hears whether a tip's amount is typed and not yet added (false
 * again once the box is gone).
 */
export function InvoiceTips({ invoiceId, onTyped }: { invoiceId: number; onTyped?: (typed: boolean) => void }) {
  const { t } = useTranslation();
  const client = useQueryClient();
  const staff = useQuery({ queryKey: queryKeys.staff(false), queryFn: () => api.listStaff(false) });
  const tips = useQuery({
    queryKey: queryKeys.tips(invoiceId),
    queryFn: () => api.listTips(invoiceId) as Promise<TipRow[]>,
    enabled: (staff.data ?? []).length > 0,
  });
  const [staffId, setStaffId] = useState<number | null>(null);
  const [amount, setAmount] = useState<number | null>(null);
  const adding = useSubmit({
    mutationFn: (tip: { staffId: number; amountPaisa: number }) =>
      api.addTip(invoiceId, tip.staffId, tip.amountPaisa) as Promise<TipRow[]>,
    onSuccess: (answer) => {
      client.setQueryData(queryKeys.tips(invoiceId), answer);
      void client.invalidateQueries({ queryKey: queryKeys.cashDay() });
      void client.invalidateQueries({ queryKey: ["tips"], exact: true });
      setAmount(null);
    },
  });
  const busy = adding.isPending;
  // A tip box that does not read adds nothing: its last good amount is not what it shows.
  const marks = useMarkedBoxes();
  const typed = amount !== null || marks.anyInvalid;
  useEffect(() => {
    onTyped?.(typed);
  }, [onTyped, typed]);
  useEffect(() => () => onTyped?.(false), [onTyped]);
  const people = staff.data ?? [];
  if (people.length === 0) return null;
  const chosen = staffId ?? people[0].id;

  const add = () => {
    if (amount !== null && !busy && !marks.anyInvalid) adding.mutate({ staffId: chosen, amountPaisa: amount });
  };

  return (
    <div className="invoice-tips" data-testid="invoice-tips">
      <h3>{t("sales.tips")}</h3>
      <div className="tip-chips">
        {(tips.data ?? []).map((tip) => (
          <span key={tip.id} className="badge">
            {tip.staff} {formatMoney(tip.amountPaisa)}{tip.paidOutDate && <> · {t("sales.tipPaid")}</>}
          </span>
        ))}
      </div>
      <div className="tool-row">
        <label className="inline-field">
          <span>{t("sales.tipStaff")}</span>
          <select value={chosen} onChange={(e) => setStaffId(Number(e.target.value))}>
            {people.map((p) => <option key={p.id} value={p.id}>{p.data.name}</option>)}
          </select>
        </label>
        <label className="inline-field">
          <span>{t("sales.tipAmount")}</span>
          <MoneyField value={amount} onChange={setAmount} optional name="tipAmount" onValidity={marks.validity("tip")} />
        </label>
        <button type="button" disabled={amount === null || busy || marks.anyInvalid} onClick={add}>{t("sales.addTip")}</button>
      </div>
      <ErrorAlert error={adding.error ?? tips.error} />
    </div>
  );
}
