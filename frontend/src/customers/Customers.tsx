// The customers page: search (debounced, previous rows kept while the next
// page loads), the "owe money" and "not seen lately" filters, "Show more" by
// 100, and the row actions that open the customer form, merge duplicates or
// delete a customer. The user's kept draft of the customer form (left by a
// lock or a reload) opens the form again at once; else a kept typing in a
// customer's account opened here opens that account again.
import { useQuery, useQueryClient } from "@tanstack/react-query";
import { useState } from "react";
import { useTranslation } from "react-i18next";
import { formatDate, formatMoney } from "../format/format";
import type { CustomerDetail, CustomerRow } from "../generated/bindings";
import { api } from "../api/commands";
import { ErrorAlert } from "../ui/ErrorAlert";
import { queryKeys } from "../api/queryClient";
import { DeletionDialog } from "../ui/DeletionDialog";
import { SearchInput } from "../ui/SearchInput";
import { useAppStatus, useModuleOn, useTerm } from "../shell/status";
import { useDebounced } from "../ui/useDebounced";
import { CustomerFormDialog } from "./CustomerFormDialog";
import {
  balanceClass, CUSTOMER_FORM, customerAccess, customerFilter, PAGE_STEP, placeText, readCustomerDraft, SEARCH_DEBOUNCE_MS,
  type CustomerDraft,
} from "./logic";
import { MergeCustomersDialog } from "./MergeCustomersDialog";
import "./customers.css";
import { Check } from "../ui/Check";
import { CsvButtons } from "../imports/CsvButtons";
import { CustomerAccountDialog } from "../accounts/CustomerAccountDialog";
import { CUSTOMERS_ACCOUNT_FORM, readAccountDraft, type AccountDraft } from "../accounts/logic";
import { useSubmit } from "../ui/useSubmit";
import { ListFoot } from "../ui/ListFoot";
import { useKeptDraft } from "../ui/keptDrafts";

/** The route's page. */
export function Customers() {
  return <CustomersPage />;
}

