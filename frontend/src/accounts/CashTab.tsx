// The cash drawer of one business day: the summary beside the movements, the
// manual entries, shifts, the close with its count of notes, reopening and
// the cash report. Every figure is the cash day the back end answered; every
// answer of a change replaces the cached day. The user's kept entry, close or
// shift end (left by a lock or a reload) opens again once the day is read,
// where it still fits: an entry or a close on its own day while that day is
// open (an entry only today), a shift's end while that shift is open. One
// that no longer fits is forgotten.
import { useQuery, useQueryClient } from "@tanstack/react-query";
import { useEffect, useState } from "react";
import { useTranslation } from "react-i18next";
import { api } from "../api/commands";
import { queryKeys } from "../api/queryClient";
import { DateField } from "../format/DateField";
import { formatDate, formatDateTime, formatMoney, formatTime } from "../format/format";
import type { CashDay, CashKind } from "../generated/bindings";
import { usePrintLayouts } from "../print/usePrintLayouts";
import { useAppStatus } from "../shell/status";
import { dayLimit, dayRefusal, todayBound } from "../ui/dateRange";
import { DayRefusalAlert } from "../ui/DateRangeRefusal";
import { ErrorAlert } from "../ui/ErrorAlert";
import { useKeptDraft } from "../ui/keptDrafts";
import { DeletionDialog } from "../ui/DeletionDialog";
import { ReasonDialog } from "../ui/ReasonDialog";
import { useSubmit } from "../ui/useSubmit";
import { CashEntryDialog, CloseDayDialog, EndShiftDialog } from "./CashDialogs";
import {
  CASH_ENTRY_FORM, cashEntryKinds, DAY_CLOSE_FORM, readCashEntryDraft, readDayCloseDraft, readShiftEndDraft,
  SHIFT_END_FORM, shownLines, type CashEntryDraft, type DayCloseDraft, type ShiftEndDraft,
} from "./logic";

/** A dialog of the tab kept for its user, opened again only where it still fits the day read. */
type KeptDialog =
  | { dialog: "entry"; draft: CashEntryDraft }
  | { dialog: "close"; draft: DayCloseDraft }
  | { dialog: "endShift"; draft: ShiftEndDraft };

function keptFits(kept: KeptDialog, day: CashDay): boolean {
  const open = day.close?.status !== "closed";
  switch (kept.dialog) {
    case "entry":
      return day.isToday && open && day.businessDate === kept.draft.businessDate;
    case "close":
      return open && day.businessDate === kept.draft.businessDate;
    case "endShift":
      return day.isToday && open && day.shifts.some((x) => x.endedAt === null && x.id === kept.draft.shiftId);
  }
}

