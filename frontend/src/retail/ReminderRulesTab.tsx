// The rules of the due-for-service list: one card per kind of reminder,
// each editing its own copy and saving it alone. The answer, all rules,
// replaces the cached list and so refreshes every card; the changes of the
// other cards stay over it. Changes not yet saved are kept as the user's draft.
import { KeptBoxes } from "../ui/keptBoxes";
import { useQuery, useQueryClient } from "@tanstack/react-query";
import { useMemo, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import { MoneyField } from "../format/MoneyField";
import type { ReminderRule } from "../generated/bindings";
import { api } from "../api/commands";
import { BlockedReason } from "../ui/Dialog";
import { ErrorAlert } from "../ui/ErrorAlert";
import { useInvalidFields } from "../ui/useInvalidFields";
import { Field } from "../ui/Field";
import { queryKeys } from "../api/queryClient";
import { ruleFields, sameRecord, sortedRules, wholeNumber, wholeOrNone } from "./logic";
import { selectOnFocus } from "../format/selectOnFocus";
import { useSubmit } from "../ui/useSubmit";
import { isRecord } from "../ui/keptDrafts";
import { useKeptSettings, useSettingsChanges, withChanges } from "../settings/keptSettings";

type RuleEdits = Record<string, Partial<ReminderRule>>;

export function ReminderRulesTab() {
  const { t } = useTranslation();
  const rules = useQuery({ queryKey: queryKeys.reminderRules(), queryFn: () => api.reminderRules() });
  const kept = useKeptSettings("reminderRules");
  // Each card's changes over its stored rule, by kind (read back field by field where it shows).
  const [edits, setEdits] = useState<RuleEdits>(() => {
    const found: RuleEdits = {};
    for (const [kind, rule] of Object.entries(kept.found?.changes ?? {})) if (isRecord(rule)) found[kind] = rule;
    return found;
  });
  const sorted = useMemo(() => sortedRules(rules.data ?? []), [rules.data]);
  const start = useMemo(() => (rules.data ? Object.fromEntries(sorted.map((r) => [r.kind, r])) : null), [rules.data, sorted]);
  const now = useMemo(
    () => (start ? Object.fromEntries(sorted.map((r) => [r.kind, { ...withChanges(r, edits[r.kind] ?? {}), kind: r.kind }])) : null),
    [start, sorted, edits]);
  useSettingsChanges(kept, start, now);
  return (
    <KeptBoxes of={kept.boxes}><section className="retail-panel reminders-tab" data-testid="reminders-tab">
      <p className="note">{t("reminders.hint")}</p>
      <ErrorAlert error={rules.error} />
      {sorted.map((rule) => (
        <ReminderRuleCard key={rule.kind} stored={rule} copy={now?.[rule.kind] ?? rule}
          onEdit={(patch) => setEdits((e) => ({ ...e, [rule.kind]: { ...e[rule.kind], ...patch } }))}
          onSaved={() => setEdits(({ [rule.kind]: _saved, ...rest }) => rest)} />
      ))}
    </section></KeptBoxes>
  );
}

function ReminderRuleCard(props: {
  stored: ReminderRule;
  copy: ReminderRule;
  onEdit: (patch: Partial<ReminderRule>) => void;
  onSaved: () => void;
}) {
  const { t } = useTranslation();
  const client = useQueryClient();
  const { copy } = props;
  const save = useSubmit({
    mutationFn: (rule: ReminderRule) => api.saveReminderRule(rule),
    onSuccess: (rows) => {
      props.onSaved();
      client.setQueryData(queryKeys.reminderRules(), rows);
    },
  });
  const edit = (patch: Partial<ReminderRule>) => {
    props.onEdit(patch);
    save.reset();
  };
  const numberBox = (field: "intervalDays" | "intervalKm" | "minAgeDays") => (
    <Field key={field} label={t(`reminders.${field}`)}>
      <input name={field} inputMode="numeric" {...selectOnFocus} value={copy[field] == null ? "" : String(copy[field])}
        onChange={(e) => edit({ [field]: wholeOrNone(e.target.value) })} />
    </Field>
  );
  // A box that does not read holds this rule's save: its last good value is not what it shows.
  const card = useRef<HTMLDivElement>(null);
  const held = useInvalidFields(card).reason;
  return (
    <div className="card" data-testid={`rule-${copy.kind}`} ref={card}>
      <label className="check strong">
        <input type="checkbox" checked={copy.isEnabled} onChange={(e) => edit({ isEnabled: e.target.checked })} />
        {t(`due.kinds.${copy.kind}`)}
      </label>
      <p className="note">{t(`reminders.about.${copy.kind}`)}</p>
      <div className="form-grid">
        <Field label={t("reminders.daysBefore")}>
          <input name="daysBefore" inputMode="numeric" {...selectOnFocus} value={String(copy.daysBefore)}
            onChange={(e) => edit({ daysBefore: wholeNumber(e.target.value) })} />
        </Field>
        {ruleFields(copy.kind).map((field) => field === "thresholdPaisa" ? (
          <Field key={field} label={t("reminders.thresholdPaisa")}>
            <MoneyField name={field} optional value={copy.thresholdPaisa ?? null} onChange={(v) => edit({ thresholdPaisa: v })} />
          </Field>
        ) : numberBox(field))}
      </div>
      <ErrorAlert error={save.error} />
      <div className="save-row">
        <BlockedReason reason={held} />
        <button type="button" className="primary" disabled={sameRecord(copy, props.stored) || save.isPending || held !== null}
          onClick={() => save.mutate(copy)}>
          {t("common.save")}
        </button>
      </div>
    </div>
  );
}
