// The movement history of one item: every movement, newest first, with the
// stock left after it; 100 rows at first and 100 more per "Show more".
import { useQuery } from "@tanstack/react-query";
import { useState } from "react";
import { useTranslation } from "react-i18next";
import { formatDateTime, formatQtyWithUnit } from "../format/format";
import type { StockRow } from "../generated/bindings";
import { api } from "../api/commands";
import { Dialog } from "../ui/Dialog";
import { ErrorAlert } from "../ui/ErrorAlert";
import { queryKeys } from "../api/queryClient";
import { PAGE_STEP } from "./logic";

export function StockHistoryDialog(props: { row: Pick<StockRow, "variantId" | "name" | "unitCode">; warehouseId: number | null; onClose: () => void }) {
  const { t } = useTranslation();
  const { row } = props;
  const [limit, setLimit] = useState(PAGE_STEP);
  const log = useQuery({
    queryKey: queryKeys.stockLog(row.variantId, props.warehouseId, limit),
    queryFn: () => api.stockLog(row.variantId, props.warehouseId, limit, 0),
    staleTime: 0,
    refetchOnMount: "always",
  });
  const rows = log.data?.rows ?? [];
  const total = log.data?.total ?? 0;
  return (
    <Dialog title={t("stock.historyOf", { name: row.name })} busy={false} onClose={props.onClose} wide testId="history-dialog" guard={null}>
      <div className="history-body">
        <p className="note">{t("stock.historyIntro")}</p>
        <ErrorAlert error={log.error} />
        {log.data && (
          <table className="table sticky-head">
            <thead>
              <tr>
                <th>{t("stock.when")}</th>
                <th>{t("stock.movement")}</th>
                <th>{t("stock.document")}</th>
                <th className="num">{t("stock.qty")}</th>
                <th className="num">{t("stock.left")}</th>
                <th>{t("stock.by")}</th>
              </tr>
            </thead>
            <tbody>
              {rows.map((m) => (
                <tr key={m.id} data-testid="history-row">
                  <td>{formatDateTime(m.at)}</td>
                  <td>
                    {t(`stock.kinds.${m.kind}`)}
                    {m.batchNo && <span> ({m.batchNo})</span>}
                    {m.serial && <span className="mono"> {m.serial}</span>}
                    {m.reason && <div className="muted small">{m.reason}</div>}
                  </td>
                  <td className="mono">{m.reference ?? ""}</td>
                  <td className={m.qtyMilli < 0 ? "num qty-out" : "num qty-in"}>
                    {(m.qtyMilli > 0 ? "+" : "") + formatQtyWithUnit(m.qtyMilli, row.unitCode)}
                  </td>
                  <td className="num strong">{formatQtyWithUnit(m.balanceAfterMilli, row.unitCode)}</td>
                  <td>{m.userName ?? ""}</td>
                </tr>
              ))}
            </tbody>
          </table>
        )}
        {rows.length < total && (
          <button type="button" onClick={() => setLimit((n) => n + PAGE_STEP)}>{t("common.more")}</button>
        )}
      </div>
      <div className="modal-actions">
        <button type="button" onClick={props.onClose}>{t("common.close")}</button>
      </div>
    </Dialog>
  );
}
