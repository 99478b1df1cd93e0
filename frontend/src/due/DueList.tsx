// The due list: the shop's call list of customers due for a service, a tyre
// rotation or a product, not seen lately or owing money. One tab per kind
// (kept in the address), filters, the phone number copied with a click, the
// outcome of each call, the printed list and the CSV export.
import { useQuery, useQueryClient } from "@tanstack/react-query";
import { useState } from "react";
import { useTranslation } from "react-i18next";
import { useSearchParams } from "react-router-dom";
import { formatDate } from "../format/format";
import type { DueList as DueListResult, DueRow, Outcome } from "../generated/bindings";
import { usePrint } from "../print/PrintHost";
import { printShop } from "../print/usePrintLayouts";
import { api } from "../api/commands";
import { errorText } from "../api/commandError";
import { ErrorAlert } from "../ui/ErrorAlert";
import { exportToFile } from "../ui/exportToFile";
import { Glyph } from "../ui/glyphs";
import { copyText } from "../api/platform";
import { queryKeys } from "../api/queryClient";
import { SearchInput } from "../ui/SearchInput";
import { useDebounced } from "../ui/useDebounced";
import { DueListPrint } from "./DueListPrint";
import {
  countOf, dueFilter, dueKinds, dueVehicleTypes, exportFileName, exportHeadingKeys, FILTER_DEBOUNCE_MS, isCustomerKind,
  isVehicleKind, itemText, kmOrAmount, lateness, NOTE_MAX, outcomes, tabKind, type DueKind,
} from "./logic";
import "./due.css";
import { Check } from "../ui/Check";
import { DateField } from "../format/DateField";
import { useSubmit } from "../ui/useSubmit";

/** The route's page. */
export function DueList() {
  return <DueListPage />;
}

type Message = { text: string; error: boolean } | null;

export function DueListPage() {
  const { t } = useTranslation();
  const client = useQueryClient();
  const print = usePrint();
  const [params, setParams] = useSearchParams();
  const kind = tabKind(params.get("tab"));

  const [q, setQ] = useState("");
  const [area, setArea] = useState("");
  const [dateTo, setDateTo] = useState("");
  const [vehicleType, setVehicleType] = useState<string | null>(null);
  const [includeDismissed, setIncludeDismissed] = useState(false);
  const [message, setMessage] = useState<Message>(null);

  const search = useDebounced(q, FILTER_DEBOUNCE_MS);
  const areaSent = useDebounced(area, FILTER_DEBOUNCE_MS);
  const filter = dueFilter({ kind, dateTo, vehicleType, area: areaSent, q: search, includeDismissed });
  const list = useQuery({ queryKey: queryKeys.due(filter), queryFn: () => api.dueList(filter), staleTime: 0 });
  const result = list.data;
  const rows = result?.rows ?? [];
  const empty = rows.length === 0;

  const chooseTab = (next: DueKind) =>
    setParams((p) => {
      const out = new URLSearchParams(p);
      out.set("tab", next);
      return out;
    }, { replace: true });

  const failed = (e: unknown) => setMessage({ text: errorText(t, e), error: true });
  // Through the result cache, so a lost session returns to sign-in; a
  // cancelled save dialog says nothing.
  const exporting = useSubmit({
    mutationFn: (shown: DueListResult) =>
      exportToFile(exportFileName(kind, shown.today), { name: "CSV", extension: "csv" },
        (path) => api.exportDue(filter, exportHeadingKeys.map((k) => t(k)), path)),
    onSuccess: (saved) => {
      if (saved) setMessage({ text: t("csv.exported", saved), error: false });
    },
    onError: failed,
  });
  const printing = useSubmit({
    mutationFn: async (shown: DueListResult) => {
      const shop = await printShop(client);
      await print(<DueListPrint kind={kind} list={shown} shopName={shop.profile.shopName} />, "a4");
    },
    onError: failed,
  });
  const exportList = () => {
    if (!result) return;
    setMessage(null);
    exporting.mutate(result);
  };
  const printList = () => {
    if (!result) return;
    setMessage(null);
    printing.mutate(result);
  };
  const copyPhone = async (phone: string) => {
    try {
      await copyText(phone);
      setMessage({ text: t("due.copied", { phone }), error: false });
    } catch (e) {
      setMessage({ text: errorText(t, e), error: true });
    }
  };

  return (
    <div className="due-page" data-testid="due-page">
      <div className="due-head">
        <h1 data-testid="due">{t("due.title")}</h1>
        <div className="row-actions">
          <button type="button" disabled={empty || printing.isPending} onClick={printList} data-testid="due-print">
            {t("due.print")}
          </button>
          <button type="button" disabled={empty} onClick={exportList} data-testid="due-export">
            {t("csv.export")}
          </button>
        </div>
      </div>
      <div className="tab-row" role="tablist">
        {dueKinds.map((k) => (
          <button key={k} type="button" role="tab" aria-selected={k === kind} data-testid={`due-tab-${k}`}
            className={k === kind ? "tab active" : "tab"} onClick={() => chooseTab(k)}>
            {`${t(`due.kinds.${k}`)} (${countOf(result?.counts, k)})`}
          </button>
        ))}
      </div>
      <div className="tool-row">
        <SearchInput value={q} onChange={setQ} placeholder={t("due.search")} className="due-search" testId="due-search" />
        <label className="inline-field">
          <span>{t("due.dueBy")}</span>
          <DateField optional name="dateTo" value={dateTo !== "" ? dateTo : result?.dateTo ?? ""}
            onChange={(v) => setDateTo(v)} />
        </label>
        {isVehicleKind(kind) && (
          <label className="inline-field">
            <span>{t("due.type")}</span>
            <select name="vehicleType" value={vehicleType ?? ""}
              onChange={(e) => setVehicleType(e.target.value === "" ? null : e.target.value)}>
              <option value="">{t("due.allTypes")}</option>
              {dueVehicleTypes.map((type) => <option key={type} value={type}>{t(`vehicleTypes.${type}`)}</option>)}
            </select>
          </label>
        )}
        <label className="inline-field">
          <span>{t("due.area")}</span>
          <input name="area" value={area} onChange={(e) => setArea(e.target.value)} />
        </label>
        <Check name="showDismissed" checked={includeDismissed} onChange={setIncludeDismissed} label={t("due.showDismissed")} />
      </div>
      {message && (
        <p className={message.error ? "due-message error" : "due-message"} data-testid="due-message">{message.text}</p>
      )}
      <ErrorAlert error={list.error} />
      <table className="table" data-testid="due-table">
        <thead>
          <tr>
            <th>{t("due.cols.customer")}</th>
            <th>{t("due.cols.phone")}</th>
            <th>{isCustomerKind(kind) ? t("due.lastVisit") : t("due.cols.item")}</th>
            <th>{t("due.cols.dueDate")}</th>
            <th className="num">{kind === "credit_due" ? t("due.owes") : t("due.dueKm")}</th>
            <th>{t("due.cols.lastOutcome")}</th>
            <th>{t("due.callResult")}</th>
          </tr>
        </thead>
        <tbody>
          {rows.map((row) => (
            <DueLine key={row.id} row={row} kind={kind} onCopy={(phone) => void copyPhone(phone)} />
          ))}
        </tbody>
      </table>
      {result && empty && <p className="note" data-testid="due-empty">{t("due.empty")}</p>}
    </div>
  );
}

