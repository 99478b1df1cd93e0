// The categories tab: each top-level category followed by its sub-categories,
// with the dialog that adds or edits one. Every answer is the whole new list,
// which replaces the cached one. The dialog keeps what was typed as its
// user's draft while it holds changes; a draft left by a lock or a reload
// opens again once the list shows its category still there.
import { useQuery, useQueryClient } from "@tanstack/react-query";
import { useEffect, useState } from "react";
import { useTranslation } from "react-i18next";
import { MoneyField } from "../format/MoneyField";
import type { Category, CategoryInput, CommissionKind } from "../generated/bindings";
import { api } from "../api/commands";
import { FormDialog } from "../ui/Dialog";
import { ErrorAlert } from "../ui/ErrorAlert";
import { Field } from "../ui/Field";
import { queryKeys } from "../api/queryClient";
import { DeletionDialog } from "../ui/DeletionDialog";
import { useModuleOn } from "../shell/status";
import { useCanEditCatalogue } from "./access";
import { basisPointsText, categoryTree, decimalText, digitsValue, percentBasisPoints } from "./logic";
import { Check } from "../ui/Check";
import { selectOnFocus } from "../format/selectOnFocus";
import { useSubmit } from "../ui/useSubmit";
import { useMarkedBoxes } from "../ui/markedBoxes";
import { formChanged } from "../ui/discardGuard";
import { useKeepWhileChanged, useKeptDraft } from "../ui/keptDrafts";
import { CATEGORY_FORM, readCategoryDraft, type CategoryDraft, type CategoryFields } from "./catalogueDrafts";

export const DEFAULT_CATEGORY_COLOUR = "#1F2A66";

export function newCategoryInput(): CategoryInput {
  return {
    parentId: null, code: "", name: "", name2: "", color: DEFAULT_CATEGORY_COLOUR, allowPurchase: false,
    commissionKind: "none", commissionValue: 0, loyaltyPointsPer100Rupees: 1, isActive: true,
  };
}

export function CategoriesTab() {
  const { t } = useTranslation();
  const client = useQueryClient();
  const canEdit = useCanEditCatalogue();
  const [editing, setEditing] = useState<{ category: Category | null; kept?: CategoryDraft } | null>(null);
  const [deleting, setDeleting] = useState<Category | null>(null);
  const list = useQuery({ queryKey: queryKeys.categories(), queryFn: () => api.listCategories() });
  // The user's kept dialog waits for the list: its category may have gone meanwhile.
  const keptDialog = useKeptDraft(CATEGORY_FORM, readCategoryDraft);
  const [keptWaiting, setKeptWaiting] = useState(keptDialog.found);
  useEffect(() => {
    if (!keptWaiting || !list.data) return;
    setKeptWaiting(null);
    const category = keptWaiting.categoryId === null ? null : list.data.find((c) => c.id === keptWaiting.categoryId);
    if (category === undefined || !canEdit) keptDialog.forget();
    else setEditing({ category, kept: keptWaiting });
  }, [keptWaiting, list.data, canEdit, keptDialog]);
  const remove = useSubmit({
    mutationFn: (v: { id: number; reason: string }) => api.deleteCategory(v.id, v.reason),
    onSuccess: (rows) => {
      client.setQueryData(queryKeys.categories(), rows);
      void client.invalidateQueries({ queryKey: queryKeys.productLookups() });
    },
  });
  const rows = list.data ?? [];
  return (
    <section className="catalogue-tab categories-tab" data-testid="categories-tab">
      {canEdit && (
        <div className="tool-row end">
          <button type="button" className="primary" onClick={() => setEditing({ category: null })}>{t("categories.add")}</button>
        </div>
      )}
      <ErrorAlert error={list.error ?? remove.error} />
      {list.data && (
        <table className="table">
          <thead>
            <tr>
              <th>{t("categories.name")}</th>
              <th>{t("categories.buyBack")}</th>
              <th>{t("categories.products")}</th>
              {canEdit && <th />}
            </tr>
          </thead>
          <tbody>
            {categoryTree(rows).map(({ category: c, depth }) => (
              <tr key={c.id} className={c.isActive ? undefined : "muted"} data-testid="category-row">
                <td className={depth === 1 ? "sub-category" : undefined}>
                  <span className="colour-dot" style={{ background: c.color || DEFAULT_CATEGORY_COLOUR }} aria-hidden="true" />
                  {c.name}
                  {c.name2 && <span className="muted second-name" dir="auto"> {c.name2}</span>}
                </td>
                <td>{c.allowPurchase ? t("common.yes") : ""}</td>
                <td>{c.products}</td>
                {canEdit && (
                  <td className="row-actions">
                    <button type="button" onClick={() => setEditing({ category: c })}>{t("common.edit")}</button>
                    <button type="button" className="danger" onClick={() => setDeleting(c)}>{t("common.delete")}</button>
                  </td>
                )}
              </tr>
            ))}
          </tbody>
        </table>
      )}
      {editing && (
        <CategoryDialog category={editing.category} all={rows} kept={editing.kept} keptAs={CATEGORY_FORM}
          onClose={() => setEditing(null)} />
      )}
      {deleting && (
        <DeletionDialog deletion="category" id={deleting.id} title={t("categories.deleteTitle", { name: deleting.name })}
          confirmLabel={t("common.delete")}
          onConfirm={(reason) => remove.mutateAsync({ id: deleting.id, reason })} onClose={() => setDeleting(null)} />
      )}
    </section>
  );
}

