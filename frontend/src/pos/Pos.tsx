// The counter. The bill lives in the page as an invoice draft; 120 ms after
// every change the draft goes to the preview and every figure on screen is
// the preview's answer, each answer kept under its own draft so a late
// answer never replaces the figures of a newer bill. Keyboard first: F2
// customer, F3 item, F4 payment, F8 hold, F9 repeat last, Ctrl+Enter save,
// Ctrl+P reprint, Esc Esc clear.
import { useCallback, useEffect, useMemo, useRef, useState, type ReactNode, type RefObject } from "react";
import { useQuery, useQueryClient, type QueryClient } from "@tanstack/react-query";
import { useTranslation } from "react-i18next";
import { useLocation, useNavigate, useSearchParams } from "react-router-dom";
import { CustomerFormDialog } from "../customers/CustomerFormDialog";
import { VehicleFormDialog } from "../customers/VehicleFormDialog";
import type { CustomerDetail, DraftLine, InvoiceDraft, PaymentType, PosLayout, ProductRow } from "../generated/bindings";
import { formatDate, formatMoney, formatNumber } from "../format/format";
import { MoneyField } from "../format/MoneyField";
import { activeRegion } from "../format/region";
import type { PrintSize } from "../print/sizes";
import type { ExchangeStart } from "../sales/records";
import { api } from "../api/commands";
import { errorText, isSessionError } from "../api/commandError";
import { CustomerPicker, type NewCustomerForm } from "../ui/CustomerPicker";
import { ErrorAlert } from "../ui/ErrorAlert";
import { ItemSearch, type ItemSearchHandle } from "../ui/ItemSearch";
import { queryKeys } from "../api/queryClient";
import { Dialog } from "../ui/Dialog";
import { ReasonDialog } from "../ui/ReasonDialog";
import { useAppStatus, useModuleOn, useTerm } from "../shell/status";
import { useDebounced } from "../ui/useDebounced";
import { HeldBillsDialog } from "./HeldBillsDialog";
import { forgetBill, keepBill, keptBill } from "./keptBill";
import {
  billPart, digitsOrNull, emptyDraft, freeServiceLine, heldPayload, holdLabel, labourLine, lineFromProduct, mergeLine,
  percentToBp, readHeldPayload, sentDraft, serviceMenAfter, withPackageVehicle, type Split,
} from "./logic";
import { PaymentPanel, type PaymentPanelHandle } from "./PaymentPanel";
import { PosLinesTable } from "./PosLinesTable";
import type { HeldBill, InvoicePreview, InvoiceView, PosContext } from "./types";
import "./pos.css";
import { usePrintLayouts, type PrintLayouts } from "../print/usePrintLayouts";

/** The print entries the counter uses; without them the counter prints nothing. */
export type PosPrinting = Pick<PrintLayouts, "invoice" | "creditNote">;

/** The vehicle form for a customer; calls `saved` after a save and `close` when it goes. */
export type VehicleForm = (customerId: number, saved: () => void, close: () => void) => ReactNode;

/** The counter as the route shows it, with the customer and vehicle forms. */
export function Pos() {
  const printing = usePrintLayouts();
  return <PosScreen printing={printing} newCustomerForm={newCustomerForm} vehicleForm={vehicleForm} />;
}

/**
 * The empty customer form inside the picker. It may stay open after its
 * first save to take vehicles; when it goes, the customer saved last is
 * picked with its first vehicle, and without a save the picker returns.
 */
function NewCustomer(props: { saved: (customerId: number, vehicleId: number | null) => void; cancel: () => void }) {
  const last = useRef<CustomerDetail | null>(null);
  return (
    <CustomerFormDialog initial={null} onSaved={(detail) => { last.current = detail; }}
      onClose={() => {
        const detail = last.current;
        if (detail) props.saved(detail.id, detail.vehicles[0]?.id ?? null);
        else props.cancel();
      }} />
  );
}

const newCustomerForm: NewCustomerForm = (saved, cancel) => <NewCustomer saved={saved} cancel={cancel} />;

const vehicleForm: VehicleForm = (customerId, saved, close) => (
  <VehicleFormDialog customerId={customerId} vehicle={null} onSaved={() => saved()} onClose={close} />
);

function markSalesStale(client: QueryClient) {
  for (const key of ["invoices", "products", "customers", "visitSummary", "jobBoard", "due"]) {
    void client.invalidateQueries({ queryKey: [key] });
  }
}

