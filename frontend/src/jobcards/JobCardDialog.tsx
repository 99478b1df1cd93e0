// The job dialog: a job card created and worked on. The form is a
// JobCardInput kept with the card in the dialog's reducer (state.ts); the
// card's load and every action run in useJobCard. A delivered or cancelled
// job is read-only but can be printed. While a box is marked invalid (a
// figure that does not read), nothing is saved, so the card never keeps a
// figure other than the one shown.
import { useEffect, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import { formatMoney, formatQty } from "../format/format";
import { MoneyField } from "../format/MoneyField";
import { activeRegion, dateFormatOf } from "../format/region";
import { selectOnFocus } from "../format/selectOnFocus";
import { useTypedBox } from "../format/useTypedBox";
import { useKeptText } from "../ui/keptBoxes";
import type { JobCardInput } from "../generated/bindings";
import { useTerm } from "../shell/status";
import { useInvalidFields } from "../ui/useInvalidFields";
import { BlockedReason, Dialog } from "../ui/Dialog";
import { ErrorAlert } from "../ui/ErrorAlert";
import { ItemSearch } from "../ui/ItemSearch";
import { DeletionDialog } from "../ui/DeletionDialog";
import {
  COMPLAINTS_MAX, digitsOrNull, estimateActions, FUEL_LEVELS, LABOUR_MAX, NOTES_MAX, odometerGoesBack, promiseBoxText,
  jobQtyWants, readJobQty, readPromise, statusActions, vehicleChoice,
} from "./logic";
import type { JobDraft } from "./state";
import { useJobCard } from "./useJobCard";

/** Opens job `jobId`, or a new job for `customerId` (and `vehicleId`) when it is null. */
export function JobCardDialog(props: {
  jobId: number | null;
  customerId: number;
  vehicleId: number | null;
  /** The user's kept draft of this card, opened again as it was left. */
  kept?: JobDraft | null;
  onClose: () => void;
}) {
  const { t } = useTranslation();
  const term = useTerm();
  // Every action saves first, so a box that does not read holds them all.
  const fields = useRef<HTMLFieldSetElement>(null);
  const { reason: heldReason } = useInvalidFields(fields);
  const job = useJobCard({ ...props, held: heldReason !== null, inside: fields });
  const { state: { view, form, names, dirty, cancelling, paper }, dispatch, closed, offers, busy, guard } = job;
  const { customer, vehicles, staff } = job;
  const edit = (change: Partial<JobCardInput>) => dispatch({ type: "edit", fields: change });
  // The chosen vehicle's last recorded reading, which the counter warns against too.
  const lastKm = vehicles.find((v) => v.id === form?.vehicleId)?.data.lastOdometerKm;

  // "Add labour" hands the focus to the new line's description.
  const focusLabour = useRef(false);
  const lastLabour = useRef<HTMLInputElement>(null);
  const labourCount = form?.labour.length ?? 0;
  useEffect(() => {
    if (!focusLabour.current) return;
    focusLabour.current = false;
    lastLabour.current?.focus();
  }, [labourCount]);

  const title = view ? t("jobs.titleNo", { no: view.jobNo }) : t("jobs.newTitle");
  const heading = [
    customer ? [customer.name, customer.phone].filter(Boolean).join(" ") : "",
    view ? t(`jobs.status.${view.status}`) : "",
    view ? t(`jobs.estimate.${view.estimateStatus}`) : "",
    view?.invoiceNo ? t("jobs.billed", { no: view.invoiceNo }) : "",
  ].filter(Boolean).join(" · ");

  return (
    <>
      <Dialog kept={job.kept} title={title} busy={busy} onClose={job.close} testId="job-dialog" wide guard={guard}>
        {!form ? (
          job.loadError ? <ErrorAlert error={job.loadError} /> : <p>{t("jobs.loading")}</p>
        ) : (
          <div className="job-dialog">
            <p className="job-dialog-sub" data-testid="job-heading">{heading}</p>
            <fieldset ref={fields} disabled={closed} className="job-fields">
              <div className="job-row">
                <label>
                  <span>{term("vehicle")}</span>
                  <select name="vehicle" value={form.vehicleId} onChange={(e) => edit({ vehicleId: Number(e.target.value) })}>
                    <option value={0}>—</option>
                    {vehicles.map((v) => (
                      <option key={v.id} value={v.id}>{vehicleChoice(v.data.regNo, v.data.make, v.data.model)}</option>
                    ))}
                  </select>
                </label>
                <label>
                  <span>{t("jobs.odometer")}</span>
                  <input name="odometer" inputMode="numeric" value={form.odometerKm ?? ""}
                    placeholder={lastKm != null ? String(lastKm) : ""}
                    onChange={(e) => edit({ odometerKm: digitsOrNull(e.target.value) })} />
                </label>
                <label>
                  <span>{t("jobs.fuel")}</span>
                  <select name="fuel" value={form.fuelLevel} onChange={(e) => edit({ fuelLevel: e.target.value })}>
                    {FUEL_LEVELS.map((l) => <option key={l} value={l}>{l}</option>)}
                  </select>
                </label>
                <label>
                  <span>{t("jobs.promisedFor")}</span>
                  <PromiseBox value={form.promisedAt} label={t("jobs.promisedFor")}
                    onChange={(v) => edit({ promisedAt: v ?? null })} />
                </label>
              </div>
              {odometerGoesBack(form.odometerKm, lastKm, view?.odometerKm) && (
                <div className="alert alert-warning" role="alert" data-testid="job-odometer-back">{t("pos.odometerBack")}</div>
              )}
              <label className="job-wide">
                <span>{t("jobs.complaints")}</span>
                <textarea name="complaints" rows={2} maxLength={COMPLAINTS_MAX} value={form.complaints}
                  onChange={(e) => edit({ complaints: e.target.value })} />
              </label>
              <div className="job-checks">
                <span>{t("jobs.checklist")}</span>
                {form.checklist.map((c, i) => (
                  <button key={i} type="button" className={`job-chip check-${c.state}`} title={t("jobs.clickToChange")}
                    onClick={() => dispatch({ type: "nextCheck", index: i })}>
                    {`${c.name}: ${t(`jobs.checkState.${c.state}`, { defaultValue: c.state })}`}
                  </button>
                ))}
              </div>

              <h3>{t("jobs.parts")}</h3>
              {!closed && <ItemSearch onAdd={(row, qtyMilli) => dispatch({ type: "addPart", row, qtyMilli })} kind="stock"
                placeholder={t("jobs.addPart")} testId="job-part-search" />}
              {form.parts.length > 0 && (
                <table className="job-table">
                  <thead>
                    <tr><th>{t("jobs.item")}</th><th>{t("jobs.rack")}</th><th>{t("jobs.qty")}</th><th>{t("jobs.price")}</th><th /></tr>
                  </thead>
                  <tbody>
                    {form.parts.map((p, i) => (
                      <tr key={i} data-testid="job-part">
                        <td>{names[p.variantId]?.name ?? ""} <small className="mono">{names[p.variantId]?.code ?? ""}</small></td>
                        <td>{names[p.variantId]?.rack ?? ""}</td>
                        <td><QtyBox value={p.qtyMilli} min={1} label={t("jobs.qty")}
                          onChange={(q) => dispatch({ type: "changePart", index: i, fields: { qtyMilli: q } })} /></td>
                        <td><MoneyField aria-label={t("jobs.price")} value={p.pricePaisa}
                          onChange={(v) => dispatch({ type: "changePart", index: i, fields: { pricePaisa: v ?? 0 } })} /></td>
                        <td>{!closed && <button type="button" aria-label={t("jobs.removeLine", { n: i + 1 })}
                          onClick={() => dispatch({ type: "removePart", index: i })}>×</button>}</td>
                      </tr>
                    ))}
                  </tbody>
                </table>
              )}

              <h3>
                {t("jobs.labour")}{" "}
                {!closed && <button type="button" onClick={() => {
                  focusLabour.current = true;
                  dispatch({ type: "addLabour" });
                }}>{t("jobs.addLabour")}</button>}
              </h3>
              {form.labour.map((l, i) => (
                <div className="job-row" key={i} data-testid="job-labour">
                  <input className="job-grow" aria-label={t("jobs.labourWhat")} placeholder={t("jobs.labourWhat")}
                    ref={i === form.labour.length - 1 ? lastLabour : undefined}
                    maxLength={LABOUR_MAX} value={l.description}
                    onChange={(e) => dispatch({ type: "changeLabour", index: i, fields: { description: e.target.value } })} />
                  <select aria-label={t("jobs.mechanic")} value={l.mechanicStaffId ?? ""}
                    onChange={(e) => dispatch({
                      type: "changeLabour", index: i, fields: { mechanicStaffId: e.target.value === "" ? null : Number(e.target.value) },
                    })}>
                    <option value="">{t("jobs.mechanicNone")}</option>
                    {staff.map((s) => <option key={s.id} value={s.id}>{s.data.name}</option>)}
                  </select>
                  <QtyBox value={l.hoursMilli} min={0} label={t("jobs.hours")} emptyIsZero
                    onChange={(q) => dispatch({ type: "changeLabour", index: i, fields: { hoursMilli: q } })} />
                  <MoneyField aria-label={t("jobs.labourAmount")} placeholder={t("jobs.labourAmount")} value={l.amountPaisa}
                    onChange={(v) => dispatch({ type: "changeLabour", index: i, fields: { amountPaisa: v ?? 0 } })} />
                  {!closed && <button type="button" aria-label={t("jobs.removeLine", { n: i + 1 })}
                    onClick={() => dispatch({ type: "removeLabour", index: i })}>×</button>}
                </div>
              ))}

              <div className="job-row">
                <label>
                  <span>{t("jobs.mechanic")}</span>
                  <select name="mechanic" value={form.mechanicStaffId ?? ""}
                    onChange={(e) => edit({ mechanicStaffId: e.target.value === "" ? null : Number(e.target.value) })}>
                    <option value="">—</option>
                    {staff.map((s) => <option key={s.id} value={s.id}>{s.data.name}</option>)}
                  </select>
                </label>
                <label>
                  <span>{t("jobs.bay")}</span>
                  <input name="bay" inputMode="numeric" value={form.bay ?? ""}
                    onChange={(e) => edit({ bay: digitsOrNull(e.target.value) })} />
                </label>
                <label className="job-grow">
                  <span>{t("jobs.notes")}</span>
                  <input name="notes" maxLength={NOTES_MAX} value={form.notes} onChange={(e) => edit({ notes: e.target.value })} />
                </label>
              </div>
            </fieldset>

            {view && (
              <p className="job-totals" data-testid="job-totals">
                {`${t("jobs.partsTotal")}: ${formatMoney(view.partsPaisa)} · ${t("jobs.labourTotal")}: ${formatMoney(view.labourPaisa)} · `}
                <strong>{`${t("jobs.estimateTotal")}: ${formatMoney(view.estimatePaisa)}`}</strong>
                {dirty && <span className="job-unsaved">{` ${t("jobs.unsaved")}`}</span>}
              </p>
            )}
            <ErrorAlert error={job.error} testId="job-error" />
            <div className="job-actions modal-foot">
              {!closed && (
                <div className="row-actions">
                  {heldReason && <BlockedReason reason={heldReason} />}
                  <button type="button" className="primary" title="Ctrl+S" disabled={!offers.save}
                    onClick={job.save}>{t("jobs.save")}</button>
                  {view && estimateActions(view.estimateStatus).map((s) => (
                    <button key={s} type="button" disabled={!offers.save} onClick={() => job.setEstimate(s)}>
                      {t(s === "approved" ? "jobs.approve" : s === "rejected" ? "jobs.decline" : "jobs.estimateGiven")}
                    </button>
                  ))}
                  {view && statusActions(view.status).map((s) => (
                    <button key={s} type="button" disabled={!offers.save} onClick={() => job.setStatus(s)}>
                      {t(s === "in_progress" ? "jobs.startWork" : "jobs.readyForPickup")}
                    </button>
                  ))}
                </div>
              )}
              <div className="row-actions">
                <label className="inline-field">
                  <span>{t("jobs.paper")}</span>
                  <select name="paper" value={paper}
                    onChange={(e) => dispatch({ type: "setPaper", paper: e.target.value === "thermal80" ? "thermal80" : "a4" })}>
                    <option value="a4">{t("jobs.paperA4")}</option>
                    <option value="thermal80">{t("jobs.paperRoll")}</option>
                  </select>
                </label>
                <button type="button" disabled={!offers.printCard} onClick={() => job.printJob("jobCard")}>{t("jobs.printJobCard")}</button>
                {!closed && (
                  <>
                    <button type="button" disabled={!offers.save} onClick={() => job.printJob("estimate")}>{t("jobs.printEstimate")}</button>
                    {view && <button type="button" className="danger" disabled={!offers.cancel}
                      onClick={() => dispatch({ type: "askCancel", on: true })}>{t("jobs.cancelJob")}</button>}
                    <button type="button" className="primary" title="Ctrl+I" disabled={!offers.bill}
                      onClick={job.makeBill}>{t("jobs.makeBill")}</button>
                  </>
                )}
                <button type="button" disabled={!offers.close} onClick={guard.requestClose} data-testid="job-close">{t("jobs.close")}</button>
              </div>
            </div>
          </div>
        )}
      </Dialog>
      {cancelling && view && (
        <DeletionDialog deletion="job_card" id={view.id} title={t("jobs.cancelTitle", { no: view.jobNo })}
          confirmLabel={t("jobs.cancelJob")}
          onConfirm={job.cancelJob} onClose={() => dispatch({ type: "askCancel", on: false })} />
      )}
    </>
  );
}

/**
 * A quantity typed as text; a change is taken only when it reads as a
 * quantity of at least `min` milli, and anything else is marked invalid (the
 * job then waits for it) while the last good quantity stays in the form.
 * As every number box, it takes its whole content on focus, so that typing
 * replaces the 0 a new line starts with instead of adding to it.
 */
function QtyBox(props: { value: number; min: number; label: string; emptyIsZero?: boolean; onChange: (milli: number) => void }) {
  const [text, setText] = useState(() => formatQty(props.value));
  const [shown, setShown] = useState(props.value);
  if (shown !== props.value) {
    setShown(props.value);
    if (readJobQty(text, props.min, props.emptyIsZero) !== props.value) setText(formatQty(props.value));
  }
  const { t } = useTranslation();
  const wants = jobQtyWants(text, props.min, props.emptyIsZero);
  const invalid = wants !== null;
  // The text the box comes back with (a kept job) is read by the box's rule again; the job keeps its quantity.
  const kept = useKeptText(text, formatQty(props.value), setText);
  return (
    <input ref={kept} className={invalid ? "job-qty invalid" : "job-qty"} aria-label={props.label} placeholder={props.label}
      inputMode="decimal" {...selectOnFocus} value={text} aria-invalid={invalid}
      data-invalid-reason={wants ? t(wants) : undefined}
      onChange={(e) => {
        setText(e.target.value);
        const q = readJobQty(e.target.value, props.min, props.emptyIsZero);
        if (q !== null) props.onChange(q);
      }} />
  );
}

/** The promise time typed in the shop's date order with an optional time; what does not read is marked. */
function PromiseBox(props: { value: string | null | undefined; label: string; onChange: (value: string | null | undefined) => void }) {
  const box = useTypedBox(props.value, (text) => readPromise(text), promiseBoxText, props.onChange);
  return (
    <input ref={box.ref} name="promisedAt" type="text" aria-label={props.label} aria-invalid={box.invalid}
      className={box.invalid ? "date-field invalid" : "date-field"}
      placeholder={`${dateFormatOf(activeRegion().dateFormat)} HH:MM`} value={box.text} onChange={box.onChange}
      onBlur={() => {
        // A time that was read is shown back in the shop's own writing.
        const reading = readPromise(box.textRef.current);
        if (reading.valid) box.setText(promiseBoxText(reading.value));
      }} />
  );
}
