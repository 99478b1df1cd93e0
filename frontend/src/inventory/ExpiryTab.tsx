// Batches that have expired or expire within the chosen number of days,
// each with a "Write off" that opens the adjustment preset for that batch.
import { useQuery } from "@tanstack/react-query";
import { useState } from "react";
import { useTranslation } from "react-i18next";
import { formatDate, formatQtyWithUnit } from "../format/format";
import type { BatchFilter, BatchRow } from "../generated/bindings";
import { api } from "../api/commands";
import { ErrorAlert } from "../ui/ErrorAlert";
import { queryKeys } from "../api/queryClient";
import { AdjustStockDialog } from "./AdjustStockDialog";

const dayChoices = [0, 30, 60, 90, 180] as const;

export function ExpiryTab() {
  const { t } = useTranslation();
  const [days, setDays] = useState(60);
  const [writing, setWriting] = useState<BatchRow | null>(null);
  const filter: BatchFilter = { variantId: null, expiringWithinDays: days, warehouseId: null };
  const list = useQuery({
    queryKey: queryKeys.batches(filter),
    queryFn: () => api.listBatches(filter),
    staleTime: 0,
    refetchOnMount: "always",
  });
  const rows = list.data ?? [];
  return (
    <section className="expiry-tab" data-testid="expiry-tab">
      <div className="tool-row">
        <select aria-label={t("expiry.within")} value={days} onChange={(e) => setDays(Number(e.target.value))}>
          {dayChoices.map((d) => (
            <option key={d} value={d}>{d === 0 ? t("expiry.expiredOnly") : t("expiry.days", { count: d })}</option>
          ))}
        </select>
      </div>
      <ErrorAlert error={list.error} />
      {list.data && (rows.length === 0 ? (
        <p className="note">{t("expiry.empty")}</p>
      ) : (
        <table className="table sticky-head">
          <thead>
            <tr>
              <th>{t("expiry.name")}</th>
              <th>{t("expiry.batchNo")}</th>
              <th>{t("expiry.expiry")}</th>
              <th>{t("expiry.warehouse")}</th>
              <th className="num">{t("expiry.inStock")}</th>
              <th />
            </tr>
          </thead>
          <tbody>
            {rows.map((b) => (
              <tr key={b.batchId} data-testid="batch-row">
                <td>{b.name}</td>
                <td>{b.batchNo || "—"}</td>
                <td>
                  {b.expiryDate ? (
                    b.expired ? (
                      <span className="level-negative strong">{formatDate(b.expiryDate)} · {t("expiry.expired")}</span>
                    ) : formatDate(b.expiryDate)
                  ) : "—"}
                </td>
                <td>{b.warehouse}</td>
                <td className="num">{formatQtyWithUnit(b.qtyMilli, b.unitCode)}</td>
                <td className="row-actions">
                  <button type="button" className="danger" onClick={() => setWriting(b)}>{t("expiry.writeOff")}</button>
                </td>
              </tr>
            ))}
          </tbody>
        </table>
      ))}
      {writing && (
        <AdjustStockDialog
          row={{
            variantId: writing.variantId, name: writing.name, unitCode: writing.unitCode, isFractional: false,
            qtyMilli: writing.qtyMilli, damagedMilli: 0, hasBatches: true, isSerialized: false,
          }}
          warehouseId={writing.warehouseId}
          preset={{ mode: "write_off", batchId: writing.batchId, qtyMilli: writing.qtyMilli }}
          onClose={() => setWriting(null)} />
      )}
    </section>
  );
}
