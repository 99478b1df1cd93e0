// The Invoice tab: paper, numbering, counter prices, the tax fields (with
// the gst module), bays, delivery charge, default credit limit (with the
// credit module), the additional text and the bill options. It edits a copy
// of the stored record and saves the whole record; fields it does not show
// go back as they were read. A refusal keeps everything as typed, and the
// changes not yet saved are kept as the user's draft.
import { KeptBoxes } from "../ui/keptBoxes";
import { useQuery, useQueryClient } from "@tanstack/react-query";
import { useEffect, useMemo, useState } from "react";
import { useTranslation } from "react-i18next";
import { MoneyField } from "../format/MoneyField";
import { api } from "../api/commands";
import { ErrorAlert } from "../ui/ErrorAlert";
import { Field } from "../ui/Field";
import { queryKeys } from "../api/queryClient";
import { useAppStatus } from "../shell/status";
import {
  countValue,
  digitsOnly,
  gstRateText,
  invoiceFlags,
  pageSizes,
  readGstRate,
  shownFields,
  type InvoiceSettingsRecord,
} from "./invoiceLogic";
import { selectOnFocus } from "../format/selectOnFocus";
import { useSubmit } from "../ui/useSubmit";
import { useMarkedBoxes } from "../ui/markedBoxes";
import { useKeptSettings, useSettingsChanges } from "./keptSettings";

/** The Invoice tab as typed: the record and the texts of its number boxes. */
type InvoiceForm = InvoiceSettingsRecord & { gstText: string; dockText: string };

const invoiceForm = (record: InvoiceSettingsRecord): InvoiceForm => ({
  ...record, gstText: gstRateText(record.gstRateBp), dockText: String(record.dockStations),
});

