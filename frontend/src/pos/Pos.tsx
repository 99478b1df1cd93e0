// The counter. The bill lives in the page as an invoice draft in the
// counter's reducer (state.ts); every figure on screen is the preview's
// answer (usePreview). The screen is put together here from its panels
// (customer, items, staff, totals, payment), its questions (ClearQuestion)
// and hooks (the bill and its keeping, the starts the address asks for, the
// visit, the save and what holds it, the held list and the repeat of a last
// bill, the vehicle form, the keyboard map).
import { useCallback, useMemo, useRef, useState, type ReactNode } from "react";
import { useQuery, useQueryClient, type QueryClient } from "@tanstack/react-query";
import { useTranslation } from "react-i18next";
import { api } from "../api/commands";
import { isSessionError } from "../api/commandError";
import { queryKeys } from "../api/queryClient";
import { counterCustomerForm } from "../customers/newCustomerForm";
import { VehicleFormDialog } from "../customers/VehicleFormDialog";
import { COUNTER_VEHICLE_FORM, type VehicleDraft } from "../customers/logic";
import type { PosLayout } from "../generated/bindings";
import type { PrintSize } from "../print/sizes";
import { usePrintLayouts, type PrintLayouts } from "../print/usePrintLayouts";
import { useAppStatus } from "../shell/status";
import { useInvalidFields } from "../ui/useInvalidFields";
import { KeptBoxes } from "../ui/keptBoxes";
import { CustomerPicker, useNewCustomerKept, type NewCustomerForm } from "../ui/CustomerPicker";
import { ErrorAlert } from "../ui/ErrorAlert";
import type { ItemSearchHandle } from "../ui/ItemSearch";
import { ReasonDialog } from "../ui/ReasonDialog";
import { refusedSerialOf } from "../ui/refusedSerial";
import { ClearQuestion, DropExchange } from "./ClearQuestion";
import { useCounterModules } from "./counterModules";
import { CustomerPanel } from "./CustomerPanel";
import { HeldBillsDialog } from "./HeldBillsDialog";
import { ItemsPanel } from "./ItemsPanel";
import { savedSinceRefusal } from "./keptCorrection";
import { LastSavedStrip } from "./LastSavedStrip";
import { emptyDraft, type Settlement } from "./logic";
import { PaymentPanel, type PaymentPanelHandle } from "./PaymentPanel";
import { StaffPanel, staffPanelShown } from "./StaffPanel";
import { saveHold } from "./saveHold";
import { correctionOf, exchangeOf } from "./state";
import { ExchangePanel, TotalsPanel } from "./TotalsPanel";
import type { InvoiceView, PosContext } from "./types";
import { useCounterBill } from "./useCounterBill";
import { useCounterKeys } from "./useCounterKeys";
import { useCounterVehicleForm } from "./useCounterVehicleForm";
import { useHoldAndRepeat } from "./useHoldAndRepeat";
import { useGoodsBack } from "./useGoodsBack";
import { usePreview } from "./usePreview";
import { useSaveBill } from "./useSaveBill";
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

  const goodsError = useGoodsBack(exchangeMode, dispatch, failed);
  const { loadingStart, readAgain } = useStartLoaders({ userId, dispatch, newDraft, paymentTypes: ctx.paymentTypes, report: setMessage, failed, correctionBack });
  const visit = useVisit({ customerId, vehicleId, layout, vehiclesOn: modules.vehicles, dispatch, odometerBox, itemSearch });
  const { summary, vehicleType } = visit;
  const vehicleForm = useCounterVehicleForm({ on: Boolean(props.vehicleForm), customerId: state.draft.customerId, visit, dispatch, failed });
  const figures = usePreview(state);
  const { preview, sent, sentText } = figures;
  // While a box of the lines or the totals does not read, the bill on screen is not the one the figures
  // priced: they are not shown (as for a bill not priced yet) until it is corrected.
  const unread = badLines.length > 0 || badTotals.length > 0;
  const shownFigures = useMemo(() => (unread ? { ...figures, preview: null } : figures), [unread, figures]);
  // Unknown until the back end has priced the bill: nothing is paid against a figure it has not given.
  const amountToPay = preview && !unread ? preview.totals.totalPaisa - preview.exchangeUsedPaisa : null;
  const { holds: holdsSave, reason: blockedReason } = saveHold(t, {
    badBoxes: badBoxes.length, boxesReason: heldReason, preview, refused: figures.refused, exchange: exchangeMode, goodsError,
  });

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
  const saveBill = useSaveBill({ dispatch, printing, sentText, saved: (view) => afterSave(view, false) });
  const save = () => {
    if (!hasLines || saveBill.isPending || holdsSave) return;
    if (editing) setReasonOpen(true);
    else saveBill.mutate({ sent, exchange: exchangeMode });
  };

  // ---- hold, take back, repeat last
  const { hold, takeHeld, repeatLast } = useHoldAndRepeat({
    draft, split, tendered, holdable: hasLines && !editing && badBoxes.length === 0, heldTotal: figures.heldTotal,
    customerName: summary?.customer.name ?? null, vehicleType, dispatch, newDraft, startOver: () => startOver(true),
    closeHeld: () => setHeldOpen(false), report: setMessage, failed,
  });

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
          onPick={() => setPicker(true)} onAddVehicle={props.vehicleForm ? vehicleForm.add : null}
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
        <ClearQuestion exchangeNo={exchange?.invoiceNo ?? null} heldLabel={heldLabel} lines={draft.lines.length}
          onKeep={() => setConfirmClear(false)} onClear={() => clearBill(false)} />
      )}
      {vehicleForm.open && customerId !== null && props.vehicleForm?.(customerId, () => vehicleForm.saved(customerId),
        vehicleForm.close, vehicleForm.open.kept)}
      {reasonOpen && editing && (
        <ReasonDialog title={t("pos.correctionTitle", { no: editing.no })} confirmLabel={t("pos.saveCorrection")} refusal={null}
          onConfirm={async (reason) => {
            let view;
            try {
              view = await api.editInvoice(editing.id, sent, reason);
            } catch (e) {
              // Saved elsewhere since this copy was read: the bill is read again, and the counter says so.
              if (!savedSinceRefusal(e)) throw e;
              setReasonOpen(false);
              readAgain();
              return;
            }
            setReasonOpen(false);
            await afterSave(view, true);
          }}
          onClose={() => setReasonOpen(false)} />
      )}
    </div>
  );
}
