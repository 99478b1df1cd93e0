// The units tab: the units of measure with their one-line form, and the
// fixed conversions between them with theirs. Every answer is the whole new
// list, which replaces the cached one. Each line keeps what was typed as its
// user's draft while it holds changes, so that a lock or a reload finds it
// as it was left (a conversion only while the one it edits is still there).
import { useQuery, useQueryClient } from "@tanstack/react-query";
import { useEffect, useState } from "react";
import { useTranslation } from "react-i18next";
import { formatQty } from "../format/format";
import type { ConversionRow, UnitRow } from "../generated/bindings";
import { api } from "../api/commands";
import { ErrorAlert } from "../ui/ErrorAlert";
import { Field } from "../ui/Field";
import { queryKeys } from "../api/queryClient";
import { DeletionDialog } from "../ui/DeletionDialog";
import { useCanEditCatalogue } from "./access";
import { conversionText, factorMilli } from "./logic";
import { Check } from "../ui/Check";
import { selectOnFocus } from "../format/selectOnFocus";
import { useSubmit } from "../ui/useSubmit";
import { ActiveToggle } from "../ui/ActiveToggle";
import { formChanged } from "../ui/discardGuard";
import { useKeptDraft } from "../ui/keptDrafts";
import {
  CONVERSION_FORM, fitConversionDraft, readConversionDraft, readUnitDraft, UNIT_FORM, type ConversionLine, type UnitLine,
} from "./catalogueDrafts";

type UnitDraft = UnitLine;
type ConversionDraft = ConversionLine;

const emptyUnit: UnitDraft = { id: null, code: "", name: "", isFractional: false, isActive: true };
const emptyConversion: ConversionDraft = { id: null, fromUnitId: null, toUnitId: null, factor: "" };

