// The bill's figures as the back end gave them, with the boxes that change
// them: the bill discount, the coupon, loyalty points, service charges,
// delivery, the tax invoice, and what a customer owes from before. A figure
// the back end has not given shows as "—", never as 0.
import type { Dispatch, ReactNode } from "react";
import { useTranslation } from "react-i18next";
import { formatMoney, formatNumber, formatQty } from "../format/format";
import { MoneyField } from "../format/MoneyField";
import { activeRegion } from "../format/region";
import { selectOnFocus } from "../format/selectOnFocus";
import { useTypedBox, type Reading } from "../format/useTypedBox";
import type { InvoiceDraft, PosContext } from "../generated/bindings";
import type { CounterModules } from "./counterModules";
import { digitsOrNull, percentToBp, type Settlement } from "./logic";
import { goodsChanges } from "./goodsBack";
import { goodsValue, type CounterAction, type CounterState } from "./state";
import type { Preview } from "./usePreview";
import type { VisitSummary } from "./types";

function row(label: ReactNode, amount: number | null, testId?: string, className?: string) {
  return (
    <div className={className ? `total-row ${className}` : "total-row"} data-testid={testId}>
      <span>{label}</span><span>{amount === null ? "—" : formatMoney(amount)}</span>
    </div>
  );
}

