// The product form: the main fields, price, and every section the product's
// kind, the shop's modules and its industry's fields call for. The client
// checks only that the name is there, the money and pack boxes read and the
// picture is small enough; every other rule is the back end's. While it
// holds changes it keeps them as its user's draft, so that a lock or a
// reload opens it again as it was; a save, a close or a discard forgets it.
import { useCallback, useState, type ReactNode } from "react";
import { useTranslation } from "react-i18next";
import { useKeptText } from "../ui/keptBoxes";
import { formatQty } from "../format/format";
import { MoneyField } from "../format/MoneyField";
import type {
  CommissionKind, Fitment, PackageSupply, PartNumber, PartNumberKind, ProductData, ProductDetail, ProductKind, TyreSpec,
} from "../generated/bindings";
import { FormDialog } from "../ui/Dialog";
import { ItemSearch } from "../ui/ItemSearch";
import { Field } from "../ui/Field";
import { LOGO_TYPES, readImageFile } from "../ui/imageFile";
import { useAppStatus, useTerm } from "../shell/status";
import { categoryTree, digitsValue, factorMilli, kindsOffered, productFieldOn, vehicleTypeOrder } from "./logic";
import { LoosePackPicker } from "./LoosePackPicker";
import {
  PRODUCT_FORM, productDraft, productFormDirty, productToSave, readProductDraft, saveHeldBy, type ProductDraft,
} from "./productForm";
import { useKeepWhileChanged, useKeptDraft } from "../ui/keptDrafts";
import { UnitsAndPacks } from "./UnitsAndPacks";
import { useProductForm } from "./useProductForm";
import { VariantsEditor } from "./VariantsEditor";
import { Check } from "../ui/Check";
import { selectOnFocus } from "../format/selectOnFocus";

const partKinds: PartNumberKind[] = ["part", "oem", "alternate", "superseded_by"];

