// One saved invoice: its prints in every size, its credit notes and tips,
// the invoice drawn as printed, and the way to a return, an exchange, a
// correction or a deletion, as the user's rights and the invoice allow; a
// deletion the back end would refuse (a closed day, an exchange, …) is said
// at once in place of its button.
// Given the user's kept return of this invoice, it opens that return at once
// where the invoice still allows it, and forgets it where it does not. A
// tip's amount typed and not yet added asks before the view is closed.
import { useQuery, useQueryClient } from "@tanstack/react-query";
import { useEffect, useState } from "react";
import { useTranslation } from "react-i18next";
import { useNavigate } from "react-router-dom";
import { formatDateTime, formatMoney } from "../format/format";
import { PageInvoice } from "../print/InvoicePrints";
import { printOptions, refundMethodText } from "../print/invoiceLogic";
import type { PrintSize } from "../print/sizes";
import { usePrintLayouts } from "../print/usePrintLayouts";
import { api } from "../api/commands";
import { Dialog } from "../ui/Dialog";
import { useDiscardGuard } from "../ui/discardGuard";
import { ErrorAlert } from "../ui/ErrorAlert";
import { queryKeys } from "../api/queryClient";
import { ReasonDialog } from "../ui/ReasonDialog";
import { refusalText, useDeletionRefusal } from "../ui/refusal";
import { useAppStatus, useModuleOn } from "../shell/status";
import { InvoiceTips } from "./InvoiceTips";
import {
  otherSizes, readSaleReturnDraft, SALE_RETURN_FORM, salesRights, unitsMovedOn, unitsOffBill, viewActions, type SaleReturnDraft,
} from "./logic";
import type { ExchangeStart } from "./records";
import { ReturnDialog } from "./ReturnDialog";
import { useKeptDraft } from "../ui/keptDrafts";