export function TotalsPanel(props: {
  ctx: PosContext;
  modules: CounterModules;
  state: CounterState;
  dispatch: Dispatch<CounterAction>;
  figures: Preview;
  summary: VisitSummary | null;
}) {
  const { ctx, modules, state, dispatch, figures, summary } = props;
  const { settings } = ctx;
  const { draft } = state;
  const { preview, awaiting } = figures;
  const { t } = useTranslation();
  const totals = preview?.totals ?? null;
  const hasLines = draft.lines.length > 0;
  const customerId = draft.customerId ?? null;
  const patch = (fields: Partial<InvoiceDraft>) => dispatch({ type: "patch", fields });
  const taxName = activeRegion().taxName;
  const rate = formatNumber(ctx.gstRateBp / 100, 2);
  // Figures of a bill with lines that the back end has not priced (yet) show as "—", never as 0.
  const figure = (amount: number | undefined) => (amount !== undefined ? amount : hasLines ? null : 0);
  return (
    <section className="pos-totals" data-testid="totals">
      <h3>{t("pos.totals")}</h3>
      {row(t("pos.amount"), figure(totals?.grossPaisa), "gross")}
      {totals && totals.itemizedDiscountPaisa > 0 && row(t("pos.itemDiscounts"), -totals.itemizedDiscountPaisa)}
      {totals && totals.lineDiscountPaisa > 0 && row(t("pos.lineDiscounts"), -totals.lineDiscountPaisa)}
      <div className="total-row bill-discount">
        <span>{t("pos.billDiscount")}</span>
        <select aria-label={t("pos.billDiscount")} value={draft.invoiceDiscountKind}
          onChange={(e) => patch({ invoiceDiscountKind: e.target.value as InvoiceDraft["invoiceDiscountKind"], invoiceDiscountValue: 0 })}>
          <option value="none">{t("pos.discountNone")}</option>
          <option value="amount">{activeRegion().currencySymbol}</option>
          <option value="percent">{t("pos.discountPercent")}</option>
        </select>
        {draft.invoiceDiscountKind === "amount" && (
          <MoneyField optional aria-label={t("pos.discount")} value={draft.invoiceDiscountValue}
            onChange={(v) => patch({ invoiceDiscountValue: v ?? 0 })} />
        )}
        {draft.invoiceDiscountKind === "percent" && (
          <PercentBox value={draft.invoiceDiscountValue} onChange={(bp) => patch({ invoiceDiscountValue: bp })} />
        )}
      </div>
      {totals && totals.invoiceDiscountPaisa > 0 && row(t("pos.discount"), -totals.invoiceDiscountPaisa)}
      {modules.coupons && (
        <div className="total-row coupon">
          <input type="text" aria-label={t("pos.couponCode")} placeholder={t("pos.couponCode")}
            value={draft.couponCode ? draft.couponCode : state.couponText} disabled={!!draft.couponCode}
            style={{ textTransform: "uppercase" }} onChange={(e) => dispatch({ type: "setCouponText", text: e.target.value })} />
          {draft.couponCode ? (
            <button type="button" onClick={() => dispatch({ type: "removeCoupon" })}>{t("pos.remove")}</button>
          ) : (
            <button type="button" disabled={state.couponText.trim() === ""}
              onClick={() => patch({ couponCode: state.couponText.trim() })}>{t("pos.apply")}</button>
          )}
        </div>
      )}
      {totals && totals.couponDiscountPaisa > 0 && row(t("pos.coupon"), -totals.couponDiscountPaisa)}
      {modules.loyalty && customerId !== null && preview?.loyaltyPointsAvailable != null && (
        <div className="total-row loyalty">
          <span>{t("pos.pointsAvailable", { count: preview.loyaltyPointsAvailable })}</span>
          <input type="text" inputMode="numeric" aria-label={t("pos.usePoints")} placeholder={t("pos.usePoints")}
            value={draft.loyaltyPointsRedeem ? String(draft.loyaltyPointsRedeem) : ""}
            onChange={(e) => patch({ loyaltyPointsRedeem: digitsOrNull(e.target.value) ?? 0 })} />
        </div>
      )}
      {totals && totals.loyaltyDiscountPaisa > 0 && row(t("pos.loyalty"), -totals.loyaltyDiscountPaisa)}
      {settings.serviceChargesEnabled && (
        <label className="total-row">
          <span>{t("pos.serviceCharges")}</span>
          <MoneyField optional value={draft.serviceChargesPaisa} onChange={(v) => patch({ serviceChargesPaisa: v ?? 0 })} />
        </label>
      )}
      {settings.shippingEnabled && (
        <label className="total-row">
          <span>{t("pos.delivery")}</span>
          <MoneyField optional value={draft.shippingPaisa} onChange={(v) => patch({ shippingPaisa: v ?? 0 })} />
        </label>
      )}
      {modules.gst && (
        <div className="total-row gst">
          <label className="check">
            <input type="checkbox" checked={draft.gstInvoice} onChange={(e) => patch({ gstInvoice: e.target.checked })} />
            {t("pos.taxInvoice", { tax: taxName, rate })}
          </label>
          {draft.gstInvoice && (
            <input type="text" aria-label={t("pos.taxInvoiceNo")} placeholder={t("pos.taxInvoiceNo")} value={draft.gstInvoiceNo}
              onChange={(e) => patch({ gstInvoiceNo: e.target.value })} />
          )}
        </div>
      )}
      {totals && totals.taxPaisa !== 0 && (totals.taxInclusive
        ? row(t("pos.taxIncluded", { tax: taxName, rate }), totals.taxPaisa, undefined, "muted")
        : row(t("pos.taxLine", { tax: taxName, rate }), totals.taxPaisa))}
      {totals && totals.roundOffPaisa !== 0 && row(t("pos.roundOff"), totals.roundOffPaisa)}
      <div className={awaiting ? "total-row grand-total pending" : "total-row grand-total"} data-testid="total"
        data-pending={awaiting ? "true" : "false"}>
        <span>{t("pos.total")}</span>
        <span data-testid="total-amount">{figure(totals?.totalPaisa) === null ? "—" : formatMoney(totals?.totalPaisa ?? 0)}</span>
      </div>
      {customerId !== null && summary && (
        <>
          {row(t("pos.previousBalance"), summary.customer.balancePaisa)}
          {modules.credit && summary.customer.balancePaisa > 0 && (
            <label className="total-row">
              <span>{t("pos.collectPrevious")}</span>
              <MoneyField optional value={draft.collectPreviousPaisa} onChange={(v) => patch({ collectPreviousPaisa: v ?? 0 })} />
            </label>
          )}
          {preview && !figures.keptOverRefusal &&
            row(<strong>{t("pos.balanceAfter")}</strong>, preview.balanceAfterPaisa, "balance-after", "strong")}
        </>
      )}
      {modules.loyalty && customerId !== null && preview && preview.loyaltyPointsEarned > 0 && (
        <div className="muted">{t("pos.pointsEarned", { count: preview.loyaltyPointsEarned })}</div>
      )}
    </section>
  );
}

