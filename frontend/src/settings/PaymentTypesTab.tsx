// The payment types offered at the counter. Built-in types keep their cash
// flag and cannot be switched off here.
import { useQuery, useQueryClient } from "@tanstack/react-query";
import { useTranslation } from "react-i18next";
import type { PaymentType } from "../generated/bindings";
import { api } from "../api/commands";
import { queryKeys } from "../api/queryClient";
import { AddNameLine } from "../ui/ListSection";
import { Check } from "../ui/Check";
import { useSubmit } from "../ui/useSubmit";
import { useKeptName } from "./keptSettings";
import { ActiveToggle } from "../ui/ActiveToggle";

type Save = { id: number | null; name: string; isCash: boolean; isActive: boolean };

export function PaymentTypesTab() {
  const { t } = useTranslation();
  const client = useQueryClient();
  const list = useQuery({ queryKey: queryKeys.paymentTypes(), queryFn: () => api.listPaymentTypes() });
  // A name typed but not yet added is kept as the user's draft.
  const [name, setName] = useKeptName("paymentTypeName");
  const save = useSubmit({
    mutationFn: (s: Save) => api.savePaymentType(s.id, s.name, s.isCash, s.isActive),
    onSuccess: (rows, s) => {
      client.setQueryData(queryKeys.paymentTypes(), rows);
      if (s.id === null) setName("");
    },
  });
  const busy = save.isPending;
  const saveRow = (row: PaymentType, patch: Partial<Save>) =>
    save.mutate({ id: row.id, name: row.name, isCash: row.isCash, isActive: row.isActive, ...patch });
  const failure = save.error ?? list.error;
  return (
    <section data-testid="payment-types-tab">
      <h2>{t("paymentTypes.title")}</h2>
      <AddNameLine label={t("paymentTypes.name")} addLabel={t("paymentTypes.add")} name={name} busy={busy}
        error={failure} onName={(v) => { setName(v); save.reset(); }}
        onAdd={() => save.mutate({ id: null, name, isCash: false, isActive: true })} />
      {list.data && (
        <table className="table">
          <tbody>
            {list.data.map((row) => (
              <tr key={row.id} className={row.isActive ? undefined : "muted"} data-testid="payment-type-row">
                <td>
                  {row.name}
                  {row.isSystem && <span className="badge">{t("paymentTypes.system")}</span>}
                </td>
                <td>
                  <Check checked={row.isCash} disabled={row.isSystem || busy} onChange={(on) => saveRow(row, { isCash: on })} label={t("paymentTypes.isCash")} />
                </td>
                <td>
                  {!row.isSystem && (
                    <ActiveToggle active={row.isActive} disabled={busy} onToggle={() => saveRow(row, { isActive: !row.isActive })} />
                  )}
                </td>
              </tr>
            ))}
          </tbody>
        </table>
      )}
    </section>
  );
}
