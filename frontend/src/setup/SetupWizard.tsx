// The first-run setup wizard: seven steps collecting the region, the shop,
// the business type and its features, the owner's account, the invoice
// basics and the starting data, sent in one `complete_setup`. It ends on the
// owner's recovery code.
import { useEffect, useState, type ReactNode } from "react";
import { useQuery } from "@tanstack/react-query";
import { useTranslation } from "react-i18next";
import { applyRegion } from "../format/region";
import { RegionForm } from "../format/RegionForm";
import type { SetupResult } from "../generated/bindings";
import type { AppStatus } from "../shell/appStatus";
import { api } from "../api/commands";
import { ErrorAlert } from "../ui/ErrorAlert";
import { Field } from "../ui/Field";
import { LOGO_TYPES, readImageFile } from "../ui/imageFile";
import { queryKeys } from "../api/queryClient";
import { cleanSecret } from "../ui/secretRule";
import { IndustryPicker } from "./IndustryPicker";
import {
  buildSetupInput,
  chooseIndustry,
  initialSetupForm,
  invoiceNumberExample,
  presetPaymentText,
  presetRateText,
  setupSteps,
  validateSetupStep,
  type SetupForm,
  type StepErrors,
} from "./logic";
import { LayoutPreview, ModuleToggles } from "./ModuleToggles";
import { RecoveryCodeScreen } from "./RecoveryCodeScreen";
import "./setup.css";
import { selectOnFocus } from "../format/selectOnFocus";
import { useSubmit } from "../ui/useSubmit";
import { westernDigits } from "../format/digits";

const heardFromValues = ["facebook", "youtube", "google", "whatsapp", "friend", "dealer", "other"];
const teamSizeValues = ["1", "2", "3-5", "6+"];

/** The first-run setup wizard, shown while setup is not complete. */
export function SetupWizard(_props: { status: AppStatus }) {
  const { t } = useTranslation();
  const [form, setForm] = useState<SetupForm>(() => initialSetupForm());
  const [stepIndex, setStepIndex] = useState(0);
  const [errors, setErrors] = useState<StepErrors>({});
  const [result, setResult] = useState<SetupResult | null>(null);
  const catalog = useQuery({ queryKey: queryKeys.industryCatalog(), queryFn: () => api.industryCatalog() });
  const finish = useSubmit({
    mutationFn: () => api.completeSetup(buildSetupInput(form)),
    onSuccess: setResult,
  });

  // While the wizard is shown, the record being edited is the active one, so
  // the tax words and amounts follow it.
  applyRegion(form.region);

  const step = setupSteps[stepIndex];
  const update = (patch: Partial<SetupForm>) => setForm((f) => ({ ...f, ...patch }));

  if (result) return <RecoveryCodeScreen result={result} />;

  const next = () => {
    if (finish.isPending) return;
    const found = validateSetupStep(step, form);
    setErrors(found);
    if (Object.keys(found).length > 0) return;
    if (step === "data") finish.mutate();
    else setStepIndex(stepIndex + 1);
  };
  const back = () => {
    if (stepIndex > 0 && !finish.isPending) {
      setErrors({});
      setStepIndex(stepIndex - 1);
    }
  };
  const err = (field: string) => (errors[field] ? t(errors[field] as string) : undefined);
  const card = catalog.data?.industries.find((c) => c.id === form.industry);
  const industryName = card ? t(`industries.${card.id}.name`) : "";

  let content: ReactNode = null;
  if (step === "region") {
    content = (
      <>
        <p>{t("region.stepIntro")}</p>
        <RegionForm value={form.region} onChange={(region) => update({ region })} zoneFollowsCountry
          onCountry={(code) => update({ paymentMethods: presetPaymentText(code), gstRate: presetRateText(code) })} />
        <Field label={t("region.paymentMethods")} hint={t("region.paymentMethodsSetupHint")}>
          <input value={form.paymentMethods} data-testid="payment-methods"
            onChange={(e) => update({ paymentMethods: e.target.value })} />
        </Field>
      </>
    );
  } else if (step === "shop") {
    content = <ShopStep form={form} update={update} err={err} />;
  } else if (step === "business") {
    content = catalog.isError ? (
      <ErrorAlert error={catalog.error} />
    ) : (
      <IndustryPicker cards={catalog.data?.industries ?? []} value={form.industry} error={errors.industry}
        onChoose={(c) => {
          setErrors({});
          setForm((f) => chooseIndustry(f, c));
        }} />
    );
  } else if (step === "modules") {
    const table = catalog.data?.modules ?? [];
    content = (
      <>
        <p>{t("setup.modulesIntro", { industry: industryName })}</p>
        <ModuleToggles table={table} offered={table.map((m) => m.id).filter((id) => id !== "gst" && id !== "credit")}
          value={form.modules} onChange={(modules) => update({ modules })} />
        <LayoutPreview modules={form.modules} />
      </>
    );
  } else if (step === "admin") {
    content = <AdminStep form={form} update={update} err={err} />;
  } else if (step === "invoice") {
    content = <InvoiceStep form={form} update={update} err={err} />;
  } else {
    const services = form.modules.includes("services");
    const lists: [string, string[]][] = card
      ? [
          ["setup.defaultsCategories", card.categoryNames],
          ["setup.defaultsServices", services ? card.serviceNames : []],
          ["setup.defaultsPackages", form.modules.includes("wash_packages") ? card.packageNames : []],
          ["setup.defaultsFree", services ? card.freeServices : []],
        ]
      : [];
    content = (
      <>
        <p>{t("setup.dataIntro", { industry: industryName })}</p>
        <label className="check-row">
          <input type="radio" name="startingData" checked={form.startingData} onChange={() => update({ startingData: true })} />
          {t("setup.useDefaults")}
        </label>
        <label className="check-row">
          <input type="radio" name="startingData" checked={!form.startingData} onChange={() => update({ startingData: false })} />
          {t("setup.startEmpty")}
        </label>
        {form.startingData && (
          <div className="defaults-box">
            {lists.filter(([, names]) => names.length > 0).map(([key, names]) => (
              <p key={key}><strong>{t(key)} ({names.length})</strong><br />{names.join(" · ")}</p>
            ))}
          </div>
        )}
        <p className="field-hint">{t("setup.registerNote")}</p>
      </>
    );
  }

  return (
    <div className="setup-wizard" data-testid="setup-wizard">
      <header className="setup-header">
        <img src="/logo.svg" alt="" className="setup-logo" onError={(e) => { e.currentTarget.style.display = "none"; }} />
        <h1>{t("setup.title")}</h1>
        <p>{t("setup.subtitle")}</p>
      </header>
      <ol className="step-chips">
        {setupSteps.map((s, i) => (
          <li key={s} className={i === stepIndex ? "current" : i < stepIndex ? "done" : ""}>
            <span className="chip-mark">{i < stepIndex ? "✓" : i + 1}</span> {t(`setup.steps.${s}`)}
          </li>
        ))}
      </ol>
      <form className="card setup-card" data-testid={`setup-step-${step}`} noValidate
        onSubmit={(e) => { e.preventDefault(); next(); }}>
        <h2>{t(`setup.steps.${step}`)}</h2>
        <p className="field-hint">{t("setup.stepOf", { step: stepIndex + 1, total: setupSteps.length })}</p>
        {content}
        {finish.isError && <ErrorAlert error={finish.error} testId="setup-error" />}
        <div className="setup-actions">
          <button type="button" onClick={back} disabled={stepIndex === 0 || finish.isPending}>{t("common.back")}</button>
          <button type="submit" className="primary" disabled={finish.isPending} data-testid="setup-next">
            {step === "data" ? t("setup.finish") : t("common.next")}
          </button>
        </div>
      </form>
    </div>
  );
}

