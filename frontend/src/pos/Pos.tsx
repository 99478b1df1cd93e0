// The counter. The bill lives in the page as an invoice draft in the
// counter's reducer (state.ts); every figure on screen is the preview's
// answer (usePreview). The screen is put together here from its panels
// (customer, items, staff, totals, payment) and hooks (the bill and its
// keeping, the starts the address asks for, the visit, the keyboard map).
import { useCallback, useEffect, useMemo, useRef, useState, type ReactNode } from "react";
import { useQuery, useQueryClient, type QueryClient } from "@tanstack/react-query";
import { useTranslation } from "react-i18next";
import { api } from "../api/commands";
import { CommandError, errorText, isSessionError } from "../api/commandError";
import { queryKeys } from "../api/queryClient";
import { counterCustomerForm } from "../customers/newCustomerForm";
import { VehicleFormDialog } from "../customers/VehicleFormDialog";
import { COUNTER_VEHICLE_FORM, readVehicleDraft, type VehicleDraft } from "../customers/logic";
import type { InvoiceDraft, PosLayout } from "../generated/bindings";
import type { PrintSize } from "../print/sizes";
import { usePrintLayouts, type PrintLayouts } from "../print/usePrintLayouts";
import { billChanged } from "../sales/logic";
import { useAppStatus } from "../shell/status";
import { useInvalidFields } from "../ui/useInvalidFields";
import { KeptBoxes } from "../ui/keptBoxes";
import { useKeptDraft } from "../ui/keptDrafts";
import { CustomerPicker, useNewCustomerKept, type NewCustomerForm } from "../ui/CustomerPicker";
import { Dialog } from "../ui/Dialog";
import { ErrorAlert } from "../ui/ErrorAlert";
import type { ItemSearchHandle } from "../ui/ItemSearch";
import { ReasonDialog } from "../ui/ReasonDialog";
import { refusedSerialOf } from "../ui/refusedSerial";
import { useSubmit } from "../ui/useSubmit";
import { useCounterModules } from "./counterModules";
import { CustomerPanel } from "./CustomerPanel";
import { HeldBillsDialog } from "./HeldBillsDialog";
import { ItemsPanel } from "./ItemsPanel";
import { LastSavedStrip } from "./LastSavedStrip";
import { emptyDraft, heldPayload, holdLabel, readHeldPayload, withPackageVehicle, type Settlement } from "./logic";
import { PaymentPanel, type PaymentPanelHandle } from "./PaymentPanel";
import { StaffPanel, staffPanelShown } from "./StaffPanel";
import { correctionOf, exchangeOf, goodsValue, type ExchangeMode } from "./state";
import { ExchangePanel, TotalsPanel } from "./TotalsPanel";
import type { HeldBill, InvoiceView, PosContext } from "./types";
import { useCounterBill } from "./useCounterBill";
import { useCounterKeys } from "./useCounterKeys";
import { useGoodsBack } from "./useGoodsBack";
import { usePreview } from "./usePreview";
import { useStartLoaders } from "./useStartLoaders";
import { useVisit } from "./useVisit";
import "./pos.css";

/** The print entries the counter uses; without them the counter prints nothing. */
export type PosPrinting = Pick<PrintLayouts, "invoice" | "creditNote">;

/**
 * The vehicle form for a customer; calls `saved` after a save and `close`
 * when it goes. `kept` is the user's draft of it, left by a lock or a reload.
 */
export type VehicleForm = (customerId: number, saved: () => void, close: () => void, kept: VehicleDraft | null) => ReactNode;

/** The counter as the route shows it, with the customer and vehicle forms. */
export function Pos() {
  const printing = usePrintLayouts();
  return <PosScreen printing={printing} newCustomerForm={counterCustomerForm} vehicleForm={vehicleForm} />;
}

const vehicleForm: VehicleForm = (customerId, saved, close, kept) => (
  <VehicleFormDialog customerId={customerId} vehicle={null} kept={kept} keptAs={COUNTER_VEHICLE_FORM}
    onSaved={() => saved()} onClose={close} />
);

function markSalesStale(client: QueryClient) {
  for (const key of ["invoices", "products", "customers", "visitSummary", "jobBoard", "due"]) {
    void client.invalidateQueries({ queryKey: [key] });
  }
}

