// The supplier debit note: printed when goods go back to a supplier, on the
// roll when the shop prints receipts on one, else on A5.
import { useQueryClient } from "@tanstack/react-query";
import { useCallback } from "react";
import { useTranslation } from "react-i18next";
import { formatDate, formatMoney, formatQtyGrouped } from "../format/format";
import type { ShopProfileView, SupplierReturnView } from "../generated/bindings";
import { usePrint } from "../print/PrintHost";
import type { PrintSize } from "../print/sizes";
import { api } from "../shell/commands";
import { PRINT_SETTINGS_STALE_MS, queryKeys } from "../shell/queryClient";

/** The paper of a debit note: the roll for a shop that prints on it, A5 otherwise. */
export function debitNoteSize(pageSize: string): PrintSize {
  return pageSize === "thermal80" ? "thermal80" : "a5";
}

export function DebitNotePrint({ note, shop }: { note: SupplierReturnView; shop: Pick<ShopProfileView, "profile"> }) {
  const { t } = useTranslation();
  const p = shop.profile;
  const place = [p.address, p.city].filter((s) => s !== "").join(", ");
  const rows: [string, string][] = [
    [t("purchases.debitNote.no"), note.returnNo],
    [t("purchases.debitNote.date"), formatDate(note.businessDate)],
    [t("purchases.debitNote.supplier"), note.supplier],
    [t("purchases.debitNote.reason"), note.reason],
  ];
  return (
    <div className="debit-note" data-testid="debit-note">
      <div className="print-header">
        <div className="print-shop">{p.shopName}</div>
        {place && <div>{place}</div>}
        {p.phone && <div>{p.phone}</div>}
        <div className="print-title">{t("purchases.debitNote.title")}</div>
      </div>
      <table className="receipt">
        <tbody>
          {rows.map(([label, value]) => (
            <tr key={label}><td className="print-label">{label}</td><td className="print-value">{value}</td></tr>
          ))}
        </tbody>
      </table>
      <table className="debit-items">
        <thead>
          <tr>
            <th>{t("purchases.debitNote.item")}</th>
            <th>{t("purchases.debitNote.qty")}</th>
            <th>{t("purchases.debitNote.rate")}</th>
            <th>{t("purchases.debitNote.amount")}</th>
          </tr>
        </thead>
        <tbody>
          {note.items.map((item, i) => (
            <tr key={i}>
              <td>
                {item.batchNo ? `${item.name} (${item.batchNo})` : item.name}
                {item.serial && <div className="print-mono">{item.serial}</div>}
              </td>
              <td className="print-num">{formatQtyGrouped(item.qtyMilli)}</td>
              <td className="print-num">{formatMoney(item.unitCostPaisa)}</td>
              <td className="print-num">{formatMoney(item.totalPaisa)}</td>
            </tr>
          ))}
        </tbody>
      </table>
      <table className="receipt">
        <tbody>
          <tr className="print-strong">
            <td className="print-label">{t("purchases.debitNote.total")}</td>
            <td className="print-value">{formatMoney(note.totalPaisa)}</td>
          </tr>
        </tbody>
      </table>
    </div>
  );
}

/** Prints a debit note with the shop's header, reading the profile and page size when older than a minute. */
export function useDebitNotePrint(): (note: SupplierReturnView) => Promise<void> {
  const client = useQueryClient();
  const print = usePrint();
  return useCallback(async (note: SupplierReturnView) => {
    const [shop, settings] = await Promise.all([
      client.fetchQuery({ queryKey: queryKeys.shopProfile(), queryFn: () => api.shopProfile(), staleTime: PRINT_SETTINGS_STALE_MS }),
      client.fetchQuery({ queryKey: queryKeys.invoiceSettings(), queryFn: () => api.invoiceSettings(), staleTime: PRINT_SETTINGS_STALE_MS }),
    ]);
    await print(<DebitNotePrint note={note} shop={shop} />, debitNoteSize(settings.pageSize));
  }, [client, print]);
}
