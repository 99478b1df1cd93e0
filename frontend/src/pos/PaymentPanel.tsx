// The payment section of the bill: cash with the change to give, a split
// over several payment types, or the bill on the customer's account. The
// only sums made here are the change and the rest of a split; the amount to
// pay and the credit come from the preview. While an amount box does not
// read, nothing is worked out from the amount it held before ("—"); the
// counter holds its saves for it, and for a promised date that does not read.
import { forwardRef, useImperativeHandle, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import type { PaymentLine, PaymentTotals, PaymentType } from "../generated/bindings";
import { DateField } from "../format/DateField";
import { formatMoney } from "../format/format";
import { MoneyField } from "../format/MoneyField";
import { dayLimit, todayBound } from "../ui/dateRange";
import { useInvalidFields } from "../ui/useInvalidFields";
import { changeDue, defaultPaymentTypeId, paymentMode, splitRest, type Split } from "./logic";

export interface PaymentPanelHandle {
  /** Focuses and selects the amount box of the mode (nothing on account). */
  focusAmount: () => void;
}

export const PaymentPanel = forwardRef<PaymentPanelHandle, {
  /** Null until the preview has priced the bill: no change or rest is worked out against a guess. */
  amountToPay: number | null;
  payments: PaymentTotals | null;
  paymentTypes: readonly PaymentType[];
  split: Split;
  onSplit: (split: Split) => void;
  tendered: number | null;
  onTendered: (tendered: number | null) => void;
  creditAllowed: boolean;
  promissoryDate: string | null;
  onPromissoryDate: (date: string | null) => void;
  today: string;
}>(function PaymentPanel(props, ref) {
  const { t } = useTranslation();
  const amountBox = useRef<HTMLInputElement>(null);
  useImperativeHandle(ref, () => ({
    focusAmount: () => {
      amountBox.current?.focus();
      amountBox.current?.select();
    },
  }), []);
  const amountsBox = useRef<HTMLDivElement>(null);
  const amountsUnread = useInvalidFields(amountsBox).fields.length > 0;
  // A promised date being typed stays on screen (with its text) until it reads or is cleared, even when
  // the figures that offered it are away for a moment.
  const [promiseUnread, setPromiseUnread] = useState(false);
  const { split } = props;
  const amountToPay = amountsUnread ? null : props.amountToPay;
  const mode = paymentMode(split);
  const active = props.paymentTypes.filter((p) => p.isActive);
  const defaultType = defaultPaymentTypeId(props.paymentTypes);
  const row = (amount: number): PaymentLine => ({ paymentTypeId: defaultType, amountPaisa: Math.max(amount, 0), reference: "" });
  const setRow = (i: number, patch: Partial<PaymentLine>) =>
    props.onSplit((split ?? []).map((p, j) => (j === i ? { ...p, ...patch } : p)));

  const modeButton = (m: "cash" | "split" | "account", label: string, next: () => Split) => (
    <button type="button" className={mode === m ? "mode active" : "mode"} aria-pressed={mode === m}
      onClick={() => {
        setPromiseUnread(false);
        props.onSplit(next());
      }}>{label}</button>
  );

  const change = amountToPay === null ? null : changeDue(props.tendered, amountToPay);
  const rest = split && amountToPay !== null ? splitRest(amountToPay, split) : null;

  return (
    <section className="payment-panel" aria-label={t("pos.payment")} data-testid="payment-panel">
      <h3>{t("pos.payment")}</h3>
      <div className="mode-row">
        {modeButton("cash", t("pos.cash"), () => null)}
        {modeButton("split", t("pos.splitCard"), () => [row(amountToPay ?? 0)])}
        {props.creditAllowed && modeButton("account", t("pos.onAccount"), () => [])}
      </div>
      <div ref={amountsBox}>
      {split === null ? (
        <div className="cash-mode">
          <label className="field">
            <span className="field-label">{t("pos.cashReceived")}</span>
            <MoneyField ref={amountBox} optional value={props.tendered} onChange={props.onTendered} data-testid="cash-received" />
          </label>
          <div className="change-row">
            <span>{t("pos.change")}</span>
            {props.tendered === null || amountToPay === null ? (
              <span className="muted">—</span>
            ) : change === null ? (
              <span className="danger-text">{t("pos.notEnough")}</span>
            ) : (
              <span className="big-figure" data-testid="change-due">{formatMoney(change)}</span>
            )}
          </div>
        </div>
      ) : (
        <div className="split-mode">
          {split.map((p, i) => (
            <div className="split-row" key={i} data-testid="split-row">
              <select aria-label={t("pos.paymentType", { n: i + 1 })} value={p.paymentTypeId}
                onChange={(e) => setRow(i, { paymentTypeId: Number(e.target.value) })}>
                {active.map((pt) => <option key={pt.id} value={pt.id}>{pt.name}</option>)}
              </select>
              <MoneyField ref={i === 0 ? amountBox : undefined} optional aria-label={t("pos.paymentAmount", { n: i + 1 })}
                value={p.amountPaisa} onChange={(v) => setRow(i, { amountPaisa: v ?? 0 })} />
              <input type="text" aria-label={t("pos.reference")} placeholder={t("pos.reference")} value={p.reference}
                onChange={(e) => setRow(i, { reference: e.target.value })} />
              <button type="button" aria-label={t("pos.removePayment", { n: i + 1 })}
                onClick={() => props.onSplit(split.filter((_, j) => j !== i))}>×</button>
            </div>
          ))}
          <button type="button" onClick={() => props.onSplit([...split, row(rest ?? 0)])}>{t("pos.addPayment")}</button>
          <div className="split-status" data-testid="split-status">
            {rest === null ? (
              <span className="muted">—</span>
            ) : rest > 0 ? (
              props.creditAllowed
                ? <span>{t("pos.restOnAccount", { amount: formatMoney(rest) })}</span>
                : <strong className="danger-text">{t("pos.stillToPay", { amount: formatMoney(rest) })}</strong>
            ) : rest < 0 ? (
              <span className="danger-text">{t("pos.tooMuch", { amount: formatMoney(-rest) })}</span>
            ) : (
              <span>{t("pos.fullyPaid")}</span>
            )}
          </div>
        </div>
      )}
      </div>
      {props.creditAllowed && ((props.payments?.creditPaisa ?? 0) > 0 || props.promissoryDate != null || promiseUnread) && (
        <label className="field">
          <span className="field-label">{t("pos.promisedDate")}</span>
          <DateField key={mode} optional value={props.promissoryDate ?? ""} data-testid="promised-date"
            limit={dayLimit({ notBefore: todayBound(props.today) })}
            onValidity={(ok) => setPromiseUnread(!ok)} onChange={(v) => props.onPromissoryDate(v === "" ? null : v)} />
        </label>
      )}
    </section>
  );
});