export function CustomersPage() {
  const { t } = useTranslation();
  const term = useTerm();
  const client = useQueryClient();
  const status = useAppStatus();
  const access = customerAccess(status?.session?.role);
  const vehiclesOn = useModuleOn("vehicles");

  const [q, setQ] = useState("");
  const [owes, setOwes] = useState(false);
  const [notSeen, setNotSeen] = useState(false);
  const [limit, setLimit] = useState(PAGE_STEP);
  const { found: kept } = useKeptDraft(CUSTOMER_FORM, readCustomerDraft);
  const [form, setForm] = useState<{ initial: CustomerDetail | null; kept?: CustomerDraft } | null>(
    () => kept && { initial: kept.initial, kept });
  const [opening, setOpening] = useState<unknown>(null);
  const [deleting, setDeleting] = useState<CustomerRow | null>(null);
  const [merging, setMerging] = useState<CustomerRow | null>(null);
  const { found: keptAccount } = useKeptDraft(CUSTOMERS_ACCOUNT_FORM, readAccountDraft);
  const [account, setAccount] = useState<{ customerId: number; kept?: AccountDraft } | null>(
    () => (kept || !keptAccount ? null : { customerId: keptAccount.customerId, kept: keptAccount }));

  const search = useDebounced(q, SEARCH_DEBOUNCE_MS);
  const filter = customerFilter({ q: search, owes, notSeen, limit });
  const list = useQuery({ queryKey: queryKeys.customers(filter), queryFn: () => api.searchCustomers(filter) });
  const invalidate = () => void client.invalidateQueries({ queryKey: queryKeys.customers() });
  const remove = useSubmit({
    mutationFn: (v: { id: number; reason: string }) => api.deleteCustomer(v.id, v.reason),
    onSuccess: invalidate,
  });

  const open = async (row: CustomerRow) => {
    setOpening(null);
    try {
      setForm({ initial: await api.getCustomer(row.id) });
    } catch (e) {
      setOpening(e);
    }
  };
  const reset = <T,>(set: (v: T) => void) => (v: T) => {
    set(v);
    setLimit(PAGE_STEP);
  };

  const rows = list.data?.rows ?? [];
  const total = list.data?.total ?? 0;
  return (
    <div className="customers-page" data-testid="customers-page">
      <h1 data-testid="customers">{term("customers")}</h1>
      <div className="tool-row">
        <SearchInput value={q} onChange={reset(setQ)} placeholder={t("customers.search")} autoFocus className="grow"
          testId="customer-search" />
        <Check checked={owes} onChange={reset(setOwes)} label={t("customers.owes")} />
        <Check checked={notSeen} onChange={reset(setNotSeen)} label={t("customers.notSeen")} />
        <CsvButtons list="customers" canExport={access.canCsv} canImport={access.canCsv} />
        <button type="button" className="primary push-right" data-testid="add-customer" onClick={() => setForm({ initial: null })}>
          {t("customers.add")}
        </button>
      </div>
      <ErrorAlert error={list.error ?? opening ?? remove.error} />
      {rows.length > 0 && (
        <table className="table sticky-head" data-testid="customer-table">
          <thead>
            <tr>
              <th>{t("customers.name")}</th>
              <th>{t("customers.mobile")}</th>
              {vehiclesOn && <th>{term("vehicles")}</th>}
              <th>{t("customers.city")}</th>
              <th>{t("customers.lastVisit")}</th>
              <th className="num">{t("customers.balance")}</th>
              <th />
            </tr>
          </thead>
          <tbody>
            {rows.map((row) => (
              <CustomerLine key={row.id} row={row} vehiclesOn={vehiclesOn} canDelete={access.canDelete}
                canMerge={access.canMerge} onOpen={() => void open(row)} onAccount={() => setAccount({ customerId: row.id })}
                onDelete={() => setDeleting(row)}
                onMerge={() => setMerging(row)} />
            ))}
          </tbody>
        </table>
      )}
      {list.data && (
        rows.length > 0 ? (
          <ListFoot shown={rows.length} total={total} onMore={() => setLimit((n) => n + PAGE_STEP)} />
        ) : (
          <p className="note" data-testid="customer-list-empty">{search.trim() !== "" ? t("common.noResults") : t("customers.empty")}</p>
        )
      )}
      {form && (
        <CustomerFormDialog initial={form.initial} kept={form.kept} keptAs={CUSTOMER_FORM} onClose={() => setForm(null)}
          onSaved={invalidate} />
      )}
      {account !== null && (
        <CustomerAccountDialog customerId={account.customerId} kept={account.kept} keptAs={CUSTOMERS_ACCOUNT_FORM} onClose={() => {
          setAccount(null);
          invalidate();
        }} />
      )}
      {merging && <MergeCustomersDialog keep={merging} onClose={() => setMerging(null)} onDone={invalidate} />}
      {deleting && (
        <DeletionDialog deletion="customer" id={deleting.id} title={t("customers.deleteTitle", { name: deleting.name })}
          confirmLabel={t("common.delete")}
          onConfirm={(reason) => remove.mutateAsync({ id: deleting.id, reason })} onClose={() => setDeleting(null)} />
      )}
    </div>
  );
}

function CustomerLine(props: {
  row: CustomerRow;
  vehiclesOn: boolean;
  canDelete: boolean;
  canMerge: boolean;
  onOpen: () => void;
  onAccount: () => void;
  onDelete: () => void;
  onMerge: () => void;
}) {
  const { t } = useTranslation();
  const { row } = props;
  return (
    <tr className={row.isActive ? undefined : "muted"} data-testid="customer-row" tabIndex={0}
      onDoubleClick={props.onOpen}
      onKeyDown={(e) => { if (e.key === "Enter" && e.target === e.currentTarget) props.onOpen(); }}>
      <td>
        <span className="customer-name" dir="auto">{row.name}</span>
        {row.companyName && <span className="muted"> {row.companyName}</span>}
      </td>
      <td className="mono">{row.phone}</td>
      {props.vehiclesOn && <td className="mono">{row.vehicles.join(", ")}</td>}
      <td>{placeText(row.area, row.city)}</td>
      <td>{row.lastVisitDate ? formatDate(row.lastVisitDate) : "—"}</td>
      <td className={`num ${balanceClass(row.balancePaisa)}`}>{formatMoney(row.balancePaisa)}</td>
      <td className="row-actions">
        <button type="button" onClick={props.onAccount} data-testid="customer-account">{t("customers.account")}</button>
        <button type="button" onClick={props.onOpen}>{t("common.edit")}</button>
        {props.canMerge && <button type="button" onClick={props.onMerge}>{t("customers.merge")}</button>}
        {props.canDelete && <button type="button" className="danger" onClick={props.onDelete}>{t("common.delete")}</button>}
      </td>
    </tr>
  );
}
