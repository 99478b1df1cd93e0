// The brands tab: add a brand by name, switch one off or on, delete one.
// Every answer is the whole new list, which replaces the cached one. A new
// brand's name is kept as its user's draft until it is added or emptied.
import { useQuery, useQueryClient } from "@tanstack/react-query";
import { useEffect, useState } from "react";
import { useTranslation } from "react-i18next";
import type { Brand } from "../generated/bindings";
import { api } from "../api/commands";
import { ErrorAlert } from "../ui/ErrorAlert";
import { AddNameLine } from "../ui/ListSection";
import { queryKeys } from "../api/queryClient";
import { DeletionDialog } from "../ui/DeletionDialog";
import { useCanEditCatalogue } from "./access";
import { useSubmit } from "../ui/useSubmit";
import { ActiveToggle } from "../ui/ActiveToggle";
import { useKeptDraft } from "../ui/keptDrafts";
import { BRAND_NAME_FORM, readBrandNameDraft } from "./catalogueDrafts";

export function BrandsTab() {
  const { t } = useTranslation();
  const client = useQueryClient();
  const canEdit = useCanEditCatalogue();
  const kept = useKeptDraft(BRAND_NAME_FORM, readBrandNameDraft);
  const [name, setName] = useState(() => (canEdit && kept.found?.name) || "");
  useEffect(() => {
    if (name !== "") kept.keep({ name });
    else kept.forget();
  }, [kept, name]);
  const [deleting, setDeleting] = useState<Brand | null>(null);
  const list = useQuery({ queryKey: queryKeys.brands(), queryFn: () => api.listBrands() });
  const stored = (rows: Brand[]) => {
    client.setQueryData(queryKeys.brands(), rows);
    void client.invalidateQueries({ queryKey: queryKeys.productLookups() });
  };
  const add = useSubmit({
    mutationFn: () => api.saveBrand(null, name.trim(), true),
    onSuccess: (rows) => {
      stored(rows);
      setName("");
    },
  });
  const toggle = useSubmit({
    mutationFn: (b: Brand) => api.saveBrand(b.id, b.name, !b.isActive),
    onSuccess: stored,
  });
  const remove = useSubmit({
    mutationFn: (v: { id: number; reason: string }) => api.deleteBrand(v.id, v.reason),
    onSuccess: stored,
  });
  const failure = add.error ?? toggle.error ?? remove.error ?? list.error;
  return (
    <section className="catalogue-tab brands-tab" data-testid="brands-tab">
      {canEdit && (
        <AddNameLine label={t("brands.name")} addLabel={t("brands.add")} name={name} busy={add.isPending} error={null}
          onName={(n) => {
            setName(n);
            add.reset();
          }}
          onAdd={() => add.mutate()} />
      )}
      <ErrorAlert error={failure} />
      {list.data && (
        <table className="table">
          <thead>
            <tr>
              <th>{t("brands.name")}</th>
              <th>{t("brands.products")}</th>
              {canEdit && <th />}
            </tr>
          </thead>
          <tbody>
            {list.data.map((b) => (
              <tr key={b.id} className={b.isActive ? undefined : "muted"} data-testid="brand-row">
                <td>{b.name}</td>
                <td>{b.products}</td>
                {canEdit && (
                  <td className="row-actions">
                    <ActiveToggle active={b.isActive} disabled={toggle.isPending} onToggle={() => toggle.mutate(b)} />
                    <button type="button" className="danger" onClick={() => setDeleting(b)}>{t("common.delete")}</button>
                  </td>
                )}
              </tr>
            ))}
          </tbody>
        </table>
      )}
      {deleting && (
        <DeletionDialog deletion="brand" id={deleting.id} title={t("brands.deleteTitle", { name: deleting.name })}
          confirmLabel={t("common.delete")}
          onConfirm={(reason) => remove.mutateAsync({ id: deleting.id, reason })} onClose={() => setDeleting(null)} />
      )}
    </section>
  );
}
