// The invoice list: invoices of a date range with search, the net sales of
// the rows shown, and the invoice view of the `open` address parameter. The
// receipt check and the warranty look-up open from its head. A return or
// warranty notes the user left with changes (a lock, a reload) open again at
// once: the return first (with its invoice, where the address names none),
// else the warranty look-up.
import { keepPreviousData, useQuery } from "@tanstack/react-query";
import { useState } from "react";
import { useTranslation } from "react-i18next";
import { useNavigate, useSearchParams } from "react-router-dom";
import { formatDate, formatMoney, formatTime } from "../format/format";
import type { InvoiceFilter } from "../generated/bindings";
import { api } from "../api/commands";
import { useDateRange } from "../ui/dateRange";
import { DateRangeRefusal } from "../ui/DateRangeRefusal";
import { ErrorAlert } from "../ui/ErrorAlert";
import { queryKeys } from "../api/queryClient";
import { SearchInput } from "../ui/SearchInput";
import { useAppStatus, useModuleOn, useTerm } from "../shell/status";
import { useDebounced } from "../ui/useDebounced";
import { InvoiceViewDialog } from "./InvoiceViewDialog";
import { netSales, PAGE_STEP, readSaleReturnDraft, readWarrantyDraft, SALE_RETURN_FORM, WARRANTY_FORM } from "./logic";
import { VerifyReceiptDialog } from "./VerifyReceiptDialog";
import { WarrantyDialog } from "./WarrantyDialog";
import "./sales.css";
import { DateField } from "../format/DateField";
import { ListFoot } from "../ui/ListFoot";
import { useKeptDraft } from "../ui/keptDrafts";

export const SEARCH_DEBOUNCE_MS = 200;

export function Sales() {
  const { t } = useTranslation();
  const context = useQuery({ queryKey: queryKeys.posContext(), queryFn: () => api.posContext() });
  if (context.error) return <section className="page"><ErrorAlert error={context.error} /></section>;
  if (!context.data) return <section className="page"><p className="note">{t("common.loading")}</p></section>;
  return <SalesPage today={context.data.today} />;
}

