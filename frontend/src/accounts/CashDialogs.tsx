// The cash tab's dialogs: one manual cash entry, the day close with its count
// of notes, and the end of a shift. Each sends one command and hands its
// answer (the cash day) to the tab; a refusal stays in the dialog. Given a
// name to keep it under, each keeps what was typed as its user's draft while
// it holds changes, so that a lock or a reload opens it again as it was; a
// save, a close or a discard forgets it.
import { useState } from "react";
import { useTranslation } from "react-i18next";
import { api } from "../api/commands";
import { formatDate, formatMoney } from "../format/format";
import { MoneyField } from "../format/MoneyField";
import { activeRegion } from "../format/region";
import type { CashDay, CashKind } from "../generated/bindings";
import { useAppStatus } from "../shell/status";
import { FormDialog } from "../ui/Dialog";
import { Field } from "../ui/Field";
import { useKeepWhileChanged, useKeptDraft } from "../ui/keptDrafts";
import { useMarkedBoxes } from "../ui/markedBoxes";
import { useSubmit } from "../ui/useSubmit";
import {
  anyCount, countedCash, countText, denominationsSent, type NoteCounts, readCashEntryDraft, readDayCloseDraft,
  readShiftEndDraft, shortOrOver, type CashEntryDraft, type DayCloseDraft, type ShiftEndDraft,
} from "./logic";

/** A dialog's one command: its answer goes to the tab and the dialog closes; a refusal stays. */
function useSend(onSaved: (day: CashDay) => void, onClose: () => void) {
  const sending = useSubmit({
    mutationFn: (call: () => Promise<CashDay>) => call(),
    onSuccess: (day) => {
      onSaved(day);
      onClose();
    },
  });
  const busy = sending.isPending;
  const send = (call: () => Promise<CashDay>) => {
    if (!busy) sending.mutate(call);
  };
  return { busy, error: sending.error, send };
}

export function CashEntryDialog(props: {
  kind: CashKind; onClose: () => void; onSaved: (day: CashDay) => void;
  /** The business day whose drawer the entry goes to; the draft names it (none: nothing is kept). */
  businessDate?: string | null;
  /** The name the entry keeps its user's draft under; none: it keeps nothing. */
  keptAs?: string;
  /** The user's kept draft of this entry, opened again as it was left. */
  kept?: CashEntryDraft | null;
}) {
  const { t } = useTranslation();
  const [amount, setAmount] = useState<number | null>(props.kept?.fields.amount ?? null);
  const [note, setNote] = useState(props.kept?.fields.note ?? "");
  const changed = amount !== null || note !== "";
  const businessDate = props.businessDate ?? null;
  const draft = useKeptDraft(props.keptAs ?? null, readCashEntryDraft);
  const close = useKeepWhileChanged(draft,
    changed && businessDate !== null ? { businessDate, kind: props.kind, fields: { amount, note } } : null, props.onClose);
  const { busy, error, send } = useSend(props.onSaved, close);
  // An amount box that does not read holds the save: its last good amount is not what it shows.
  const marks = useMarkedBoxes();
  const ready = amount !== null && (amount > 0 || props.kind === "opening") && !marks.anyInvalid;
  return (
    <FormDialog kept={{ texts: draft.texts, back: props.kept != null }} title={t(`cash.entries.${props.kind}.title`)} busy={busy} ready={ready} error={error}
      submitLabel={t("cash.save")} onClose={close} dirty={changed}
      testId="cash-entry-dialog" blocked={marks.anyInvalid ? t("validation.fixMarked") : null}
      onSubmit={() => send(() => api.addCashEntry({ kind: props.kind, amountPaisa: amount ?? 0, note }))}>
      <p className="muted">{t(`cash.entries.${props.kind}.hint`)}</p>
      <Field label={t("cash.amount")}>
        <MoneyField value={amount} onChange={setAmount} optional autoFocus name="amount" onValidity={marks.validity("amount")} />
      </Field>
      <Field label={t("cash.notes")}>
        <input type="text" value={note} onChange={(e) => setNote(e.target.value)} name="note" />
      </Field>
    </FormDialog>
  );
}

