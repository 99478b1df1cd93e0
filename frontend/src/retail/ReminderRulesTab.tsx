// The rules of the due-for-service list: one card per kind of reminder,
// each editing its own copy and saving it alone. The answer, all rules,
// replaces the cached list and so refreshes every card.
import { useQuery, useQueryClient } from "@tanstack/react-query";
import { useEffect, useState } from "react";
import { useTranslation } from "react-i18next";
import { MoneyField } from "../format/MoneyField";
import type { ReminderRule } from "../generated/bindings";
import { api } from "../api/commands";
import { ErrorAlert } from "../ui/ErrorAlert";
import { Field } from "../ui/Field";
import { queryKeys } from "../api/queryClient";
import { ruleFields, sameRecord, sortedRules, wholeNumber, wholeOrNone } from "./logic";
import { selectOnFocus } from "../format/selectOnFocus";
import { useSubmit } from "../ui/useSubmit";

export function ReminderRulesTab() {
  const { t } = useTranslation();
  const rules = useQuery({ queryKey: queryKeys.reminderRules(), queryFn: () => api.reminderRules() });
  return (
    <section className="retail-panel reminders-tab" data-testid="reminders-tab">
      <p className="note">{t("reminders.hint")}</p>
      <ErrorAlert error={rules.error} />
      {sortedRules(rules.data ?? []).map((rule) => <ReminderRuleCard key={rule.kind} stored={rule} />)}
    </section>
  );
}

function ReminderRuleCard(props: { stored: ReminderRule }) {
  const { t } = useTranslation();
  const client = useQueryClient();
  const [copy, setCopy] = useState(props.stored);
  useEffect(() => setCopy(props.stored), [props.stored]);
  const save = useSubmit({
    mutationFn: (rule: ReminderRule) => api.saveReminderRule(rule),
    onSuccess: (rows) => client.setQueryData(queryKeys.reminderRules(), rows),
  });
  const edit = (patch: Partial<ReminderRule>) => {
    setCopy((c) => ({ ...c, ...patch }));
    save.reset();
  };
  const numberBox = (field: "intervalDays" | "intervalKm" | "minAgeDays") => (
    <Field key={field} label={t(`reminders.${field}`)}>
      <input name={field} inputMode="numeric" {...selectOnFocus} value={copy[field] == null ? "" : String(copy[field])}
        onChange={(e) => edit({ [field]: wholeOrNone(e.target.value) })} />
    </Field>
  );
  return (
    <div className="card" data-testid={`rule-${copy.kind}`}>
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
        <button type="button" className="primary" disabled={sameRecord(copy, props.stored) || save.isPending}
          onClick={() => save.mutate(copy)}>
          {t("common.save")}
        </button>
      </div>
    </div>
  );
}
