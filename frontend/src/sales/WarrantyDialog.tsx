// Finds warranties by serial or IMEI, invoice number or phone, and marks a
// claim (or reopens one) with a note of what was done.
import { keepPreviousData, useQuery, useQueryClient } from "@tanstack/react-query";
import { useState } from "react";
import { useTranslation } from "react-i18next";
import { formatDate } from "../format/format";
import type { WarrantyRow } from "../generated/bindings";
import { api } from "../api/commands";
import { Dialog } from "../ui/Dialog";
import { ErrorAlert } from "../ui/ErrorAlert";
import { queryKeys } from "../api/queryClient";
import { SearchInput } from "../ui/SearchInput";
import { useDebounced } from "../ui/useDebounced";
import { useSubmit } from "../ui/useSubmit";

export const WARRANTY_DEBOUNCE_MS = 250;

export function WarrantyDialog({ onClose }: { onClose: () => void }) {
  const { t } = useTranslation();
  const [q, setQ] = useState("");
  const search = useDebounced(q.trim(), WARRANTY_DEBOUNCE_MS);
  const found = useQuery({
    queryKey: queryKeys.warranties(search),
    queryFn: () => api.warrantyLookup(search),
    enabled: search.length >= 3,
    placeholderData: keepPreviousData,
  });
  return (
    <Dialog title={t("warranty.title")} busy={false} onClose={onClose} testId="warranty-dialog" wide>
      <p className="note">{t("warranty.intro")}</p>
      <SearchInput value={q} onChange={setQ} placeholder={t("warranty.search")} autoFocus />
      <ErrorAlert error={found.error} />
      {search.length >= 3 && found.data && found.data.length === 0 && <p className="note">{t("warranty.none")}</p>}
      {search.length >= 3 && (found.data ?? []).map((w) => <WarrantyCard key={w.id} row={w} />)}
      <div className="modal-actions">
        <button type="button" onClick={onClose}>{t("common.close")}</button>
      </div>
    </Dialog>
  );
}

export function WarrantyCard({ row }: { row: WarrantyRow }) {
  const { t } = useTranslation();
  const client = useQueryClient();
  const [note, setNote] = useState("");
  const expired = row.status === "active" && row.daysLeft < 0;
  const badge = expired ? t("warranty.expired") : t(`warranty.statuses.${row.status}`, { defaultValue: row.status });

  const change = useSubmit({
    mutationFn: () => api.setWarrantyStatus(row.id, row.status === "active" ? "claimed" : "active", note),
    onSuccess: () => {
      setNote("");
      void client.invalidateQueries({ queryKey: queryKeys.warranties() });
    },
  });
  const busy = change.isPending;

  return (
    <div className="warranty-card" data-testid="warranty-card">
      <div className="tool-row">
        <b>{row.product}</b>
        {row.serial && <span className="mono">{row.serial}</span>}
        <span className={row.status === "active" && !expired ? "badge good" : "badge bad"}>{badge}</span>
        <span className="push-right">{[row.invoiceNo, row.customer, row.phone].filter((s) => s).join(" · ")}</span>
      </div>
      <div>
        {t("warranty.period", { from: formatDate(row.startsOn), to: formatDate(row.endsOn) })}
        {row.status === "active" && row.daysLeft >= 0 && <> · {t("warranty.daysLeft", { count: row.daysLeft })}</>}
      </div>
      {row.notes && <div className="note">{row.notes}</div>}
      {row.status !== "void" && (
        <div className="tool-row">
          <input aria-label={t("warranty.note")} placeholder={t("warranty.note")} value={note} disabled={busy}
            onChange={(e) => setNote(e.target.value)} />
          <button type="button" disabled={busy} onClick={() => change.mutate()}>
            {row.status === "active" ? t("warranty.markClaimed") : t("warranty.reopen")}
          </button>
        </div>
      )}
      <ErrorAlert error={change.error} />
    </div>
  );
}
