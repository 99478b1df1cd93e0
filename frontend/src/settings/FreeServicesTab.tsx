// The free services printed on invoices as lines with no charge, in the
// order the back end keeps them; Up and Down exchange two rows' orders.
import { useQuery, useQueryClient } from "@tanstack/react-query";
import { useTranslation } from "react-i18next";
import { api } from "../api/commands";
import { queryKeys } from "../api/queryClient";
import { moveSaves, type FreeServiceSave } from "./logic";
import { AddNameLine } from "../ui/ListSection";
import { useSubmit } from "../ui/useSubmit";
import { useKeptName } from "./keptSettings";
import { ActiveToggle } from "../ui/ActiveToggle";

type Save = Omit<FreeServiceSave, "id"> & { id: number | null };

export function FreeServicesTab() {
  const { t } = useTranslation();
  const client = useQueryClient();
  const list = useQuery({ queryKey: queryKeys.freeServices(), queryFn: () => api.listFreeServices() });
  // A name typed but not yet added is kept as the user's draft.
  const [name, setName] = useKeptName("freeServiceName");
  // Runs the saves one after another, each answer shown as it comes, stopping at the first refusal.
  const saving = useSubmit({
    mutationFn: async (saves: Save[]) => {
      for (const s of saves) {
        client.setQueryData(queryKeys.freeServices(), await api.saveFreeService(s.id, s.name, s.sortOrder, s.isActive));
      }
    },
  });
  const busy = saving.isPending;
  const run = (saves: Save[], onDone?: () => void) => saving.mutate(saves, { onSuccess: onDone });
  const rows = list.data ?? [];
  const failure = saving.error ?? list.error;
  return (
    <section data-testid="free-services-tab">
      <h2>{t("freeServices.title")}</h2>
      <p className="note">{t("freeServices.hint")}</p>
      <AddNameLine label={t("freeServices.name")} addLabel={t("freeServices.add")} name={name} busy={busy}
        error={failure} onName={(v) => { setName(v); saving.reset(); }}
        onAdd={() => run([{ id: null, name, sortOrder: 0, isActive: true }], () => setName(""))} />
      {list.data && (
        <table className="table">
          <tbody>
            {rows.map((row, i) => (
              <tr key={row.id} className={row.isActive ? undefined : "muted"} data-testid="free-service-row">
                <td>{row.isActive ? row.name : <s>{row.name}</s>}</td>
                <td className="row-actions">
                  <button type="button" disabled={busy || i === 0}
                    onClick={() => { const s = moveSaves(rows, i, -1); if (s) run(s); }}>{t("freeServices.up")}</button>
                  <button type="button" disabled={busy || i === rows.length - 1}
                    onClick={() => { const s = moveSaves(rows, i, 1); if (s) run(s); }}>{t("freeServices.down")}</button>
                  <ActiveToggle active={row.isActive} disabled={busy}
                    onToggle={() => run([{ id: row.id, name: row.name, sortOrder: row.sortOrder, isActive: !row.isActive }])} />
                </td>
              </tr>
            ))}
          </tbody>
        </table>
      )}
    </section>
  );
}