export function ProductFormDialog(props: {
  detail: ProductDetail | null;
  /** The user's kept draft of this form, opened again as it was left. */
  kept?: ProductDraft;
  onClose: () => void;
  onSaved: (d: ProductDetail) => void;
}) {
  const { t } = useTranslation();
  const term = useTerm();
  const status = useAppStatus();
  const modules = (status?.modules ?? []) as string[];
  const fieldOn = (name: string) => productFieldOn(name, modules, status?.productFields ?? []);
  const moduleOn = (id: string) => modules.includes(id);
  const draft = useKeptDraft(PRODUCT_FORM, readProductDraft);
  const { detail, onClose } = props;
  const { state, change, markValid, dropValidity, lookups, save } = useProductForm(detail, (saved) => {
    draft.forget();
    props.onSaved(saved);
    onClose();
  }, props.kept);
  const dirty = productFormDirty(state);
  const close = useKeepWhileChanged(draft, dirty ? productDraft(detail, state) : null, onClose);
  const { data, image, texts } = state;
  const edit = (fields: Partial<ProductData>) => change({ type: "patch", fields });
  const packValidity = useCallback((key: string, ok: boolean) => markValid(`pack:${key}`, ok), [markValid]);

  const kinds = kindsOffered(modules);
  const isStock = data.kind === "stock";
  const shownImage = image.kind === "set" ? image.dataUrl : image.kind === "remove" ? null : props.detail?.imageDataUrl ?? null;
  const categories = (lookups.data?.categories ?? []).filter((c) => c.isActive || c.id === data.categoryId);
  const extraSection = isStock && (["oil_grade", "rack_location", "reminder", "commission", "warranty"].some(fieldOn)
    || moduleOn("serials") || moduleOn("batches_expiry"));
  const held = saveHeldBy(state);
  // What is worked out from the sale price (a pack's suggested price, a new variant's price) waits while its box does not read.
  const salePriceReads = !state.invalid.has("retailPrice");

  const money = (key: string, value: number | null, onChange: (v: number | null) => void, optional = false) => (
    <MoneyField name={key} value={value} optional={optional} onValidity={(ok) => markValid(key, ok)} onChange={onChange} />
  );
  const digitsBox = (name: string, value: number | null | undefined, onChange: (v: number | null) => void) => (
    <input name={name} inputMode="numeric" {...selectOnFocus}
      value={value ?? ""} onChange={(e) => onChange(digitsValue(e.target.value).value)} />
  );
  const chooseImage = (file: File | undefined) => {
    if (!file) return;
    const problem = readImageFile(file, (dataUrl) => change({ type: "image", image: { kind: "set", dataUrl } }));
    change({ type: "imageTooLarge", tooLarge: problem === "size" });
  };

  return (
    <FormDialog kept={{ texts: draft.texts, back: props.kept != null }} title={props.detail ? t("products.editTitle") : t("products.addTitle")} busy={save.isPending} ready={held === null}
      onSubmit={() => save.mutate(productToSave(state))} onClose={close} error={save.error} submitLabel={t("common.save")}
      testId="product-form" wide dirty={dirty} blocked={held && t(held)}>
      <div className="product-form">
        {kinds.length > 1 && (
          <Field label={t("products.type")}>
            <select name="kind" value={data.kind} onChange={(e) => change({ type: "kind", kind: e.target.value as ProductKind })}>
              {kinds.map((k) => <option key={k} value={k}>{t(`products.kinds.${k}`)}</option>)}
            </select>
          </Field>
        )}
        <div className="two-columns">
          <Field label={t("products.name")}>
            <input name="name" autoFocus value={data.name} onChange={(e) => edit({ name: e.target.value })} />
          </Field>
          {fieldOn("name_2") && (
            <Field label={t("products.name2")}>
              <input name="name2" dir="auto" value={data.name2} onChange={(e) => edit({ name2: e.target.value })} />
            </Field>
          )}
          <Field label={term("code")}>
            <input name="code" value={data.code} onChange={(e) => edit({ code: e.target.value })} />
          </Field>
          {isStock && (
            <Field label={t("products.barcode")}>
              <input name="barcode" className="mono" value={data.barcode} onChange={(e) => edit({ barcode: e.target.value })} />
            </Field>
          )}
          <Field label={t("products.category")}>
            <select name="categoryId" value={data.categoryId ?? ""}
              onChange={(e) => edit({ categoryId: e.target.value === "" ? null : Number(e.target.value) })}>
              <option value="">{t("products.noCategory")}</option>
              {categoryTree(categories).map(({ category: c, depth }) => (
                <option key={c.id} value={c.id}>{depth === 1 ? `— ${c.name}` : c.name}</option>
              ))}
            </select>
          </Field>
          {isStock && (
            <Field label={t("products.brand")}>
              <select name="brandId" value={data.brandId ?? ""}
                onChange={(e) => edit({ brandId: e.target.value === "" ? null : Number(e.target.value) })}>
                <option value="">{t("common.none")}</option>
                {(lookups.data?.brands ?? []).map((b) => <option key={b.id} value={b.id}>{b.name}</option>)}
              </select>
            </Field>
          )}
          {isStock && (
            <Field label={t("products.unit")}>
              <select name="unitId" value={data.unitId ?? ""}
                onChange={(e) => edit({ unitId: e.target.value === "" ? null : Number(e.target.value), saleUnitId: null })}>
                <option value="">{t("common.none")}</option>
                {(lookups.data?.units ?? []).map((u) => <option key={u.id} value={u.id}>{u.name}</option>)}
              </select>
            </Field>
          )}
        </div>

        <Section title={t("products.priceTitle")}>
          <div className="two-columns">
            <Field label={t("products.salePrice")}>
              {money("retailPrice", data.retailPricePaisa, (v) => edit({ retailPricePaisa: v ?? 0 }))}
            </Field>
            <Field label={t("products.discountedPrice")}>
              {money("discountedPrice", data.discountedPricePaisa ?? null, (v) => edit({ discountedPricePaisa: v }), true)}
            </Field>
            {isStock && (
              <Field label={t("products.cost")}>
                {money("cost", data.costPaisa, (v) => edit({ costPaisa: v ?? 0 }))}
              </Field>
            )}
            {isStock && (
              <Field label={t("products.reorderAt")}>
                <input name="reorder" inputMode="decimal" {...selectOnFocus} value={texts.reorder}
                  onChange={(e) => change({ type: "reorderText", text: e.target.value })} />
              </Field>
            )}
            {isStock && (
              <Field label={t("products.supplier")}>
                <select name="preferredSupplierId" value={data.preferredSupplierId ?? ""}
                  onChange={(e) => edit({ preferredSupplierId: e.target.value === "" ? null : Number(e.target.value) })}>
                  <option value="">{t("common.none")}</option>
                  {(lookups.data?.suppliers ?? []).map((s) => <option key={s.id} value={s.id}>{s.name}</option>)}
                </select>
              </Field>
            )}
          </div>
        </Section>

        {data.kind === "package" && (
          <Section title={t("products.packagePrices")}>
            <div className="two-columns">
              {vehicleTypeOrder.map((type) => (
                <Field key={type} label={t(`vehicleTypes.${type}`)}>
                  {money(`package-${type}`, data.packagePrices.find((p) => p.vehicleType === type)?.pricePaisa ?? null,
                    (price) => change({ type: "packagePrice", vehicleType: type, price }), true)}
                </Field>
              ))}
            </div>
          </Section>
        )}

        {isStock && moduleOn("variants") && (
          <Section title={t("products.variantsTitle")}>
            <VariantsEditor options={data.options ?? []} variants={data.variants ?? []}
              salePrice={salePriceReads ? data.retailPricePaisa : null}
              onChange={(options, variants) => edit({ options, variants })}
              onMoneyValidity={(key, ok) => markValid(`variant:${key}`, ok)} onMade={() => dropValidity("variant:")} />
          </Section>
        )}

        {moduleOn("quick_sale") && (
          <Check name="quickSale" checked={data.quickSale ?? false} onChange={(on) => edit({ quickSale: on })} label={t("products.quickSale")} />
        )}

        {data.kind === "package" && (
          <Section title={t("products.suppliesTitle")}>
            <p className="note">{t("products.suppliesHint")}</p>
            {(data.packageSupplies ?? []).map((supply) => (
              <SupplyRow key={supply.variantId} supply={supply}
                onQty={(qtyMilli) => change({ type: "supplyQty", variantId: supply.variantId, qtyMilli })}
                onRemove={() => change({ type: "removeSupply", variantId: supply.variantId })} />
            ))}
            <ItemSearch placeholder={t("products.addSupply")} testId="supply-search"
              onAdd={(row, qtyMilli) => change({ type: "addSupply", row, qtyMilli })} />
          </Section>
        )}

        {data.kind === "membership" && (
          <Section title={t("products.membershipTitle")}>
            <div className="two-columns">
              <Field label={t("products.plan")}>
                <select name="plan" value={data.membership?.kind ?? ""} onChange={(e) => change({ type: "plan", plan: e.target.value })}>
                  <option value="">—</option>
                  <option value="count">{t("products.planCount")}</option>
                  <option value="period">{t("products.planPeriod")}</option>
                </select>
              </Field>
              {data.membership?.kind === "count" && (
                <Field label={t("products.washes")}>
                  {digitsBox("washes", data.membership.washes, (washes) => change({ type: "membership", fields: { washes } }))}
                </Field>
              )}
              {data.membership && (
                <Field label={data.membership.kind === "count" ? t("products.validDays") : t("products.lastsDays")}>
                  {digitsBox("days", data.membership.days, (days) => change({ type: "membership", fields: { days } }))}
                </Field>
              )}
            </div>
          </Section>
        )}

        {extraSection && (
          <Section title={status?.industry ? t(`industries.${status.industry}.name`) : ""}>
            <div className="two-columns">
              {fieldOn("oil_grade") && (
                <Field label={t("products.oilGrade")}>
                  <input name="oilGrade" className="upper" value={data.oilGrade} onChange={(e) => edit({ oilGrade: e.target.value })} />
                </Field>
              )}
              {fieldOn("rack_location") && (
                <Field label={t("products.rack")}>
                  <input name="rackLocation" value={data.rackLocation} onChange={(e) => edit({ rackLocation: e.target.value })} />
                </Field>
              )}
              {fieldOn("reminder") && (
                <>
                  <Field label={t("products.remindDays")} hint={t("products.remindHint")}>
                    {digitsBox("reminderDays", data.reminderDays, (v) => edit({ reminderDays: v }))}
                  </Field>
                  <Field label={t("products.remindKm")}>
                    {digitsBox("reminderKm", data.reminderKm, (v) => edit({ reminderKm: v }))}
                  </Field>
                </>
              )}
              {fieldOn("commission") && (
                <>
                  <Field label={t("products.commission")}>
                    <select name="commissionKind" value={data.commissionKind}
                      onChange={(e) => change({ type: "commissionKind", kind: e.target.value as CommissionKind })}>
                      <option value="inherit">{t("products.commissionInherit")}</option>
                      <option value="none">{t("products.commissionNone")}</option>
                      <option value="fixed">{t("products.commissionFixed")}</option>
                      <option value="percent">{t("products.commissionPercent")}</option>
                    </select>
                  </Field>
                  {data.commissionKind === "fixed" && (
                    <Field label={t("products.commissionValue")}>
                      {money("commission", data.commissionValue, (v) => edit({ commissionValue: v ?? 0 }))}
                    </Field>
                  )}
                  {data.commissionKind === "percent" && (
                    <Field label={`${t("products.commissionValue")} (%)`}>
                      <input name="commissionPercent" inputMode="decimal" {...selectOnFocus} value={texts.percent}
                        onChange={(e) => change({ type: "percentText", text: e.target.value })} />
                    </Field>
                  )}
                </>
              )}
              {moduleOn("serials") && (
                <>
                  <Check name="isSerialized" checked={data.isSerialized} onChange={(on) => edit({ isSerialized: on })} label={t("products.serialized")} />
                  <Field label={t("products.warranty")}>
                    {digitsBox("warrantyMonths", data.warrantyMonths || null, (v) => edit({ warrantyMonths: v ?? 0 }))}
                  </Field>
                </>
              )}
              {moduleOn("batches_expiry") && (
                <Check name="hasBatches" checked={data.hasBatches} onChange={(on) => edit({ hasBatches: on })} label={t("products.batches")} />
              )}
            </div>
          </Section>
        )}

        {isStock && (
          <Section title={t("products.unitsTitle")}>
            <UnitsAndPacks data={data} salePriceReads={salePriceReads} units={lookups.data?.units ?? []}
              onChange={(update) => change({ type: "change", change: update })}
              onValidity={packValidity} />
            {moduleOn("loose_units") && <LoosePackPicker data={data} onChange={edit} />}
          </Section>
        )}

        {isStock && moduleOn("tyre_specs") && (
          <Section title={t("products.tyreTitle")}>
            <TyreFields tyre={data.tyre ?? null} onChange={(tyre) => edit({ tyre })} />
          </Section>
        )}

        {isStock && moduleOn("part_numbers") && (
          <PartNumbers numbers={data.partNumbers} fitments={data.fitments}
            onNumbers={(partNumbers) => edit({ partNumbers })} onFitments={(fitments) => edit({ fitments })} />
        )}

        <Field label={t("products.details")}>
          <textarea name="details" rows={2} value={data.details} onChange={(e) => edit({ details: e.target.value })} />
        </Field>
        <Field label={t("products.picture")} error={state.imageTooLarge ? t("errors.imageTooLarge") : undefined}>
          <div className="picture-row">
            {shownImage && <img className="thumbnail" src={shownImage} alt="" data-testid="product-image" />}
            <label className="file-button">
              <span>{t("products.choosePicture")}</span>
              <input type="file" name="image" accept={LOGO_TYPES.join(",")}
                onChange={(e) => { chooseImage(e.target.files?.[0]); e.target.value = ""; }} />
            </label>
            {shownImage && (
              <button type="button" onClick={() => change({ type: "image", image: { kind: "remove" } })}>
                {t("products.removePicture")}
              </button>
            )}
          </div>
        </Field>
        <Check name="isActive" checked={data.isActive} onChange={(on) => edit({ isActive: on })} label={t("products.active")} />
        {props.detail && <p className="note">{t("products.priceHistory")}</p>}
      </div>
    </FormDialog>
  );
}