function SalesPage({ today }: { today: string }) {
  const { t } = useTranslation();
  const term = useTerm();
  const navigate = useNavigate();
  const status = useAppStatus();
  const vehicles = useModuleOn("vehicles");
  const isAdmin = status?.session?.role === "admin";
  const [params, setParams] = useSearchParams();
  const [q, setQ] = useState("");
  // The dates the boxes show: From not after To, To not after today; a pair the rule refuses lists nothing.
  const dates = useDateRange({ from: today, to: today }, { labels: { from: t("sales.from"), to: t("sales.to") }, today });
  const { from: dateFrom, to: dateTo } = dates;
  const [includeDeleted, setIncludeDeleted] = useState(false);
  const [limit, setLimit] = useState(PAGE_STEP);
  const { found: keptReturn } = useKeptDraft(SALE_RETURN_FORM, readSaleReturnDraft);
  const { found: keptWarranty } = useKeptDraft(WARRANTY_FORM, readWarrantyDraft);
  // Each kept draft is taken up once: the invoice of a kept return until the
  // address names another or the view closes, the warranty notes until the
  // look-up closes.
  const [keptInvoice, setKeptInvoice] = useState(() => keptReturn?.invoiceId ?? null);
  const [warrantyKept, setWarrantyKept] = useState(() => (keptReturn ? null : keptWarranty));
  const [dialog, setDialog] = useState<"verify" | "warranty" | null>(() => (warrantyKept ? "warranty" : null));

  const search = useDebounced(q.trim(), SEARCH_DEBOUNCE_MS);
  const filter: InvoiceFilter = { dateFrom, dateTo, q: search, customerId: null, includeDeleted, limit, offset: 0 };
  // A refused range runs nothing and shows no bill of the range before; a box whose text is no day
  // says how it reads dates while the list keeps its last good range.
  const refused = dates.accepted === null;
  const list = useQuery({
    queryKey: queryKeys.invoices(filter),
    queryFn: () => api.listInvoices(filter),
    placeholderData: keepPreviousData,
    enabled: !refused,
  });
  const page = refused ? undefined : list.data;
  const rows = page?.rows ?? [];
  const total = page?.total ?? 0;
  const openId = Number(params.get("open")) || keptInvoice;

  const open = (id: number) => {
    setKeptInvoice(null);
    setParams((p) => { p.set("open", String(id)); return p; }, { replace: true });
  };
  const close = () => {
    setKeptInvoice(null);
    setParams((p) => { p.delete("open"); return p; });
  };
  const reset = <T,>(set: (v: T) => void) => (v: T) => {
    set(v);
    setLimit(PAGE_STEP);
  };
  const dateBox = (end: "from" | "to") => {
    const box = dates.box(end);
    return { ...box, onChange: reset(box.onChange) };
  };

  return (
    <section className="page sales-page" data-testid="sales">
      <div className="card-head">
        <h1>{t("sales.title")}</h1>
        <div className="head-actions">
          <button type="button" onClick={() => setDialog("warranty")}>{t("sales.warranty")}</button>
          <button type="button" onClick={() => setDialog("verify")} data-testid="verify-receipt">{t("sales.verify")}</button>
          <button type="button" className="primary" onClick={() => navigate("/pos")}>{t("sales.newSale")}</button>
        </div>
      </div>
      <div className="tool-row">
        <SearchInput value={q} onChange={reset(setQ)} autoFocus className="grow" testId="sales-search"
          placeholder={vehicles ? t("sales.searchVehicles") : t("sales.search")} />
        <label className="inline-field">
          <span>{t("sales.from")}</span>
          <DateField data-testid="date-from" {...dateBox("from")} />
        </label>
        <label className="inline-field">
          <span>{t("sales.to")}</span>
          <DateField data-testid="date-to" {...dateBox("to")} />
        </label>
        {isAdmin && (
          <label className="check">
            <input type="checkbox" checked={includeDeleted} onChange={(e) => reset(setIncludeDeleted)(e.target.checked)} />
            {t("sales.showDeleted")}
          </label>
        )}
      </div>
      <DateRangeRefusal range={dates} />
      <ErrorAlert error={list.error} />
      {rows.length > 0 && (
        <table className="table sticky-head" data-testid="invoice-table">
          <thead>
            <tr>
              <th>{t("sales.colInvoice")}</th>
              <th>{t("sales.colTime")}</th>
              <th>{term("customer")}</th>
              {vehicles && <th>{term("vehicle")}</th>}
              <th className="num">{t("sales.colItems")}</th>
              <th className="num">{t("sales.colTotal")}</th>
              <th className="num">{t("sales.colCredit")}</th>
              <th>{t("sales.colBy")}</th>
            </tr>
          </thead>
          <tbody>
            {rows.map((row) => (
              <tr key={row.id} tabIndex={0} data-testid="invoice-row" className={row.deleted ? "muted struck" : undefined}
                onClick={() => open(row.id)} onKeyDown={(e) => { if (e.key === "Enter") open(row.id); }}>
                <td className="mono">{row.invoiceNo}</td>
                <td>{dateFrom !== dateTo && <>{formatDate(row.businessDate)} </>}{formatTime(row.createdAt)}</td>
                <td>
                  {row.customerName ?? <span className="muted">{t("sales.walkIn")}</span>}
                  {row.customerPhone && <div className="small mono">{row.customerPhone}</div>}
                </td>
                {vehicles && <td>{row.regNo}</td>}
                <td className="num">{row.items}</td>
                <td className="num">
                  {formatMoney(row.totalPaisa)}
                  {row.returnedPaisa > 0 && <div className="destructive small">−{formatMoney(row.returnedPaisa)}</div>}
                </td>
                <td className="num">{row.creditPaisa > 0 && <span className="destructive">{formatMoney(row.creditPaisa)}</span>}</td>
                <td>{row.createdByName}</td>
              </tr>
            ))}
          </tbody>
        </table>
      )}
      {page && rows.length === 0 && <p className="note" data-testid="sales-empty">{t("sales.empty")}</p>}
      {total > 0 && (
        <ListFoot shown={rows.length} total={total} onMore={() => setLimit((n) => n + PAGE_STEP)}>
          {" "}<span data-testid="net-sales">{t("sales.netSales", { amount: formatMoney(netSales(rows)) })}</span>
        </ListFoot>
      )}
      {openId !== null && <InvoiceViewDialog id={openId} kept={openId === keptInvoice ? keptReturn : null} onClose={close} />}
      {dialog === "verify" && <VerifyReceiptDialog onClose={() => setDialog(null)} />}
      {dialog === "warranty" && (
        <WarrantyDialog kept={warrantyKept} onClose={() => { setWarrantyKept(null); setDialog(null); }} />
      )}
    </section>
  );
}