export function InvoiceTab() {
  const { t } = useTranslation();
  const client = useQueryClient();
  const status = useAppStatus();
  const stored = useQuery({
    queryKey: queryKeys.invoiceSettings(),
    queryFn: () => api.invoiceSettings(),
  });
  const [form, setForm] = useState<InvoiceSettingsRecord | null>(null);
  const [gstText, setGstText] = useState("");
  const [dockText, setDockText] = useState("");
  // The money fields that do not read; a save waits for the shown ones.
  const { invalid: moneyUnread, validity, clear: clearMoneyMarks } = useMarkedBoxes();
  const [moneyErrors, setMoneyErrors] = useState({ shipping: false, credit: false });
  const start = useMemo(() => (stored.data ? invoiceForm(stored.data) : null), [stored.data]);
  const now = useMemo(() => (form ? { ...form, gstText, dockText } : null), [form, gstText, dockText]);
  const kept = useKeptSettings("invoiceSettings");
  useSettingsChanges(kept, start, now);
  const save = useSubmit({
    mutationFn: (record: InvoiceSettingsRecord) => api.saveInvoiceSettings(record),
    onSuccess: (record) => {
      kept.forget();
      client.setQueryData(queryKeys.invoiceSettings(), record);
      void client.invalidateQueries({ queryKey: queryKeys.posContext() });
    },
  });

  // The working copy follows the stored record: on arrival (with the user's
  // kept changes over it), after a save, after a refetch.
  const { begin } = kept;
  useEffect(() => {
    if (!start) return;
    const { gstText: gst, dockText: dock, ...record } = begin(start);
    setForm(record);
    setGstText(gst);
    setDockText(dock);
    clearMoneyMarks();
    setMoneyErrors({ shipping: false, credit: false });
  }, [start, begin, clearMoneyMarks]);

  if (stored.error) return <ErrorAlert error={stored.error} />;
  if (!form) return null;
  const shown = shownFields(form, (status?.modules ?? []) as string[]);
  const edit = (patch: Partial<InvoiceSettingsRecord>) => {
    setForm({ ...form, ...patch });
    save.reset();
  };
  const submit = () => {
    const bad = {
      shipping: shown.shipping && moneyUnread.has("shipping"), credit: shown.creditLimit && moneyUnread.has("credit"),
    };
    setMoneyErrors(bad);
    if (bad.shipping || bad.credit) return;
    save.mutate(form);
  };
  const moneyValidity = (field: "shipping" | "credit") => (ok: boolean) => {
    validity(field)(ok);
    if (ok) setMoneyErrors((m) => ({ ...m, [field]: false }));
    save.reset();
  };
  const amountError = (bad: boolean) => (bad ? t("invoiceSettings.amountInvalid") : undefined);

  return (
    <KeptBoxes of={kept.boxes}><section data-testid="invoice-tab">
      <h2>{t("invoiceSettings.title")}</h2>
      <form className="two-columns" onSubmit={(e) => { e.preventDefault(); submit(); }}>
        <Field label={t("setup.pageSize")}>
          <select name="pageSize" value={form.pageSize}
            onChange={(e) => edit({ pageSize: e.target.value as InvoiceSettingsRecord["pageSize"] })}>
            {pageSizes.map((size) => <option key={size} value={size}>{t(`setup.pageSizes.${size}`)}</option>)}
          </select>
        </Field>
        <Field label={t("setup.invoicePrefix")}>
          <input name="invoicePrefix" value={form.invoicePrefix}
            onChange={(e) => edit({ invoicePrefix: e.target.value.toUpperCase() })} />
        </Field>
        <Field label={t("invoiceSettings.numberFormat")} hint={t("invoiceSettings.numberFormatHint")}>
          <input name="invoiceNumberFormat" className="mono" value={form.invoiceNumberFormat}
            onChange={(e) => edit({ invoiceNumberFormat: e.target.value })} />
        </Field>
        <Field label={t("invoiceSettings.priceEdit")}>
          <select name="priceEditMode" value={form.priceEditMode} onChange={(e) => edit({ priceEditMode: e.target.value })}>
            <option value="catalog">{t("invoiceSettings.priceCatalog")}</option>
            <option value="editable">{t("invoiceSettings.priceEditable")}</option>
          </select>
        </Field>
        {shown.gst && (
          <>
            <Field label={t("setup.gstRate")}>
              <input name="gstRate" inputMode="decimal" {...selectOnFocus} value={gstText}
                onChange={(e) => {
                  setGstText(e.target.value);
                  edit({ gstRateBp: readGstRate(e.target.value, form.gstRateBp) });
                }} />
            </Field>
            <Field label={t("setup.gstMode")}>
              <select name="gstMode" value={form.gstMode}
                onChange={(e) => edit({ gstMode: e.target.value as InvoiceSettingsRecord["gstMode"] })}>
                <option value="inclusive">{t("setup.gstInclusive")}</option>
                <option value="exclusive">{t("setup.gstExclusive")}</option>
              </select>
            </Field>
            <Field label={t("invoiceSettings.gstFormat")} hint={t("invoiceSettings.gstFormatHint")}>
              <input name="gstInvoiceNumberFormat" className="mono" value={form.gstInvoiceNumberFormat}
                onChange={(e) => edit({ gstInvoiceNumberFormat: e.target.value })} />
            </Field>
          </>
        )}
        <Field label={t("invoiceSettings.dockStations")} hint={t("invoiceSettings.dockStationsHint")}>
          <input name="dockStations" inputMode="numeric" {...selectOnFocus} value={dockText}
            onChange={(e) => {
              const digits = digitsOnly(e.target.value);
              setDockText(digits);
              edit({ dockStations: countValue(digits) });
            }} />
        </Field>
        {shown.shipping && (
          <Field label={t("invoiceSettings.shippingDefault")} error={amountError(moneyErrors.shipping)}>
            <MoneyField name="shippingDefault" value={form.shippingDefaultPaisa}
              onValidity={moneyValidity("shipping")}
              onChange={(value) => edit({ shippingDefaultPaisa: value ?? 0 })} />
          </Field>
        )}
        {shown.creditLimit && (
          <Field label={t("invoiceSettings.creditLimit")} hint={t("invoiceSettings.creditLimitHint")}
            error={amountError(moneyErrors.credit)}>
            <MoneyField name="creditLimit" optional value={form.defaultCreditLimitPaisa}
              onValidity={moneyValidity("credit")}
              onChange={(value) => edit({ defaultCreditLimitPaisa: value })} />
          </Field>
        )}
        {shown.caption && (
          <Field label={t("invoiceSettings.additionalCaption")}>
            <input name="additionalTextCaption" value={form.additionalTextCaption}
              onChange={(e) => edit({ additionalTextCaption: e.target.value })} />
          </Field>
        )}
        <fieldset className="full-width invoice-options">
          <legend>{t("invoiceSettings.options")}</legend>
          {invoiceFlags.map((flag) => (
            <label key={flag} className="check-row">
              <input type="checkbox" name={flag} checked={form[flag]}
                onChange={(e) => {
                  edit({ [flag]: e.target.checked });
                  // A delivery field shown again starts from the stored amount, so it reads as valid.
                  if (flag === "shippingEnabled") {
                    validity("shipping")(true);
                    setMoneyErrors((m) => ({ ...m, shipping: false }));
                  }
                }} />
              <span>{t(`invoiceSettings.flags.${flag}`)}</span>
            </label>
          ))}
        </fieldset>
        <div className="full-width save-row">
          <button type="submit" className="primary" disabled={save.isPending}>{t("common.save")}</button>
          {save.isSuccess && <span className="saved-note" role="status">{t("common.saved")}</span>}
        </div>
        {save.error && (
          <ErrorAlert error={save.error} className="full-width" />
        )}
      </form>
    </section></KeptBoxes>
  );
}
