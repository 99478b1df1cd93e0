// The job board: the workshop's cards in four columns (open, in progress,
// ready, done today), a search by job number, customer or registration, the
// customer picker for a new job (also the key N), the job dialog, and for an
// admin the mechanics' commission on labour. A job card or a new customer
// its user left with edits (a lock, a reload) opens again at once.
import { useQuery, useQueryClient } from "@tanstack/react-query";
import { useEffect, useEffectEvent, useState } from "react";
import { useTranslation } from "react-i18next";
import { api } from "../api/commands";
import { queryKeys } from "../api/queryClient";
import { errorText } from "../api/commandError";
import { formatMoney } from "../format/format";
import type { JobRow } from "../generated/bindings";
import { useAppStatus } from "../shell/status";
import { jobCustomerForm } from "../customers/newCustomerForm";
import { CustomerPicker, useNewCustomerKept } from "../ui/CustomerPicker";
import { anyDialogOpen } from "../ui/dialogFocus";
import { ErrorAlert } from "../ui/ErrorAlert";
import { SearchInput } from "../ui/SearchInput";
import { useDebounced } from "../ui/useDebounced";
import { useSubmit } from "../ui/useSubmit";
import { JobCardDialog } from "./JobCardDialog";
import { JOB_CARD_FORM, readJobDraft, type JobDraft } from "./state";
import { useKeptDraft } from "../ui/keptDrafts";
import { BOARD_COLUMNS, BOARD_SEARCH_MS, boardColumns, commissionBp, commissionText, promisedText } from "./logic";
import "./jobcards.css";

type Open = { jobId: number | null; customerId: number; vehicleId: number | null; kept?: JobDraft };

function typingSomewhere(target: EventTarget | null): boolean {
  if (!(target instanceof HTMLElement)) return false;
  const tag = target.tagName;
  return tag === "INPUT" || tag === "TEXTAREA" || tag === "SELECT" || target.isContentEditable;
}

export function JobCards() {
  const { t } = useTranslation();
  const client = useQueryClient();
  const isAdmin = useAppStatus()?.session?.role === "admin";
  const [text, setText] = useState("");
  const { found: keptJob } = useKeptDraft(JOB_CARD_FORM, readJobDraft);
  const keptCustomer = useNewCustomerKept(jobCustomerForm);
  const [open, setOpen] = useState<Open | null>(() =>
    keptJob && { jobId: keptJob.jobId, customerId: keptJob.customerId, vehicleId: keptJob.vehicleId, kept: keptJob });
  const [picking, setPicking] = useState(keptCustomer && !keptJob);
  const q = useDebounced(text.trim(), BOARD_SEARCH_MS);
  const board = useQuery({ queryKey: queryKeys.jobBoard(q), queryFn: () => api.jobBoard(q), staleTime: 0 });
  const columns = boardColumns(board.data ?? []);

  const onKey = useEffectEvent((e: KeyboardEvent) => {
    if (e.key.toLowerCase() !== "n" || e.ctrlKey || e.metaKey || e.altKey) return;
    if (picking || open || typingSomewhere(e.target) || anyDialogOpen()) return;
    e.preventDefault();
    setPicking(true);
  });
  useEffect(() => {
    const listener = (e: KeyboardEvent) => onKey(e);
    window.addEventListener("keydown", listener);
    return () => window.removeEventListener("keydown", listener);
  }, []);

  const closeDialog = () => {
    setOpen(null);
    void client.invalidateQueries({ queryKey: queryKeys.jobBoard() });
  };

  return (
    <div className="jobs-page" data-testid="job-cards">
      <div className="jobs-head">
        <h1>{t("jobs.title")}</h1>
        <SearchInput value={text} onChange={setText} placeholder={t("jobs.search")} className="jobs-search" testId="jobs-search" />
        <div className="jobs-head-end">
          {isAdmin && <LabourCommissionBox />}
          <button type="button" className="primary" onClick={() => setPicking(true)} data-testid="new-job">
            {t("jobs.newJob")} <kbd>N</kbd>
          </button>
        </div>
      </div>
      {board.error && <p className="jobs-error error" data-testid="jobs-board-error">{errorText(t, board.error)}</p>}
      <div className="jobs-board">
        {BOARD_COLUMNS.map((c) => (
          <section key={c} className="jobs-column" data-testid={`jobs-col-${c}`}>
            <h2>{`${t(`jobs.status.${c}`)} (${columns[c].length})`}</h2>
            {columns[c].map((row) => (
              <JobTile key={row.id} row={row} onOpen={() => setOpen({ jobId: row.id, customerId: 0, vehicleId: null })} />
            ))}
          </section>
        ))}
      </div>
      {picking && (
        <CustomerPicker newCustomerForm={jobCustomerForm}
          onPick={(customerId, vehicleId) => {
            setPicking(false);
            setOpen({ jobId: null, customerId, vehicleId });
          }}
          onWalkIn={() => setPicking(false)}
          onClose={() => setPicking(false)} />
      )}
      {open && (
        <JobCardDialog jobId={open.jobId} customerId={open.customerId} vehicleId={open.vehicleId} kept={open.kept}
          onClose={closeDialog} />
      )}
    </div>
  );
}

