// The reorder list: items at or below their reorder point with the
// suggested order, for one supplier or all, its export to a CSV file, and
// the order button that hands the lines to the purchase form.
import { useQuery } from "@tanstack/react-query";
import { useState } from "react";
import { useTranslation } from "react-i18next";
import { formatMoney, formatQtyWithUnit } from "../format/format";
import { purchaseLineFor, rowsToOrder, type StartingOrder } from "../purchasing/logic";
import { api } from "../api/commands";
import { ErrorAlert } from "../ui/ErrorAlert";
import { queryKeys } from "../api/queryClient";
import { reorderFileName, stockLevel } from "./logic";
import { exportToFile } from "../ui/exportToFile";
import { useSubmit } from "../ui/useSubmit";

export function ReorderTab(props: { onOrder: (order: StartingOrder) => void }) {
  const { t } = useTranslation();
  const [supplierId, setSupplierId] = useState<number | null>(null);
  const lookups = useQuery({ queryKey: queryKeys.productLookups(), queryFn: () => api.productLookups() });
  const list = useQuery({
    queryKey: queryKeys.reorder(supplierId),
    queryFn: () => api.reorderList(supplierId),
    staleTime: 0,
    refetchOnMount: "always",
  });
  const exported = useSubmit({
    mutationFn: () => exportToFile(reorderFileName(new Date()), { name: t("reorder.fileFilter"), extension: "csv" },
      (path) => api.exportReorder(supplierId, path)),
  });
  const rows = list.data ?? [];
  const ordering = useSubmit({
    mutationFn: async () => {
      const chosen = rowsToOrder(rows, supplierId !== null);
      const codes = new Map((lookups.data?.units ?? []).map((u) => [u.id, u.code] as [number, string]));
      const lines = await Promise.all(chosen.map((r) =>
        purchaseLineFor(api, { id: r.productId, variantId: r.variantId, name: r.name }, r.suggestedMilli, codes)));
      return { supplierId: chosen[0]?.supplierId ?? null, lines };
    },
    onSuccess: (order) => props.onOrder(order),
  });
  return (
    <section className="reorder-tab" data-testid="reorder-tab">
      <div className="tool-row">
        <select aria-label={t("reorder.supplier")} value={supplierId ?? ""}
          onChange={(e) => { setSupplierId(e.target.value === "" ? null : Number(e.target.value)); exported.reset(); }}>
          <option value="">{t("reorder.allSuppliers")}</option>
          {(lookups.data?.suppliers ?? []).map((s) => <option key={s.id} value={s.id}>{s.name}</option>)}
        </select>
        <button type="button" className="push-right" disabled={rows.length === 0 || exported.isPending}
          onClick={() => exported.mutate()}>
          {t("reorder.export")}
        </button>
        <button type="button" className="primary" disabled={rows.length === 0 || ordering.isPending}
          onClick={() => ordering.mutate()}>
          {supplierId === null ? t("reorder.orderFirst") : t("reorder.orderThese")}
        </button>
      </div>
      {exported.data && (
        <div className="alert" role="status">{t("reorder.saved", { count: exported.data.count, path: exported.data.path })}</div>
      )}
      <ErrorAlert error={list.error ?? exported.error ?? ordering.error} />
      {list.data && (rows.length === 0 ? (
        <p className="note">{t("reorder.empty")}</p>
      ) : (
        <table className="table sticky-head">
          <thead>
            <tr>
              <th>{t("reorder.name")}</th>
              <th>{t("reorder.supplier")}</th>
              <th className="num">{t("reorder.inStock")}</th>
              <th className="num">{t("reorder.reorderAt")}</th>
              <th className="num">{t("reorder.order")}</th>
              <th className="num">{t("reorder.cost")}</th>
            </tr>
          </thead>
          <tbody>
            {rows.map((r) => (
              <tr key={r.variantId} data-testid="reorder-row">
                <td>{r.name} <span className="mono muted small">{r.code}</span></td>
                <td>{r.supplier ?? "—"}</td>
                <td className={stockLevel(r.stockMilli, 0) === "negative" ? "num level-negative" : "num"}>
                  {formatQtyWithUnit(r.stockMilli, r.unitCode)}
                </td>
                <td className="num">{formatQtyWithUnit(r.reorderPointMilli, r.unitCode)}</td>
                <td className="num strong">{formatQtyWithUnit(r.suggestedMilli, r.unitCode)}</td>
                <td className="num muted">{formatMoney(r.costPaisa)}</td>
              </tr>
            ))}
          </tbody>
        </table>
      ))}
    </section>
  );
}
