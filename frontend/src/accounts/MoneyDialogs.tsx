// The entry of a money book (new, or a correction with a reason) and the
// book's categories. Given a name to keep it under, the entry keeps what was
// typed as its user's draft while it holds changes, so that a lock or a
// reload opens it again as it was; a save, a close or a discard forgets it.
import { useQuery, useQueryClient } from "@tanstack/react-query";
import { useState } from "react";
import { useTranslation } from "react-i18next";
import { api } from "../api/commands";
import { queryKeys } from "../api/queryClient";
import { DateField } from "../format/DateField";
import { activeRegion, dateFormatOf } from "../format/region";
import { MoneyField } from "../format/MoneyField";
import type { MoneyInput, MoneyKind, MoneyRow, Recurring } from "../generated/bindings";
import { dayLimit, dayRefusal, dayRefusalText, todayBound } from "../ui/dateRange";
import { Dialog, FormDialog } from "../ui/Dialog";
import { formChanged, useDiscardGuard } from "../ui/discardGuard";
import { ErrorAlert } from "../ui/ErrorAlert";
import { Field } from "../ui/Field";
import { useKeepWhileChanged, useKeptDraft } from "../ui/keptDrafts";
import { useMarkedBoxes } from "../ui/markedBoxes";
import { useSubmit } from "../ui/useSubmit";
import { readMoneyDraft, recurringSchedules, type MoneyDraft, type MoneyFields } from "./logic";

export function MoneyEntryDialog(props: {
  kind: MoneyKind; row: MoneyRow | null; today: string; onClose: () => void; onSaved: () => void;
  /** The name the entry keeps its user's draft under; none: it keeps nothing. */
  keptAs?: string;
  /** The user's kept draft of this entry (for `row`), opened again as it was left. */
  kept?: MoneyDraft | null;
}) {
  const { t } = useTranslation();
  const { kind, row } = props;
  const categories = useQuery({ queryKey: queryKeys.moneyCategories(kind), queryFn: () => api.moneyCategories(kind) });
  const types = useQuery({ queryKey: queryKeys.paymentTypes(), queryFn: () => api.listPaymentTypes() });
  const staff = useQuery({
    queryKey: queryKeys.staff(false), queryFn: () => api.listStaff(false), enabled: kind === "expense",
  });
  const active = (categories.data ?? []).filter((c) => c.isActive);
  const [start] = useState<MoneyFields>(() => ({
    amount: row?.amountPaisa ?? null,
    categoryId: row?.categoryId ?? null,
    date: row?.businessDate ?? props.today,
    typeId: row && row.paymentType !== "Cash" ? row.paymentTypeId : null,
    description: row?.description ?? "",
    reference: row?.reference ?? "",
    staffId: row?.staffId ?? null,
    recurring: row?.recurring ?? "none",
    reason: "",
  }));
  const typed = props.kept?.fields ?? start;
  const [amount, setAmount] = useState<number | null>(typed.amount);
  const [categoryId, setCategoryId] = useState<number | null>(typed.categoryId);
  const [date, setDate] = useState(typed.date);
  const [typeId, setTypeId] = useState<number | null>(typed.typeId);
  const [description, setDescription] = useState(typed.description);
  const [reference, setReference] = useState(typed.reference);
  const [staffId, setStaffId] = useState<number | null>(typed.staffId);
  const [recurring, setRecurring] = useState<Recurring>(typed.recurring);
  const [reason, setReason] = useState(typed.reason);
  const draft = useKeptDraft(props.keptAs ?? null, readMoneyDraft);
  const changed = formChanged(start, { amount, categoryId, date, typeId, description, reference, staffId, recurring, reason });
  const close = useKeepWhileChanged(draft, changed
    ? { row, fields: { amount, categoryId, date, typeId, description, reference, staffId, recurring, reason } } : null,
  props.onClose);
  const category = categoryId ?? active[0]?.id ?? null;
  const dirty = changed;
  // An amount box that does not read holds the save: its last good amount is not what it shows.
  const marks = useMarkedBoxes();
  // The date box holds what it shows; a day that does not read, or one after today, holds the save with its reason.
  const dateLimit = dayLimit({ notAfter: todayBound(props.today) });
  const [dateReads, setDateReads] = useState(true);
  const dateRefusal = dayRefusal(date, dateLimit);
  const dateWants = !dateReads ? t("validation.dateAsShop", { format: dateFormatOf(activeRegion().dateFormat) })
    : dateRefusal ? dayRefusalText(t, dateRefusal) : null;
  const ready = amount !== null && amount > 0 && category !== null && (row === null || reason.trim().length >= 3)
    && !marks.anyInvalid && dateWants === null;
  const title = row === null
    ? t(kind === "expense" ? "money.addExpense" : "money.addRevenue")
    : t(kind === "expense" ? "money.correctExpense" : "money.correctRevenue");
  const saving = useSubmit({
    mutationFn: (entry: { input: MoneyInput; reason: string }) => api.saveMoney(kind, row?.id ?? null, entry.input, entry.reason),
    onSuccess: () => {
      props.onSaved();
      close();
    },
  });
  const busy = saving.isPending;
  const save = () => {
    if (busy || !ready || category === null || amount === null) return;
    saving.mutate({
      input: {
        businessDate: date || undefined, categoryId: category, amountPaisa: amount, paymentTypeId: typeId ?? undefined, reference,
        description, staffId: kind === "expense" ? (staffId ?? undefined) : undefined, recurring: kind === "expense" ? recurring : (row?.recurring ?? "none"),
      },
      reason: row === null ? "" : reason,
    });
  };
  return (
    <FormDialog kept={{ texts: draft.texts, back: props.kept != null }} title={title} busy={busy} ready={ready} error={saving.error} submitLabel={t("money.save")}
      onClose={close} onSubmit={save} dirty={dirty} testId="money-entry-dialog"
      blocked={dateWants ? t("validation.fixBoxes", { boxes: t("validation.boxWants", { box: t("money.date"), wants: dateWants }) })
        : marks.anyInvalid ? t("validation.fixMarked") : null}>
      <p className="muted">{t(kind === "expense" ? "money.expenseIntro" : "money.revenueIntro")}</p>
      <Field label={t("money.amount")}>
        <MoneyField value={amount} onChange={setAmount} optional autoFocus name="amount" onValidity={marks.validity("amount")} />
      </Field>
      <Field label={t("money.category")}>
        <select value={category ?? ""} onChange={(e) => setCategoryId(Number(e.target.value))} name="category">
          {active.map((c) => <option key={c.id} value={c.id}>{c.name}</option>)}
        </select>
      </Field>
      <Field label={t("money.date")}>
        <DateField name="date" value={date} onChange={setDate} limit={dateLimit}
          onValidity={(_ok, reads) => setDateReads(reads)} />
      </Field>
      <Field label={t("money.paymentType")}>
        <select value={typeId ?? ""} onChange={(e) => setTypeId(e.target.value === "" ? null : Number(e.target.value))}>
          <option value="">{t("money.cash")}</option>
          {(types.data ?? []).filter((p) => p.isActive && p.code !== "cash" && p.code !== "store_credit")
            .map((p) => <option key={p.id} value={p.id}>{p.name}</option>)}
        </select>
      </Field>
      <Field label={t("money.description")}>
        <input type="text" value={description} onChange={(e) => setDescription(e.target.value)} name="description" />
      </Field>
      <Field label={t("money.reference")}>
        <input type="text" value={reference} onChange={(e) => setReference(e.target.value)} name="reference" />
      </Field>
      {kind === "expense" && (
        <Field label={t("money.staff")}>
          <select value={staffId ?? ""} onChange={(e) => setStaffId(e.target.value === "" ? null : Number(e.target.value))}>
            <option value="">—</option>
            {(staff.data ?? []).map((s) => <option key={s.id} value={s.id}>{s.data.name}</option>)}
          </select>
        </Field>
      )}
      {kind === "expense" && !row?.fromRecurring && (
        <Field label={t("money.repeats")} hint={recurring !== "none" ? t("money.repeatHint") : undefined}>
          <select value={recurring} onChange={(e) => setRecurring(e.target.value as Recurring)} name="recurring">
            {recurringSchedules.map((s) => <option key={s} value={s}>{t(`money.schedules.${s}`)}</option>)}
          </select>
        </Field>
      )}
      {row !== null && (
        <Field label={t("money.reason")}>
          <input type="text" value={reason} onChange={(e) => setReason(e.target.value)} name="reason" />
        </Field>
      )}
    </FormDialog>
  );
}

