// What deleting a purchase takes, shown before its reason is asked: the
// stock of each level it brought goods into (how much leaves, the level now
// and after, below zero where its goods were sold meanwhile), the value of
// that stock, the payments deleted with it and the change to what the shop
// owes the supplier. Every figure is the back end's (the order view's
// deleteEffect), read again when the question opens.
import { useTranslation } from "react-i18next";
import { formatDate, formatMoney, formatQtyWithUnit } from "../format/format";
import type { PoView } from "../generated/bindings";
import { levelsGoingBelowZero } from "./logic";

export function PurchaseDeleteNotice(props: { view: PoView; fresh: boolean }) {
  const { t } = useTranslation();
  if (!props.fresh) return <p className="note">{t("common.loading")}</p>;
  const { view } = props;
  const effect = view.deleteEffect;
  const below = levelsGoingBelowZero(effect);
  return (
    <div className="delete-effect" data-testid="delete-effect">
      {effect.stock.length === 0 ? (
        <p>{t("purchases.deleteNoStock")}</p>
      ) : (
        <>
          <p>{t("purchases.deleteStockLeaves")}</p>
          <table className="table">
            <thead>
              <tr>
                <th>{t("purchases.item")}</th>
                <th>{t("purchases.batchNo")}</th>
                <th className="num">{t("purchases.deleteLeaves")}</th>
                <th className="num">{t("purchases.deleteNow")}</th>
                <th className="num">{t("purchases.deleteAfter")}</th>
                <th className="num">{t("purchases.deleteValue")}</th>
              </tr>
            </thead>
            <tbody>
              {effect.stock.map((s) => (
                <tr key={`${s.variantId}|${s.warehouse}|${s.batchNo ?? ""}|${s.expiryDate ?? ""}`} data-testid="leaving-stock">
                  <td>
                    <div>{s.name}</div>
                    <div className="muted small">{s.code}</div>
                  </td>
                  <td>{s.batchNo === null ? "—" : [s.batchNo || "—", s.expiryDate ? formatDate(s.expiryDate) : ""]
                    .filter((x) => x !== "").join(" · ")}</td>
                  <td className="num">{formatQtyWithUnit(s.qtyMilli, s.unitCode)}</td>
                  <td className="num">{formatQtyWithUnit(s.levelMilli, s.unitCode)}</td>
                  <td className={s.afterMilli < 0 ? "num below-zero" : "num"}>{formatQtyWithUnit(s.afterMilli, s.unitCode)}</td>
                  <td className="num">{formatMoney(s.valuePaisa)}</td>
                </tr>
              ))}
            </tbody>
          </table>
        </>
      )}
      <div className="purchase-totals">
        <div className="total-row"><span>{t("purchases.deleteStockValue")}</span>
          <span data-testid="delete-stock-value">{formatMoney(effect.stockValuePaisa)}</span></div>
        {effect.paymentsPaisa !== 0 && (
          <div className="total-row"><span>{t("purchases.deletePayments")}</span>
            <span data-testid="delete-payments">{formatMoney(effect.paymentsPaisa)}</span></div>
        )}
        {view.supplierId !== null && (
          <div className="total-row"><span>{t("purchases.deleteBalance", { supplier: view.supplierName ?? "" })}</span>
            <span data-testid="delete-balance">{formatMoney(effect.balanceChangePaisa)}</span></div>
        )}
      </div>
      {below.length > 0 && (
        <p className="below-zero-note" role="alert" data-testid="delete-below-zero">
          {t("purchases.deleteBelowZero", { count: below.length })}
        </p>
      )}
    </div>
  );
}