type StepProps = {
  form: SetupForm;
  update: (patch: Partial<SetupForm>) => void;
  err: (field: string) => string | undefined;
};

function ShopStep({ form, update, err }: StepProps) {
  const { t } = useTranslation();
  const [logoError, setLogoError] = useState(false);
  const shop = form.shop;
  const text = (key: keyof SetupForm["shop"], full = false, autoFocus = false) => (
    <div className={full ? "full-width" : undefined}>
      <Field label={t(`setup.${key}`)} error={err(key)}>
        <input value={shop[key]} autoFocus={autoFocus} data-testid={`shop-${key}`}
          onChange={(e) => update({ shop: { ...shop, [key]: e.target.value } })} />
      </Field>
    </div>
  );
  const chooseLogo = (file: File | undefined) => {
    if (!file) return;
    const problem = readImageFile(file, (logoDataUrl) => update({ logoDataUrl }));
    if (problem === "type") return;
    setLogoError(problem === "size");
  };
  return (
    <>
      <div className="two-columns">
        {text("shopName", false, true)}
        {text("ownerName")}
        {text("branchName")}
        {text("city")}
        {text("address", true)}
        {text("phone")}
        {text("phone2")}
        {text("email", true)}
        {text("ntn")}
        {text("gstNumber")}
      </div>
      <h3>{t("setup.aboutYou")}</h3>
      <div className="two-columns">
        <Field label={t("setup.heardFrom")}>
          <select value={form.heardFrom} onChange={(e) => update({ heardFrom: e.target.value })}>
            <option value="">{t("setup.heardFromOptions.choose")}</option>
            {heardFromValues.map((v) => <option key={v} value={v}>{t(`setup.heardFromOptions.${v}`)}</option>)}
          </select>
        </Field>
        <Field label={t("setup.teamSize")}>
          <select value={form.teamSize} onChange={(e) => update({ teamSize: e.target.value })}>
            <option value="">{t("setup.teamSizeOptions.choose")}</option>
            {teamSizeValues.map((v) => <option key={v} value={v}>{t(`setup.teamSizeOptions.${v}`)}</option>)}
          </select>
        </Field>
      </div>
      <Field label={t("setup.logo")} hint={t("setup.logoHint")} error={logoError ? t("errors.imageTooLarge") : undefined}>
        <input type="file" accept={LOGO_TYPES.join(",")} aria-label={t("setup.chooseLogo")}
          onChange={(e) => { chooseLogo(e.target.files?.[0]); e.target.value = ""; }} />
      </Field>
      {form.logoDataUrl && (
        <div className="logo-preview">
          <img src={form.logoDataUrl} alt="" />
          <button type="button" onClick={() => update({ logoDataUrl: null })}>{t("setup.removeLogo")}</button>
        </div>
      )}
    </>
  );
}

