// The suppliers tab: the supplier list with what the shop owes each, their
// form, their account and their deletion.
import { useQuery, useQueryClient, type QueryClient } from "@tanstack/react-query";
import { useState } from "react";
import { useTranslation } from "react-i18next";
import { formatMoney } from "../format/format";
import type { Supplier } from "../generated/bindings";
import { api } from "../api/commands";
import { ErrorAlert } from "../ui/ErrorAlert";
import { queryKeys } from "../api/queryClient";
import { ReasonDialog } from "../ui/ReasonDialog";
import { SearchInput } from "../ui/SearchInput";
import { useAppStatus } from "../shell/status";
import { useDebounced } from "../ui/useDebounced";
import { SEARCH_DEBOUNCE_MS } from "./logic";
import { SupplierFormDialog } from "./SupplierFormDialog";
import { SupplierLedgerDialog } from "./SupplierLedgerDialog";
import "./purchasing.css";

/** Supplier writes and a closed ledger change the supplier list and the product form's lookups. */
export function invalidateSuppliers(client: QueryClient): void {
  void client.invalidateQueries({ queryKey: queryKeys.suppliers() });
  void client.invalidateQueries({ queryKey: queryKeys.productLookups() });
}

type Open = { kind: "form"; supplier: Supplier | null } | { kind: "ledger"; id: number } | { kind: "delete"; supplier: Supplier } | null;

export function SuppliersTab() {
  const { t } = useTranslation();
  const client = useQueryClient();
  const perms = useAppStatus()?.permissions;
  const canAdd = perms?.canAddInventory ?? false;
  const canDelete = perms?.canDeleteSupplier ?? false;
  const [q, setQ] = useState("");
  const [open, setOpen] = useState<Open>(null);
  const typed = useDebounced(q, SEARCH_DEBOUNCE_MS);
  const list = useQuery({ queryKey: queryKeys.suppliers(typed, false), queryFn: () => api.listSuppliers(typed, false) });
  const rows = list.data ?? [];

  return (
    <section className="suppliers-tab" data-testid="suppliers-tab">
      <div className="tool-row">
        <SearchInput value={q} onChange={setQ} placeholder={t("suppliers.search")} autoFocus />
        {canAdd && (
          <button type="button" className="primary push-right" onClick={() => setOpen({ kind: "form", supplier: null })}>
            {t("suppliers.add")}
          </button>
        )}
      </div>
      <ErrorAlert error={list.error} />
      {list.data && (rows.length === 0 ? (
        <p className="note">{typed.trim() !== "" ? t("common.noResults") : t("suppliers.empty")}</p>
      ) : (
        <table className="table">
          <thead>
            <tr>
              <th>{t("suppliers.company")}</th>
              <th>{t("suppliers.contact")}</th>
              <th>{t("suppliers.phone")}</th>
              <th>{t("suppliers.city")}</th>
              <th className="num">{t("suppliers.products")}</th>
              <th className="num">{t("suppliers.weOwe")}</th>
              <th />
            </tr>
          </thead>
          <tbody>
            {rows.map((s) => (
              <tr key={s.id} data-testid="supplier-row">
                <td>{s.data.companyName}</td>
                <td>{s.data.contactPerson}</td>
                <td className="mono">{s.data.phone}</td>
                <td>{s.data.city}</td>
                <td className="num">{s.products}</td>
                <td className="num" data-testid="supplier-owe">{formatMoney(s.balancePaisa)}</td>
                <td className="row-actions">
                  {canAdd && (
                    <>
                      <button type="button" onClick={() => setOpen({ kind: "ledger", id: s.id })}>{t("suppliers.ledger")}</button>
                      <button type="button" onClick={() => setOpen({ kind: "form", supplier: s })}>{t("common.edit")}</button>
                    </>
                  )}
                  {canDelete && (
                    <button type="button" className="danger" onClick={() => setOpen({ kind: "delete", supplier: s })}>
                      {t("common.delete")}
                    </button>
                  )}
                </td>
              </tr>
            ))}
          </tbody>
        </table>
      ))}

      {open?.kind === "form" && <SupplierFormDialog supplier={open.supplier} onClose={() => setOpen(null)} />}
      {open?.kind === "ledger" && (
        <SupplierLedgerDialog supplierId={open.id} onClose={() => { invalidateSuppliers(client); setOpen(null); }} />
      )}
      {open?.kind === "delete" && (
        <ReasonDialog title={t("suppliers.deleteTitle", { name: open.supplier.data.companyName })} confirmLabel={t("common.delete")}
          onClose={() => setOpen(null)}
          onConfirm={async (reason) => {
            await api.deleteSupplier(open.supplier.id, reason);
            invalidateSuppliers(client);
          }} />
      )}
    </section>
  );
}
