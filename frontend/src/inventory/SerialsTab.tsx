// Looking up a serial number or IMEI by any part of it: where it stands,
// where it was bought and to whom it was sold.
import { useQuery } from "@tanstack/react-query";
import { useState } from "react";
import { useTranslation } from "react-i18next";
import { formatDate } from "../format/format";
import { api } from "../api/commands";
import { ErrorAlert } from "../ui/ErrorAlert";
import { queryKeys } from "../api/queryClient";
import { SearchInput } from "../ui/SearchInput";
import { useDebounced } from "../ui/useDebounced";
import { SEARCH_DEBOUNCE_MS } from "./logic";

export function SerialsTab() {
  const { t } = useTranslation();
  const [q, setQ] = useState("");
  const typed = useDebounced(q, SEARCH_DEBOUNCE_MS).trim();
  const enabled = typed.length >= 3;
  const list = useQuery({ queryKey: queryKeys.serials(typed), queryFn: () => api.serialLookup(typed), enabled });
  const rows = enabled ? (list.data ?? []) : [];
  const joined = (...parts: (string | null)[]) => parts.filter((p) => p).join(" · ");
  return (
    <section className="serials-tab" data-testid="serials-tab">
      <SearchInput value={q} onChange={setQ} placeholder={t("serials.search")} autoFocus testId="serial-search" />
      <ErrorAlert error={enabled ? list.error : null} />
      {rows.length > 0 && (
        <table className="table sticky-head">
          <thead>
            <tr>
              <th>{t("serials.serial")}</th>
              <th>{t("serials.name")}</th>
              <th>{t("serials.status")}</th>
              <th>{t("serials.bought")}</th>
              <th>{t("serials.sold")}</th>
            </tr>
          </thead>
          <tbody>
            {rows.map((s) => (
              <tr key={s.id} data-testid="serial-row">
                <td className="mono">{s.serial}</td>
                <td>{s.name}</td>
                <td>
                  {t(`serials.statuses.${s.status}`)}
                  {s.status === "in_stock" && s.warehouse && ` (${s.warehouse})`}
                </td>
                <td>{joined(s.poNo, s.supplier, s.receivedDate && formatDate(s.receivedDate))}</td>
                <td>
                  {s.invoiceNo && joined(s.invoiceNo, s.customer ?? t("serials.walkIn"), s.soldDate && formatDate(s.soldDate))}
                  {s.invoiceNo && s.warrantyMonths > 0 && (
                    <div className="muted small">{t("serials.warranty", { count: s.warrantyMonths })}</div>
                  )}
                </td>
              </tr>
            ))}
          </tbody>
        </table>
      )}
      {enabled && list.data && rows.length === 0 && <p className="note">{t("common.noResults")}</p>}
    </section>
  );
}
