// Finds warranties by serial or IMEI, invoice number or phone, and marks a
// claim (or reopens one) with a note of what was done. Notes typed and not
// yet used are kept, with the search that found them, as the user's draft,
// so that a lock or a reload opens the look-up again as it was; a close
// forgets them.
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
import { useDiscardGuard } from "../ui/discardGuard";
import { useKeepWhileChanged, useKeptDraft } from "../ui/keptDrafts";
import { readWarrantyDraft, WARRANTY_FORM, withEntry, type WarrantyDraft } from "./logic";

export const WARRANTY_DEBOUNCE_MS = 250;

export function WarrantyDialog(props: {
  /** The user's kept notes and the search that found them, opened again as they were left. */
  kept?: WarrantyDraft | null;
  onClose: () => void;
}) {
  const { t } = useTranslation();
  const [q, setQ] = useState(props.kept?.q ?? "");
  // The note typed on each warranty found, by its id (empty ones are left out).
  const [notes, setNotes] = useState<Record<number, string>>(props.kept?.notes ?? {});
  const draft = useKeptDraft(WARRANTY_FORM, readWarrantyDraft);
  const noted = Object.keys(notes).length > 0;
  const onClose = useKeepWhileChanged(draft, noted ? { q, notes } : null, props.onClose);
  const guard = useDiscardGuard(noted, onClose);
  const search = useDebounced(q.trim(), WARRANTY_DEBOUNCE_MS);
  const found = useQuery({
    queryKey: queryKeys.warranties(search),
    queryFn: () => api.warrantyLookup(search),
    enabled: search.length >= 3,
    placeholderData: keepPreviousData,
  });
  return (
    <Dialog kept={{ texts: draft.texts, back: props.kept != null }} title={t("warranty.title")} busy={false} onClose={onClose} testId="warranty-dialog" wide guard={guard}>
      <p className="note">{t("warranty.intro")}</p>
      <SearchInput value={q} onChange={setQ} placeholder={t("warranty.search")} autoFocus />
      <ErrorAlert error={found.error} />
      {search.length >= 3 && found.data && found.data.length === 0 && <p className="note">{t("warranty.none")}</p>}
      {/* While a read is under way the cards shown may be older than the bills (a return, a sale): none acts on them. */}
      {search.length >= 3 && (found.data ?? []).map((w) => (
        <WarrantyCard key={w.id} row={w} note={notes[w.id] ?? ""} reading={found.isFetching}
          onNote={(text) => setNotes((m) => withEntry(m, w.id, text, ""))} />
      ))}
      <div className="modal-actions">
        <button type="button" onClick={guard.requestClose}>{t("common.close")}</button>
      </div>
    </Dialog>
  );
}

export function WarrantyCard({ row, note, reading = false, onNote }: {
  row: WarrantyRow; note: string;
  /** The look-up is being read again: the card may be out of date, so its claim or reopen waits. */
  reading?: boolean;
  onNote: (text: string) => void;
}) {
  const { t } = useTranslation();
  const client = useQueryClient();
  const expired = row.status === "active" && row.daysLeft < 0;
  const badge = expired ? t("warranty.expired") : t(`warranty.statuses.${row.status}`, { defaultValue: row.status });

  const change = useSubmit({
    mutationFn: () => api.setWarrantyStatus(row.id, row.status === "active" ? "claimed" : "active", note),
    onSuccess: () => {
      onNote("");
      void client.invalidateQueries({ queryKey: queryKeys.warranties() });
    },
  });
  const busy = change.isPending;

  return (
    <div className="warranty-card" data-testid="warranty-card" aria-busy={reading || undefined}>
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
            onChange={(e) => onNote(e.target.value)} />
          <button type="button" disabled={busy || reading} onClick={() => change.mutate()}>
            {row.status === "active" ? t("warranty.markClaimed") : t("warranty.reopen")}
          </button>
        </div>
      )}
      <ErrorAlert error={change.error} />
    </div>
  );
}