export function CloseDayDialog(props: {
  day: CashDay; onClose: () => void; onSaved: (day: CashDay) => void;
  /** The name the close keeps its user's draft under; none: it keeps nothing. */
  keptAs?: string;
  /** The user's kept draft of this day's close, opened again as it was left. */
  kept?: DayCloseDraft | null;
}) {
  const { t } = useTranslation();
  const notes = activeRegion().cashDenominations;
  // Counts of notes the shop no longer has are not counted (nor shown).
  const [counts, setCounts] = useState<NoteCounts>(() => Object.fromEntries(
    Object.entries(props.kept?.fields.counts ?? {}).filter(([v]) => notes.includes(Number(v)))));
  const [typed, setTyped] = useState<number | null>(props.kept?.fields.typed ?? null);
  const [note, setNote] = useState(props.kept?.fields.note ?? "");
  const changed = anyCount(counts) || typed !== null || note !== "";
  const businessDate = props.day.businessDate;
  const draft = useKeptDraft(props.keptAs ?? null, readDayCloseDraft);
  const close = useKeepWhileChanged(draft,
    changed ? { businessDate, fields: { counts, typed, note } } : null, props.onClose);
  const { busy, error, send } = useSend(props.onSaved, close);
  const expected = props.day.summary.expectedPaisa;
  // The typed total counts only while it reads (and only while no note is counted, when its box is shown).
  const marks = useMarkedBoxes();
  const typedUnread = !anyCount(counts) && marks.invalid.has("counted");
  const counted = typedUnread ? null : countedCash(notes, counts, typed);
  const diff = shortOrOver(expected, counted);
  const date = formatDate(props.day.businessDate);
  return (
    <FormDialog kept={{ texts: draft.texts, back: props.kept != null }} title={t("cash.closeTitle", { date })} busy={busy} ready={counted !== null} error={error}
      submitLabel={t("cash.closeDay")} onClose={close} testId="close-day-dialog"
      blocked={typedUnread ? t("validation.fixMarked") : null}
      dirty={changed}
      onSubmit={() => send(() => api.closeDay({
        businessDate: props.day.businessDate, countedPaisa: counted ?? 0,
        denominations: denominationsSent(notes, counts) ?? undefined, note,
      }))}>
      <p className="muted">{t("cash.closeIntro", { amount: formatMoney(expected) })}</p>
      <div className="note-counts">
        {notes.map((v) => (
          <label key={v} className="note-count">
            <span>{formatMoney(v)}</span>
            <input type="text" inputMode="numeric" value={counts[v] ?? ""}
              aria-label={t("cash.howMany", { note: formatMoney(v) })}
              onChange={(e) => setCounts({ ...counts, [v]: countText(e.target.value) })} />
          </label>
        ))}
      </div>
      {!anyCount(counts) && (
        <Field label={t("cash.cashCounted")}>
          <MoneyField value={typed} onChange={setTyped} optional name="counted" onValidity={marks.validity("counted")} />
        </Field>
      )}
      <div className="close-tiles">
        <div className="tile"><span>{t("cash.expected")}</span><strong>{formatMoney(expected)}</strong></div>
        <div className="tile"><span>{t("cash.counted")}</span>
          <strong data-testid="close-counted">{counted === null ? "—" : formatMoney(counted)}</strong></div>
        <div className={diff && diff.difference !== 0 ? "tile destructive" : "tile"}>
          <span>{t(diff?.label === "short" ? "cash.short" : "cash.over")}</span>
          <strong>{diff ? formatMoney(diff.difference) : "—"}</strong>
        </div>
      </div>
      <Field label={t("cash.notes")}>
        <input type="text" value={note} onChange={(e) => setNote(e.target.value)} name="note" />
      </Field>
    </FormDialog>
  );
}

export function EndShiftDialog(props: {
  onClose: () => void; onSaved: (day: CashDay) => void;
  /** The shift being ended; the draft names it (none: nothing is kept). */
  shiftId?: number | null;
  /** The name the form keeps its user's draft under; none: it keeps nothing. */
  keptAs?: string;
  /** The user's kept draft of this shift's end, opened again as it was left. */
  kept?: ShiftEndDraft | null;
}) {
  const { t } = useTranslation();
  const status = useAppStatus();
  const users = status?.users ?? [];
  const [counted, setCounted] = useState<number | null>(props.kept?.fields.counted ?? null);
  // A kept person who is no longer a user is not handed the drawer.
  const [handedTo, setHandedTo] = useState<number | null>(() => {
    const kept = props.kept?.fields.handedTo ?? null;
    return users.some((u) => u.id === kept) ? kept : null;
  });
  const changed = counted !== null || handedTo !== null;
  const shiftId = props.shiftId ?? null;
  const draft = useKeptDraft(props.keptAs ?? null, readShiftEndDraft);
  const close = useKeepWhileChanged(draft,
    changed && shiftId !== null ? { shiftId, fields: { counted, handedTo } } : null, props.onClose);
  const { busy, error, send } = useSend(props.onSaved, close);
  const marks = useMarkedBoxes();
  return (
    <FormDialog kept={{ texts: draft.texts, back: props.kept != null }} title={t("cash.endShiftTitle")} busy={busy} ready={counted !== null && !marks.anyInvalid} error={error}
      submitLabel={t("cash.endShiftTitle")} onClose={close} dirty={changed} testId="end-shift-dialog"
      blocked={marks.anyInvalid ? t("validation.fixMarked") : null}
      onSubmit={() => send(() => api.endShift({ countedPaisa: counted ?? 0, handedToUserId: handedTo, note: "" }))}>
      <p className="muted">{t("cash.endShiftIntro")}</p>
      <Field label={t("cash.cashCounted")}>
        <MoneyField value={counted} onChange={setCounted} optional autoFocus name="counted" onValidity={marks.validity("counted")} />
      </Field>
      <Field label={t("cash.handedTo")}>
        <select value={handedTo ?? ""} onChange={(e) => setHandedTo(e.target.value === "" ? null : Number(e.target.value))}>
          <option value="">—</option>
          {users.map((u) => <option key={u.id} value={u.id}>{u.name}</option>)}
        </select>
      </Field>
    </FormDialog>
  );
}
