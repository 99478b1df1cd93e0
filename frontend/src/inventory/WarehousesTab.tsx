// The warehouses: an admin adds one (with the warehouses module on) and
// switches every warehouse but the main one on or off. Each answer is the
// whole list, which replaces the cached one.
import { useQuery, useQueryClient } from "@tanstack/react-query";
import { useState } from "react";
import { useTranslation } from "react-i18next";
import type { Warehouse } from "../generated/bindings";
import { api } from "../api/commands";
import { ErrorAlert } from "../ui/ErrorAlert";
import { AddNameLine } from "../ui/ListSection";
import { queryKeys } from "../api/queryClient";
import { useAppStatus, useModuleOn } from "../shell/status";
import { useSubmit } from "../ui/useSubmit";
import { ActiveToggle } from "../ui/ActiveToggle";

export function WarehousesTab() {
  const { t } = useTranslation();
  const client = useQueryClient();
  const admin = useAppStatus()?.session?.role === "admin";
  const warehousesOn = useModuleOn("warehouses");
  const [name, setName] = useState("");
  const list = useQuery({ queryKey: queryKeys.warehouses(), queryFn: () => api.listWarehouses() });
  const save = useSubmit({
    mutationFn: (w: { id: number | null; name: string; isActive: boolean; fromForm: boolean }) =>
      api.saveWarehouse(w.id, w.name, w.isActive),
    onSuccess: (rows: Warehouse[], w) => {
      client.setQueryData(queryKeys.warehouses(), rows);
      if (w.fromForm) setName("");
    },
  });
  return (
    <section className="warehouses-tab" data-testid="warehouses-tab">
      {admin && warehousesOn && (
        <AddNameLine label={t("warehouses.name")} addLabel={t("warehouses.add")} name={name} busy={save.isPending}
          error={null} onName={(n) => { setName(n); save.reset(); }}
          onAdd={() => save.mutate({ id: null, name: name.trim(), isActive: true, fromForm: true })} />
      )}
      <ErrorAlert error={list.error ?? save.error} />
      <ul className="warehouse-list">
        {(list.data ?? []).map((w) => (
          <li key={w.id} data-testid="warehouse-row">
            <span className={w.isActive ? "strong" : "muted"}>{w.name}</span>
            {w.isDefault && <span className="badge">{t("warehouses.main")}</span>}
            {admin && !w.isDefault && (
              <ActiveToggle active={w.isActive} className="push-right" disabled={save.isPending}
                onToggle={() => save.mutate({ id: w.id, name: w.name, isActive: !w.isActive, fromForm: false })} />
            )}
          </li>
        ))}
      </ul>
    </section>
  );
}