export function MoneyCategoriesDialog(props: { kind: MoneyKind; onClose: () => void }) {
  const { t } = useTranslation();
  const client = useQueryClient();
  const key = queryKeys.moneyCategories(props.kind);
  const list = useQuery({ queryKey: key, queryFn: () => api.moneyCategories(props.kind) });
  const [name, setName] = useState("");
  const saving = useSubmit({
    mutationFn: (c: { id: number | null; text: string; active: boolean }) => api.saveMoneyCategory(c.id, props.kind, c.text, c.active),
    onSuccess: (answer, c) => {
      client.setQueryData(key, answer);
      if (c.id === null) setName("");
    },
  });
  const busy = saving.isPending;
  // A new category's name typed asks before a close throws it away.
  const guard = useDiscardGuard(name.trim() !== "" && !busy, props.onClose);
  const save = (id: number | null, text: string, active: boolean) => {
    if (!busy) saving.mutate({ id, text, active });
  };
  return (
    <Dialog title={t("money.categories")} busy={busy} onClose={props.onClose} guard={guard}>
      <form className="tool-row" onSubmit={(e) => { e.preventDefault(); if (name.trim()) save(null, name, true); }}>
        <input type="text" value={name} autoFocus aria-label={t("money.newCategory")} placeholder={t("money.newCategory")}
          onChange={(e) => setName(e.target.value)} />
        <button type="submit" disabled={busy || !name.trim()}>{t("money.add")}</button>
      </form>
      <ErrorAlert error={saving.error ?? list.error} />
      <ul className="category-list">
        {(list.data ?? []).map((c) => (
          <li key={c.id} className={c.isActive ? undefined : "muted struck"}>
            {c.name}
            <button type="button" disabled={busy} onClick={() => save(c.id, c.name, !c.isActive)}>
              {t(c.isActive ? "money.makeInactive" : "money.makeActive")}
            </button>
          </li>
        ))}
      </ul>
    </Dialog>
  );
}