/**
 * Adds a category (`category` null) or edits one; `all` gives the top-level
 * choices. Given a name to keep it under, it keeps what was typed while it
 * holds changes, and `kept` opens it again as it was left.
 */
export function CategoryDialog(props: {
  category: Category | null;
  all: readonly Category[];
  keptAs?: string;
  kept?: CategoryDraft | null;
  onClose: () => void;
}) {
  const { t } = useTranslation();
  const client = useQueryClient();
  const commissionOn = useModuleOn("commission");
  const loyaltyOn = useModuleOn("loyalty");
  const [start] = useState<CategoryFields>(() => {
    const c = props.category;
    const form: CategoryInput = !c ? newCategoryInput() : {
      parentId: c.parentId, code: c.code, name: c.name, name2: c.name2, color: c.color || DEFAULT_CATEGORY_COLOUR,
      allowPurchase: c.allowPurchase, commissionKind: c.commissionKind, commissionValue: c.commissionValue,
      loyaltyPointsPer100Rupees: c.loyaltyPointsPer100Rupees, isActive: c.isActive,
    };
    return { form, percentText: basisPointsText(form.commissionValue), loyaltyText: String(form.loyaltyPointsPer100Rupees) };
  });
  const typed = props.kept?.fields ?? start;
  const [form, setForm] = useState<CategoryInput>(() => {
    // A parent that is no longer offered is chosen again.
    const parentId = typed.form.parentId ?? null;
    const offered = parentId === null || props.all.some((c) => c.id === parentId && c.parentId == null);
    return offered ? typed.form : { ...typed.form, parentId: null };
  });
  const [percentText, setPercentText] = useState(typed.percentText);
  const [loyaltyText, setLoyaltyText] = useState(typed.loyaltyText);
  const { anyInvalid, validity } = useMarkedBoxes();
  const draft = useKeptDraft(props.keptAs ?? null, readCategoryDraft);
  const categoryId = props.category?.id ?? null;
  const changed = formChanged(start, { form, percentText, loyaltyText });
  const close = useKeepWhileChanged(draft, changed ? { categoryId, fields: { form, percentText, loyaltyText } } : null, props.onClose);
  const save = useSubmit({
    mutationFn: () => api.saveCategory(props.category?.id ?? null, { ...form, name: form.name.trim(), name2: form.name2.trim() }),
    onSuccess: (rows) => {
      client.setQueryData(queryKeys.categories(), rows);
      void client.invalidateQueries({ queryKey: queryKeys.productLookups() });
      close();
    },
  });
  const edit = (patch: Partial<CategoryInput>) => {
    setForm((f) => ({ ...f, ...patch }));
    save.reset();
  };
  const tops = props.all.filter((c) => c.parentId == null && c.id !== props.category?.id);
  const kind = form.commissionKind === "inherit" ? "none" : form.commissionKind;
  return (
    <FormDialog kept={{ texts: draft.texts, back: props.kept != null }} title={props.category ? t("categories.editTitle") : t("categories.addTitle")} busy={save.isPending}
      ready={form.name.trim() !== "" && (kind !== "fixed" || !anyInvalid)} onSubmit={() => save.mutate()}
      onClose={close} error={save.error} submitLabel={t("common.save")} testId="category-dialog" dirty={changed}>
      <Field label={t("categories.name")}>
        <input name="name" autoFocus value={form.name} onChange={(e) => edit({ name: e.target.value })} />
      </Field>
      <Field label={t("categories.name2")}>
        <input name="name2" dir="auto" value={form.name2} onChange={(e) => edit({ name2: e.target.value })} />
      </Field>
      <Field label={t("categories.inside")}>
        <select name="parentId" value={form.parentId ?? ""}
          onChange={(e) => edit({ parentId: e.target.value === "" ? null : Number(e.target.value) })}>
          <option value="">{t("categories.topLevel")}</option>
          {tops.map((c) => <option key={c.id} value={c.id}>{c.name}</option>)}
        </select>
      </Field>
      <Field label={t("categories.colour")}>
        <input type="color" name="color" value={form.color || DEFAULT_CATEGORY_COLOUR} onChange={(e) => edit({ color: e.target.value.toUpperCase() })} />
      </Field>
      <label className="check-row">
        <input type="checkbox" name="allowPurchase" checked={form.allowPurchase}
          onChange={(e) => edit({ allowPurchase: e.target.checked })} />
        <span>{t("categories.buyBack")}<span className="field-hint">{t("categories.buyBackHint")}</span></span>
      </label>
      {commissionOn && (
        <div className="form-row">
          <Field label={t("categories.commission")}>
            <select name="commissionKind" value={kind}
              onChange={(e) => {
                setPercentText("0");
                // The amount box goes or comes back showing 0, which reads: its mark goes with it.
                validity("commissionValue")(true);
                edit({ commissionKind: e.target.value as CommissionKind, commissionValue: 0 });
              }}>
              <option value="none">{t("categories.commissionNone")}</option>
              <option value="fixed">{t("categories.commissionFixed")}</option>
              <option value="percent">{t("categories.commissionPercent")}</option>
            </select>
          </Field>
          {kind === "fixed" && (
            <Field label={t("categories.commissionValue")}>
              <MoneyField name="commissionValue" value={form.commissionValue} onValidity={validity("commissionValue")}
                onChange={(v) => edit({ commissionValue: v ?? 0 })} />
            </Field>
          )}
          {kind === "percent" && (
            <Field label={`${t("categories.commissionValue")} (%)`}>
              <input name="commissionPercent" inputMode="decimal" {...selectOnFocus} value={percentText}
                onChange={(e) => {
                  setPercentText(decimalText(e.target.value));
                  edit({ commissionValue: percentBasisPoints(e.target.value) });
                }} />
            </Field>
          )}
        </div>
      )}
      {loyaltyOn && (
        <Field label={t("categories.loyalty")}>
          <input name="loyalty" inputMode="numeric" {...selectOnFocus} value={loyaltyText}
            onChange={(e) => {
              const d = digitsValue(e.target.value);
              setLoyaltyText(d.text);
              edit({ loyaltyPointsPer100Rupees: d.value ?? 0 });
            }} />
        </Field>
      )}
      <Check name="isActive" checked={form.isActive} onChange={(on) => edit({ isActive: on })} label={t("categories.active")} />
    </FormDialog>
  );
}
