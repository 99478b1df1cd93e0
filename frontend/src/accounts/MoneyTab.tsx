// One money book, expenses or other revenue: the filtered list with its
// total, the entry dialog (new or a correction) and the categories. The
// user's kept entry of this book (left by a lock or a reload) opens again at
// once, a correction only while the user may still correct entries.
import { keepPreviousData, useQuery, useQueryClient } from "@tanstack/react-query";
import { useState } from "react";
import { useTranslation } from "react-i18next";
import { api } from "../api/commands";
import { queryKeys } from "../api/queryClient";
import { DateField } from "../format/DateField";
import { formatDate, formatMoney } from "../format/format";
import type { MoneyKind, MoneyRow } from "../generated/bindings";
import { useAppStatus } from "../shell/status";
import { useDateRange } from "../ui/dateRange";
import { DateRangeRefusal } from "../ui/DateRangeRefusal";
import { ErrorAlert } from "../ui/ErrorAlert";
import { DeletionDialog } from "../ui/DeletionDialog";
import { SearchInput } from "../ui/SearchInput";
import { useDebounced } from "../ui/useDebounced";
import { useKeptDraft } from "../ui/keptDrafts";
import { moneyEntryForm, monthStart, readMoneyDraft, type MoneyDraft } from "./logic";
import { MoneyCategoriesDialog, MoneyEntryDialog } from "./MoneyDialogs";

export function MoneyTab({ kind, today }: { kind: MoneyKind; today: string }) {
  const { t } = useTranslation();
  const client = useQueryClient();
  const status = useAppStatus();
  const admin = status?.session?.role === "admin";
  const canEdit = admin || status?.permissions?.canEditExpense === true;
  const canDelete = admin || status?.permissions?.canDeleteExpense === true;
  const [q, setQ] = useState("");
  // Either end may be left open; a From after the To lists nothing.
  const dates = useDateRange({ from: monthStart(today), to: today }, {
    labels: { from: t("money.from"), to: t("money.to") }, optional: true,
  });
  const { from, to } = dates;
  const [categoryId, setCategoryId] = useState<number | null>(null);
  const { found: kept } = useKeptDraft(moneyEntryForm(kind), readMoneyDraft);
  const [editing, setEditing] = useState<{ row: MoneyRow | null; kept?: MoneyDraft } | null>(
    () => kept && (kept.row === null || canEdit) ? { row: kept.row, kept } : null);
  const [deleting, setDeleting] = useState<MoneyRow | null>(null);
  const [categoriesOpen, setCategoriesOpen] = useState(false);
  const search = useDebounced(q, 200);
  const filter = { dateFrom: from || null, dateTo: to || null, categoryId, q: search, limit: 200, offset: 0 };
  // A refused range runs nothing and shows no entry of the range before.
  const refused = dates.accepted === null;
  const list = useQuery({
    queryKey: queryKeys.money(kind, filter), queryFn: () => api.listMoney(kind, filter), placeholderData: keepPreviousData,
    enabled: !refused,
  });
  const categories = useQuery({ queryKey: queryKeys.moneyCategories(kind), queryFn: () => api.moneyCategories(kind) });
  const changed = () => {
    void client.invalidateQueries({ queryKey: ["money"] });
    void client.invalidateQueries({ queryKey: ["cashDay"] });
  };
  const page = refused ? undefined : list.data;
  return (
    <div className="money-tab" data-testid={`money-tab-${kind}`}>
      <div className="tool-row">
        <SearchInput value={q} onChange={setQ} placeholder={t("money.search")} />
        <label className="inline-field"><span>{t("money.from")}</span>
          <DateField {...dates.box("from")} /></label>
        <label className="inline-field"><span>{t("money.to")}</span>
          <DateField {...dates.box("to")} /></label>
        <label className="inline-field"><span>{t("money.category")}</span>
          <select value={categoryId ?? ""} onChange={(e) => setCategoryId(e.target.value === "" ? null : Number(e.target.value))}>
            <option value="">{t("money.all")}</option>
            {(categories.data ?? []).map((c) => <option key={c.id} value={c.id}>{c.name}</option>)}
          </select>
        </label>
        <span className="spacer" />
        <button type="button" onClick={() => setCategoriesOpen(true)}>{t("money.categories")}</button>
        <button type="button" className="primary" onClick={() => setEditing({ row: null })} data-testid={`add-${kind}`}>
          {t(kind === "expense" ? "money.addExpense" : "money.addRevenue")}
        </button>
      </div>
      <DateRangeRefusal range={dates} />
      <ErrorAlert error={list.error} />
      <table className="list">
        <thead>
          <tr><th>{t("money.date")}</th><th>{t("money.category")}</th><th>{t("money.description")}</th>
            <th>{t("money.paymentType")}</th><th className="num">{t("money.amount")}</th><th /></tr>
        </thead>
        <tbody>
          {(page?.rows ?? []).map((r) => (
            <tr key={r.id}>
              <td>{formatDate(r.businessDate)}</td>
              <td>
                {r.category}
                {r.recurring !== "none" && <> <span className="badge">{t(`money.schedules.${r.recurring}`)}</span></>}
                {r.fromRecurring && <> <span className="muted">{t("money.repeat")}</span></>}
              </td>
              <td>{r.description} <small className="muted">{[r.staff, r.reference].filter((x) => x).join(" · ")}</small></td>
              <td>{r.paymentType}</td>
              <td className="num">{formatMoney(r.amountPaisa)}</td>
              <td className="actions">
                {canEdit && <button type="button" onClick={() => setEditing({ row: r })}>{t("money.edit")}</button>}
                {canDelete && <button type="button" className="destructive" onClick={() => setDeleting(r)}>{t("money.delete")}</button>}
              </td>
            </tr>
          ))}
        </tbody>
      </table>
      {page && page.rows.length === 0 && <p className="muted">{t("money.empty")}</p>}
      {page && <p className="money-total">{t("money.count", { count: page.total, amount: formatMoney(page.amountPaisa) })}</p>}
      {editing !== null && (
        <MoneyEntryDialog kind={kind} row={editing.row} today={today} kept={editing.kept} keptAs={moneyEntryForm(kind)}
          onClose={() => setEditing(null)} onSaved={changed} />
      )}
      {deleting && (
        <DeletionDialog deletion={kind} id={deleting.id} title={t("money.deleteTitle")} confirmLabel={t("money.delete")}
          onClose={() => setDeleting(null)}
          onConfirm={async (reason) => { await api.deleteMoney(kind, deleting.id, reason); changed(); }} />
      )}
      {categoriesOpen && <MoneyCategoriesDialog kind={kind} onClose={() => setCategoriesOpen(false)} />}
    </div>
  );
}
