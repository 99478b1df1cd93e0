// Adding or editing a supplier. What was typed is kept as its user's draft
// while it holds changes, so that a lock or a reload opens the form again as
// it was; a save, a close or a discard forgets it.
import { useQueryClient } from "@tanstack/react-query";
import { useState } from "react";
import { useTranslation } from "react-i18next";
import type { Supplier, SupplierData } from "../generated/bindings";
import { Check } from "../ui/Check";
import { api } from "../api/commands";
import { FormDialog } from "../ui/Dialog";
import { formChanged } from "../ui/discardGuard";
import { Field } from "../ui/Field";
import { invalidateSuppliers } from "./SuppliersTab";
import { useSubmit } from "../ui/useSubmit";
import { useKeepWhileChanged, useKeptDraft } from "../ui/keptDrafts";
import { readSupplierDraft, SUPPLIER_FORM, type SupplierDraft } from "./logic";

export const emptySupplier: SupplierData = {
  companyName: "", contactPerson: "", phone: "", phone2: "", email: "", address: "", city: "", ntn: "", notes: "",
  isActive: true,
};

type TextKey = Exclude<keyof SupplierData, "isActive" | "notes">;
const textFields: [TextKey, string][] = [
  ["companyName", "suppliers.company"], ["contactPerson", "suppliers.contact"], ["phone", "suppliers.phone"],
  ["phone2", "suppliers.phone2"], ["email", "suppliers.email"], ["city", "suppliers.city"],
  ["address", "suppliers.address"], ["ntn", "suppliers.taxId"],
];

export function SupplierFormDialog(props: {
  supplier: Supplier | null;
  /** The user's kept draft of this form (on `supplier`), opened again as it was left. */
  kept?: SupplierDraft | null;
  onClose: () => void;
}) {
  const { t } = useTranslation();
  const client = useQueryClient();
  const [start] = useState<SupplierData>(props.supplier?.data ?? emptySupplier);
  const [data, setData] = useState<SupplierData>(props.kept?.data ?? start);
  const draft = useKeptDraft(SUPPLIER_FORM, readSupplierDraft);
  const changed = formChanged(start, data);
  const { supplier } = props;
  const close = useKeepWhileChanged(draft, changed ? { supplier, data } : null, props.onClose);
  const save = useSubmit({
    mutationFn: () => api.saveSupplier(props.supplier?.id ?? null, data),
    onSuccess: () => {
      invalidateSuppliers(client);
      close();
    },
  });
  const busy = save.isPending;
  const set = (patch: Partial<SupplierData>) => setData((d) => ({ ...d, ...patch }));

  return (
    <FormDialog kept={{ texts: draft.texts, back: props.kept != null }} title={props.supplier ? t("suppliers.editTitle") : t("suppliers.addTitle")} busy={busy}
      ready={data.companyName.trim() !== ""} onSubmit={() => save.mutate()} onClose={close} error={save.error}
      submitLabel={t("common.save")} testId="supplier-form" dirty={changed}
      blocked={data.companyName.trim() === "" ? t("validation.companyNeeded") : null}>
      <div className="two-columns">
        {textFields.map(([key, label]) => (
          <Field key={key} label={t(label)}>
            <input name={key} autoFocus={key === "companyName"} value={data[key]} disabled={busy}
              onChange={(e) => set({ [key]: e.target.value })} />
          </Field>
        ))}
      </div>
      <Field label={t("suppliers.notes")}>
        <textarea name="notes" rows={2} value={data.notes} disabled={busy} onChange={(e) => set({ notes: e.target.value })} />
      </Field>
      <Check name="isActive" checked={data.isActive} disabled={busy} onChange={(on) => set({ isActive: on })}
        label={t("suppliers.active")} />
    </FormDialog>
  );
}
