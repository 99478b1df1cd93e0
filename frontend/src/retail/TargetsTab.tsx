// Monthly sales targets per sales person for one year: twelve money boxes
// per person against what each sold, saved one person at a time. Changes
// not yet saved stay when the year is switched and are kept as the user's
// draft; the tab opens again on the year they were typed for.
import { KeptBoxes } from "../ui/keptBoxes";
import { useQuery, useQueryClient } from "@tanstack/react-query";
import { useEffect, useMemo, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import { formatMoney } from "../format/format";
import { MoneyField } from "../format/MoneyField";
import type { TargetRow } from "../generated/bindings";
import { api } from "../api/commands";
import { BlockedReason } from "../ui/Dialog";
import { ErrorAlert } from "../ui/ErrorAlert";
import { useInvalidFields } from "../ui/useInvalidFields";
import { queryKeys } from "../api/queryClient";
import { readTargetEdits, sameRecord, targetKey, targetKeyYear, targetMark, yearChoices } from "./logic";
import { useSubmit } from "../ui/useSubmit";
import { useKeptDraft } from "../ui/keptDrafts";
import { useDiscardGuard } from "../ui/discardGuard";

type Edits = Record<string, number[]>;

const months = ["jan", "feb", "mar", "apr", "may", "jun", "jul", "aug", "sep", "oct", "nov", "dec"] as const;

export function TargetsTab() {
  const { t } = useTranslation();
  const draft = useKeptDraft("salesTargets", readTargetEdits);
  const [edits, setEdits] = useState<Edits>(() => draft.found ?? {});
  const [year, setYear] = useState(() => {
    const first = Object.keys(draft.found ?? {})[0];
    return first ? targetKeyYear(first) : new Date().getFullYear();
  });
  const list = useQuery({ queryKey: queryKeys.targets(year), queryFn: () => api.salesTargets(year) });
  // Changes of this year for a person no longer listed, or equal to what is stored, are no changes.
  useEffect(() => {
    if (!list.data) return;
    const stored = new Map(list.data.map((row) => [targetKey(year, row.staffId), row.targetsPaisa]));
    setEdits((all) => {
      const left = Object.fromEntries(Object.entries(all).filter(([key, values]) => {
        if (targetKeyYear(key) !== year) return true;
        const held = stored.get(key);
        return held !== undefined && !sameRecord({ v: values }, { v: held });
      }));
      return Object.keys(left).length === Object.keys(all).length ? all : left;
    });
  }, [list.data, year]);
  const changed = Object.keys(edits).length > 0;
  const { keep, forget } = draft;
  useEffect(() => {
    if (changed) keep(edits);
    else forget();
  }, [changed, edits, keep, forget]);
  useDiscardGuard(changed, forget);
  const setRow = useMemo(() => (key: string, values: number[] | null) => setEdits(({ [key]: _old, ...rest }) => (
    values === null ? rest : { ...rest, [key]: values })), []);
  return (
    <KeptBoxes of={{ texts: draft.texts, back: draft.found !== null }}><section className="retail-panel targets-tab" data-testid="targets-tab">
      <div className="tool-row">
        <p className="note grow">{t("targets.hint")}</p>
        <label className="inline-field">
          <span>{t("targets.year")}</span>
          <select value={year} onChange={(e) => setYear(Number(e.target.value))}>
            {yearChoices(year).map((y) => <option key={y} value={y}>{y}</option>)}
          </select>
        </label>
      </div>
      <ErrorAlert error={list.error} />
      {list.data && list.data.length === 0 && <p className="note">{t("targets.noStaff")}</p>}
      {(list.data ?? []).map((row) => {
        const key = targetKey(year, row.staffId);
        return (
          <TargetRowEditor key={key} stored={row} year={year} targets={edits[key] ?? row.targetsPaisa}
            onChange={(values) => setRow(key, sameRecord({ v: values }, { v: row.targetsPaisa }) ? null : values)}
            onSaved={() => setRow(key, null)} />
        );
      })}
    </section></KeptBoxes>
  );
}

function TargetRowEditor(props: {
  stored: TargetRow;
  year: number;
  /** The targets as typed. */
  targets: number[];
  onChange: (targets: number[]) => void;
  onSaved: () => void;
}) {
  const { t } = useTranslation();
  const client = useQueryClient();
  const { targets } = props;
  const save = useSubmit({
    mutationFn: (values: number[]) => api.saveSalesTargets(props.stored.staffId, props.year, values),
    onSuccess: (rows) => {
      props.onSaved();
      client.setQueryData(queryKeys.targets(props.year), rows);
    },
  });
  const unchanged = sameRecord({ v: targets }, { v: props.stored.targetsPaisa });
  // A month whose box does not read holds this person's save: its last good target is not what it shows.
  const card = useRef<HTMLDivElement>(null);
  const held = useInvalidFields(card).reason;
  const [unread, setUnreadMonths] = useState<ReadonlySet<number>>(() => new Set());
  const setUnread = (month: number, on: boolean) => setUnreadMonths((all) => {
    if (all.has(month) === on) return all;
    const next = new Set(all);
    if (on) next.add(month);
    else next.delete(month);
    return next;
  });
  return (
    <div className="card" data-testid="target-row" ref={card}>
      <div className="card-head">
        <h3>{props.stored.staff}</h3>
        <BlockedReason reason={held} />
        <button type="button" className="primary" disabled={unchanged || save.isPending || held !== null}
          onClick={() => save.mutate(targets)}>
          {t("common.save")}
        </button>
      </div>
      <table className="table compact">
        <thead>
          <tr>
            <th />
            {months.map((m) => <th key={m}>{t(`targets.months.${m}`)}</th>)}
          </tr>
        </thead>
        <tbody>
          <tr>
            <th>{t("targets.target")}</th>
            {months.map((m, i) => (
              <td key={m}>
                <MoneyField optional aria-label={t("targets.targetFor", { month: t(`targets.months.${m}`) })}
                  value={targets[i] === 0 ? null : targets[i]} onValidity={(ok) => setUnread(i, !ok)}
                  onChange={(v) => {
                    props.onChange(targets.map((x, j) => (j === i ? (v ?? 0) : x)));
                    save.reset();
                  }} />
              </td>
            ))}
          </tr>
          <tr>
            <th>{t("targets.sold")}</th>
            {months.map((m, i) => {
              const sold = props.stored.achievedPaisa[i] ?? 0;
              // Reached or short is judged against the target shown: none while its box does not read.
              const mark = unread.has(i) ? "none" : targetMark(sold, targets[i]);
              return (
                <td key={m} className={mark === "none" ? "num" : `num target-${mark}`}>{sold === 0 ? "" : formatMoney(sold)}</td>
              );
            })}
          </tr>
        </tbody>
      </table>
      <ErrorAlert error={save.error} />
    </div>
  );
}