function JobTile({ row, onOpen }: { row: JobRow; onOpen: () => void }) {
  const { t } = useTranslation();
  const small = [
    row.mechanic ?? "",
    row.bay !== null ? t("jobs.bayN", { n: row.bay }) : "",
    row.promisedAt ? t("jobs.promisedShort", { when: promisedText(row.promisedAt) }) : "",
  ].filter(Boolean).join(" · ");
  const chip = row.estimateStatus === "approved" ? "chip-ok" : row.estimateStatus === "rejected" ? "chip-bad" : "chip";
  return (
    <button type="button" className="job-tile" onClick={onOpen} data-testid="job-tile" data-job-no={row.jobNo}>
      <div className="job-tile-top">
        <strong className="mono">{row.regNo}</strong>
        <small className="mono">{row.jobNo}</small>
      </div>
      <div>{[row.vehicle, row.customer].filter(Boolean).join(" · ")}</div>
      {small && <small>{small}</small>}
      <div className="job-tile-tags">
        <span className={chip}>{`${t(`jobs.estimate.${row.estimateStatus}`)} ${formatMoney(row.estimatePaisa)}`}</span>
        {row.invoiceNo && <span className="chip-ok" data-testid="job-billed">{t("jobs.billed", { no: row.invoiceNo })}</span>}
        {row.status === "cancelled" && <span className="chip-bad">{t("jobs.cancelledTag")}</span>}
      </div>
    </button>
  );
}

/** The admin's rate box: the stored rate in percent; a changed text from 0 to 100 is sent on leaving or Enter. */
function LabourCommissionBox() {
  const { t } = useTranslation();
  const client = useQueryClient();
  const rate = useQuery({ queryKey: queryKeys.labourCommission(), queryFn: () => api.labourCommission() });
  const [text, setText] = useState<string | null>(null);
  const shown = text ?? (rate.data !== undefined ? commissionText(rate.data) : "");
  const saving = useSubmit({
    mutationFn: (bp: number) => api.setLabourCommission(bp),
    onSuccess: async () => {
      await client.invalidateQueries({ queryKey: queryKeys.labourCommission() });
      setText(null);
    },
  });

  // Enter and then leaving the box send the rate once.
  const commit = () => {
    if (text === null || saving.isPending) return;
    const bp = commissionBp(text);
    if (bp !== null) saving.mutate(bp);
  };
  return (
    <label className="jobs-commission" data-testid="labour-commission">
      <span>{t("jobs.commission")}</span>
      <input className="jobs-commission-input" inputMode="decimal" value={shown} aria-label={t("jobs.commission")}
        onChange={(e) => setText(e.target.value)}
        onBlur={commit}
        onKeyDown={(e) => { if (e.key === "Enter") commit(); }} />
      <span>%</span>
      <ErrorAlert error={saving.error} className="inline-error" />
    </label>
  );
}
