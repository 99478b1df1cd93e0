// The regional settings form of the setup wizard and of the settings page.
// It edits a record in memory; saving is the caller's.
import { useState } from "react";
import { useTranslation } from "react-i18next";
import { Field } from "../ui/Field";
import { denominationsText, formatDate, formatDateTime, formatMoney, parseDenominations, timeZoneChoices } from "./format";
import {
  countryPresets, dateFormats, numberFormats, regionForCountry, singleZoneOf, type RegionalSettings,
} from "./region";
import { Check } from "../ui/Check";

/** The sample date of the date-format choices, shown in the pattern's order. */
export function dateExample(pattern: string): string {
  return formatDate("2026-10-09", { ...regionForCountry("OTHER", "UTC"), dateFormat: pattern });
}

/** The preview line: two amounts and one moment in the record being edited. */
export function regionPreview(r: RegionalSettings): string {
  return [formatMoney(123456789, r), formatMoney(125000, r), formatDateTime("2026-10-09T13:05:00.000Z", r)].join(" · ");
}

export function RegionForm(props: {
  value: RegionalSettings;
  onChange: (value: RegionalSettings) => void;
  onCountry?: (code: string) => void;
  /** Choosing a country of one time zone also sets that zone (a new shop's first setting). */
  zoneFollowsCountry?: boolean;
}) {
  const { t } = useTranslation();
  const r = props.value;
  const [zones] = useState(() => timeZoneChoices(r));
  const [notes, setNotes] = useState(() => denominationsText(r));
  const [notesError, setNotesError] = useState(false);
  const set = (patch: Partial<RegionalSettings>) => props.onChange({ ...r, ...patch });

  const chooseCountry = (code: string) => {
    const next = regionForCountry(code, (props.zoneFollowsCountry ? singleZoneOf(code) : null) ?? r.timezone);
    props.onChange(next);
    setNotes(denominationsText(next));
    setNotesError(false);
    props.onCountry?.(code);
  };

  const changeNotes = (text: string) => {
    setNotes(text);
    const parsed = parseDenominations(text, r);
    setNotesError(parsed === null);
    if (parsed) set({ cashDenominations: parsed });
  };

  return (
    <div className="region-form">
      <div className="form-row">
        <Field label={t("region.country")} hint={t("region.countryHint")}>
          <select value={countryPresets.some((p) => p.code === r.countryCode) ? r.countryCode : "OTHER"}
            onChange={(e) => chooseCountry(e.target.value)}>
            {countryPresets.map((p) => (
              <option key={p.code} value={p.code}>{p.code === "OTHER" ? t("region.otherCountry") : p.name}</option>
            ))}
          </select>
        </Field>
        <Field label={t("region.timezone")} hint={t("region.timezoneHint")}>
          <select value={r.timezone} onChange={(e) => set({ timezone: e.target.value })}>
            {(zones.includes(r.timezone) ? zones : [...zones, r.timezone].sort()).map((z) => (
              <option key={z} value={z}>{z}</option>
            ))}
          </select>
        </Field>
      </div>

      <fieldset>
        <legend>{t("region.currency")}</legend>
        <div className="form-row">
          <Field label={t("region.currencyCode")}>
            <input value={r.currencyCode} maxLength={3}
              onChange={(e) => set({ currencyCode: e.target.value.replace(/[^A-Za-z]/g, "").slice(0, 3).toUpperCase() })} />
          </Field>
          <Field label={t("region.currencySymbol")}>
            <input value={r.currencySymbol} maxLength={8}
              onChange={(e) => set({ currencySymbol: [...e.target.value].slice(0, 8).join("") })} />
          </Field>
          <Field label={t("region.symbolPosition")}>
            <select value={r.symbolAfter ? "after" : "before"} onChange={(e) => set({ symbolAfter: e.target.value === "after" })}>
              <option value="before">{t("region.symbolBefore")}</option>
              <option value="after">{t("region.symbolAfter")}</option>
            </select>
          </Field>
          <Field label={t("region.decimals")}>
            <select value={String(r.moneyDecimals)} onChange={(e) => set({ moneyDecimals: Number(e.target.value) })}>
              <option value="2">{t("region.decimals2")}</option>
              <option value="0">{t("region.decimals0")}</option>
            </select>
          </Field>
        </div>
        <Check checked={r.symbolSpace} onChange={(on) => set({ symbolSpace: on })} label={t("region.symbolSpace")} />
        <div className="form-row">
          <Field label={t("region.numberFormat")}>
            <select value={r.numberFormat} onChange={(e) => set({ numberFormat: e.target.value })}>
              {numberFormats.map((f) => <option key={f.id} value={f.id}>{f.label}</option>)}
            </select>
          </Field>
          <Field label={t("region.dateFormat")}>
            <select value={r.dateFormat} onChange={(e) => set({ dateFormat: e.target.value })}>
              {dateFormats.map((f) => <option key={f} value={f}>{`${f} (${dateExample(f)})`}</option>)}
            </select>
          </Field>
        </div>
        <p className="preview"><strong>{t("region.preview")}</strong> {regionPreview(r)}</p>
        <p className="note">{t("region.minorUnitsNote")}</p>
      </fieldset>

      <fieldset>
        <legend>{t("region.taxAndIds")}</legend>
        <div className="form-row">
          <Field label={t("region.taxName")}>
            <input value={r.taxName} maxLength={20} onChange={(e) => set({ taxName: e.target.value })} />
          </Field>
          <Field label={t("region.taxInvoiceTitle")}>
            <input value={r.taxInvoiceTitle} maxLength={40} onChange={(e) => set({ taxInvoiceTitle: e.target.value })} />
          </Field>
          <Field label={t("region.idDocLabel")}>
            <input value={r.idDocLabel} maxLength={30} onChange={(e) => set({ idDocLabel: e.target.value })} />
          </Field>
          <Field label={t("region.taxIdLabel")}>
            <input value={r.taxIdLabel} maxLength={30} onChange={(e) => set({ taxIdLabel: e.target.value })} />
          </Field>
          <Field label={t("region.taxRegLabel")}>
            <input value={r.taxRegLabel} maxLength={30} onChange={(e) => set({ taxRegLabel: e.target.value })} />
          </Field>
        </div>
      </fieldset>

      <Field label={t("region.notes")} hint={t("region.notesHint")}
        error={notesError ? t("errors.denominationList") : undefined}>
        <textarea value={notes} rows={2} onChange={(e) => changeNotes(e.target.value)} />
      </Field>
    </div>
  );
}
