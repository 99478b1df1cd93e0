// The coupons: the list (switched-off ones on request) and the editor. A
// coupon is never deleted here; it is switched off in the editor. The editor
// keeps what was typed as its user's draft while it holds changes, and a
// draft left by a lock or a reload opens it again at once.
import { useQuery, useQueryClient } from "@tanstack/react-query";
import { useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import { formatDate, formatMoney } from "../format/format";
import { MoneyField } from "../format/MoneyField";
import type { CouponData, CouponView } from "../generated/bindings";
import { api } from "../api/commands";
import { FormDialog } from "../ui/Dialog";
import { ErrorAlert } from "../ui/ErrorAlert";
import { Field } from "../ui/Field";
import { queryKeys } from "../api/queryClient";
import {
  bpText, COUPON_FORM, couponRules, couponToSave, discountText, newCoupon, percentBp, readCouponDraft, withKind, wholeOrNone,
  type CouponDraft,
} from "./logic";
import { Check } from "../ui/Check";
import { selectOnFocus } from "../format/selectOnFocus";
import { DateField } from "../format/DateField";
import { useSubmit } from "../ui/useSubmit";
import { useMarkedBoxes } from "../ui/markedBoxes";
import { boxBound, dayLimit } from "../ui/dateRange";
import { useInvalidFields } from "../ui/useInvalidFields";
import { formChanged } from "../ui/discardGuard";
import { useKeepWhileChanged, useKeptDraft } from "../ui/keptDrafts";

export function CouponsTab() {
  const { t } = useTranslation();
  const [includeInactive, setIncludeInactive] = useState(false);
  const { found: kept } = useKeptDraft(COUPON_FORM, readCouponDraft);
  const [editing, setEditing] = useState<{ view: CouponView | null; kept?: CouponDraft } | null>(
    () => kept && { view: kept.view, kept });
  const list = useQuery({
    queryKey: queryKeys.coupons("", includeInactive),
    queryFn: () => api.listCoupons("", includeInactive),
  });
  const rows = list.data ?? [];
  return (
    <section className="retail-panel coupons-tab" data-testid="coupons-tab">
      <div className="tool-row">
        <button type="button" className="primary" onClick={() => setEditing({ view: null })}>{t("coupons.add")}</button>
        <Check checked={includeInactive} onChange={setIncludeInactive} label={t("coupons.showOff")} />
      </div>
      <ErrorAlert error={list.error} />
      {list.data && (rows.length === 0 ? (
        <p className="note">{t("coupons.empty")}</p>
      ) : (
        <table className="table">
          <thead>
            <tr>
              <th>{t("coupons.code")}</th>
              <th>{t("coupons.discount")}</th>
              <th>{t("coupons.rules")}</th>
              <th className="num">{t("coupons.used")}</th>
              <th className="num">{t("coupons.given")}</th>
            </tr>
          </thead>
          <tbody>
            {rows.map((c) => (
              <tr key={c.id} tabIndex={0} className={c.data.isActive ? "clickable" : "clickable switched-off"} data-testid="coupon-row"
                onClick={() => setEditing({ view: c })}
                onKeyDown={(e) => { if (e.key === "Enter") setEditing({ view: c }); }}>
                <td className="mono strong">{c.data.code}</td>
                <td>{discountText(c.data, formatMoney)}</td>
                <td>{couponRules(c, t, formatMoney, formatDate)}</td>
                <td className="num">{c.used}</td>
                <td className="num">{formatMoney(c.discountGivenPaisa)}</td>
              </tr>
            ))}
          </tbody>
        </table>
      ))}
      {editing && (
        <CouponEditor view={editing.view} kept={editing.kept} keptAs={COUPON_FORM} onClose={() => setEditing(null)} />
      )}
    </section>
  );
}

/**
 * Adds a coupon (`view` null) or edits one. Given a name to keep it under, it
 * keeps what was typed while it holds changes, and `kept` opens it again as
 * it was left.
 */
export function CouponEditor(props: { view: CouponView | null; keptAs?: string; kept?: CouponDraft | null; onClose: () => void }) {
  const { t } = useTranslation();
  const client = useQueryClient();
  const [start] = useState(() => {
    const data = props.view?.data ?? newCoupon();
    return { data, percent: bpText(data.discountValue) };
  });
  const [data, setData] = useState<CouponData>(props.kept?.data ?? start.data);
  const [percent, setPercent] = useState(props.kept?.percent ?? start.percent);
  const { anyInvalid, validity } = useMarkedBoxes();
  const draft = useKeptDraft(props.keptAs ?? null, readCouponDraft);
  const changed = formChanged(start, { data, percent });
  const { view } = props;
  const close = useKeepWhileChanged(draft, changed ? { view, data, percent } : null, props.onClose);
  const categories = useQuery({ queryKey: queryKeys.categories(), queryFn: () => api.listCategories() });
  const save = useSubmit({
    mutationFn: (d: CouponData) => api.saveCoupon(props.view?.id ?? null, couponToSave(d)),
    onSuccess: () => {
      void client.invalidateQueries({ queryKey: queryKeys.coupons() });
      close();
    },
  });
  const edit = (patch: Partial<CouponData>) => {
    setData((d) => ({ ...d, ...patch }));
    save.reset();
  };
  const percentKind = data.discountKind === "percent";
  const limitBox = (field: "usageLimitTotal" | "usageLimitPerCustomer", label: string) => (
    <Field label={label} hint={t("coupons.noLimit")}>
      <input name={field} inputMode="numeric" {...selectOnFocus} value={data[field] == null ? "" : String(data[field])}
        onChange={(e) => edit({ [field]: wholeOrNone(e.target.value) })} />
    </Field>
  );
  // From may not fall after Until: the boxes keep what they show, and a pair out of order holds the save.
  const dateLimits = {
    startsOn: dayLimit({ notAfter: boxBound(data.expiresOn ?? "", t("coupons.until")) }),
    expiresOn: dayLimit({ notBefore: boxBound(data.startsOn ?? "", t("coupons.from")) }),
  };
  const dateBox = (field: "startsOn" | "expiresOn", label: string) => (
    <Field label={label}>
      <DateField optional name={field} value={data[field] ?? ""} limit={dateLimits[field]} onValidity={validity(field)}
        onChange={(v) => edit({ [field]: v || null })} />
    </Field>
  );
  const boxes = useRef<HTMLDivElement>(null);
  const held = useInvalidFields(boxes).reason;
  const toggleCategory = (id: number, on: boolean) =>
    edit({ categoryIds: on ? [...data.categoryIds, id] : data.categoryIds.filter((c) => c !== id) });
  return (
    <FormDialog kept={{ texts: draft.texts, back: props.kept != null }} title={props.view ? t("coupons.editTitle", { code: props.view.data.code }) : t("coupons.newTitle")}
      busy={save.isPending} ready={!anyInvalid} blocked={held} onSubmit={() => save.mutate(data)}
      onClose={close} error={save.error} submitLabel={t("common.save")} testId="coupon-editor" wide dirty={changed}>
      <div className="form-grid three" ref={boxes}>
        <Field label={t("coupons.code")}>
          <input name="code" autoFocus className="upper mono" value={data.code} onChange={(e) => edit({ code: e.target.value })} />
        </Field>
        <Field label={t("coupons.type")}>
          <select name="discountKind" value={data.discountKind}
            onChange={(e) => {
              const next = withKind(data, e.target.value === "amount" ? "amount" : "percent");
              // The amount box goes or comes back with a value that reads: its mark goes with it.
              validity("amountOff")(true);
              setPercent(bpText(next.discountValue));
              edit(next);
            }}>
            <option value="percent">{t("coupons.percent")}</option>
            <option value="amount">{t("coupons.amount")}</option>
          </select>
        </Field>
        {percentKind ? (
          <Field label={t("coupons.percentOff")}>
            <input name="percentOff" inputMode="decimal" {...selectOnFocus} value={percent}
              onChange={(e) => { setPercent(e.target.value); edit({ discountValue: percentBp(e.target.value) }); }} />
          </Field>
        ) : (
          <Field label={t("coupons.amountOff")}>
            <MoneyField name="amountOff" value={data.discountValue} onValidity={validity("amountOff")}
              onChange={(v) => edit({ discountValue: v ?? 0 })} />
          </Field>
        )}
        <Field label={t("coupons.maxDiscount")}>
          <MoneyField name="maxDiscount" optional value={data.maxDiscountPaisa ?? null} onValidity={validity("maxDiscount")}
            onChange={(v) => edit({ maxDiscountPaisa: v })} />
        </Field>
        <Field label={t("coupons.minBill")}>
          <MoneyField name="minBill" value={data.minBillPaisa} onValidity={validity("minBill")}
            onChange={(v) => edit({ minBillPaisa: v ?? 0 })} />
        </Field>
        {limitBox("usageLimitTotal", t("coupons.usesTotal"))}
        {limitBox("usageLimitPerCustomer", t("coupons.usesPerCustomer"))}
        {dateBox("startsOn", t("coupons.from"))}
        {dateBox("expiresOn", t("coupons.until"))}
      </div>
      <fieldset className="category-choice">
        <legend>{t("coupons.categories")}</legend>
        <ErrorAlert error={categories.error} />
        {(categories.data ?? []).map((c) => (
          <Check key={c.id} checked={data.categoryIds.includes(c.id)} onChange={(on) => toggleCategory(c.id, on)} label={c.name} />
        ))}
        <div className="field-hint">{t("coupons.categoriesHint")}</div>
      </fieldset>
      <Check name="isActive" checked={data.isActive} onChange={(on) => edit({ isActive: on })} label={t("coupons.active")} />
    </FormDialog>
  );
}