function DueLine(props: { row: DueRow; kind: DueKind; onCopy: (phone: string) => void }) {
  const { t } = useTranslation();
  const client = useQueryClient();
  const { row, kind } = props;
  const [note, setNote] = useState("");
  const record = useSubmit({
    mutationFn: (outcome: Outcome) => api.recordOutcome(row.id, outcome, note),
    onSuccess: () => {
      setNote("");
      void client.invalidateQueries({ queryKey: queryKeys.due() });
    },
  });
  const when = lateness(row.daysLate);
  const late = row.daysLate > 0;
  return (
    <tr data-testid="due-row">
      <td>
        <div>{row.customer}</div>
        {row.area && <div className="small muted">{row.area}</div>}
      </td>
      <td>
        <button type="button" className="copy-phone mono" title={t("due.copyPhone")} onClick={() => props.onCopy(row.phone)}>
          {row.phone} <Glyph name="copy" size={14} />
        </button>
      </td>
      <td>{isCustomerKind(kind) ? (row.lastVisit ? formatDate(row.lastVisit) : "—") : itemText(row)}</td>
      <td className={late ? "late" : undefined} data-testid="due-when">
        <div>{formatDate(row.dueDate)}</div>
        <div className="small">{t(when.key, { count: when.count })}</div>
      </td>
      <td className="num">{kmOrAmount(row, (km) => t("due.km", { km }))}</td>
      <td data-testid="last-call">
        {row.lastOutcome && <div className="strong">{t(`due.outcomes.${row.lastOutcome}`)}</div>}
        {row.lastNote && <div className="small">{row.lastNote}</div>}
      </td>
      <td className="call-result">
        <input name="note" placeholder={t("due.note")} aria-label={t("due.note")} maxLength={NOTE_MAX} value={note}
          onChange={(e) => setNote(e.target.value)} />
        <div className="outcome-buttons">
          {outcomes.map((o) => (
            <button key={o} type="button" disabled={record.isPending} data-outcome={o}
              className={o === "not_interested" ? "plain" : undefined} onClick={() => record.mutate(o)}>
              {t(`due.outcomes.${o}`)}
            </button>
          ))}
        </div>
        <ErrorAlert error={record.error} />
      </td>
    </tr>
  );
}
