// Monthly sales targets per sales person for one year: twelve money boxes
// per person against what each sold, saved one person at a time.
import { useQuery, useQueryClient } from "@tanstack/react-query";
import { useEffect, useState } from "react";
import { useTranslation } from "react-i18next";
import { formatMoney } from "../format/format";
import { MoneyField } from "../format/MoneyField";
import type { TargetRow } from "../generated/bindings";
import { api } from "../api/commands";
import { ErrorAlert } from "../ui/ErrorAlert";
import { queryKeys } from "../api/queryClient";
import { sameRecord, targetMark, yearChoices } from "./logic";
import { useSubmit } from "../ui/useSubmit";

const months = ["jan", "feb", "mar", "apr", "may", "jun", "jul", "aug", "sep", "oct", "nov", "dec"] as const;

export function TargetsTab() {
  const { t } = useTranslation();
  const [year, setYear] = useState(() => new Date().getFullYear());
  const list = useQuery({ queryKey: queryKeys.targets(year), queryFn: () => api.salesTargets(year) });
  return (
    <section className="retail-panel targets-tab" data-testid="targets-tab">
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
      {(list.data ?? []).map((row) => <TargetRowEditor key={row.staffId} stored={row} year={year} />)}
    </section>
  );
}

function TargetRowEditor(props: { stored: TargetRow; year: number }) {
  const { t } = useTranslation();
  const client = useQueryClient();
  const [targets, setTargets] = useState(props.stored.targetsPaisa);
  useEffect(() => setTargets(props.stored.targetsPaisa), [props.stored.targetsPaisa]);
  const save = useSubmit({
    mutationFn: (values: number[]) => api.saveSalesTargets(props.stored.staffId, props.year, values),
    onSuccess: (rows) => client.setQueryData(queryKeys.targets(props.year), rows),
  });
  const unchanged = sameRecord({ v: targets }, { v: props.stored.targetsPaisa });
  return (
    <div className="card" data-testid="target-row">
      <div className="card-head">
        <h3>{props.stored.staff}</h3>
        <button type="button" className="primary" disabled={unchanged || save.isPending} onClick={() => save.mutate(targets)}>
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
                  value={targets[i] === 0 ? null : targets[i]}
                  onChange={(v) => {
                    setTargets((ts) => ts.map((x, j) => (j === i ? (v ?? 0) : x)));
                    save.reset();
                  }} />
              </td>
            ))}
          </tr>
          <tr>
            <th>{t("targets.sold")}</th>
            {months.map((m, i) => {
              const sold = props.stored.achievedPaisa[i] ?? 0;
              const mark = targetMark(sold, targets[i]);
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
