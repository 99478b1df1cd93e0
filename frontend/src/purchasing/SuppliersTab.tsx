// The suppliers tab: the supplier list with what the shop owes each, their
// form, their account and their deletion. A supplier form or a payment the
// user left with changes (a lock, a reload) opens again at once, the form
// first; one on a supplier no longer listed (deleted, made inactive) or for
// a user who may no longer open it is dropped.
import { useQuery, useQueryClient, type QueryClient } from "@tanstack/react-query";
import { useEffect, useState } from "react";
import { useTranslation } from "react-i18next";
import { formatMoney } from "../format/format";
import type { Supplier } from "../generated/bindings";
import { api } from "../api/commands";
import { ErrorAlert } from "../ui/ErrorAlert";
import { queryKeys } from "../api/queryClient";
import { DeletionDialog } from "../ui/DeletionDialog";
import { SearchInput } from "../ui/SearchInput";
import { useAppStatus } from "../shell/status";
import { useDebounced } from "../ui/useDebounced";
import {
  readSupplierDraft, readSupplierPaymentDraft, SEARCH_DEBOUNCE_MS, SUPPLIER_FORM, SUPPLIER_PAYMENT_FORM, type SupplierDraft,
  type SupplierPaymentDraft,
} from "./logic";
import { useKeptDraft } from "../ui/keptDrafts";
import { SupplierFormDialog } from "./SupplierFormDialog";
import { SupplierLedgerDialog } from "./SupplierLedgerDialog";
import "./purchasing.css";

/** Supplier writes and a closed ledger change the supplier list and the product form's lookups. */
export function invalidateSuppliers(client: QueryClient): void {
  void client.invalidateQueries({ queryKey: queryKeys.suppliers() });
  void client.invalidateQueries({ queryKey: queryKeys.productLookups() });
}

type Open =
  | { kind: "form"; supplier: Supplier | null; kept?: SupplierDraft }
  | { kind: "ledger"; id: number; kept?: SupplierPaymentDraft }
  | { kind: "delete"; supplier: Supplier }
  | null;

export function SuppliersTab() {
  const { t } = useTranslation();
  const client = useQueryClient();
  const perms = useAppStatus()?.permissions;
  const canAdd = perms?.canAddInventory ?? false;
  const canDelete = perms?.canDeleteSupplier ?? false;
  const [q, setQ] = useState("");
  const keptForm = useKeptDraft(SUPPLIER_FORM, readSupplierDraft);
  const keptPayment = useKeptDraft(SUPPLIER_PAYMENT_FORM, readSupplierPaymentDraft);
  const [open, setOpen] = useState<Open>(() => {
    if (!canAdd) return null;
    const form = keptForm.found;
    if (form) return { kind: "form", supplier: form.supplier, kept: form };
    return keptPayment.found && { kind: "ledger", id: keptPayment.found.supplierId, kept: keptPayment.found };
  });
  // A kept draft on a supplier waits for the list of those that can be opened.
  const keptOn = open?.kind === "form" && open.kept ? open.supplier?.id ?? null
    : open?.kind === "ledger" && open.kept ? open.id : null;
  const openable = useQuery({
    queryKey: queryKeys.suppliers("", false), queryFn: () => api.listSuppliers("", false), enabled: keptOn !== null,
  });
  const keptListed = keptOn === null ? true : openable.data?.some((s) => s.id === keptOn);
  const forgetKept = open?.kind === "form" ? keptForm.forget : keptPayment.forget;
  useEffect(() => {
    if (keptListed !== false) return;
    forgetKept();
    setOpen(null);
  }, [keptListed, forgetKept]);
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

      {open?.kind === "form" && keptListed && (
        <SupplierFormDialog supplier={open.supplier} kept={open.kept} onClose={() => setOpen(null)} />
      )}
      {open?.kind === "ledger" && keptListed && (
        <SupplierLedgerDialog supplierId={open.id} kept={open.kept}
          onClose={() => { invalidateSuppliers(client); setOpen(null); }} />
      )}
      {open?.kind === "delete" && (
        <DeletionDialog deletion="supplier" id={open.supplier.id}
          title={t("suppliers.deleteTitle", { name: open.supplier.data.companyName })} confirmLabel={t("common.delete")}
          onClose={() => setOpen(null)}
          onConfirm={async (reason) => {
            await api.deleteSupplier(open.supplier.id, reason);
            invalidateSuppliers(client);
          }} />
      )}
    </section>
  );
}
