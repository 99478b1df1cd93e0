// Merging duplicates into one customer: search (inactive customers too),
// tick the duplicates (ticks survive new searches), give a reason, merge.
// The ticks and the reason ask before a close throws them away.
import { keepPreviousData, useQuery, useQueryClient } from "@tanstack/react-query";
import { useState } from "react";
import { useTranslation } from "react-i18next";
import { formatMoney } from "../format/format";
import type { CustomerRow } from "../generated/bindings";
import { api } from "../api/commands";
import { Dialog } from "../ui/Dialog";
import { useDiscardGuard } from "../ui/discardGuard";
import { ErrorAlert } from "../ui/ErrorAlert";
import { Field } from "../ui/Field";
import { queryKeys } from "../api/queryClient";
import { SearchInput } from "../ui/SearchInput";
import { useDebounced } from "../ui/useDebounced";
import { mergeFilter, mergeReady, mergeStartText, SEARCH_DEBOUNCE_MS, toggleTick } from "./logic";
import { useSubmit } from "../ui/useSubmit";

export function MergeCustomersDialog(props: { keep: CustomerRow; onClose: () => void; onDone: () => void }) {
  const { t } = useTranslation();
  const client = useQueryClient();
  const [q, setQ] = useState(() => mergeStartText(props.keep));
  const [ticked, setTicked] = useState<number[]>([]);
  const [reason, setReason] = useState("");
  const search = useDebounced(q, SEARCH_DEBOUNCE_MS);
  const matches = useQuery({
    queryKey: ["mergeSearch", search],
    queryFn: () => api.searchCustomers(mergeFilter(search)),
    placeholderData: keepPreviousData,
    staleTime: 0,
  });
  const merge = useSubmit({
    mutationFn: () => api.mergeCustomers({ keepId: props.keep.id, mergeIds: ticked, reason: reason.trim() }),
    onSuccess: () => {
      void client.invalidateQueries({ queryKey: queryKeys.customers() });
      props.onDone();
      props.onClose();
    },
  });
  const busy = merge.isPending;
  const rows = (matches.data?.rows ?? []).filter((r) => r.id !== props.keep.id);
  const guard = useDiscardGuard((ticked.length > 0 || reason.trim() !== "") && !busy, props.onClose);

  return (
    <Dialog title={t("customers.mergeTitle")} busy={busy} onClose={props.onClose} testId="merge-dialog" guard={guard}>
      <div className="merge-dialog">
        <p>{t("customers.mergeIntro", { name: props.keep.name })}</p>
        <SearchInput value={q} onChange={setQ} placeholder={t("customers.mergeSearch")} autoFocus testId="merge-search" />
        <ErrorAlert error={matches.error} />
        <ul className="merge-list">
          {rows.map((r) => (
            <li key={r.id}>
              <label className="check merge-row" data-testid="merge-row">
                <input type="checkbox" checked={ticked.includes(r.id)} disabled={busy}
                  onChange={() => setTicked((list) => toggleTick(list, r.id))} />
                <strong>{r.name}</strong>
                <span className="mono">{r.phone}</span>
                <span className="mono">{r.vehicles.join(", ")}</span>
                <span className="push-right">{formatMoney(r.balancePaisa)}</span>
              </label>
            </li>
          ))}
        </ul>
        <Field label={t("reason.label")}>
          <input name="reason" value={reason} placeholder={t("reason.placeholder")} disabled={busy}
            onChange={(e) => { setReason(e.target.value); merge.reset(); }} />
        </Field>
        <ErrorAlert error={merge.error} />
        <div className="modal-actions">
          <button type="button" onClick={guard.requestClose} disabled={busy}>{t("common.close")}</button>
          <button type="button" className="danger" data-testid="merge-confirm" disabled={!mergeReady(ticked, reason, busy)}
            onClick={() => merge.mutate()}>
            {`${t("customers.mergeButton")} (${ticked.length})`}
          </button>
        </div>
      </div>
    </Dialog>
  );
}
