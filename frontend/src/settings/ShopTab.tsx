// The shop profile tab: the shop's name and contact texts printed on bills,
// the logo and the idle-lock minutes. A save refreshes the application
// status, so the header's names and the idle lock follow at once. The
// changes not yet saved are kept as the user's draft (a new logo with them,
// as far as the page's storage takes it; else in memory only).
import { KeptBoxes } from "../ui/keptBoxes";
import { useQuery, useQueryClient } from "@tanstack/react-query";
import { useMemo, useState } from "react";
import { useTranslation } from "react-i18next";
import type { ImageChange, ShopProfile, ShopProfileInput, ShopProfileView } from "../generated/bindings";
import { api } from "../api/commands";
import { ErrorAlert } from "../ui/ErrorAlert";
import { Field } from "../ui/Field";
import { LOGO_TYPES, readImageFile } from "../ui/imageFile";
import { queryKeys } from "../api/queryClient";
import { idleLockText, idleLockValue, logoShown } from "./shopLogic";
import { selectOnFocus } from "../format/selectOnFocus";
import { useSubmit } from "../ui/useSubmit";
import { useKeptSettings, useSettingsChanges } from "./keptSettings";

export function ShopProfileTab() {
  const query = useQuery({
    queryKey: queryKeys.shopProfile(),
    queryFn: () => api.shopProfile(),
  });
  if (query.error) return <ErrorAlert error={query.error} />;
  if (!query.data) return null;
  return <ShopProfileForm view={query.data} />;
}

type TextKey = Exclude<keyof ShopProfile, "email">;

/** The Shop tab as typed: the profile's texts, the idle-lock text and the logo change (a new picture, or a removal). */
type ShopForm = ShopProfile & { minutes: string; newLogo: string; removeLogo: boolean };

const shopForm = (view: ShopProfileView): ShopForm => ({
  ...view.profile, minutes: String(view.idleLockMinutes), newLogo: "", removeLogo: false,
});

const logoChange = (form: Pick<ShopForm, "newLogo" | "removeLogo">): ImageChange =>
  form.newLogo !== "" ? { kind: "set", dataUrl: form.newLogo } : form.removeLogo ? { kind: "remove" } : { kind: "keep" };

function ShopProfileForm(props: { view: ShopProfileView }) {
  const { view } = props;
  const { t } = useTranslation();
  const client = useQueryClient();
  const start = useMemo(() => shopForm(view), [view]);
  const kept = useKeptSettings("shopSettings");
  const [first] = useState(() => kept.begin(start));
  const [base, setBase] = useState(view);
  const [profile, setProfile] = useState<ShopProfile>(() => {
    const { minutes: _minutes, newLogo: _newLogo, removeLogo: _removeLogo, ...texts } = first;
    return texts;
  });
  const [minutes, setMinutes] = useState(first.minutes);
  const [logo, setLogo] = useState<ImageChange>(() => logoChange(first));
  const [logoTooLarge, setLogoTooLarge] = useState(false);
  const now = useMemo<ShopForm>(() => ({
    ...profile, minutes, newLogo: logo.kind === "set" ? logo.dataUrl : "", removeLogo: logo.kind === "remove",
  }), [profile, minutes, logo]);
  useSettingsChanges(kept, start, now);

  // The working copy follows the cached record whenever it changes (after a
  // save or a refetch that brought something new); switched during render.
  if (base !== view) {
    setBase(view);
    setProfile(view.profile);
    setMinutes(String(view.idleLockMinutes));
    setLogo({ kind: "keep" });
    setLogoTooLarge(false);
  }

  const save = useSubmit({
    mutationFn: (input: ShopProfileInput) => api.saveShopProfile(input),
    onSuccess: (saved) => {
      kept.forget();
      client.setQueryData(queryKeys.shopProfile(), saved);
      void client.invalidateQueries({ queryKey: queryKeys.appStatus() });
    },
  });

  const edit = (key: TextKey, value: string) => {
    setProfile((p) => ({ ...p, [key]: value }));
    save.reset();
  };
  const text = (key: TextKey, label: string, full = false, multiline = false) => (
    <div className={full ? "full-width" : undefined}>
      <Field label={label}>
        {multiline ? (
          <textarea name={key} rows={3} value={profile[key]} onChange={(e) => edit(key, e.target.value)} />
        ) : (
          <input name={key} value={profile[key]} onChange={(e) => edit(key, e.target.value)} />
        )}
      </Field>
    </div>
  );

  const chooseLogo = (file: File | undefined) => {
    if (!file) return;
    // A refused file leaves the logo as it was and never reaches the back end.
    const problem = readImageFile(file, (dataUrl) => {
      setLogo({ kind: "set", dataUrl });
      save.reset();
    });
    setLogoTooLarge(problem === "size");
  };
  const shown = logoShown(view.logoDataUrl, logo);

  return (
    <KeptBoxes of={kept.boxes}><section data-testid="shop-tab">
      <h2>{t("settings.shopTitle")}</h2>
      <form className="shop-form" noValidate onSubmit={(e) => {
        e.preventDefault();
        if (!save.isPending) save.mutate({ profile, logo, idleLockMinutes: idleLockValue(minutes) });
      }}>
        <div className="two-columns">
          {text("shopName", t("setup.shopName"))}
          {text("ownerName", t("setup.ownerName"))}
          {text("branchName", t("setup.branchName"))}
          {text("city", t("setup.city"))}
          {text("address", t("setup.address"), true)}
          {text("phone", t("setup.phone"))}
          {text("phone2", t("setup.phone2"))}
          {text("ntn", t("setup.ntn"))}
          {text("gstNumber", t("setup.gstNumber"))}
          {text("tagline", t("settings.tagline"), true)}
          {text("footerText", t("settings.footerText"), true, true)}
          {text("bankDetails", t("settings.bankDetails"), true, true)}
        </div>

        <Field label={t("setup.logo")} hint={t("setup.logoHint")} error={logoTooLarge ? t("errors.imageTooLarge") : undefined}>
          <input type="file" name="logo" accept={LOGO_TYPES.join(",")} aria-label={t("setup.chooseLogo")}
            onChange={(e) => { chooseLogo(e.target.files?.[0]); e.target.value = ""; }} />
        </Field>
        {shown && (
          <div className="logo-preview" data-testid="logo-preview">
            <img src={shown} alt="" />
            <button type="button" onClick={() => { setLogo({ kind: "remove" }); setLogoTooLarge(false); save.reset(); }}>
              {t("setup.removeLogo")}
            </button>
          </div>
        )}

        <Field label={t("settings.idleLock")}>
          <input name="idleLockMinutes" inputMode="numeric" {...selectOnFocus} value={minutes}
            onChange={(e) => { setMinutes(idleLockText(e.target.value)); save.reset(); }} />
        </Field>

        <div className="save-row">
          <button type="submit" className="primary" disabled={save.isPending}>{t("common.save")}</button>
          {save.isSuccess && <span className="saved" role="status">{t("common.saved")}</span>}
        </div>
        {save.error && <ErrorAlert error={save.error} />}
      </form>
    </section></KeptBoxes>
  );
}
