// The job dialog: a job card created and worked on. The form is a
// JobCardInput; every action (status, estimate, print, bill) first saves
// the job when it was never saved or has unsaved edits, and acts on the view
// the save answered. A delivered or cancelled job is read-only but can be
// printed. A failed action leaves the form as it was. While a box is marked
// invalid (a figure that does not read), nothing is saved, so the card never
// keeps a figure other than the one shown.
import { useQuery, useQueryClient } from "@tanstack/react-query";
import { useEffect, useEffectEvent, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import { useNavigate } from "react-router-dom";
import { api } from "../api/commands";
import { PRINT_SETTINGS_STALE_MS, queryKeys } from "../api/queryClient";
import { formatMoney, formatQty } from "../format/format";
import { MoneyField } from "../format/MoneyField";
import { activeRegion, dateFormatOf } from "../format/region";
import { useTypedBox } from "../format/useTypedBox";
import type { JobCardInput, JobCardView, ProductRow } from "../generated/bindings";
import { usePrint } from "../print/PrintHost";
import { useTerm } from "../shell/status";
import { useInvalidFields } from "../ui/useInvalidFields";
import { BlockedReason, Dialog } from "../ui/Dialog";
import { useDiscardGuard } from "../ui/discardGuard";
import { ErrorAlert } from "../ui/ErrorAlert";
import { ItemSearch } from "../ui/ItemSearch";
import { ReasonDialog } from "../ui/ReasonDialog";
import { JobCardPrint, type JobPrintKind } from "./JobCardPrint";
import {
  canBill, COMPLAINTS_MAX, digitsOrNull, estimateActions, FUEL_LEVELS, isClosed, jobInputFromView, LABOUR_MAX, newJobInput,
  nextCheckState, NOTES_MAX, promiseBoxText, readJobQty, readPromise, statusActions, vehicleChoice,
} from "./logic";

type PartName = { name: string; code: string; rack: string };

/** Opens job `jobId`, or a new job for `customerId` (and `vehicleId`) when it is null. */
export function JobCardDialog(props: {
  jobId: number | null;
  customerId: number;
  vehicleId: number | null;
  onClose: () => void;
}) {
  const { t } = useTranslation();
  const term = useTerm();
  const client = useQueryClient();
  const navigate = useNavigate();
  const print = usePrint();

  const [id, setId] = useState<number | null>(props.jobId);
  const [view, setView] = useState<JobCardView | null>(null);
  const [form, setForm] = useState<JobCardInput | null>(() =>
    props.jobId === null ? newJobInput(props.customerId, props.vehicleId, (c) => t(`jobs.checks.${c}`)) : null);
  const [names, setNames] = useState<Record<number, PartName>>({});
  const [dirty, setDirty] = useState(false);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<unknown>(null);
  const [loadError, setLoadError] = useState<unknown>(null);
  const [cancelling, setCancelling] = useState(false);
  const [paper, setPaper] = useState<"a4" | "thermal80">("a4");
  // "Add labour" hands the focus to the new line's description.
  const focusLabour = useRef(false);
  const lastLabour = useRef<HTMLInputElement>(null);
  const labourCount = form?.labour.length ?? 0;
  useEffect(() => {
    if (!focusLabour.current) return;
    focusLabour.current = false;
    lastLabour.current?.focus();
  }, [labourCount]);

  /** Takes a view the back end answered as the dialog's own. */
  const takeView = (v: JobCardView) => {
    setView(v);
    setId(v.id);
    setForm(jobInputFromView(v));
    setNames((known) => {
      const next = { ...known };
      for (const p of v.parts) next[p.variantId] = { name: p.name, code: p.code, rack: p.rackLocation };
      return next;
    });
    setDirty(false);
    void client.invalidateQueries({ queryKey: ["jobBoard"] });
  };
  const loaded = useEffectEvent(takeView);

  useEffect(() => {
    if (props.jobId === null) return;
    let gone = false;
    api.getJobCard(props.jobId).then((v) => { if (!gone) loaded(v); }, (e) => { if (!gone) setLoadError(e); });
    return () => { gone = true; };
  }, [props.jobId]);

  const customerId = form?.customerId ?? props.customerId;
  const visit = useQuery({
    queryKey: queryKeys.visitSummary(customerId, null),
    queryFn: () => api.visitSummary(customerId, null),
    enabled: customerId > 0,
  });
  const context = useQuery({ queryKey: queryKeys.posContext(), queryFn: () => api.posContext() });
  const staff = (context.data?.staff ?? []).filter((s) => s.data.isActive);
  const vehicles = visit.data?.vehicles ?? [];

  // One vehicle and none chosen: that one.
  const onlyVehicle = vehicles.length === 1 ? vehicles[0].id : null;
  useEffect(() => {
    if (onlyVehicle === null) return;
    setForm((f) => (f && f.vehicleId === 0 ? { ...f, vehicleId: onlyVehicle } : f));
  }, [onlyVehicle]);

  const closed = isClosed(view?.status);
  // Every action saves first, so a box that does not read holds them all.
  const fields = useRef<HTMLFieldSetElement>(null);
  const { reason: heldReason } = useInvalidFields(fields);
  const held = heldReason !== null;
  // Unsaved edits (a box still being corrected among them) are not thrown away by Escape or a press
  // outside without asking.
  const guard = useDiscardGuard(dirty || held, props.onClose);
  const edit = (change: (f: JobCardInput) => JobCardInput) => {
    setForm((f) => (f ? change(f) : f));
    setDirty(true);
  };

  /** The saved view: saved now when never saved or edited since. */
  const ensureSaved = async (): Promise<JobCardView> => {
    if (!form) throw new Error("no form");
    if (id !== null && !dirty && view) return view;
    const v = await api.saveJobCard(id, form);
    takeView(v);
    return v;
  };
  const act = async (work: (v: JobCardView) => Promise<void>) => {
    if (busy || held) return;
    setBusy(true);
    setError(null);
    try {
      const v = await ensureSaved();
      await work(v);
    } catch (e) {
      setError(e);
    } finally {
      setBusy(false);
    }
  };
  const save = () => act(async () => undefined);
  const setStatus = (status: "in_progress" | "ready") => act(async (v) => takeView(await api.setJobStatus(v.id, status)));
  const setEstimate = (status: "approved" | "rejected" | "pending") =>
    act(async (v) => takeView(await api.setJobEstimate(v.id, status)));
  const printJob = (kind: JobPrintKind) => {
    const run = async (v: JobCardView) => {
      const shop = await client.fetchQuery({
        queryKey: queryKeys.shopProfile(), queryFn: () => api.shopProfile(), staleTime: PRINT_SETTINGS_STALE_MS,
      });
      await print(<JobCardPrint job={v} kind={kind} shop={shop.profile} roll={paper === "thermal80"} />, paper);
    };
    if (closed && view) {
      setError(null);
      void run(view).catch((e: unknown) => setError(e));
      return;
    }
    void act(run);
  };
  const makeBill = () => act(async (v) => {
    props.onClose();
    navigate(`/pos?job=${v.id}`);
  });

  const keys = useEffectEvent((e: KeyboardEvent) => {
    if (!form || closed || !(e.ctrlKey || e.metaKey)) return;
    const key = e.key.toLowerCase();
    if (key === "s") {
      e.preventDefault();
      if (form.vehicleId > 0 && !held) void save();
    } else if (key === "i") {
      e.preventDefault();
      if (canBill(form) && !held) void makeBill();
    }
  });
  // Escape closes the dialog also when the focus has left it (a press on its
  // text or an emptied line leaves it on the page); inside, the dialog's own
  // handling (and that of a box or question over it) answers.
  const escape = useEffectEvent((e: KeyboardEvent) => {
    if (e.key !== "Escape" || e.defaultPrevented || busy || cancelling) return;
    const at = document.activeElement;
    if (at && at !== document.body && at.closest("[role=dialog], [role=alertdialog]")) return;
    // With the discard question up, Escape keeps editing, as it does inside the question.
    if (guard.asking) guard.keep();
    else guard.requestClose();
  });
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => escape(e);
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, []);
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => keys(e);
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, []);

  const addPart = (row: ProductRow, qtyMilli: number) => {
    if (row.kind !== "stock") return;
    setNames((known) => ({ ...known, [row.variantId]: { name: row.name, code: row.code, rack: row.rackLocation } }));
    edit((f) => ({
      ...f,
      parts: [...f.parts, {
        variantId: row.variantId, qtyMilli, pricePaisa: row.discountedPricePaisa ?? row.retailPricePaisa, notes: "",
      }],
    }));
  };

  const title = view ? t("jobs.titleNo", { no: view.jobNo }) : t("jobs.newTitle");
  const customer = visit.data?.customer;
  const heading = [
    customer ? [customer.name, customer.phone].filter(Boolean).join(" ") : "",
    view ? t(`jobs.status.${view.status}`) : "",
    view ? t(`jobs.estimate.${view.estimateStatus}`) : "",
    view?.invoiceNo ? t("jobs.billed", { no: view.invoiceNo }) : "",
  ].filter(Boolean).join(" · ");

  return (
    <>
      <Dialog title={title} busy={busy} onClose={props.onClose} testId="job-dialog" wide guard={guard}>
        {!form ? (
          loadError ? <ErrorAlert error={loadError} /> : <p>{t("jobs.loading")}</p>
        ) : (
          <div className="job-dialog">
            <p className="job-dialog-sub" data-testid="job-heading">{heading}</p>
            <fieldset ref={fields} disabled={closed} className="job-fields">
              <div className="job-row">
                <label>
                  <span>{term("vehicle")}</span>
                  <select name="vehicle" value={form.vehicleId} onChange={(e) => edit((f) => ({ ...f, vehicleId: Number(e.target.value) }))}>
                    <option value={0}>—</option>
                    {vehicles.map((v) => (
                      <option key={v.id} value={v.id}>{vehicleChoice(v.data.regNo, v.data.make, v.data.model)}</option>
                    ))}
                  </select>
                </label>
                <label>
                  <span>{t("jobs.odometer")}</span>
                  <input name="odometer" inputMode="numeric" value={form.odometerKm ?? ""}
                    onChange={(e) => edit((f) => ({ ...f, odometerKm: digitsOrNull(e.target.value) }))} />
                </label>
                <label>
                  <span>{t("jobs.fuel")}</span>
                  <select name="fuel" value={form.fuelLevel} onChange={(e) => edit((f) => ({ ...f, fuelLevel: e.target.value }))}>
                    {FUEL_LEVELS.map((l) => <option key={l} value={l}>{l}</option>)}
                  </select>
                </label>
                <label>
                  <span>{t("jobs.promisedFor")}</span>
                  <PromiseBox value={form.promisedAt} label={t("jobs.promisedFor")}
                    onChange={(v) => edit((f) => ({ ...f, promisedAt: v ?? null }))} />
                </label>
              </div>
              <label className="job-wide">
                <span>{t("jobs.complaints")}</span>
                <textarea name="complaints" rows={2} maxLength={COMPLAINTS_MAX} value={form.complaints}
                  onChange={(e) => edit((f) => ({ ...f, complaints: e.target.value }))} />
              </label>
              <div className="job-checks">
                <span>{t("jobs.checklist")}</span>
                {form.checklist.map((c, i) => (
                  <button key={i} type="button" className={`job-chip check-${c.state}`} title={t("jobs.clickToChange")}
                    onClick={() => edit((f) => ({
                      ...f, checklist: f.checklist.map((x, j) => (j === i ? { ...x, state: nextCheckState(x.state) } : x)),
                    }))}>
                    {`${c.name}: ${t(`jobs.checkState.${c.state}`, { defaultValue: c.state })}`}
                  </button>
                ))}
              </div>

              <h3>{t("jobs.parts")}</h3>
              {!closed && <ItemSearch onAdd={addPart} kind="stock" placeholder={t("jobs.addPart")} testId="job-part-search" />}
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
                          onChange={(q) => edit((f) => ({ ...f, parts: f.parts.map((x, j) => (j === i ? { ...x, qtyMilli: q } : x)) }))} /></td>
                        <td><MoneyField aria-label={t("jobs.price")} value={p.pricePaisa}
                          onChange={(v) => edit((f) => ({ ...f, parts: f.parts.map((x, j) => (j === i ? { ...x, pricePaisa: v ?? 0 } : x)) }))} /></td>
                        <td>{!closed && <button type="button" aria-label={t("jobs.removeLine", { n: i + 1 })}
                          onClick={() => edit((f) => ({ ...f, parts: f.parts.filter((_, j) => j !== i) }))}>×</button>}</td>
                      </tr>
                    ))}
                  </tbody>
                </table>
              )}

              <h3>
                {t("jobs.labour")}{" "}
                {!closed && <button type="button" onClick={() => {
                  focusLabour.current = true;
                  edit((f) => ({
                    ...f, labour: [...f.labour, { description: "", mechanicStaffId: f.mechanicStaffId, hoursMilli: 0, amountPaisa: 0 }],
                  }));
                }}>{t("jobs.addLabour")}</button>}
              </h3>
              {form.labour.map((l, i) => (
                <div className="job-row" key={i} data-testid="job-labour">
                  <input className="job-grow" aria-label={t("jobs.labourWhat")} placeholder={t("jobs.labourWhat")}
                    ref={i === form.labour.length - 1 ? lastLabour : undefined}
                    maxLength={LABOUR_MAX} value={l.description}
                    onChange={(e) => edit((f) => ({ ...f, labour: f.labour.map((x, j) => (j === i ? { ...x, description: e.target.value } : x)) }))} />
                  <select aria-label={t("jobs.mechanic")} value={l.mechanicStaffId ?? ""}
                    onChange={(e) => edit((f) => ({
                      ...f, labour: f.labour.map((x, j) => (j === i ? { ...x, mechanicStaffId: e.target.value === "" ? null : Number(e.target.value) } : x)),
                    }))}>
                    <option value="">{t("jobs.mechanicNone")}</option>
                    {staff.map((s) => <option key={s.id} value={s.id}>{s.data.name}</option>)}
                  </select>
                  <QtyBox value={l.hoursMilli} min={0} label={t("jobs.hours")} emptyIsZero
                    onChange={(q) => edit((f) => ({ ...f, labour: f.labour.map((x, j) => (j === i ? { ...x, hoursMilli: q } : x)) }))} />
                  <MoneyField aria-label={t("jobs.labourAmount")} placeholder={t("jobs.labourAmount")} value={l.amountPaisa}
                    onChange={(v) => edit((f) => ({ ...f, labour: f.labour.map((x, j) => (j === i ? { ...x, amountPaisa: v ?? 0 } : x)) }))} />
                  {!closed && <button type="button" aria-label={t("jobs.removeLine", { n: i + 1 })}
                    onClick={() => edit((f) => ({ ...f, labour: f.labour.filter((_, j) => j !== i) }))}>×</button>}
                </div>
              ))}

              <div className="job-row">
                <label>
                  <span>{t("jobs.mechanic")}</span>
                  <select name="mechanic" value={form.mechanicStaffId ?? ""}
                    onChange={(e) => edit((f) => ({ ...f, mechanicStaffId: e.target.value === "" ? null : Number(e.target.value) }))}>
                    <option value="">—</option>
                    {staff.map((s) => <option key={s.id} value={s.id}>{s.data.name}</option>)}
                  </select>
                </label>
                <label>
                  <span>{t("jobs.bay")}</span>
                  <input name="bay" inputMode="numeric" value={form.bay ?? ""}
                    onChange={(e) => edit((f) => ({ ...f, bay: digitsOrNull(e.target.value) }))} />
                </label>
                <label className="job-grow">
                  <span>{t("jobs.notes")}</span>
                  <input name="notes" maxLength={NOTES_MAX} value={form.notes} onChange={(e) => edit((f) => ({ ...f, notes: e.target.value }))} />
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
            <ErrorAlert error={error} testId="job-error" />
            <div className="job-actions">
              {!closed && (
                <div className="row-actions">
                  {heldReason && <BlockedReason reason={heldReason} />}
                  <button type="button" className="primary" title="Ctrl+S" disabled={busy || held || form.vehicleId <= 0}
                    onClick={() => void save()}>{t("jobs.save")}</button>
                  {view && estimateActions(view.estimateStatus).map((s) => (
                    <button key={s} type="button" disabled={busy || held || form.vehicleId <= 0} onClick={() => void setEstimate(s)}>
                      {t(s === "approved" ? "jobs.approve" : s === "rejected" ? "jobs.decline" : "jobs.estimateGiven")}
                    </button>
                  ))}
                  {view && statusActions(view.status).map((s) => (
                    <button key={s} type="button" disabled={busy || held || form.vehicleId <= 0} onClick={() => void setStatus(s)}>
                      {t(s === "in_progress" ? "jobs.startWork" : "jobs.readyForPickup")}
                    </button>
                  ))}
                </div>
              )}
              <div className="row-actions">
                <label className="inline-field">
                  <span>{t("jobs.paper")}</span>
                  <select name="paper" value={paper} onChange={(e) => setPaper(e.target.value === "thermal80" ? "thermal80" : "a4")}>
                    <option value="a4">{t("jobs.paperA4")}</option>
                    <option value="thermal80">{t("jobs.paperRoll")}</option>
                  </select>
                </label>
                <button type="button" disabled={busy || (held && !closed) || form.vehicleId <= 0} onClick={() => printJob("jobCard")}>{t("jobs.printJobCard")}</button>
                {!closed && (
                  <>
                    <button type="button" disabled={busy || held || form.vehicleId <= 0} onClick={() => printJob("estimate")}>{t("jobs.printEstimate")}</button>
                    {view && <button type="button" className="danger" disabled={busy} onClick={() => setCancelling(true)}>{t("jobs.cancelJob")}</button>}
                    <button type="button" className="primary" title="Ctrl+I" disabled={busy || held || !canBill(form)}
                      onClick={() => void makeBill()}>{t("jobs.makeBill")}</button>
                  </>
                )}
                <button type="button" disabled={busy} onClick={guard.requestClose} data-testid="job-close">{t("jobs.close")}</button>
              </div>
            </div>
          </div>
        )}
      </Dialog>
      {cancelling && view && (
        <ReasonDialog title={t("jobs.cancelTitle", { no: view.jobNo })} confirmLabel={t("jobs.cancelJob")}
          onConfirm={async (reason) => takeView(await api.cancelJobCard(view.id, reason))}
          onClose={() => setCancelling(false)} />
      )}
    </>
  );
}