export function InvoiceViewDialog({ id, kept, onClose }: {
  id: number;
  /** The user's kept return of this invoice, opened again as it was left. */
  kept?: SaleReturnDraft | null;
  onClose: () => void;
}) {
  const { t } = useTranslation();
  const client = useQueryClient();
  const navigate = useNavigate();
  const layouts = usePrintLayouts();
  const rights = salesRights(useAppStatus());
  const exchangesOn = useModuleOn("exchanges");
  // The kept return is taken up once: a return opened again later starts empty.
  const [resume, setResume] = useState(() => (kept?.invoiceId === id ? kept : null));
  const [mode, setMode] = useState<"view" | "return" | "exchange" | "delete">(() => resume?.mode ?? "view");
  const draft = useKeptDraft(SALE_RETURN_FORM, readSaleReturnDraft);
  const [printError, setPrintError] = useState<unknown>(null);
  const [tipTyped, setTipTyped] = useState(false);

  const invoice = useQuery({ queryKey: queryKeys.invoice(id), queryFn: () => api.getInvoice(id) });
  const returns = useQuery({ queryKey: queryKeys.returns(id), queryFn: () => api.listReturns(id) });
  const shop = useQuery({ queryKey: queryKeys.shopProfile(), queryFn: () => api.shopProfile() });
  const settings = useQuery({ queryKey: queryKeys.invoiceSettings(), queryFn: () => api.invoiceSettings() });

  const refresh = () => {
    for (const key of [queryKeys.invoices(), queryKeys.invoice(id), queryKeys.returns(id), queryKeys.products(), queryKeys.customers()]) {
      void client.invalidateQueries({ queryKey: key });
    }
  };
  const run = (job: () => Promise<void>) => {
    setPrintError(null);
    job().catch(setPrintError);
  };

  const view = invoice.data;
  const actions = view ? viewActions(view, rights, exchangesOn) : null;
  // Units a door took into stock again since the sale: no longer this bill's to give back or correct
  // (none on a deleted bill).
  const offBill = view ? unitsOffBill(view) : [];
  // Units taken in on the bill that have left since: the bill is no longer corrected (none on a deleted bill).
  const movedOn = view ? unitsMovedOn(view) : [];
  // A deletion the back end would refuse now is said at once, and not offered.
  const refusal = useDeletionRefusal("invoice", id, !!actions?.remove);
  const refusedDelete = typeof refusal.data === "string" ? refusalText(t, refusal.data) : null;
  const returning = mode === "return" || mode === "exchange";
  // A return the invoice no longer takes (deleted, all returned, the right or the exchanges gone) does not open.
  const allowed = returning && !!actions && (mode === "return" ? actions.ret : actions.exchange);
  // Once open, it stays open over the bill read again, even one that takes no more (another till took the
  // last unit back first): the dialog says why, and its Cancel goes back to the view.
  const [opened, setOpened] = useState(false);
  const returnOpen = returning && (allowed || opened);
  const keptUnfit = resume !== null && !opened && !!actions && !allowed;
  useEffect(() => {
    if (keptUnfit) {
      draft.forget();
      setResume(null);
      setMode("view");
    } else if (allowed && !opened) {
      setOpened(true);
    }
  }, [keptUnfit, allowed, opened, draft]);
  const leaveReturn = () => {
    setResume(null);
    setOpened(false);
    setMode("view");
  };
  // Closed with a kept return never taken up (the invoice could not be read): it goes too.
  const closeView = () => {
    if (resume) draft.forget();
    onClose();
  };
  const guard = useDiscardGuard(tipTyped, closeView);
  if (view && returnOpen) {
    return (
      <ReturnDialog view={view} mode={mode} kept={resume} onClose={leaveReturn}
        onReturned={(note) => {
          leaveReturn();
          refresh();
          run(() => layouts.creditNote(note));
        }}
        onExchange={(start: ExchangeStart) => {
          onClose();
          navigate("/pos", { state: { exchange: start } });
        }} />
    );
  }

  const inv = view?.invoice;
  const shopSize: PrintSize = settings.data?.pageSize ?? "a4";
  const notes = returns.data ?? [];
  return (
    <Dialog title={inv ? t("sales.viewTitle", { no: inv.invoiceNo }) : t("common.loading")} busy={false} onClose={closeView}
      testId="invoice-view" wide guard={guard}>
      <div className="invoice-view">
        <ErrorAlert error={invoice.error ?? returns.error} />
        {view && inv && actions && (
          <>
            <p className="note">
              {formatDateTime(inv.createdAt)}
              {inv.editCount > 0 && <> · {t("print.revised", { n: inv.editCount })}</>}
            </p>
            {inv.deletedAt && (
              <div className="alert alert-error" role="alert">
                {t("sales.deletedAlert", { when: formatDateTime(inv.deletedAt), reason: inv.deleteReason ?? "" })}
              </div>
            )}
            <div className="view-actions">
              <button type="button" className="primary" autoFocus onClick={() => run(() => layouts.invoice(view, shopSize))}>
                {t("sales.print")}
              </button>
              {otherSizes(shopSize).map((size) => (
                <button type="button" key={size} onClick={() => run(() => layouts.invoice(view, size))}>{t(`sales.sizes.${size}`)}</button>
              ))}
              {view.vehicle && (
                <button type="button" onClick={() => run(() => layouts.invoice(view, "sticker"))}>{t("sales.sticker")}</button>
              )}
              {view.items.some((i) => i.kind === "product") && (
                <button type="button" onClick={() => run(() => layouts.pickList(view))}>{t("sales.pickList")}</button>
              )}
              <span className="push-right" />
              {actions.ret && <button type="button" onClick={() => setMode("return")}>{t("sales.ret")}</button>}
              {actions.exchange && <button type="button" onClick={() => setMode("exchange")}>{t("sales.exchange")}</button>}
              {actions.correct && (
                <button type="button" onClick={() => { guard.release(); onClose(); navigate(`/pos?edit=${id}`); }}>
                  {t("sales.correct")}
                </button>
              )}
              {actions.remove && refusedDelete === null && (
                <button type="button" className="danger" onClick={() => setMode("delete")}>{t("common.delete")}</button>
              )}
            </div>
            {actions.remove && refusedDelete && <p className="note" data-testid="delete-refused">{refusedDelete}</p>}
            {!actions.remove && rights.correct && !inv.deletedAt && view.fromExchange && (
              <p className="note" data-testid="correct-refused">{t("errors.exchangeLocked")}</p>
            )}
            {offBill.length > 0 && (
              <div className="note" data-testid="units-off-bill">
                {rights.correct && !view.fromExchange && <p>{t("errors.invoiceUnitBack")}</p>}
                {offBill.map((unit) => <p key={unit.serial}>{t("errors.serialOffBill", unit)}</p>)}
              </div>
            )}
            {movedOn.length > 0 && rights.correct && !view.fromExchange && (
              <div className="note" data-testid="units-moved-on">
                <p>{t("sales.tradeInMovedOn")}</p>
                {movedOn.map((unit) => <p key={unit.serial}>{t("sales.unitMovedOn", unit)}</p>)}
              </div>
            )}
            <ErrorAlert error={printError} />
            {notes.length > 0 && (
              <div data-testid="credit-notes">
                <h3>{t("sales.creditNotes")}</h3>
                {notes.map((note) => (
                  <div key={note.id} className="credit-note-line" data-testid="credit-note-line">
                    <span className="mono">{note.returnNo}</span>
                    <span>{formatDateTime(note.createdAt)}</span>
                    <span>{note.reason}</span>
                    <span>{formatMoney(note.totalPaisa)}</span>
                    <span data-testid="credit-note-refund">{t("print.refund")} ({refundMethodText(note, t)})</span>
                    <button type="button" onClick={() => run(() => layouts.creditNote(note))}>{t("sales.printNote")}</button>
                    {note.items.filter((item) => item.serials.length > 0).map((item, i) => (
                      <span key={i} className="credit-note-serials" data-testid="credit-note-serials">
                        {item.description} · {t("print.serials")}: <span className="mono">{item.serials.join(", ")}</span>
                      </span>
                    ))}
                  </div>
                ))}
              </div>
            )}
            {!inv.deletedAt && <InvoiceTips invoiceId={id} onTyped={setTipTyped} />}
            {shop.data && settings.data && (
              <div className="invoice-screen" data-testid="invoice-screen">
                <PageInvoice view={view} shop={shop.data} options={printOptions(settings.data)} />
              </div>
            )}
          </>
        )}
      </div>
      {mode === "delete" && inv && (
        <ReasonDialog title={t("sales.deleteTitle", { no: inv.invoiceNo })} confirmLabel={t("common.delete")} refusal={refusal}
          onConfirm={async (reason) => {
            await api.deleteInvoice(id, reason);
            refresh();
            onClose();
          }}
          onClose={() => setMode("view")} />
      )}
    </Dialog>
  );
}