function Section(props: { title: string; children: ReactNode }) {
  return (
    <fieldset className="form-section">
      <legend>{props.title}</legend>
      {props.children}
    </fieldset>
  );
}

function SupplyRow(props: { supply: PackageSupply; onQty: (qtyMilli: number) => void; onRemove: () => void }) {
  const { t } = useTranslation();
  const name = props.supply.name ?? "";
  const [text, setText] = useState(() => formatQty(props.supply.qtyMilli));
  // The text the row comes back with (a kept product) shows again; the product keeps its quantity.
  const kept = useKeptText(text, formatQty(props.supply.qtyMilli), setText);
  return (
    <div className="compact-row" data-testid="supply-row">
      <span className="grow">{name}</span>
      <input ref={kept} className="pack-factor" inputMode="decimal" {...selectOnFocus}
        aria-label={t("products.supplyQty", { name })} value={text}
        onChange={(e) => {
          setText(e.target.value);
          const qty = factorMilli(e.target.value);
          if (qty !== null) props.onQty(qty);
        }} />
      <button type="button" aria-label={t("products.removeSupply", { name })} onClick={props.onRemove}>×</button>
    </div>
  );
}

function TyreFields(props: { tyre: TyreSpec | null; onChange: (tyre: TyreSpec | null) => void }) {
  const { t } = useTranslation();
  const tyre = props.tyre;
  const set = (patch: Partial<TyreSpec>) => {
    const base: TyreSpec = tyre ?? {
      width: null, profile: null, rim: null, loadIndex: "", speedRating: "", pattern: "", tyreType: "", dotWeek: null, dotYear: null,
    };
    props.onChange({ ...base, ...patch });
  };
  const num = (name: keyof TyreSpec, label: string) => (
    <Field label={label}>
      <input name={`tyre-${name}`} inputMode="numeric" {...selectOnFocus}
        value={(tyre?.[name] as number | null | undefined) ?? ""}
        onChange={(e) => {
          const v = digitsValue(e.target.value).value;
          if (!tyre && v === null) return;
          set({ [name]: v });
        }} />
    </Field>
  );
  const text = (name: keyof TyreSpec, label: string) => (
    <Field label={label}>
      <input name={`tyre-${name}`} value={(tyre?.[name] as string | undefined) ?? ""} onChange={(e) => set({ [name]: e.target.value })} />
    </Field>
  );
  return (
    <div className="form-row">
      {num("width", t("products.width"))}
      {num("profile", t("products.profile"))}
      {num("rim", t("products.rim"))}
      {tyre && (
        <>
          {text("loadIndex", t("products.loadIndex"))}
          {text("speedRating", t("products.speedRating"))}
          {text("pattern", t("products.pattern"))}
          {text("tyreType", t("products.tyreType"))}
          {num("dotWeek", t("products.dotWeek"))}
          {num("dotYear", t("products.dotYear"))}
        </>
      )}
    </div>
  );
}