/**
 * A quantity typed as text; a change is taken only when it reads as a
 * quantity of at least `min` milli, and anything else is marked invalid (the
 * job then waits for it) while the last good quantity stays in the form.
 */
function QtyBox(props: { value: number; min: number; label: string; emptyIsZero?: boolean; onChange: (milli: number) => void }) {
  const [text, setText] = useState(() => formatQty(props.value));
  const [shown, setShown] = useState(props.value);
  if (shown !== props.value) {
    setShown(props.value);
    if (readJobQty(text, props.min, props.emptyIsZero) !== props.value) setText(formatQty(props.value));
  }
  const invalid = readJobQty(text, props.min, props.emptyIsZero) === null;
  return (
    <input className={invalid ? "job-qty invalid" : "job-qty"} aria-label={props.label} placeholder={props.label}
      inputMode="decimal" value={text} aria-invalid={invalid}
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
    <input name="promisedAt" type="text" aria-label={props.label} aria-invalid={box.invalid}
      className={box.invalid ? "date-field invalid" : "date-field"}
      placeholder={`${dateFormatOf(activeRegion().dateFormat)} HH:MM`} value={box.text} onChange={box.onChange}
      onBlur={() => {
        // A time that was read is shown back in the shop's own writing.
        const reading = readPromise(box.textRef.current);
        if (reading.valid) box.setText(promiseBoxText(reading.value));
      }} />
  );
}