const pageSizeButtons: { size: PrintSize; label: string }[] = [
  { size: "a4", label: "pos.printA4" },
  { size: "a5", label: "pos.printA5" },
  { size: "thermal80", label: "pos.printReceipt" },
];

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
  const { ctx } = props;
  const { settings } = ctx;
  const { t } = useTranslation();
  const term = useTerm();
  const status = useAppStatus();
  const client = useQueryClient();
  const navigate = useNavigate();
  const location = useLocation();
  const [params] = useSearchParams();
  const layout: PosLayout = status?.layout ?? "retail";
  const userId = status?.session?.id ?? 0;
  const moduleOn = {
    vehicles: useModuleOn("vehicles"),
    services: useModuleOn("services"),
    partNumbers: useModuleOn("part_numbers"),
    quickSale: useModuleOn("quick_sale"),
    coupons: useModuleOn("coupons"),
    loyalty: useModuleOn("loyalty"),
    credit: useModuleOn("credit"),
    gst: useModuleOn("gst"),
  };
  const newDraft = useCallback(() => emptyDraft(layout, settings), [layout, settings]);

  // ---- the page state
  const exchangeStart = (location.state as { exchange?: ExchangeStart } | null)?.exchange ?? null;
  // A correction or a job is loading (its bill is not here yet).
  const startPending = params.get("edit") !== null || params.get("job") !== null;
  // The user's unfinished bill comes back unless the counter was opened for a correction, a job or an exchange.
  const restored = useRef(!startPending && exchangeStart === null
    ? keptBill(userId, newDraft()) : null);
  const [draft, setDraftState] = useState<InvoiceDraft>(() => restored.current?.draft ?? newDraft());
  const [split, setSplitState] = useState<Split>(() => restored.current?.split ?? null);
  const [tendered, setTendered] = useState<number | null>(() => restored.current?.tendered ?? null);
  const [buybackNext, setBuybackNext] = useState(false);
  const [editing, setEditing] = useState<{ id: number; no: string } | null>(null);
  const [jobNumber, setJobNumber] = useState<string | null>(() => restored.current?.jobNumber ?? null);
  const [heldLabel, setHeldLabel] = useState<string | null>(() => restored.current?.heldLabel ?? null);
  const [confirmClear, setConfirmClear] = useState(false);
  const [exchange, setExchange] = useState<ExchangeStart | null>(exchangeStart);
  const [settlement, setSettlement] = useState<"refunded" | "store_credit">("refunded");
  const [couponText, setCouponText] = useState("");
  const [lastSaved, setLastSaved] = useState<InvoiceView | null>(null);
  const [message, setMessage] = useState<string | null>(null);
  const [escArmed, setEscArmed] = useState(false);
  const [fitsOnly, setFitsOnly] = useState(false);
  const [focusStep, setFocusStep] = useState(false);
  const [previewRound, setPreviewRound] = useState(0);
  const [picker, setPicker] = useState(false);
  const [heldOpen, setHeldOpen] = useState(false);
  const [vehicleFormOpen, setVehicleFormOpen] = useState(false);
  const [reasonOpen, setReasonOpen] = useState(false);
  const [saving, setSaving] = useState(false);
  const [saveError, setSaveError] = useState<unknown>(null);
  const [loadingStart, setLoadingStart] = useState(() => params.get("edit") !== null);

  const itemSearch = useRef<ItemSearchHandle>(null);
  const linesBox = useRef<HTMLDivElement>(null);
  const badBoxes = useInvalidBoxes(linesBox);
  const paymentPanel = useRef<PaymentPanelHandle>(null);
  const odometerBox = useRef<HTMLInputElement>(null);

  // The unfinished bill is kept as it changes, so that leaving the counter, a reload or a lost session
  // finds it again. A correction and an exchange start from their invoice and are not kept.
  useEffect(() => {
    if (!userId || editing || exchange) return;
    const worthKeeping = draft.lines.length > 0 || draft.customerId != null || draft.walkinName.trim() !== "" ||
      draft.walkinPhone.trim() !== "";
    if (worthKeeping) keepBill(userId, { draft, split, tendered, jobNumber, heldLabel });
    else if (!startPending) forgetBill(userId);
  }, [userId, editing, exchange, draft, split, tendered, jobNumber, heldLabel]);

  const updateDraft = useCallback((change: (d: InvoiceDraft) => InvoiceDraft) => {
    setDraftState(change);
    setEscArmed(false);
  }, []);
  const patch = useCallback((fields: Partial<InvoiceDraft>) => updateDraft((d) => ({ ...d, ...fields })), [updateDraft]);
  const setSplit = (next: Split) => {
    setSplitState(next);
    patch({ promissoryDate: null });
  };

  /** A failure of a call the counter made itself: a lost session brings back the sign-in. */
  const failed = useCallback((e: unknown) => {
    if (isSessionError(e)) void client.invalidateQueries({ queryKey: queryKeys.appStatus() });
  }, [client]);

  // ---- the customer's visit summary
  const customerId = draft.customerId ?? null;
  const vehicleId = draft.vehicleId ?? null;
  const summaryQuery = useQuery({
    queryKey: queryKeys.visitSummary(customerId ?? 0, vehicleId),
    queryFn: () => api.visitSummary(customerId as number, vehicleId),
    enabled: customerId !== null,
    placeholderData: (previous, previousQuery) =>
      previousQuery && previousQuery.queryKey[1] === (customerId ?? 0) ? previous : undefined,
  });
  const summary = customerId !== null && summaryQuery.data?.customer.id === customerId ? summaryQuery.data : null;
  const vehicles = summary?.vehicles ?? [];
  const vehicle = vehicles.find((v) => v.id === vehicleId) ?? null;
  const vehicleType = vehicle?.data.vehicleType ?? null;
  const odometerShown = moduleOn.vehicles && vehicle !== null;

  // One vehicle: chosen for a service counter, once per customer.
  const autoChosenFor = useRef<number | null>(null);
  const autoChoicePending = layout === "service" && moduleOn.vehicles && vehicleId === null &&
    summary !== null && summary.vehicles.length === 1 && autoChosenFor.current !== customerId;
  useEffect(() => {
    if (!autoChoicePending || !summary) return;
    autoChosenFor.current = summary.customer.id;
    patch({ vehicleId: summary.vehicles[0].id, intervalKm: null });
  }, [autoChoicePending, summary, patch]);
  // A newly chosen vehicle brings its own service interval.
  useEffect(() => {
    if (vehicle && draft.intervalKm == null && vehicle.data.intervalKm != null) {
      setDraftState((d) => ({ ...d, intervalKm: vehicle.data.intervalKm }));
    }
    // Only a change of the vehicle takes its interval.
  }, [vehicle?.id]);
  useEffect(() => {
    if (!focusStep) return;
    if (customerId === null) {
      setFocusStep(false);
      return;
    }
    if (!summary) return;
    if (odometerShown) {
      odometerBox.current?.focus();
      setFocusStep(false);
    } else if (!autoChoicePending) {
      itemSearch.current?.focus();
      setFocusStep(false);
    }
  }, [focusStep, summary, odometerShown, autoChoicePending, customerId]);

  // ---- the preview
  const sent = useMemo(() => sentDraft(draft, split, tendered, exchange?.valuePaisa ?? null), [draft, split, tendered, exchange]);
  const sentText = useMemo(() => JSON.stringify(sent), [sent]);
  const settledText = useDebounced(sentText, 120);
  // A refused save speaks of the bill it was given; a change of the bill takes the refusal away.
  useEffect(() => setSaveError(null), [sentText]);
  const hasLines = draft.lines.length > 0;
  const editingId = editing?.id ?? null;
  const settled = useMemo(() => JSON.parse(settledText) as InvoiceDraft, [settledText]);
  const previewQuery = useQuery({
    queryKey: ["preview", settledText, editingId, previewRound],
    queryFn: () => api.previewInvoice(settled, editingId),
    enabled: hasLines && settled.lines.length > 0,
    staleTime: 0,
    gcTime: 5000,
    placeholderData: (previous, previousQuery) =>
      previousQuery && previousQuery.queryKey[3] === previewRound ? previous : undefined,
  });
  // The last answer the back end gave for this bill. A refused preview leaves it on screen with the refusal
  // beside it: it still holds when only the payment was refused, and is dimmed when the bill itself changed.
  const lastGood = useRef<{ bill: string; round: number; answer: InvoicePreview } | null>(null);
  if (previewQuery.data && !previewQuery.isPlaceholderData) {
    lastGood.current = { bill: billPart(settled), round: previewRound, answer: previewQuery.data };
  }
  const kept = previewQuery.isError && lastGood.current?.round === previewRound ? lastGood.current : null;
  const preview = hasLines ? previewQuery.data ?? kept?.answer ?? null : null;
  const outdated = kept !== null && kept.bill !== billPart(settled);
  const awaiting = hasLines && (settledText !== sentText || previewQuery.isPlaceholderData || previewQuery.isFetching);
  const totals = preview?.totals ?? null;
  // Unknown until the back end has priced the bill: nothing is paid against a figure it has not given.
  const amountToPay = preview ? preview.totals.totalPaisa - preview.exchangeUsedPaisa : null;

  // ---- entering items
  const addItem = useCallback((row: ProductRow, qtyMilli: number) => {
    const buyback = buybackRef.current;
    const line = lineFromProduct(row, qtyMilli, buyback, vehicleTypeRef.current);
    updateDraft((d) => ({ ...d, lines: mergeLine(d.lines, line) }));
    setBuybackNext(false);
    buybackRef.current = false;
  }, [updateDraft]);
  const buybackRef = useRef(buybackNext);
  buybackRef.current = buybackNext;
  const vehicleTypeRef = useRef(vehicleType);
  vehicleTypeRef.current = vehicleType;

  const changeLine = useCallback((i: number, fields: Partial<DraftLine>) => updateDraft((d) => ({
    ...d, lines: d.lines.map((l, j): DraftLine => (j === i ? { ...l, ...fields } : l)),
  })), [updateDraft]);
  const removeLine = useCallback((i: number) => updateDraft((d) => ({ ...d, lines: d.lines.filter((_, j) => j !== i) })),
    [updateDraft]);

  const quickSale = useQuery({
    queryKey: queryKeys.quickSale(),
    queryFn: () => api.quickSaleItems(),
    enabled: layout === "retail" && moduleOn.quickSale,
  });

  // ---- reset, starts
  const reset = useCallback((newBillFocus: boolean) => {
    // A correction or an exchange is an interlude: when it ends, the unfinished bill kept before it comes back.
    const back = userId && (editing !== null || exchange !== null) ? keptBill(userId, newDraft()) : null;
    if (userId && !back) forgetBill(userId);
    setDraftState(back?.draft ?? newDraft());
    setSplitState(back?.split ?? null);
    setTendered(back?.tendered ?? null);
    setEditing(null);
    setJobNumber(back?.jobNumber ?? null);
    setExchange(null);
    setBuybackNext(false);
    setEscArmed(false);
    setCouponText("");
    setHeldLabel(back?.heldLabel ?? null);
    setConfirmClear(false);
    setPreviewRound((r) => r + 1);
    if (params.get("edit") !== null || params.get("job") !== null || location.state) {
      navigate("/pos", { replace: true, state: null });
    }
    if (newBillFocus) {
      if (layout === "service" && !back) setPicker(true);
      else itemSearch.current?.focus();
    }
  }, [newDraft, params, location.state, navigate, layout, userId, editing, exchange]);

  const editParam = params.get("edit");
  const jobParam = params.get("job");
  useEffect(() => {
    if (editParam === null) return;
    const id = Number(editParam);
    let gone = false;
    setLoadingStart(true);
    Promise.all([api.invoiceDraft(id), api.getInvoice(id)]).then(([loaded, viewRaw]) => {
      if (gone) return;
      const view = viewRaw;
      const cashId = ctx.paymentTypes.find((p: PaymentType) => p.code === "cash")?.id;
      const allCash = view.invoice.creditPaisa === 0 && loaded.payments.every((p) => p.paymentTypeId === cashId);
      setDraftState(loaded);
      setSplitState(allCash ? null : loaded.payments);
      setTendered(null);
      setEditing({ id, no: view.invoice.invoiceNo });
      setLoadingStart(false);
    }, (e) => {
      if (gone) return;
      failed(e);
      setDraftState(newDraft());
      setMessage(errorMessage(e));
      setLoadingStart(false);
    });
    return () => {
      gone = true;
    };
  }, [editParam]);
  useEffect(() => {
    if (jobParam === null) return;
    let gone = false;
    api.jobCardDraft(Number(jobParam)).then(async (loaded) => {
      if (gone) return;
      // The job's bill becomes the kept one: an unfinished bill kept before it goes on hold first.
      const waiting = userId ? keptBill(userId, newDraft()) : null;
      if (waiting && waiting.draft.lines.length > 0 && waiting.jobNumber === null) {
        const label = waiting.heldLabel ?? holdLabel(null, waiting.draft.walkinName) ??
          t("pos.billWithItems", { n: waiting.draft.lines.length });
        try {
          await api.holdBill(label, heldPayload(waiting.draft, waiting.split, waiting.tendered));
          if (userId) forgetBill(userId);
          void client.invalidateQueries({ queryKey: queryKeys.held() });
          setMessage(t("pos.onHold", { label }));
        } catch (e) {
          // Not on hold: the bill stays on the counter and the job waits.
          failed(e);
          if (gone) return;
          setDraftState(waiting.draft);
          setSplitState(waiting.split);
          setTendered(waiting.tendered);
          setHeldLabel(waiting.heldLabel);
          setMessage(errorMessage(e));
          navigate("/pos", { replace: true });
          return;
        }
      }
      if (gone) return;
      setDraftState(loaded);
      setSplitState(null);
      setTendered(null);
      setHeldLabel(null);
      setJobNumber(loaded.notes);
    }, (e) => {
      if (gone) return;
      failed(e);
      setDraftState(newDraft());
      setMessage(errorMessage(e));
    });
    return () => {
      gone = true;
    };
  }, [jobParam]);
  useEffect(() => {
    if (exchange && draft.customerId == null && exchange.customerId !== null) {
      setDraftState((d) => ({ ...d, customerId: exchange.customerId }));
    }
    // Only at the start of an exchange.
  }, []);

  const errorMessage = (e: unknown) => errorText(t, e);

  // ---- save
  const afterSave = async (view: InvoiceView, corrected: boolean) => {
    setLastSaved(view);
    setMessage(corrected ? t("pos.corrected", { no: view.invoice.invoiceNo }) : null);
    setPreviewRound((r) => r + 1);
    markSalesStale(client);
    reset(!corrected);
    if (settings.autoPrint && props.printing) {
      await props.printing.invoice(view).catch(() => undefined);
    }
  };

  const save = async () => {
    if (!hasLines || saving || badBoxes.length > 0) return;
    if (editing) {
      setReasonOpen(true);
      return;
    }
    setSaving(true);
    setSaveError(null);
    try {
      if (exchange) {
        const result = await api.exchange({
          invoiceId: exchange.invoiceId, lines: exchange.lines, reason: exchange.reason, draft: sent, settlement,
        });
        if (props.printing) await props.printing.creditNote(result.creditNote).catch(() => undefined);
        await afterSave(result.invoice, false);
      } else {
        const view = await api.saveInvoice(sent);
        await afterSave(view, false);
      }
    } catch (e) {
      failed(e);
      setSaveError(e);
    } finally {
      setSaving(false);
    }
  };

  // ---- hold, take back, repeat last
  // The total the held list shows: the last answer's, when it was given for this very bill (its payment aside).
  const answered = lastGood.current;
  const heldTotal = hasLines && answered && answered.round === previewRound && answered.bill === billPart(sent)
    ? answered.answer.totals.totalPaisa : null;
  const hold = async (label: string | null = null) => {
    if (!hasLines || editing) return;
    label ??= holdLabel(summary?.customer.name ?? null, draft.walkinName) ?? t("pos.billWithItems", { n: draft.lines.length });
    try {
      await api.holdBill(label, heldPayload(draft, split, tendered, heldTotal));
      void client.invalidateQueries({ queryKey: queryKeys.held() });
      reset(true);
      setMessage(t("pos.onHold", { label }));
    } catch (e) {
      failed(e);
      setMessage(errorMessage(e));
    }
  };

  const takeHeld = (bill: HeldBill) => {
    const payload = readHeldPayload(bill.payloadJson, newDraft());
    setDraftState(payload.draft);
    setSplitState(payload.split);
    setTendered(payload.tendered);
    setHeldLabel(bill.label);
    setHeldOpen(false);
    setMessage(null);
    setEscArmed(false);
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
      patch({ lines: withPackageVehicle(lines, vehicleType) });
      setMessage(null);
    } catch (e) {
      failed(e);
      setMessage(errorMessage(e));
    }
  };

  // Clearing on purpose (the second Esc, or Clear confirmed): a bill taken from the held list goes back
  // there under its label; any other bill is dropped.
  const clearBill = (newBillFocus: boolean) => {
    setConfirmClear(false);
    if (heldLabel !== null && hasLines && !editing) void hold(heldLabel);
    else reset(newBillFocus);
  };

  const reprint = () => {
    if (lastSaved && props.printing) void props.printing.invoice(lastSaved).catch(() => undefined);
  };

  // ---- the keyboard map
  const keys = useRef({ save, hold, repeatLast, reprint, clearBill, escArmed, hasLines, customerId, split });
  keys.current = { save, hold, repeatLast, reprint, clearBill, escArmed, hasLines, customerId, split };
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (document.querySelector('[role="dialog"]')) return;
      const k = keys.current;
      const ctrl = e.ctrlKey || e.metaKey;
      if (e.key === "F2") {
        e.preventDefault();
        setPicker(true);
      } else if (e.key === "F3") {
        e.preventDefault();
        itemSearch.current?.focus();
      } else if (e.key === "F4") {
        e.preventDefault();
        paymentPanel.current?.focusAmount();
      } else if (e.key === "F8") {
        e.preventDefault();
        void k.hold();
      } else if (e.key === "F9") {
        e.preventDefault();
        void k.repeatLast();
      } else if (e.key === "Enter" && ctrl) {
        e.preventDefault();
        void k.save();
      } else if ((e.key === "p" || e.key === "P") && ctrl) {
        e.preventDefault();
        k.reprint();
      } else if (e.key === "Escape") {
        const el = document.activeElement;
        if (el instanceof HTMLInputElement || el instanceof HTMLTextAreaElement || el instanceof HTMLSelectElement) {
          if (el.value !== "") return;
        }
        if (!k.hasLines && k.customerId === null) return;
        e.preventDefault();
        if (k.escArmed) k.clearBill(true);
        else setEscArmed(true);
      }
    };
    // Heard before any dialog or box acts on the key: the Esc that closes a dialog, or empties the item
    // search, finds the dialog or the text still there and is not taken as a first Esc.
    window.addEventListener("keydown", onKey, true);
    return () => window.removeEventListener("keydown", onKey, true);
  }, []);

  // ---- drawing
  const activeStaff = useMemo(() => ctx.staff.filter((s) => s.data.isActive), [ctx.staff]);
  const title = editing ? t("pos.titleCorrecting", { no: editing.no })
    : jobNumber !== null ? t("pos.titleJob", { no: jobNumber })
    : exchange ? t("pos.titleExchange", { no: exchange.invoiceNo })
    : t("pos.title");
  const creditAllowed = moduleOn.credit && customerId !== null;
  const fits = fitsOnly && vehicle?.data.make
    ? { make: vehicle.data.make, model: vehicle.data.model, year: vehicle.data.modelYear }
    : null;
  const taxName = activeRegion().taxName;
  const rate = formatNumber(ctx.gstRateBp / 100, 2);
  const row = (label: ReactNode, amount: number | null, testId?: string, className?: string) => (
    <div className={className ? `total-row ${className}` : "total-row"} data-testid={testId}>
      <span>{label}</span><span>{amount === null ? "—" : formatMoney(amount)}</span>
    </div>
  );
  // Figures of a bill with lines that the back end has not priced (yet) show as "—", never as 0.
  const figure = (amount: number | undefined) => (amount !== undefined ? amount : hasLines ? null : 0);
  const staffSectionShown = settings.salesPersonEnabled || (layout === "service" && activeStaff.length > 0) ||
    settings.dockStations > 0 || settings.additionalTextEnabled;
  const errorShown = saveError ?? (hasLines ? previewQuery.error : null);

  return (
    <div className="pos-page" data-testid="pos">
      <div className="pos-left">
        <div className="pos-top">
          <h1>{title}</h1>
          <div className="pos-top-buttons">
            <button type="button" onClick={() => setHeldOpen(true)}>{t("pos.heldBills")}</button>
            <button type="button" disabled={!hasLines || editing !== null} onClick={() => void hold()}>{t("pos.hold")}</button>
            <button type="button" disabled={customerId === null} onClick={() => void repeatLast()}>{t("pos.repeatLast")}</button>
            <button type="button" onClick={() => (hasLines ? setConfirmClear(true) : clearBill(false))}>{t("pos.clear")}</button>
          </div>
        </div>

        {lastSaved && (
          <div className="last-saved alert alert-success" role="status" data-testid="last-saved">
            <span>{t("pos.savedStrip", { no: lastSaved.invoice.invoiceNo, total: formatMoney(lastSaved.invoice.totalPaisa) })}</span>
            {lastSaved.invoice.changePaisa > 0 && (
              <strong>{t("pos.giveChange", { amount: formatMoney(lastSaved.invoice.changePaisa) })}</strong>
            )}
            {props.printing && (
              <>
                <button type="button" onClick={reprint}>{t("pos.print")}</button>
                {pageSizeButtons.filter((b) => b.size !== settings.pageSize).map((b) => (
                  <button type="button" key={b.size} onClick={() => void props.printing!.invoice(lastSaved, b.size).catch(() => undefined)}>
                    {t(b.label)}
                  </button>
                ))}
                {lastSaved.vehicle != null && (
                  <button type="button" onClick={() => void props.printing!.invoice(lastSaved, "sticker").catch(() => undefined)}>
                    {t("pos.printSticker")}
                  </button>
                )}
              </>
            )}
            <button type="button" onClick={() => navigate(`/sales?open=${lastSaved.invoice.id}`)}>{t("pos.open")}</button>
          </div>
        )}

        {message && <div className="alert alert-info" role="status" data-testid="pos-message">{message}</div>}
        {escArmed && <div className="danger-text" role="alert">{t("pos.escAgain")}</div>}

        <section className="pos-customer" aria-label={term("customer")}>
          <div className="customer-row">
            <button type="button" className="customer-button" data-testid="customer-button" onClick={() => setPicker(true)}>
              {summary ? summary.customer.name : t("pos.chooseCustomer", { customer: term("customer") })}
              <span className="badge">F2</span>
            </button>
            {customerId !== null && summary && (
              <>
                <span>{summary.customer.phone}</span>
                {summary.customer.balancePaisa !== 0 && (
                  <span>
                    {t("pos.balance")}{" "}
                    <span className={summary.customer.balancePaisa > 0 ? "owes" : "advance"}>
                      {formatMoney(summary.customer.balancePaisa)}
                    </span>
                  </span>
                )}
              </>
            )}
            {customerId !== null && (
              <button type="button" onClick={() => patch({
                customerId: null, vehicleId: null, odometerKm: null, intervalKm: null, collectPreviousPaisa: 0, gstInvoice: false,
              })}>{t("pos.walkIn")}</button>
            )}
          </div>
          {customerId === null && (
            <div className="walkin-row">
              <input type="text" aria-label={t("pos.walkinName")} placeholder={t("pos.walkinName")} value={draft.walkinName}
                onChange={(e) => patch({ walkinName: e.target.value })} />
              <input type="text" aria-label={t("pos.walkinPhone")} placeholder={t("pos.walkinPhone")} value={draft.walkinPhone}
                onChange={(e) => patch({ walkinPhone: e.target.value })} />
            </div>
          )}
          {customerId !== null && moduleOn.vehicles && (
            <div className="vehicle-row">
              <select aria-label={t("pos.vehicle")} value={vehicleId ?? ""} onChange={(e) =>
                patch({ vehicleId: e.target.value === "" ? null : Number(e.target.value), intervalKm: null })}>
                <option value="">{t("pos.noVehicle")}</option>
                {vehicles.map((v) => (
                  <option key={v.id} value={v.id}>{[v.data.regNo, v.data.make, v.data.model].filter((p) => p).join(" · ")}</option>
                ))}
              </select>
              {props.vehicleForm && (
                <button type="button" onClick={() => setVehicleFormOpen(true)}>{t("pos.addVehicle")}</button>
              )}
            </div>
          )}
          {odometerShown && vehicle && (
            <div className="odometer-row">
              <label className="field">
                <span className="field-label">{t("pos.odometer")}</span>
                <input ref={odometerBox} type="text" inputMode="numeric" value={draft.odometerKm ?? ""}
                  placeholder={vehicle.data.lastOdometerKm != null ? String(vehicle.data.lastOdometerKm) : ""}
                  onChange={(e) => patch({ odometerKm: digitsOrNull(e.target.value) })}
                  onKeyDown={(e) => {
                    if (e.key === "Enter" && !e.ctrlKey && !e.metaKey) {
                      e.preventDefault();
                      itemSearch.current?.focus();
                    }
                  }} />
              </label>
              <label className="field">
                <span className="field-label">{t("pos.interval")}</span>
                <input type="text" inputMode="numeric" value={draft.intervalKm ?? ""}
                  onChange={(e) => patch({ intervalKm: digitsOrNull(e.target.value) })} />
              </label>
              {preview?.nextDueKm != null && (
                <span>
                  <strong>{t("pos.nextDue", { km: formatNumber(preview.nextDueKm, 0) })}</strong>
                  {preview.expectedVisitDate && <> {t("pos.expectedAround", { date: formatDate(preview.expectedVisitDate) })}</>}
                </span>
              )}
            </div>
          )}
          {summary?.lastInvoiceNo && (
            <div className="muted">
              {t("pos.lastVisit", {
                date: summary.lastVisitDate ? formatDate(summary.lastVisitDate) : "—",
                no: summary.lastInvoiceNo,
                amount: formatMoney(summary.lastTotalPaisa ?? 0),
              })}
              {summary.lastOil && ` · ${t("pos.lastOil", { name: summary.lastOil })}`}
              {vehicle?.data.lastOdometerKm != null &&
                ` · ${t("pos.lastOdometer", { km: formatNumber(vehicle.data.lastOdometerKm, 0) })}`}
            </div>
          )}
          {summary && summary.tyres.length > 0 && (
            <div className="muted">
              {summary.tyres.map((ty) => `${t(`pos.tyres.${ty.position}`, { defaultValue: ty.position })}: ${ty.name} (${formatDate(ty.fittedOn)})`).join(" · ")}
            </div>
          )}
          {summary && summary.memberships.length > 0 && (
            <div className="success-text">
              {summary.memberships.map((m) => m.washesLeft !== null
                ? t("pos.membershipLeft", { plan: m.plan, count: m.washesLeft })
                : t("pos.membershipUntil", { plan: m.plan, date: m.endsOn ? formatDate(m.endsOn) : "" })).join(" · ")}
            </div>
          )}
        </section>

        <section className="pos-items">
          <ItemSearch ref={itemSearch} onAdd={addItem} fits={fits}
            placeholder={layout === "service" ? t("pos.searchService") : t("pos.searchRetail")}
            autoFocus={layout === "retail" && !loadingStart} />
          <div className="item-tools">
            {moduleOn.partNumbers && vehicle?.data.make && (
              <label className="check">
                <input type="checkbox" checked={fitsOnly} onChange={(e) => setFitsOnly(e.target.checked)} />
                {t("pos.onlyFits", { vehicle: [vehicle.data.make, vehicle.data.model].filter((p) => p).join(" ") })}
              </label>
            )}
            <label className="check">
              <input type="checkbox" checked={buybackNext} data-testid="buyback"
                onChange={(e) => setBuybackNext(e.target.checked)} />
              {t("pos.buyback")}
            </label>
            {layout === "service" && moduleOn.services && (
              <button type="button" onClick={() => updateDraft((d) => ({ ...d, lines: [...d.lines, labourLine(d.serviceMen)] }))}>
                {t("pos.addLabour")}
              </button>
            )}
            {layout === "service" && ctx.freeServices.some((f) => f.isActive) && (
              <select aria-label={t("pos.addFreeService")} value="" onChange={(e) => {
                if (e.target.value === "") return;
                const id = Number(e.target.value);
                updateDraft((d) => ({ ...d, lines: [...d.lines, freeServiceLine(id)] }));
              }}>
                <option value="">{t("pos.addFreeService")}</option>
                {ctx.freeServices.filter((f) => f.isActive).map((f) => <option key={f.id} value={f.id}>{f.name}</option>)}
              </select>
            )}
          </div>
          {layout === "retail" && moduleOn.quickSale && (quickSale.data?.length ?? 0) > 0 && (
            <div className="quick-sale" role="group" aria-label={t("pos.quickSale")}>
              {quickSale.data!.map((r) => (
                <button type="button" key={r.variantId} onClick={() => addItem(r, 1000)}>
                  <span>{r.variantLabel ? `${r.name} (${r.variantLabel})` : r.name}</span>
                  <span className="muted">{formatMoney(r.discountedPricePaisa ?? r.retailPricePaisa)}</span>
                </button>
              ))}
            </div>
          )}
          {hasLines ? (
            <div ref={linesBox}>
              <PosLinesTable lines={draft.lines} resolved={preview?.lines} lineTotals={totals?.lines}
                warnings={preview?.warnings ?? []} settings={settings} staff={activeStaff} vehicleType={vehicle ? vehicleType : null}
                memberships={summary ? summary.memberships : null}
                onChange={changeLine} onRemove={removeLine} />
            </div>
          ) : (
            <p className="muted" data-testid="no-items">{t("pos.noItems")}</p>
          )}
          {(preview?.warnings ?? []).filter((w) => w.line === 0).map((w, k) => (
            <div className="alert alert-warning" role="alert" key={k}>{t(w.key)}</div>
          ))}
        </section>

        {staffSectionShown && (
          <section className="pos-staff" aria-label={t("pos.staffAndNotes")}>
            <h3>{t("pos.staffAndNotes")}</h3>
            <div className="staff-row">
              {settings.salesPersonEnabled && (
                <label className="field">
                  <span className="field-label">{t("pos.salesPerson")}</span>
                  <select value={draft.salesPersonId ?? ""}
                    onChange={(e) => patch({ salesPersonId: e.target.value === "" ? null : Number(e.target.value) })}>
                    <option value="">—</option>
                    {activeStaff.map((s) => <option key={s.id} value={s.id}>{s.data.name}</option>)}
                  </select>
                </label>
              )}
              {layout === "service" && activeStaff.length > 0 && [0, 1].map((index) => (
                <label className="field" key={index}>
                  <span className="field-label">{t("pos.serviceManN", { term: term("serviceMan"), n: index + 1 })}</span>
                  <select value={draft.serviceMen[index] ?? ""}
                    onChange={(e) => patch({
                      serviceMen: serviceMenAfter(draft.serviceMen, index, e.target.value === "" ? null : Number(e.target.value)),
                    })}>
                    <option value="">—</option>
                    {activeStaff.map((s) => <option key={s.id} value={s.id}>{s.data.name}</option>)}
                  </select>
                </label>
              ))}
              {settings.dockStations > 0 && (
                <label className="field">
                  <span className="field-label">{t("pos.bay")}</span>
                  <select value={draft.dockStation ?? ""}
                    onChange={(e) => patch({ dockStation: e.target.value === "" ? null : Number(e.target.value) })}>
                    <option value="">—</option>
                    {Array.from({ length: settings.dockStations }, (_, i) => (
                      <option key={i + 1} value={i + 1}>{t("pos.bayN", { n: i + 1 })}</option>
                    ))}
                  </select>
                </label>
              )}
              {settings.additionalTextEnabled && (
                <label className="field">
                  <span className="field-label">{ctx.additionalTextCaption || t("pos.additionalText")}</span>
                  <input type="text" maxLength={100} value={draft.additionalText}
                    onChange={(e) => patch({ additionalText: e.target.value })} />
                </label>
              )}
            </div>
          </section>
        )}
      </div>

      <aside className="pos-right" aria-label={t("pos.totals")}>
        <section className="pos-totals" data-testid="totals">
          <h3>{t("pos.totals")}</h3>
          {row(t("pos.amount"), figure(totals?.grossPaisa), "gross")}
          {totals && totals.itemizedDiscountPaisa > 0 && row(t("pos.itemDiscounts"), -totals.itemizedDiscountPaisa)}
          {totals && totals.lineDiscountPaisa > 0 && row(t("pos.lineDiscounts"), -totals.lineDiscountPaisa)}
          <div className="total-row bill-discount">
            <span>{t("pos.billDiscount")}</span>
            <select aria-label={t("pos.billDiscount")} value={draft.invoiceDiscountKind}
              onChange={(e) => patch({ invoiceDiscountKind: e.target.value as InvoiceDraft["invoiceDiscountKind"], invoiceDiscountValue: 0 })}>
              <option value="none">{t("pos.discountNone")}</option>
              <option value="amount">{activeRegion().currencySymbol}</option>
              <option value="percent">{t("pos.discountPercent")}</option>
            </select>
            {draft.invoiceDiscountKind === "amount" && (
              <MoneyField optional aria-label={t("pos.discount")} value={draft.invoiceDiscountValue}
                onChange={(v) => patch({ invoiceDiscountValue: v ?? 0 })} />
            )}
            {draft.invoiceDiscountKind === "percent" && (
              <PercentBox value={draft.invoiceDiscountValue} onChange={(bp) => patch({ invoiceDiscountValue: bp })} />
            )}
          </div>
          {totals && totals.invoiceDiscountPaisa > 0 && row(t("pos.discount"), -totals.invoiceDiscountPaisa)}
          {moduleOn.coupons && (
            <div className="total-row coupon">
              <input type="text" aria-label={t("pos.couponCode")} placeholder={t("pos.couponCode")}
                value={draft.couponCode ? draft.couponCode : couponText} disabled={!!draft.couponCode}
                style={{ textTransform: "uppercase" }} onChange={(e) => setCouponText(e.target.value)} />
              {draft.couponCode ? (
                <button type="button" onClick={() => {
                  setCouponText("");
                  updateDraft((d) => {
                    const { couponCode: _gone, ...rest } = d;
                    return rest;
                  });
                }}>{t("pos.remove")}</button>
              ) : (
                <button type="button" disabled={couponText.trim() === ""}
                  onClick={() => patch({ couponCode: couponText.trim() })}>{t("pos.apply")}</button>
              )}
            </div>
          )}
          {totals && totals.couponDiscountPaisa > 0 && row(t("pos.coupon"), -totals.couponDiscountPaisa)}
          {moduleOn.loyalty && customerId !== null && preview?.loyaltyPointsAvailable != null && (
            <div className="total-row loyalty">
              <span>{t("pos.pointsAvailable", { count: preview.loyaltyPointsAvailable })}</span>
              <input type="text" inputMode="numeric" aria-label={t("pos.usePoints")} placeholder={t("pos.usePoints")}
                value={draft.loyaltyPointsRedeem ? String(draft.loyaltyPointsRedeem) : ""}
                onChange={(e) => patch({ loyaltyPointsRedeem: digitsOrNull(e.target.value) ?? 0 })} />
            </div>
          )}
          {totals && totals.loyaltyDiscountPaisa > 0 && row(t("pos.loyalty"), -totals.loyaltyDiscountPaisa)}
          {settings.serviceChargesEnabled && (
            <label className="total-row">
              <span>{t("pos.serviceCharges")}</span>
              <MoneyField optional value={draft.serviceChargesPaisa} onChange={(v) => patch({ serviceChargesPaisa: v ?? 0 })} />
            </label>
          )}
          {settings.shippingEnabled && (
            <label className="total-row">
              <span>{t("pos.delivery")}</span>
              <MoneyField optional value={draft.shippingPaisa} onChange={(v) => patch({ shippingPaisa: v ?? 0 })} />
            </label>
          )}
          {moduleOn.gst && (
            <div className="total-row gst">
              <label className="check">
                <input type="checkbox" checked={draft.gstInvoice} onChange={(e) => patch({ gstInvoice: e.target.checked })} />
                {t("pos.taxInvoice", { tax: taxName, rate })}
              </label>
              {draft.gstInvoice && (
                <input type="text" aria-label={t("pos.taxInvoiceNo")} placeholder={t("pos.taxInvoiceNo")} value={draft.gstInvoiceNo}
                  onChange={(e) => patch({ gstInvoiceNo: e.target.value })} />
              )}
            </div>
          )}
          {totals && totals.taxPaisa !== 0 && (totals.taxInclusive
            ? row(t("pos.taxIncluded", { tax: taxName, rate }), totals.taxPaisa, undefined, "muted")
            : row(t("pos.taxLine", { tax: taxName, rate }), totals.taxPaisa))}
          {totals && totals.roundOffPaisa !== 0 && row(t("pos.roundOff"), totals.roundOffPaisa)}
          <div className={awaiting || outdated ? "total-row grand-total pending" : "total-row grand-total"} data-testid="total"
            data-pending={awaiting ? "true" : "false"} data-outdated={outdated ? "true" : "false"}>
            <span>{t("pos.total")}</span>
            <span data-testid="total-amount">{figure(totals?.totalPaisa) === null ? "—" : formatMoney(totals?.totalPaisa ?? 0)}</span>
          </div>
          {customerId !== null && summary && (
            <>
              {row(t("pos.previousBalance"), summary.customer.balancePaisa)}
              {moduleOn.credit && summary.customer.balancePaisa > 0 && (
                <label className="total-row">
                  <span>{t("pos.collectPrevious")}</span>
                  <MoneyField optional value={draft.collectPreviousPaisa} onChange={(v) => patch({ collectPreviousPaisa: v ?? 0 })} />
                </label>
              )}
              {preview && !kept && row(<strong>{t("pos.balanceAfter")}</strong>, preview.balanceAfterPaisa, "balance-after", "strong")}
            </>
          )}
          {moduleOn.loyalty && customerId !== null && preview && preview.loyaltyPointsEarned > 0 && (
            <div className="muted">{t("pos.pointsEarned", { count: preview.loyaltyPointsEarned })}</div>
          )}
        </section>

        {exchange && (
          <section className="pos-exchange" data-testid="exchange-panel">
            {row(<strong>{t("pos.goodsBack", { no: exchange.invoiceNo })}</strong>, -exchange.valuePaisa)}
            {preview && preview.exchangeLeftPaisa > 0 ? (
              <>
                {row(t("pos.toGiveBack"), preview.exchangeLeftPaisa)}
                <label className="field">
                  <span className="field-label">{t("pos.settle")}</span>
                  <select value={settlement} onChange={(e) => setSettlement(e.target.value as "refunded" | "store_credit")}>
                    <option value="refunded">{t("pos.settleRefund")}</option>
                    {customerId !== null && <option value="store_credit">{t("pos.settleCredit")}</option>}
                  </select>
                </label>
              </>
            ) : (
              row(t("pos.toPay"), amountToPay)
            )}
          </section>
        )}

        <PaymentPanel ref={paymentPanel} amountToPay={amountToPay} payments={preview?.payments ?? null}
          paymentTypes={ctx.paymentTypes} split={split} onSplit={setSplit} tendered={tendered} onTendered={setTendered}
          creditAllowed={creditAllowed} promissoryDate={draft.promissoryDate ?? null}
          onPromissoryDate={(d) => patch({ promissoryDate: d })} today={ctx.today} />

        <ErrorAlert error={errorShown} testId="pos-error" />

        <button type="button" className="primary save-bill" data-testid="save-bill"
          disabled={!hasLines || saving || badBoxes.length > 0} aria-describedby={badBoxes.length > 0 ? "save-blocked" : undefined}
          onClick={() => void save()}>
          {editing ? t("pos.saveCorrection") : t("pos.saveBill")}
          <span className="badge">Ctrl+Enter</span>
        </button>
        {badBoxes.length > 0 && (
          <p className="danger-text" id="save-blocked" data-testid="save-blocked">
            {t("pos.fixBoxesFirst", { boxes: badBoxes.join(", ") })}
          </p>
        )}
        <p className="shortcut">{t("pos.shortcuts")}</p>
      </aside>

      {picker && (
        <CustomerPicker newCustomerForm={props.newCustomerForm}
          onPick={(id, vId) => {
            patch({ customerId: id, vehicleId: vId, odometerKm: null, intervalKm: null, collectPreviousPaisa: 0 });
            setPicker(false);
            setFocusStep(true);
          }}
          onWalkIn={() => {
            patch({ customerId: null, vehicleId: null });
            setPicker(false);
            setTimeout(() => itemSearch.current?.focus(), 0);
          }}
          onClose={() => setPicker(false)} />
      )}
      {heldOpen && <HeldBillsDialog onTake={takeHeld} onClose={() => setHeldOpen(false)} />}
      {confirmClear && (
        <Dialog title={t("pos.clearTitle")} busy={false} onClose={() => setConfirmClear(false)} testId="confirm-clear">
          <p>{heldLabel !== null ? t("pos.clearBackToHeld", { label: heldLabel }) : t("pos.clearLines", { count: draft.lines.length })}</p>
          <div className="modal-actions">
            <button type="button" autoFocus onClick={() => setConfirmClear(false)}>{t("pos.keepBill")}</button>
            <button type="button" className="danger" onClick={() => clearBill(false)}>{t("pos.clearBill")}</button>
          </div>
        </Dialog>
      )}
      {vehicleFormOpen && customerId !== null && props.vehicleForm?.(customerId, () => {
        const before = new Set(vehicles.map((v) => v.id));
        void client.fetchQuery({
          queryKey: queryKeys.visitSummary(customerId, null),
          queryFn: () => api.visitSummary(customerId, null),
        }).then((fresh) => {
          void client.invalidateQueries({ queryKey: queryKeys.visitSummary(customerId) });
          const added = fresh.vehicles.find((v) => !before.has(v.id));
          if (added) patch({ vehicleId: added.id, odometerKm: null, intervalKm: null });
          setFocusStep(true);
        }, failed);
      }, () => setVehicleFormOpen(false))}
      {reasonOpen && editing && (
        <ReasonDialog title={t("pos.correctionTitle", { no: editing.no })} confirmLabel={t("pos.saveCorrection")}
          onConfirm={async (reason) => {
            try {
              const view = await api.editInvoice(editing.id, sent, reason);
              setReasonOpen(false);
              await afterSave(view, true);
            } catch (e) {
              failed(e);
              throw e;
            }
          }}
          onClose={() => setReasonOpen(false)} />
      )}
    </div>
  );
}