export function PosScreen(props: {
  printing?: PosPrinting | null;
  newCustomerForm?: NewCustomerForm;
  vehicleForm?: VehicleForm;
}) {
  const { t } = useTranslation();
  const context = useQuery({
    queryKey: queryKeys.posContext(),
    queryFn: () => api.posContext(),
  });
  if (context.isPending) return <div className="pos-page" data-testid="pos">{t("pos.loading")}</div>;
  if (context.isError) {
    return <div className="pos-page" data-testid="pos"><ErrorAlert error={context.error} /></div>;
  }
  return <Counter ctx={context.data} {...props} />;
}

/** What a save sends: the bill, and the exchange it settles (with its goods as the panel shows them). */
interface SaveRequest {
  sent: InvoiceDraft;
  exchange: ExchangeMode | null;
}

function Counter(props: { ctx: PosContext; printing?: PosPrinting | null; newCustomerForm?: NewCustomerForm; vehicleForm?: VehicleForm }) {
  const { ctx, printing } = props;
  const { settings } = ctx;
  const { t } = useTranslation();
  const status = useAppStatus();
  const client = useQueryClient();
  const layout: PosLayout = status?.layout ?? "retail";
  const userId = status?.session?.id ?? 0;
  const modules = useCounterModules();
  const newDraft = useCallback(() => emptyDraft(layout, settings), [layout, settings]);

  // ---- the bill, and the page around it
  const { state, dispatch, reset, boxes, correctionBack, replacing, keepOpenExchange, replaceOpenExchange } =
    useCounterBill(userId, newDraft);
  const { draft, split, tendered, mode } = state;
  const editing = correctionOf(mode);
  const exchangeMode = exchangeOf(mode);
  const exchange = exchangeMode?.start ?? null;
  const jobNumber = mode.kind === "job" ? mode.jobNumber : null;
  const heldLabel = mode.kind === "held" ? mode.label : null;
  const [lastSaved, setLastSaved] = useState<InvoiceView | null>(null);
  const [message, setMessage] = useState<string | null>(null);
  const [confirmClear, setConfirmClear] = useState(false);
  // A new customer left half-typed by a lock opens the picker again on its form.
  const [picker, setPicker] = useState(useNewCustomerKept(props.newCustomerForm));
  const [heldOpen, setHeldOpen] = useState(false);
  // A vehicle left half-typed by a lock opens again while the bill is still for its customer.
  const keptVehicle = useKeptDraft(props.vehicleForm ? COUNTER_VEHICLE_FORM : null, readVehicleDraft);
  const [vehicleForm, setVehicleForm] = useState<{ kept: VehicleDraft | null } | null>(() => {
    const kept = keptVehicle.found;
    return kept && kept.vehicle === null && kept.customerId === state.draft.customerId ? { kept } : null;
  });
  const [keptVehicleMisfit] = useState(() => keptVehicle.found !== null && vehicleForm === null);
  useEffect(() => {
    if (keptVehicleMisfit) keptVehicle.forget();
  }, [keptVehicleMisfit, keptVehicle]);
  const [reasonOpen, setReasonOpen] = useState(false);

  const itemSearch = useRef<ItemSearchHandle>(null);
  // Every box of the bill that does not read holds its saves with its reason; a box of the lines or the
  // totals also hides the figures (they priced another bill), a payment box only what is paid.
  const billBox = useRef<HTMLDivElement>(null);
  const linesBox = useRef<HTMLDivElement>(null);
  const totalsBox = useRef<HTMLDivElement>(null);
  const { fields: badBoxes, reason: heldReason } = useInvalidFields(billBox);
  const { fields: badLines } = useInvalidFields(linesBox);
  const { fields: badTotals } = useInvalidFields(totalsBox);
  const paymentPanel = useRef<PaymentPanelHandle>(null);
  const odometerBox = useRef<HTMLInputElement>(null);
  const hasLines = draft.lines.length > 0;
  const customerId = draft.customerId ?? null;
  const vehicleId = draft.vehicleId ?? null;

  /** A failure of a call the counter made itself: a lost session brings back the sign-in. */
  const failed = useCallback((e: unknown) => {
    if (isSessionError(e)) void client.invalidateQueries({ queryKey: queryKeys.appStatus() });
  }, [client]);
  const errorMessage = (e: unknown) => errorText(t, e);

  const goodsError = useGoodsBack(exchangeMode, dispatch, failed);
  const { loadingStart } = useStartLoaders({ userId, dispatch, newDraft, paymentTypes: ctx.paymentTypes, report: setMessage, failed, correctionBack });
  const visit = useVisit({ customerId, vehicleId, layout, vehiclesOn: modules.vehicles, dispatch, odometerBox, itemSearch });
  const { summary, vehicles, vehicleType } = visit;
  const figures = usePreview(state);
  const { preview, sent, sentText } = figures;
  // While a box of the lines or the totals does not read, the bill on screen is not the one the figures
  // priced: they are not shown (as for a bill not priced yet) until it is corrected.
  const unread = badLines.length > 0 || badTotals.length > 0;
  const shownFigures = useMemo(() => (unread ? { ...figures, preview: null } : figures), [unread, figures]);
  // Unknown until the back end has priced the bill: nothing is paid against a figure it has not given.
  const amountToPay = preview && !unread ? preview.totals.totalPaisa - preview.exchangeUsedPaisa : null;
  // The lines whose units the back end finds without their serial numbers: the save waits for them (the
  // quantity typed stays; the line says how many are still to be scanned).
  const serialsWanted = [...new Set((preview?.warnings ?? []).filter((w) => w.key === "pos.serialsNeeded" && w.line > 0)
    .map((w) => w.line))];
  const serialsReason = serialsWanted.length > 0 ? t("pos.serialsHold", { lines: serialsWanted.join(", ") }) : null;
  // An exchange's save waits for its invoice read again, for goods left to come back, and for a change of
  // them to be taken by the person.
  const goodsReason = !exchangeMode ? null
    : goodsError !== null ? errorMessage(goodsError)
    : exchangeMode.reading ? t("pos.goodsReading", { no: exchangeMode.start.invoiceNo })
    : exchangeMode.goods?.lines.length === 0 ? t("pos.goodsNoneLeft", { no: exchangeMode.start.invoiceNo })
    : exchangeMode.was ? t("pos.goodsChangedHold", { no: exchangeMode.start.invoiceNo })
    : null;
  // A save waits for every box to read, for every serial number and for a bill the back end has not refused.
  const holdsSave = badBoxes.length > 0 || serialsReason !== null || goodsReason !== null || figures.refused;
  const blockedReason = heldReason ?? serialsReason ?? goodsReason;

  /** Ends the bill; a new bill takes the focus where it starts (the picker on a service counter). */
  const startOver = (newBillFocus: boolean) => {
    const back = reset();
    setConfirmClear(false);
    if (newBillFocus) {
      if (layout === "service" && !back) setPicker(true);
      else itemSearch.current?.focus();
    }
  };

  // ---- save
  const afterSave = async (view: InvoiceView, corrected: boolean) => {
    setLastSaved(view);
    setMessage(corrected ? t("pos.corrected", { no: view.invoice.invoiceNo }) : null);
    markSalesStale(client);
    startOver(!corrected);
    if (settings.autoPrint && printing) {
      await printing.invoice(view).catch(() => undefined);
    }
  };
  const saveBill = useSubmit({
    mutationFn: async (request: SaveRequest) => {
      if (!request.exchange) return api.saveInvoice(request.sent);
      const { start: { invoiceId, reason }, settlement } = request.exchange;
      // The goods as the panel shows them, at the value it shows: a bill changed meanwhile is read again, and
      // what changed is said before anything is booked.
      const lines = (request.exchange.goods?.lines ?? []).map((l) => l.line);
      const moved = () => {
        dispatch({ type: "readGoodsAgain" });
        return new CommandError("validation", "pos.goodsMoved");
      };
      const value = await api.exchangeValue(invoiceId, lines).catch((e: unknown) => {
        if (billChanged(e)) throw moved();
        throw e;
      });
      if (value !== goodsValue(request.exchange)) throw moved();
      const result = await api.exchange({ invoiceId, lines, reason, draft: request.sent, settlement }).catch((e: unknown) => {
        throw billChanged(e) ? moved() : e;
      });
      if (printing) await printing.creditNote(result.creditNote).catch(() => undefined);
      return result.invoice;
    },
    onSuccess: (view) => afterSave(view, false),
  });
  // A refused save speaks of the bill it was given; a change of the bill takes the refusal away (a save
  // still running is not forgotten, so it cannot be sent twice).
  const { reset: forgetRefusal } = saveBill;
  const refused = useRef(false);
  refused.current = saveBill.isError;
  useEffect(() => {
    if (refused.current) forgetRefusal();
  }, [sentText, forgetRefusal]);
  const save = () => {
    if (!hasLines || saveBill.isPending || holdsSave) return;
    if (editing) setReasonOpen(true);
    else saveBill.mutate({ sent, exchange: exchangeMode });
  };

  // ---- hold, take back, repeat last
  const hold = async (label: string | null = null) => {
    // A bill put on hold keeps its draft, not the text of a box that does not read: it waits for it too.
    if (!hasLines || editing || badBoxes.length > 0) return;
    label ??= holdLabel(summary?.customer.name ?? null, draft.walkinName) ?? t("pos.billWithItems", { n: draft.lines.length });
    try {
      await api.holdBill(label, heldPayload(draft, split, tendered, figures.heldTotal));
      void client.invalidateQueries({ queryKey: queryKeys.held() });
      startOver(true);
      setMessage(t("pos.onHold", { label }));
    } catch (e) {
      failed(e);
      setMessage(errorMessage(e));
    }
  };

  const takeHeld = (bill: HeldBill) => {
    dispatch({ type: "loadHeld", bill: readHeldPayload(bill.payloadJson, newDraft()), label: bill.label });
    setHeldOpen(false);
    setMessage(null);
  };

  const repeatLast = async () => {
    if (customerId === null && vehicleId === null) {
      setMessage(t("pos.repeatNeedsCustomer"));
      return;
    }
    try {
      const lines = await api.repeatLast(vehicleId, customerId);
      if (lines.length === 0) {
        setMessage(t("pos.nothingToRepeat"));
        return;
      }
      dispatch({ type: "patch", fields: { lines: withPackageVehicle(lines, vehicleType) } });
      setMessage(null);
    } catch (e) {
      failed(e);
      setMessage(errorMessage(e));
    }
  };

  // Clearing on purpose (the second Esc, or Clear confirmed): a bill taken from the held list goes back
  // there under its label; any other bill is dropped. An exchange is dropped only once the question
  // has been answered: the goods back would go with it.
  const askClear = hasLines || exchange !== null;
  const clearBill = (newBillFocus: boolean) => {
    setConfirmClear(false);
    if (heldLabel !== null && hasLines && !editing) void hold(heldLabel);
    else startOver(newBillFocus);
  };

  const print = (view: InvoiceView, size?: PrintSize) => {
    if (!printing) return;
    void (size === undefined ? printing.invoice(view) : printing.invoice(view, size)).catch(() => undefined);
  };
  const reprint = () => {
    if (lastSaved) print(lastSaved);
  };

  useCounterKeys({
    pickCustomer: () => setPicker(true),
    focusItems: () => itemSearch.current?.focus(),
    focusPayment: () => paymentPanel.current?.focusAmount(),
    // A held bill keeps no exchange (what comes back, and its credit): an exchange's bill is not held.
    hold: () => {
      if (!exchange) void hold();
    },
    repeatLast: () => void repeatLast(),
    save,
    reprint,
    clear: () => {
      if (!exchange) return clearBill(true);
      dispatch({ type: "armEsc", armed: false });
      setConfirmClear(true);
    },
    armEsc: () => dispatch({ type: "armEsc", armed: true }),
    escArmed: state.escArmed,
    clearable: hasLines || customerId !== null || exchange !== null,
  });

  // ---- drawing
  const activeStaff = useMemo(() => ctx.staff.filter((s) => s.data.isActive), [ctx.staff]);
  const title = editing ? t("pos.titleCorrecting", { no: editing.no })
    : jobNumber !== null ? t("pos.titleJob", { no: jobNumber })
    : exchange ? t("pos.titleExchange", { no: exchange.invoiceNo })
    : t("pos.title");
  // A box that does not read speaks for itself: a refusal of the bill with the value it held before (the
  // cash "2" of a "2oo") is not the bill on screen.
  const errorShown = saveBill.error ?? (badBoxes.length > 0 ? null : figures.error);
  // The unit a refused save names as not in stock: its chip is marked on its line.
  const refusedSerial = refusedSerialOf(saveBill.error);

  return (
    <div className="pos-page" data-testid="pos">
      {/* data-bill counts the changes of the bill; data-answer is the one its figures answer ("pending" while
          that answer is on its way), so that a test waits for the answer to its own change. */}
      <KeptBoxes of={boxes}><div className="pos-bill" ref={billBox} data-testid="pos-bill" data-bill={figures.revision}
        data-answer={figures.answeredRevision ?? "pending"}>
      <div className="pos-left">
        <div className="pos-top">
          <h1>{title}</h1>
          <div className="pos-top-buttons">
            {/* A held bill taken back is a plain bill: not over a correction or an exchange, whose mode it would leave. */}
            <button type="button" disabled={editing !== null || exchange !== null} onClick={() => setHeldOpen(true)}>
              {t("pos.heldBills")}
            </button>
            <button type="button" disabled={!hasLines || editing !== null || exchange !== null || badBoxes.length > 0}
              aria-describedby={badBoxes.length > 0 ? "save-blocked" : undefined} onClick={() => void hold()}>{t("pos.hold")}</button>
            <button type="button" disabled={customerId === null} onClick={() => void repeatLast()}>{t("pos.repeatLast")}</button>
            <button type="button" onClick={() => (askClear ? setConfirmClear(true) : clearBill(false))}>{t("pos.clear")}</button>
          </div>
        </div>

        {lastSaved && (
          <LastSavedStrip saved={lastSaved} pageSize={settings.pageSize}
            print={printing ? (size) => print(lastSaved, size) : null} />
        )}

        {message && <div className="alert alert-info" role="status" data-testid="pos-message">{message}</div>}
        {state.escArmed && <div className="danger-text" role="alert">{t("pos.escAgain")}</div>}

        <CustomerPanel draft={draft} visit={visit} preview={preview} vehiclesOn={modules.vehicles} dispatch={dispatch}
          onPick={() => setPicker(true)} onAddVehicle={props.vehicleForm ? () => setVehicleForm({ kept: null }) : null}
          odometerBox={odometerBox} onOdometerDone={() => itemSearch.current?.focus()} />

        <ItemsPanel ctx={ctx} layout={layout} modules={modules} state={state} dispatch={dispatch} visit={visit}
          preview={preview} described={figures.described} staff={activeStaff} itemSearch={itemSearch} linesBox={linesBox}
          loadingStart={loadingStart} refusedSerial={refusedSerial} />

        {staffPanelShown(ctx, layout, activeStaff) && (
          <StaffPanel ctx={ctx} layout={layout} staff={activeStaff} draft={draft} dispatch={dispatch} />
        )}
      </div>

      <aside className="pos-right" aria-label={t("pos.totals")}>
        <div className="pos-totals-box" ref={totalsBox}>
          <TotalsPanel ctx={ctx} modules={modules} state={state} dispatch={dispatch} figures={shownFigures} summary={summary} />
        </div>
        <ExchangePanel state={state} figures={shownFigures} amountToPay={amountToPay}
          onSettlement={(next: Settlement) => dispatch({ type: "setSettlement", settlement: next })}
          onTake={() => dispatch({ type: "goodsTaken" })} />

        <PaymentPanel ref={paymentPanel} amountToPay={amountToPay}
          payments={unread || figures.keptOverRefusal ? null : preview?.payments ?? null}
          paymentTypes={ctx.paymentTypes} split={split} onSplit={(next) => dispatch({ type: "setSplit", split: next })}
          tendered={tendered} onTendered={(next) => dispatch({ type: "setTendered", tendered: next })}
          creditAllowed={modules.credit && customerId !== null} promissoryDate={draft.promissoryDate ?? null}
          onPromissoryDate={(d) => dispatch({ type: "patch", fields: { promissoryDate: d } })} today={ctx.today} />

        <ErrorAlert error={errorShown} testId="pos-error" id="pos-error" />

        <button type="button" className="primary save-bill" data-testid="save-bill"
          disabled={!hasLines || saveBill.isPending || holdsSave}
          aria-describedby={blockedReason !== null ? "save-blocked" : figures.refused ? "pos-error" : undefined} onClick={save}>
          {editing ? t("pos.saveCorrection") : t("pos.saveBill")}
          <span className="badge">Ctrl+Enter</span>
        </button>
        {blockedReason !== null && (
          <p className="danger-text" id="save-blocked" data-testid="save-blocked">
            {blockedReason}
          </p>
        )}
        <p className="shortcut">{t("pos.shortcuts")}</p>
      </aside>
      </div></KeptBoxes>

      {picker && (
        <CustomerPicker newCustomerForm={props.newCustomerForm}
          onPick={(id, vId) => {
            dispatch({ type: "patch", fields: { customerId: id, vehicleId: vId, odometerKm: null, intervalKm: null, collectPreviousPaisa: 0 } });
            setPicker(false);
            visit.focusNext();
          }}
          onWalkIn={() => {
            dispatch({ type: "patch", fields: { customerId: null, vehicleId: null } });
            setPicker(false);
            setTimeout(() => itemSearch.current?.focus(), 0);
          }}
          onClose={() => setPicker(false)} />
      )}
      {heldOpen && <HeldBillsDialog onTake={takeHeld} onClose={() => setHeldOpen(false)} />}
      {/* Another exchange asked for while this one is open: the same question as Clear's. */}
      {replacing && exchange && (
        <DropExchange no={exchange.invoiceNo} testId="confirm-replace-exchange" onKeep={keepOpenExchange}
          onDrop={replaceOpenExchange} />
      )}
      {confirmClear && (
        exchange ? (
          <DropExchange no={exchange.invoiceNo} testId="confirm-clear" onKeep={() => setConfirmClear(false)}
            onDrop={() => clearBill(false)} />
        ) : (
          <Dialog title={t("pos.clearTitle")} busy={false} onClose={() => setConfirmClear(false)} testId="confirm-clear" guard={null}>
            <p>{heldLabel !== null ? t("pos.clearBackToHeld", { label: heldLabel }) : t("pos.clearLines", { count: draft.lines.length })}</p>
            <div className="modal-actions">
              <button type="button" autoFocus onClick={() => setConfirmClear(false)}>{t("pos.keepBill")}</button>
              <button type="button" className="danger" onClick={() => clearBill(false)}>{t("pos.clearBill")}</button>
            </div>
          </Dialog>
        )
      )}
      {vehicleForm && customerId !== null && props.vehicleForm?.(customerId, () => {
        const before = new Set(vehicles.map((v) => v.id));
        void client.fetchQuery({
          queryKey: queryKeys.visitSummary(customerId, null),
          queryFn: () => api.visitSummary(customerId, null),
        }).then((fresh) => {
          void client.invalidateQueries({ queryKey: queryKeys.visitSummary(customerId) });
          const added = fresh.vehicles.find((v) => !before.has(v.id));
          if (added) dispatch({ type: "patch", fields: { vehicleId: added.id, odometerKm: null, intervalKm: null } });
          visit.focusNext();
        }, failed);
      }, () => setVehicleForm(null), vehicleForm.kept)}
      {reasonOpen && editing && (
        <ReasonDialog title={t("pos.correctionTitle", { no: editing.no })} confirmLabel={t("pos.saveCorrection")} refusal={null}
          onConfirm={async (reason) => {
            const view = await api.editInvoice(editing.id, sent, reason);
            setReasonOpen(false);
            await afterSave(view, true);
          }}
          onClose={() => setReasonOpen(false)} />
      )}
    </div>
  );
}

/** Asks before an open exchange is dropped: nothing comes back from its invoice. */
function DropExchange(props: { no: string; testId: string; onKeep: () => void; onDrop: () => void }) {
  const { t } = useTranslation();
  return (
    <Dialog title={t("pos.dropExchangeTitle", { no: props.no })} busy={false} onClose={props.onKeep} testId={props.testId}
      guard={null}>
      <p>{t("pos.dropExchangeText", { no: props.no })}</p>
      <div className="modal-actions">
        <button type="button" autoFocus onClick={props.onKeep}>{t("common.keepEditing")}</button>
        <button type="button" className="danger" onClick={props.onDrop}>{t("pos.dropExchange")}</button>
      </div>
    </Dialog>
  );
}