/** What the goods brought back are worth, what changed of them since they were last shown, and how a difference in the customer's favour is settled. */
export function ExchangePanel(props: {
  state: CounterState;
  figures: Preview;
  amountToPay: number | null;
  onSettlement: (s: Settlement) => void;
  /** The person takes the goods back as the bill now stands. */
  onTake: () => void;
}) {
  const { mode, draft } = props.state;
  const { preview } = props.figures;
  const { t } = useTranslation();
  if (mode.kind !== "exchange") return null;
  const { start, goods, was } = mode;
  const noneLeft = goods !== null && goods.lines.length === 0;
  return (
    <section className="pos-exchange" data-testid="exchange-panel">
      {row(<strong>{t("pos.goodsBack", { no: start.invoiceNo })}</strong>, -goodsValue(mode))}
      {goods && (was || noneLeft) && (
        <div className="alert alert-error" role="alert" data-testid="exchange-changed">
          {was && <p>{t("pos.goodsChanged", { no: start.invoiceNo })}</p>}
          {was && (
            <ul>
              {goodsChanges(was.lines, goods.lines).map((c) => (
                <li key={c.name}>{t("pos.goodsLineChanged", { item: c.name, was: formatQty(c.wasMilli), now: formatQty(c.nowMilli) })}</li>
              ))}
              {was.valuePaisa !== goods.valuePaisa && (
                <li>{t("pos.goodsValueChanged", { was: formatMoney(was.valuePaisa), now: formatMoney(goods.valuePaisa) })}</li>
              )}
            </ul>
          )}
          {noneLeft ? <p>{t("pos.goodsNoneLeft", { no: start.invoiceNo })}</p> : (
            <button type="button" onClick={props.onTake} data-testid="take-goods">{t("pos.takeGoods")}</button>
          )}
          <p className="small">{t("pos.goodsChooseAgain", { no: start.invoiceNo })}</p>
        </div>
      )}
      {preview && preview.exchangeLeftPaisa > 0 ? (
        <>
          {row(t("pos.toGiveBack"), preview.exchangeLeftPaisa)}
          <label className="field">
            <span className="field-label">{t("pos.settle")}</span>
            <select value={mode.settlement} onChange={(e) => props.onSettlement(e.target.value as Settlement)}>
              <option value="refunded">{t("pos.settleRefund")}</option>
              {draft.customerId != null && <option value="store_credit">{t("pos.settleCredit")}</option>}
            </select>
          </label>
        </>
      ) : (
        row(t("pos.toPay"), props.amountToPay)
      )}
    </section>
  );
}

/**
 * The bill discount as a percentage, stored as basis points: "12.5" and "12.5%" read as 1250, an empty box
 * as 0; anything else is marked, saying what it wants, and the bill keeps its last good value.
 */
function PercentBox(props: { value: number; onChange: (bp: number) => void }) {
  const { t } = useTranslation();
  const box = useTypedBox(props.value, readPercentBox, (bp) => (bp ? String(bp / 100) : ""), props.onChange);
  return (
    <input ref={box.ref} type="text" inputMode="decimal" aria-label={t("pos.discountPercent")} value={box.text} {...selectOnFocus}
      className={box.invalid ? "invalid" : undefined} aria-invalid={box.invalid}
      data-invalid-reason={box.invalid ? t("validation.percentAs") : undefined} onChange={box.onChange} />
  );
}

function readPercentBox(text: string): Reading<number> {
  if (text.trim() === "") return { valid: true, value: 0 };
  const bp = percentToBp(text.trim().replace(/\s*%$/, ""));
  return bp === null ? { valid: false } : { valid: true, value: bp };
}