/**
 * The names of the boxes marked invalid inside `box`, as they are drawn: a
 * box keeps its own text and marks itself, and the bill waits for it.
 */
function useInvalidBoxes(box: RefObject<HTMLElement | null>): string[] {
  const [names, setNames] = useState<string[]>([]);
  useEffect(() => {
    const read = () => {
      const found = [...(box.current?.querySelectorAll('[aria-invalid="true"]') ?? [])]
        .map((el) => el.getAttribute("aria-label") ?? "");
      setNames((before) => (before.join("\n") === found.join("\n") ? before : found));
    };
    read();
    const watch = new MutationObserver(read);
    if (box.current) watch.observe(box.current, { subtree: true, childList: true, attributes: true, attributeFilter: ["aria-invalid"] });
    return () => watch.disconnect();
  });
  return names;
}

/** The bill discount as a percentage: stored as basis points; an unreadable entry keeps the value. */
function PercentBox(props: { value: number; onChange: (bp: number) => void }) {
  const { t } = useTranslation();
  const [text, setText] = useState(() => (props.value ? String(props.value / 100) : ""));
  return (
    <input type="text" inputMode="decimal" aria-label={t("pos.discountPercent")} value={text}
      onChange={(e) => {
        setText(e.target.value);
        const bp = percentToBp(e.target.value);
        if (bp !== null) props.onChange(bp);
      }} />
  );
}