export function CashTab({ today }: { today: string }) {
  const { t } = useTranslation();
  const client = useQueryClient();
  const status = useAppStatus();
  const role = status?.session?.role;
  const manager = role === "admin" || role === "manager";
  const entryDraft = useKeptDraft(CASH_ENTRY_FORM, readCashEntryDraft);
  const closeDraft = useKeptDraft(DAY_CLOSE_FORM, readDayCloseDraft);
  const shiftEndDraft = useKeptDraft(SHIFT_END_FORM, readShiftEndDraft);
  const { found: keptEntry } = entryDraft;
  const { found: keptClose } = closeDraft;
  const { found: keptShiftEnd } = shiftEndDraft;
  // The kept dialogs, the close first; the first that fits the day read opens.
  const [pending, setPending] = useState<KeptDialog[] | null>(() => {
    const found: KeptDialog[] = [];
    if (keptClose) found.push({ dialog: "close", draft: keptClose });
    if (keptShiftEnd) found.push({ dialog: "endShift", draft: keptShiftEnd });
    if (keptEntry) found.push({ dialog: "entry", draft: keptEntry });
    return found.length > 0 ? found : null;
  });
  // A manager's close of another day opens on that day.
  const [date, setDate] = useState<string | null>(() =>
    keptClose && manager && keptClose.businessDate !== today ? keptClose.businessDate : null);
  // A day after today is marked in its box and asked for nothing: no figure of another day stands beside it.
  const dateLimit = dayLimit({ notAfter: todayBound(today) });
  const dateRefused = dayRefusal(date ?? "", dateLimit) !== null;
  const key = queryKeys.cashDay(date);
  const day = useQuery({ queryKey: key, queryFn: () => api.cashDay(date), enabled: !dateRefused });
  const [entry, setEntry] = useState<{ kind: CashKind; kept?: CashEntryDraft } | null>(null);
  const [dialog, setDialog] = useState<"close" | "endShift" | "reopen" | null>(null);
  const [keptClosing, setKeptClosing] = useState<DayCloseDraft | null>(null);
  const [keptEnding, setKeptEnding] = useState<ShiftEndDraft | null>(null);
  const [voiding, setVoiding] = useState<number | null>(null);
  const layouts = usePrintLayouts();

  const replace = (answer: CashDay) => client.setQueryData(key, answer);
  // The tab's own actions (a shift started, the report printed); an answered day replaces the cached one.
  const action = useSubmit({
    mutationFn: (work: () => Promise<CashDay | void>) => work(),
    onSuccess: (answer) => {
      if (answer) replace(answer);
    },
  });
  const busy = action.isPending;
  const run = (work: () => Promise<CashDay | void>) => {
    if (!busy) action.mutate(work);
  };

  const d = day.data;
  // Once the day is read, the first kept dialog that still fits opens; those that no longer fit are forgotten.
  useEffect(() => {
    if (!pending || !d) return;
    setPending(null);
    const forget = { entry: entryDraft.forget, close: closeDraft.forget, endShift: shiftEndDraft.forget };
    for (const k of pending) if (!keptFits(k, d)) forget[k.dialog]();
    const kept = pending.find((k) => keptFits(k, d));
    if (kept?.dialog === "entry") setEntry({ kind: kept.draft.kind, kept: kept.draft });
    if (kept?.dialog === "close") {
      setKeptClosing(kept.draft);
      setDialog("close");
    }
    if (kept?.dialog === "endShift") {
      setKeptEnding(kept.draft);
      setDialog("endShift");
    }
  }, [pending, d, entryDraft, closeDraft, shiftEndDraft]);
  const closeDialog = () => {
    setDialog(null);
    setKeptClosing(null);
    setKeptEnding(null);
  };

  // The date box stands in the same place whether or not a day is shown, so what is typed in it stays.
  const dateBox = manager && (
    <label className="inline-field">
      <span>{t("cash.date")}</span>
      <DateField value={date ?? d?.businessDate ?? today} optional aria-label={t("cash.date")} limit={dateLimit}
        onChange={(v) => setDate(v === "" || v === today ? null : v)} />
    </label>
  );
  if (!d || dateRefused) {
    return (
      <div className="cash-tab">
        {dateBox && <div className="tool-row">{dateBox}</div>}
        <DayRefusalAlert label={t("cash.date")} day={date ?? ""} limit={dateLimit} />
        {!dateRefused && <ErrorAlert error={day.error} />}
        {!dateRefused && day.isPending && <p>{t("common.loading")}</p>}
      </div>
    );
  }
  const s = d.summary;
  const closed = d.close?.status === "closed";
  const openShift = d.shifts.find((x) => x.endedAt === null);
  const lines = shownLines(s.lines);

  return (
    <div className="cash-tab" data-testid="cash-tab">
      <div className="tool-row">
        {dateBox}
        <span className={closed ? "badge" : "badge success"} data-testid="day-badge">
          {t(closed ? "cash.dayClosed" : "cash.dayOpen", { date: formatDate(d.businessDate) })}
        </span>
        <span className="spacer" />
        {d.isToday && !closed && cashEntryKinds.map((k) => (
          <button key={k} type="button" onClick={() => setEntry({ kind: k })} data-testid={`cash-entry-${k}`}>
            {t(`cash.entries.${k}.title`)}
          </button>
        ))}
        {d.isToday && !closed && (openShift
          ? <button type="button" onClick={() => setDialog("endShift")}>{t("cash.endShift", { name: openShift.userName })}</button>
          : <button type="button" disabled={busy} onClick={() => run(() => api.startShift())}>{t("cash.startShift")}</button>)}
        <button type="button" onClick={() => run(() => layouts.cashReport(d))} data-testid="print-cash-report">
          {t("cash.printReport")}
        </button>
        {!closed && <button type="button" className="primary" onClick={() => setDialog("close")}>{t("cash.closeDay")}</button>}
        {closed && role === "admin" && <button type="button" onClick={() => setDialog("reopen")}>{t("cash.reopen")}</button>}
      </div>
      <ErrorAlert error={action.error} />
      <div className="cash-columns">
        <div className="cash-summary" data-testid="cash-summary">
          <div className="row">
            <span>
              {t("cash.openingCash")}
              {s.openingSource === "carried" && s.openingFrom && <> ({t("cash.countedAt", { date: formatDate(s.openingFrom) })})</>}
              {s.openingSource === "entered" && <> ({t("cash.entered")})</>}
            </span>
            <span className="num">{formatMoney(s.openingPaisa)}</span>
          </div>
          {lines.map((l) => (
            <div className="row" key={l.kind} data-testid={`cash-line-${l.kind}`}>
              <span>{t(`cash.kinds.${l.kind}`)} ({l.count})</span>
              <span className="num">{formatMoney(l.amountPaisa)}</span>
            </div>
          ))}
          <hr />
          <div className="row expected">
            <span>{t("cash.expectedCash")}</span>
            <span className="num" data-testid="expected-cash">{formatMoney(s.expectedPaisa)}</span>
          </div>
          {closed && d.close && (
            <>
              <div className="row"><span>{t("cash.counted")}</span>
                <span className="num" data-testid="counted-cash">{formatMoney(d.close.countedPaisa)}</span></div>
              <div className={d.close.differencePaisa !== 0 ? "row strong destructive" : "row strong"}>
                <span>{t("cash.difference")}</span><span className="num">{formatMoney(d.close.differencePaisa)}</span>
              </div>
            </>
          )}
          {d.close?.status === "reopened" && (
            // The day is open again: the last close's count belongs to that
            // close's expected cash, not to the one above, and says so.
            <>
              <div className="row" data-testid="reopened">{t("cash.reopened", { reason: d.close.reopenReason ?? "" })}</div>
              <div className="row muted" data-testid="last-close">
                {t("cash.lastClose", {
                  at: formatDateTime(d.close.closedAt), counted: formatMoney(d.close.countedPaisa),
                  expected: formatMoney(d.close.expectedPaisa), difference: formatMoney(d.close.differencePaisa),
                })}
              </div>
            </>
          )}
          {s.nonCash.length > 0 && (
            <>
              <h4>{t("cash.notCash")}</h4>
              {s.nonCash.map((n) => (
                <div className="row" key={n.paymentType}><span>{n.paymentType}</span><span className="num">{formatMoney(n.amountPaisa)}</span></div>
              ))}
            </>
          )}
          {d.shifts.length > 0 && (
            <>
              <h4>{t("cash.shifts")}</h4>
              {d.shifts.map((x) => (
                <div className="shift-line" key={x.id}>
                  {x.userName} {formatTime(x.startedAt)}–{x.endedAt ? formatTime(x.endedAt) : "…"}
                  {" · "}{t("cash.expectedCash")} {formatMoney(x.expectedPaisa)}
                  {x.countedPaisa !== null && <>{" · "}{t("cash.counted")} {formatMoney(x.countedPaisa)}</>}
                  {x.handedTo && <>{" → "}{x.handedTo}</>}
                </div>
              ))}
            </>
          )}
        </div>
        <div className="cash-movements">
          <table className="list">
            <thead>
              <tr><th>{t("cash.when")}</th><th>{t("cash.movement")}</th><th>{t("cash.document")}</th>
                <th className="num">{t("cash.amount")}</th><th>{t("cash.by")}</th></tr>
            </thead>
            <tbody>
              {d.movements.map((m, i) => (
                <tr key={i}>
                  <td>{formatTime(m.at)}</td>
                  <td>{t(`cash.kinds.${m.kind}`)}</td>
                  <td><small className="mono">{m.reference}</small> {m.party}</td>
                  <td className={m.amountPaisa < 0 ? "num destructive" : "num success"}>{formatMoney(m.amountPaisa)}</td>
                  <td>{m.userName ?? ""}</td>
                </tr>
              ))}
            </tbody>
          </table>
          {d.movements.length === 0 && <p className="muted">{t("cash.noMovements")}</p>}
          {manager && !closed && d.entries.length > 0 && (
            <ul className="cash-entries">
              {d.entries.map((e) => (
                <li key={e.id}>
                  {t(`cash.entries.${e.kind}.title`)} {formatMoney(e.amountPaisa)}
                  <button type="button" className="destructive" onClick={() => setVoiding(e.id)}>{t("cash.delete")}</button>
                </li>
              ))}
            </ul>
          )}
        </div>
      </div>
      {entry && (
        <CashEntryDialog kind={entry.kind} businessDate={d.businessDate} kept={entry.kept} keptAs={CASH_ENTRY_FORM}
          onClose={() => setEntry(null)} onSaved={replace} />
      )}
      {dialog === "close" && (
        <CloseDayDialog day={d} kept={keptClosing} keptAs={DAY_CLOSE_FORM} onClose={closeDialog} onSaved={replace} />
      )}
      {dialog === "endShift" && (
        <EndShiftDialog shiftId={openShift?.id ?? null} kept={keptEnding} keptAs={SHIFT_END_FORM} onClose={closeDialog}
          onSaved={replace} />
      )}
      {dialog === "reopen" && (
        <ReasonDialog title={t("cash.reopenTitle", { date: formatDate(d.businessDate) })} confirmLabel={t("cash.reopen")}
          refusal={null} onClose={() => setDialog(null)}
          onConfirm={async (reason) => replace(await api.reopenDay(d.businessDate, reason))} />
      )}
      {voiding !== null && (
        <DeletionDialog deletion="cash_entry" id={voiding} title={t("cash.cancelEntry")} confirmLabel={t("cash.delete")}
          onClose={() => setVoiding(null)}
          onConfirm={async (reason) => replace(await api.voidCashEntry(voiding, reason))} />
      )}
    </div>
  );
}