function AdminStep({ form, update, err }: StepProps) {
  const { t } = useTranslation();
  const isPin = form.authKind === "pin";
  const shape = (text: string) => cleanSecret(form.authKind, text);
  return (
    <>
      <Field label={t("setup.adminName")} error={err("adminName")}>
        <input autoFocus value={form.adminName} data-testid="admin-name" onChange={(e) => update({ adminName: e.target.value })} />
      </Field>
      <Field label={t("setup.adminUsername")} hint={t("setup.usernameHint")} error={err("adminUsername")}>
        <input autoCapitalize="none" autoComplete="off" value={form.adminUsername} data-testid="admin-username"
          onChange={(e) => update({ adminUsername: e.target.value })} />
      </Field>
      <fieldset className="radio-row">
        <legend>{t("setup.signInWith")}</legend>
        {(["pin", "password"] as const).map((k) => (
          <label key={k} className="check-row">
            <input type="radio" name="authKind" checked={form.authKind === k} data-testid={`auth-${k}`}
              onChange={() => update({ authKind: k, secret: "", secretConfirm: "" })} />
            {t(`users.${k}`)}
          </label>
        ))}
      </fieldset>
      <Field label={t(isPin ? "setup.pin" : "setup.password")} hint={isPin ? undefined : t("setup.passwordHint")} error={err("secret")}>
        <input type="password" autoComplete="new-password" inputMode={isPin ? "numeric" : undefined} value={form.secret}
          data-testid="admin-secret" onChange={(e) => update({ secret: shape(e.target.value) })} />
      </Field>
      <Field label={t(isPin ? "setup.pinConfirm" : "setup.passwordConfirm")} error={err("secretConfirm")}>
        <input type="password" autoComplete="new-password" inputMode={isPin ? "numeric" : undefined} value={form.secretConfirm}
          data-testid="admin-secret-confirm" onChange={(e) => update({ secretConfirm: shape(e.target.value) })} />
      </Field>
    </>
  );
}

function InvoiceStep({ form, update, err }: StepProps) {
  const { t } = useTranslation();
  const [example, setExample] = useState(() => invoiceNumberExample(form.invoicePrefix));
  useEffect(() => setExample(invoiceNumberExample(form.invoicePrefix)), [form.invoicePrefix]);
  return (
    <>
      <Field label={t("setup.pageSize")}>
        <select value={form.pageSize} onChange={(e) => update({ pageSize: e.target.value as SetupForm["pageSize"] })}>
          {(["a4", "a5", "a6", "thermal80"] as const).map((p) => <option key={p} value={p}>{t(`setup.pageSizes.${p}`)}</option>)}
        </select>
      </Field>
      <Field label={t("setup.invoicePrefix")} hint={t("setup.invoicePrefixHint", { example })} error={err("invoicePrefix")}>
        <input className="upper" maxLength={10} value={form.invoicePrefix} data-testid="invoice-prefix"
          onChange={(e) => update({ invoicePrefix: e.target.value })} />
      </Field>
      <label className="switch-row">
        <input type="checkbox" role="switch" checked={form.gstEnabled} onChange={(e) => update({ gstEnabled: e.target.checked })} />
        {t("setup.gstEnabled")}
      </label>
      {form.gstEnabled && (
        <div className="indented">
          <Field label={t("setup.gstRate")} error={err("gstRate")}>
            <input inputMode="decimal" {...selectOnFocus}
              value={form.gstRate} onChange={(e) => update({ gstRate: westernDigits(e.target.value).replace(/[^\d.]/g, "") })} />
          </Field>
          <Field label={t("setup.gstMode")}>
            <select value={form.gstMode} onChange={(e) => update({ gstMode: e.target.value as SetupForm["gstMode"] })}>
              <option value="inclusive">{t("setup.gstInclusive")}</option>
              <option value="exclusive">{t("setup.gstExclusive")}</option>
            </select>
          </Field>
        </div>
      )}
      {(["serviceCharges", "creditAllowed", "sellZeroStock"] as const).map((k) => (
        <label key={k} className="switch-row">
          <input type="checkbox" role="switch" checked={form[k]} onChange={(e) => update({ [k]: e.target.checked })} />
          <span>
            {t(`setup.${k}`)}
            {k === "sellZeroStock" && <span className="field-hint">{t("setup.sellZeroStockHint")}</span>}
          </span>
        </label>
      ))}
    </>
  );
}