function PartNumbers(props: {
  numbers: PartNumber[];
  fitments: Fitment[];
  onNumbers: (list: PartNumber[]) => void;
  onFitments: (list: Fitment[]) => void;
}) {
  const { t } = useTranslation();
  const setNumber = (i: number, patch: Partial<PartNumber>) => props.onNumbers(props.numbers.map((n, j) => (j === i ? { ...n, ...patch } : n)));
  const setFit = (i: number, patch: Partial<Fitment>) => props.onFitments(props.fitments.map((f, j) => (j === i ? { ...f, ...patch } : f)));
  const year = (v: string) => digitsValue(v).value;
  return (
    <>
      <fieldset className="form-section">
        <legend>{t("products.partNumbers")}</legend>
        {props.numbers.map((n, i) => (
          <div className="compact-row" key={i} data-testid="part-number-row">
            <select aria-label={t("products.type")} value={n.kind} onChange={(e) => setNumber(i, { kind: e.target.value as PartNumberKind })}>
              {partKinds.map((k) => <option key={k} value={k}>{t(`products.partKinds.${k}`)}</option>)}
            </select>
            <input className="mono grow" aria-label={t("products.number")} value={n.number} onChange={(e) => setNumber(i, { number: e.target.value })} />
            <button type="button" aria-label={t("products.removeNumber")} onClick={() => props.onNumbers(props.numbers.filter((_, j) => j !== i))}>×</button>
          </div>
        ))}
        <button type="button" onClick={() => props.onNumbers([...props.numbers, { kind: props.numbers.length === 0 ? "part" : "alternate", number: "" }])}>
          {t("products.addNumber")}
        </button>
      </fieldset>
      <fieldset className="form-section">
        <legend>{t("products.fitsVehicles")}</legend>
        {props.fitments.map((f, i) => (
          <div className="compact-row" key={i} data-testid="fitment-row">
            <input aria-label={t("products.make")} placeholder={t("products.make")} value={f.make} onChange={(e) => setFit(i, { make: e.target.value })} />
            <input aria-label={t("products.model")} placeholder={t("products.model")} value={f.model} onChange={(e) => setFit(i, { model: e.target.value })} />
            <input aria-label={t("products.yearFrom")} placeholder={t("products.yearFrom")} inputMode="numeric" {...selectOnFocus}
              value={f.yearFrom ?? ""}
              onChange={(e) => setFit(i, { yearFrom: year(e.target.value) })} />
            <input aria-label={t("products.yearTo")} placeholder={t("products.yearTo")} inputMode="numeric" {...selectOnFocus}
              value={f.yearTo ?? ""}
              onChange={(e) => setFit(i, { yearTo: year(e.target.value) })} />
            <button type="button" aria-label={t("products.removeVehicle")} onClick={() => props.onFitments(props.fitments.filter((_, j) => j !== i))}>×</button>
          </div>
        ))}
        <button type="button" onClick={() => props.onFitments([...props.fitments, { make: "", model: "", yearFrom: null, yearTo: null }])}>
          {t("products.addVehicle")}
        </button>
      </fieldset>
    </>
  );
}
