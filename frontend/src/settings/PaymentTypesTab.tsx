// The payment types offered at the counter. Built-in types keep their cash
// flag and cannot be switched off here.
import { useMutation, useQuery, useQueryClient } from "@tanstack/react-query";
import { useState } from "react";
import { useTranslation } from "react-i18next";
import type { PaymentType } from "../generated/bindings";
import { api } from "../shell/commands";
import { errorText } from "../shell/commandError";
import { Field } from "../shell/Field";
import { queryKeys } from "../shell/queryClient";

type Save = { id: number | null; name: string; isCash: boolean; isActive: boolean };

export function PaymentTypesTab() {
  const { t } = useTranslation();
  const client = useQueryClient();
  const list = useQuery({ queryKey: queryKeys.paymentTypes(), queryFn: () => api.listPaymentTypes() });
  const [name, setName] = useState("");
  const save = useMutation({
    mutationFn: (s: Save) => api.savePaymentType(s.id, s.name, s.isCash, s.isActive),
    onSuccess: (rows, s) => {
      client.setQueryData(queryKeys.paymentTypes(), rows);
      if (s.id === null) setName("");
    },
  });
  const busy = save.isPending;
  const canAdd = name.trim() !== "" && !busy;
  const saveRow = (row: PaymentType, patch: Partial<Save>) =>
    save.mutate({ id: row.id, name: row.name, isCash: row.isCash, isActive: row.isActive, ...patch });
  const failure = save.error ?? list.error;
  return (
    <section data-testid="payment-types-tab">
      <h2>{t("paymentTypes.title")}</h2>
      <form className="add-line" onSubmit={(e) => {
        e.preventDefault();
        if (canAdd) save.mutate({ id: null, name, isCash: false, isActive: true });
      }}>
        <Field label={t("paymentTypes.name")}>
          <input name="name" placeholder={t("paymentTypes.name")} value={name}
            onChange={(e) => { setName(e.target.value); save.reset(); }} />
        </Field>
        <button type="submit" className="primary" disabled={!canAdd}>{t("paymentTypes.add")}</button>
      </form>
      {failure && <div className="alert alert-error" role="alert">{errorText(t, failure)}</div>}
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
                  <label className="check">
                    <input type="checkbox" checked={row.isCash} disabled={row.isSystem || busy}
                      onChange={(e) => saveRow(row, { isCash: e.target.checked })} />
                    {t("paymentTypes.isCash")}
                  </label>
                </td>
                <td>
                  {!row.isSystem && (
                    <button type="button" disabled={busy} onClick={() => saveRow(row, { isActive: !row.isActive })}>
                      {row.isActive ? t("common.inactive") : t("common.active")}
                    </button>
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