export function UnitsTab() {
  const { t } = useTranslation();
  const client = useQueryClient();
  const canEdit = useCanEditCatalogue();
  const keptUnit = useKeptDraft(UNIT_FORM, readUnitDraft);
  const keptConv = useKeptDraft(CONVERSION_FORM, readConversionDraft);
  const [unitStart, setUnitStart] = useState<UnitDraft>(() => (canEdit && keptUnit.found?.start) || emptyUnit);
  const [unit, setUnit] = useState<UnitDraft>(() => (canEdit && keptUnit.found?.typed) || emptyUnit);
  const [convStart, setConvStart] = useState<ConversionDraft>(emptyConversion);
  const [conv, setConv] = useState<ConversionDraft>(emptyConversion);
  const [deleting, setDeleting] = useState<ConversionRow | null>(null);
  const units = useQuery({ queryKey: queryKeys.units(), queryFn: () => api.listAllUnits() });
  const conversions = useQuery({ queryKey: queryKeys.unitConversions(), queryFn: () => api.listUnitConversions() });
  const openUnit = (u: UnitDraft) => {
    setUnitStart(u);
    setUnit(u);
  };
  const openConv = (c: ConversionDraft) => {
    setConvStart(c);
    setConv(c);
  };
  const unitChanged = formChanged(unitStart, unit);
  useEffect(() => {
    if (unitChanged) keptUnit.keep({ start: unitStart, typed: unit });
    else keptUnit.forget();
  }, [keptUnit, unitChanged, unitStart, unit]);
  // The kept conversion waits for both lists: the conversion it edits or a unit it names may have gone.
  const [convWaiting, setConvWaiting] = useState(() => (canEdit ? keptConv.found : null));
  useEffect(() => {
    if (!convWaiting || !units.data || !conversions.data) return;
    setConvWaiting(null);
    const fitted = fitConversionDraft(convWaiting, units.data.filter((u) => u.isActive).map((u) => u.id),
      conversions.data.map((c) => c.id));
    if (fitted) {
      setConvStart(fitted.start);
      setConv(fitted.typed);
    }
  }, [convWaiting, units.data, conversions.data]);
  const convChanged = formChanged(convStart, conv);
  useEffect(() => {
    if (convWaiting) return;
    if (convChanged) keptConv.keep({ start: convStart, typed: conv });
    else keptConv.forget();
  }, [keptConv, convWaiting, convChanged, convStart, conv]);

  const unitsStored = (rows: UnitRow[]) => {
    client.setQueryData(queryKeys.units(), rows);
    void client.invalidateQueries({ queryKey: queryKeys.productLookups() });
  };
  const conversionsStored = (rows: ConversionRow[]) => {
    client.setQueryData(queryKeys.unitConversions(), rows);
    void client.invalidateQueries({ queryKey: ["productUnits"] });
  };
  const saveUnit = useSubmit({
    mutationFn: ({ draft: d }: { draft: UnitDraft; fromForm: boolean }) =>
      api.saveUnit(d.id, { code: d.code.trim(), name: d.name.trim(), isFractional: d.isFractional, isActive: d.isActive }),
    onSuccess: (rows, v) => {
      unitsStored(rows);
      // The switch of a row leaves the form as it is; the form's own save empties it.
      if (v.fromForm) openUnit(emptyUnit);
    },
  });
  const saveConversion = useSubmit({
    mutationFn: (d: { id: number | null; fromUnitId: number; toUnitId: number; factorMilli: number }) =>
      api.saveUnitConversion(d.id, { fromUnitId: d.fromUnitId, toUnitId: d.toUnitId, factorMilli: d.factorMilli }),
    onSuccess: (rows) => {
      conversionsStored(rows);
      openConv(emptyConversion);
    },
  });
  const removeConversion = useSubmit({
    mutationFn: (v: { id: number; reason: string }) => api.deleteUnitConversion(v.id, v.reason),
    onSuccess: conversionsStored,
  });

  const unitReady = unit.code.trim() !== "" && unit.name.trim() !== "" && !saveUnit.isPending;
  const factor = factorMilli(conv.factor);
  const factorBad = conv.factor.trim() !== "" && factor === null;
  const convReady = conv.fromUnitId !== null && conv.toUnitId !== null && factor !== null && !saveConversion.isPending;
  const activeUnits = (units.data ?? []).filter((u) => u.isActive);
  const failure = saveUnit.error ?? saveConversion.error ?? removeConversion.error ?? units.error ?? conversions.error;
  const editUnit = (patch: Partial<UnitDraft>) => {
    setUnit((u) => ({ ...u, ...patch }));
    saveUnit.reset();
  };
  const editConv = (patch: Partial<ConversionDraft>) => {
    setConv((c) => ({ ...c, ...patch }));
    saveConversion.reset();
  };
  const unitChoice = (value: number | null, label: string, onPick: (id: number | null) => void) => (
    <Field label={label}>
      <select value={value ?? ""} onChange={(e) => onPick(e.target.value === "" ? null : Number(e.target.value))}>
        <option value="">{t("units.choose")}</option>
        {activeUnits.map((u) => <option key={u.id} value={u.id}>{u.code}</option>)}
      </select>
    </Field>
  );

  return (
    <div className="catalogue-tab units-tab" data-testid="units-tab">
      <ErrorAlert error={failure} />
      <section>
        <h2>{t("units.title")}</h2>
        <p className="note">{t("units.intro")}</p>
        {canEdit && (
          <form className="add-line" data-testid="unit-form"
            onSubmit={(e) => { e.preventDefault(); if (unitReady) saveUnit.mutate({ draft: unit, fromForm: true }); }}>
            <Field label={t("units.code")}>
              <input name="code" maxLength={12} value={unit.code} onChange={(e) => editUnit({ code: e.target.value })} />
            </Field>
            <Field label={t("units.name")}>
              <input name="name" maxLength={40} value={unit.name} onChange={(e) => editUnit({ name: e.target.value })} />
            </Field>
            <Check name="isFractional" checked={unit.isFractional} onChange={(on) => editUnit({ isFractional: on })} label={t("units.fractional")} />
            <button type="submit" className="primary" disabled={!unitReady}>
              {unit.id === null ? t("units.add") : t("common.save")}
            </button>
            {unit.id !== null && (
              <button type="button" onClick={() => { openUnit(emptyUnit); saveUnit.reset(); }}>{t("common.cancel")}</button>
            )}
          </form>
        )}
        {units.data && (
          <table className="table">
            <thead>
              <tr>
                <th>{t("units.code")}</th>
                <th>{t("units.name")}</th>
                <th>{t("units.fractional")}</th>
                <th>{t("units.products")}</th>
                {canEdit && <th />}
              </tr>
            </thead>
            <tbody>
              {units.data.map((u) => (
                <tr key={u.id} className={u.isActive ? undefined : "muted"} data-testid="unit-row">
                  <td className="mono">{u.code}</td>
                  <td>{u.name}</td>
                  <td>{u.isFractional ? t("common.yes") : t("common.no")}</td>
                  <td>{u.products}</td>
                  {canEdit && (
                    <td className="row-actions">
                      <button type="button" onClick={() => {
                        openUnit({ id: u.id, code: u.code, name: u.name, isFractional: u.isFractional, isActive: u.isActive });
                        saveUnit.reset();
                      }}>{t("common.edit")}</button>
                      <ActiveToggle active={u.isActive} disabled={saveUnit.isPending}
                        onToggle={() => saveUnit.mutate({
                          draft: { id: u.id, code: u.code, name: u.name, isFractional: u.isFractional, isActive: !u.isActive },
                          fromForm: false,
                        })} />
                    </td>
                  )}
                </tr>
              ))}
            </tbody>
          </table>
        )}
      </section>
      <section>
        <h2>{t("units.conversionsTitle")}</h2>
        <p className="note">{t("units.conversionsIntro")}</p>
        {canEdit && (
          <form className="add-line" data-testid="conversion-form"
            onSubmit={(e) => {
              e.preventDefault();
              if (convReady && conv.fromUnitId !== null && conv.toUnitId !== null && factor !== null) {
                saveConversion.mutate({ id: conv.id, fromUnitId: conv.fromUnitId, toUnitId: conv.toUnitId, factorMilli: factor });
              }
            }}>
            <span className="equation">1</span>
            {unitChoice(conv.fromUnitId, t("units.from"), (id) => editConv({ fromUnitId: id }))}
            <span className="equation">=</span>
            <Field label={t("units.howMany")}>
              <input name="factor" inputMode="decimal" {...selectOnFocus}
                value={conv.factor} aria-invalid={factorBad || undefined}
                className={factorBad ? "invalid" : undefined} onChange={(e) => editConv({ factor: e.target.value })} />
            </Field>
            {unitChoice(conv.toUnitId, t("units.to"), (id) => editConv({ toUnitId: id }))}
            <button type="submit" className="primary" disabled={!convReady}>
              {conv.id === null ? t("units.addConversion") : t("common.save")}
            </button>
            {conv.id !== null && (
              <button type="button" onClick={() => { openConv(emptyConversion); saveConversion.reset(); }}>{t("common.cancel")}</button>
            )}
          </form>
        )}
        {conversions.data && (
          <ul className="conversion-list">
            {conversions.data.map((c) => (
              <li key={c.id} data-testid="conversion-row">
                <span>{conversionText(c.fromCode, c.factorMilli, c.toCode)}</span>
                {canEdit && (
                  <span className="row-actions">
                    <button type="button" onClick={() => {
                      openConv({ id: c.id, fromUnitId: c.fromUnitId, toUnitId: c.toUnitId, factor: formatQty(c.factorMilli) });
                      saveConversion.reset();
                    }}>{t("common.edit")}</button>
                    <button type="button" className="danger" onClick={() => setDeleting(c)}>{t("common.delete")}</button>
                  </span>
                )}
              </li>
            ))}
          </ul>
        )}
      </section>
      {deleting && (
        <DeletionDialog deletion="unit_conversion" id={deleting.id} title={t("units.deleteTitle", { what: conversionText(deleting.fromCode, deleting.factorMilli, deleting.toCode) })}
          confirmLabel={t("common.delete")}
          onConfirm={(reason) => removeConversion.mutateAsync({ id: deleting.id, reason })} onClose={() => setDeleting(null)} />
      )}
    </div>
  );
}
