// Taking goods back from an invoice, as a return with a refund or as the
// first half of an exchange: how much of each line comes back, whether it
// goes back to stock, the refund and the reason. A line sold by serial
// comes back unit by unit: its serials still out are ticked, or scanned into
// its box, and its quantity is the units ticked (which phone the customer
// brought is a fact only the person at the counter knows; nothing here picks
// one). A refusal because the bill changed meanwhile (another till took a
// ticked unit back first) reads the bill again and keeps what was chosen,
// the refused tick marked. What was typed, ticks and scans among it, is kept as
// its user's draft while it holds changes, so that a lock or a reload opens
// it again on the same invoice; a return made, an exchange begun or a close
// forgets it.
import { useQuery, useQueryClient } from "@tanstack/react-query";
import { useState } from "react";
import { useTranslation } from "react-i18next";
import { formatMoney, formatQtyGrouped, formatQtyWithUnit } from "../format/format";
import type { InvoiceView, RefundMethod, ReturnLine, ReturnView, StoredItem } from "../print/invoiceRecords";
import { api } from "../api/commands";
import { CommandError } from "../api/commandError";
import { Dialog } from "../ui/Dialog";
import { ErrorAlert } from "../ui/ErrorAlert";
import { Field } from "../ui/Field";
import { queryKeys } from "../api/queryClient";
import {
  billChanged, defaultRefund, leftMilli, lineRefused, linesToSend, readReturnQty, readSaleReturnDraft, reasonLongEnough,
  refundChoices, refusedBack, restockRefused, returnable, returnsBySerial, SALE_RETURN_FORM, serialMissed, serialScanned,
  serialsOut, tickedOut, unitsOf, withEntry, type ReturnFields, type SaleReturnDraft,
} from "./logic";
import type { ExchangeStart } from "./records";
import { selectOnFocus } from "../format/selectOnFocus";
import { refusedSerialMark } from "../ui/refusedSerial";
import { useSubmit } from "../ui/useSubmit";
import { formChanged, useDiscardGuard } from "../ui/discardGuard";
import { useKeepWhileChanged, useKeptDraft } from "../ui/keptDrafts";

export function ReturnDialog(props: {
  view: InvoiceView;
  mode: "return" | "exchange";
  /** The user's kept draft of this return (on `view`'s invoice), opened again as it was left. */
  kept?: SaleReturnDraft | null;
  onClose: () => void;
  onReturned: (note: ReturnView) => void;
  onExchange: (start: ExchangeStart) => void;
}) {
  const { t } = useTranslation();
  const { view, mode } = props;
  const inv = view.invoice;
  const client = useQueryClient();
  const context = useQuery({ queryKey: queryKeys.posContext(), queryFn: () => api.posContext() });
  const [start] = useState<ReturnFields>(() => ({
    typed: {}, restock: {}, ticked: {}, scans: {}, refund: defaultRefund(view), paymentTypeId: null, reason: "",
  }));
  const kept = props.kept?.fields;
  const [typed, setTyped] = useState<Record<number, string>>(kept?.typed ?? start.typed);
  const [restock, setRestock] = useState<Record<number, boolean>>(kept?.restock ?? start.restock);
  const [ticked, setTicked] = useState<Record<number, string[]>>(kept?.ticked ?? {});
  const [scans, setScans] = useState<Record<number, string>>(kept?.scans ?? {});
  // The serial boxes whose text an Enter could not tick (until it is changed).
  const [missed, setMissed] = useState<Record<number, boolean>>({});
  // A refund the invoice no longer offers falls back to its usual one.
  const [refund, setRefund] = useState<RefundMethod>(() =>
    kept && refundChoices(view).includes(kept.refund) ? kept.refund : start.refund);
  const [paymentTypeId, setPaymentTypeId] = useState<number | null>(kept?.paymentTypeId ?? null);
  const [reason, setReason] = useState(kept?.reason ?? "");
  const draft = useKeptDraft(SALE_RETURN_FORM, readSaleReturnDraft);
  const fields: ReturnFields = { typed, restock, ticked, scans, refund, paymentTypeId, reason };
  const changed = formChanged(start, fields);
  const close = useKeepWhileChanged(draft, changed ? { invoiceId: inv.id, mode, fields } : null, props.onClose);
  const guard = useDiscardGuard(changed, close);
  // A return asks once before it is made: the lines it sends, and the refund
  // the back end priced them at.
  const [asking, setAsking] = useState<{ lines: ReturnLine[]; valuePaisa: number } | null>(null);

  const reasonOk = reasonLongEnough(reason);
  const payOut = (context.data?.paymentTypes ?? []).filter((p) => p.isActive && p.code !== "cash" && p.code !== "store_credit");
  // A kept payment type that is no longer offered pays out in cash, as the box then shows.
  const payOutId = context.data && !payOut.some((p) => p.id === paymentTypeId) ? null : paymentTypeId;

  // A refusal because the bill changed meanwhile reads it (and its credit notes) again.
  const readAgain = (refusal: unknown) => {
    if (!billChanged(refusal)) return;
    for (const key of [queryKeys.invoice(inv.id), queryKeys.returns(inv.id)]) void client.invalidateQueries({ queryKey: key });
  };
  // The refund of a return is priced by the same rule that values an
  // exchange, in every shop.
  const pricing = useSubmit({
    mutationFn: async (chosen: ReturnLine[]) => ({ lines: chosen, valuePaisa: await api.exchangeValue(inv.id, chosen) }),
    onSuccess: setAsking,
    onError: readAgain,
  });
  const sending = useSubmit({
    mutationFn: async (chosen: ReturnLine[]) => {
      if (mode === "return") {
        const note = await api.createReturn({
          invoiceId: inv.id, lines: chosen, refundMethod: refund, paymentTypeId: refund === "cash" ? payOutId : null,
          reason: reason.trim(),
        });
        return { note };
      }
      const valuePaisa = await api.exchangeValue(inv.id, chosen);
      const start: ExchangeStart = { invoiceId: inv.id, invoiceNo: inv.invoiceNo, customerId: inv.customerId, lines: chosen,
        reason: reason.trim(), valuePaisa };
      return { start };
    },
    onSuccess: (done: { note: ReturnView } | { start: ExchangeStart }) => {
      draft.forget();
      // Done on purpose: a move to the counter for the exchange asks nothing.
      guard.release();
      if ("note" in done) props.onReturned(done.note);
      else props.onExchange(done.start);
    },
    // A return the bill as read again cannot take goes back from its check to the lines, to be chosen again.
    onError: (refusal) => {
      readAgain(refusal);
      if (billChanged(refusal)) setAsking(null);
    },
  });
  const busy = pricing.isPending || sending.isPending;
  // Nothing of the bill left to come back (another till took the rest first): the dialog says so, and a
  // refusal that only asks for a line to be chosen would say nothing of why.
  const nothingLeft = !view.items.some(returnable);
  const refusal = pricing.error ?? sending.error;
  const error = nothingLeft && refusal instanceof CommandError && refusal.messageKey === "errors.nothingToReturn" ? null : refusal;
  // The returnable lines, and a line whose ticked unit a refusal found back already (kept in sight, marked).
  const lines = view.items.filter((item) => returnable(item) || refusedBack(error, item, ticked[item.id]) !== null);
  const toSend = linesToSend(lines, typed, restock, ticked);
  // One refusal at a time: each step forgets the other's.
  const ask = (chosen: ReturnLine[]) => {
    if (busy) return;
    sending.reset();
    pricing.mutate(chosen);
  };
  const send = (chosen: ReturnLine[]) => {
    if (busy) return;
    pricing.reset();
    sending.mutate(chosen);
  };

  // A return's button counts units, as each line shows its quantity; an exchange's counts lines.
  const unitsMilli = unitsOf(toSend ?? []);
  const count = mode === "return" ? unitsMilli / 1000 : toSend?.length ?? 0;
  const locked = busy || asking !== null;
  const payOutName = payOut.find((p) => p.id === payOutId)?.name;
  const tick = (id: number, serial: string, on: boolean) => setTicked((m) => {
    const rest = (m[id] ?? []).filter((s) => s !== serial);
    return withList(m, id, on ? [...rest, serial] : rest);
  });
  const typeSerial = (id: number, text: string) => {
    setScans((m) => withEntry(m, id, text, ""));
    setMissed((m) => withEntry(m, id, false, false));
  };
  // Enter ticks the serial still out that the box names, and empties the box; a text naming none stays, marked.
  const enterSerial = (item: StoredItem) => {
    const found = serialScanned(scans[item.id] ?? "", item);
    if (found === null) {
      setMissed((m) => withEntry(m, item.id, (scans[item.id] ?? "").trim() !== "", false));
      return;
    }
    tick(item.id, found, true);
    typeSerial(item.id, "");
  };
  const methodText = refund === "cash" && payOutName
    ? t("returns.paidOutWith", { method: t("print.refundMethods.cash"), type: payOutName })
    : t(`print.refundMethods.${refund}`);
  return (
    <Dialog kept={{ texts: draft.texts, back: kept !== undefined }} title={t(mode === "return" ? "returns.returnTitle" : "returns.exchangeTitle", { no: inv.invoiceNo })}
      busy={busy} onClose={asking ? () => setAsking(null) : close} testId="return-dialog" wide
      guard={asking ? null : guard}>
      <div className="return-dialog">
        <p className="note">{t(mode === "return" ? "returns.returnIntro" : "returns.exchangeIntro")}</p>
        {lines.some(returnsBySerial) && <p className="note">{t("returns.serialsIntro")}</p>}
        <table className="table">
          <thead>
            <tr>
              <th>{t("returns.colItem")}</th>
              <th>{t("returns.colSold")}</th>
              <th className="num">{t("returns.colLeft")}</th>
              <th>{t("returns.colReturning")}</th>
              <th>{t("returns.colRestock")}</th>
            </tr>
          </thead>
          <tbody>
            {lines.map((item, n) => {
              const back = refusedBack(error, item, ticked[item.id]);
              const bySerial = returnsBySerial(item) || back !== null;
              const text = typed[item.id] ?? "";
              const bad = !bySerial && readReturnQty(text, item) === null;
              const chosen = tickedOut(item, ticked[item.id]);
              const serialText = scans[item.id] ?? "";
              const refused = lineRefused(error, item, [...chosen, ...(back === null ? [] : [back]), serialText]);
              return (
                <tr key={item.id} data-testid="return-line" data-refused={refused ? "true" : undefined}>
                  <td>{item.description}<div className="small muted">{formatMoney(item.lineTotalPaisa)}</div></td>
                  <td>
                    {formatQtyWithUnit(item.saleQtyMilli, item.saleUnitCode)}
                    {item.saleUnitId !== null && item.unitFactorMilli !== 1000 && (
                      <div className="small muted">= {formatQtyWithUnit(item.qtyMilli, item.unitCode)}</div>
                    )}
                  </td>
                  <td className="num">{formatQtyWithUnit(leftMilli(item), item.unitCode)}</td>
                  <td>
                    {bySerial ? (
                      <SerialTicks item={item} chosen={chosen} back={back} serialText={serialText} first={n === 0} locked={locked}
                        missed={serialMissed(serialText, item, missed[item.id] ?? false)} error={error}
                        onTick={(serial, on) => tick(item.id, serial, on)} onType={(typedText) => typeSerial(item.id, typedText)}
                        onEnter={() => enterSerial(item)} />
                    ) : (
                      <input className="qty" inputMode="decimal" {...selectOnFocus}
                        autoFocus={n === 0} value={text} placeholder={item.unitCode ?? ""}
                        aria-label={`${t("returns.colReturning")} ${item.description}`} aria-invalid={bad} disabled={locked}
                        onChange={(e) => setTyped((m) => withEntry(m, item.id, e.target.value, ""))} />
                    )}
                  </td>
                  <td>
                    {item.kind === "product" && (
                      <input type="checkbox" checked={restock[item.id] ?? true} disabled={locked}
                        aria-label={`${t("returns.colRestock")} ${item.description}`}
                        {...(restockRefused(error, item) && (restock[item.id] ?? true) ? { "data-refused": "true" } : {})}
                        onChange={(e) => setRestock((m) => withEntry(m, item.id, e.target.checked, true))} />
                    )}
                  </td>
                </tr>
              );
            })}
          </tbody>
        </table>
        {toSend === null && <div className="alert alert-error" role="alert">{t("returns.badQty")}</div>}
        {mode === "return" && (
          <div className="tool-row">
            <label className="inline-field">
              <span>{t("returns.refund")}</span>
              <select value={refund} disabled={locked} onChange={(e) => setRefund(e.target.value as RefundMethod)}>
                {refundChoices(view).map((m) => <option key={m} value={m}>{t(`print.refundMethods.${m}`)}</option>)}
              </select>
            </label>
            {inv.customerId === null && <span className="note">{t("returns.walkInCash")}</span>}
            {refund === "cash" && (
              <label className="inline-field">
                <span>{t("returns.paidOutBy")}</span>
                <select value={payOutId ?? ""} disabled={locked}
                  onChange={(e) => setPaymentTypeId(e.target.value === "" ? null : Number(e.target.value))}>
                  <option value="">{t("returns.cash")}</option>
                  {payOut.map((p) => <option key={p.id} value={p.id}>{p.name}</option>)}
                </select>
              </label>
            )}
          </div>
        )}
        <Field label={t("returns.reason")} hint={reasonOk ? undefined : t("errors.reasonRequired")}>
          <input name="reason" value={reason} placeholder={t("returns.reasonPlaceholder")} disabled={locked}
            onChange={(e) => setReason(e.target.value)} />
        </Field>
        {nothingLeft && <div className="alert alert-error" role="alert" data-testid="nothing-left">{t("returns.nothingLeft")}</div>}
        <ErrorAlert error={error} />
        {asking ? (
          <div className="return-confirm" role="alertdialog" aria-label={t("returns.confirmTitle")} data-testid="return-confirm">
            <h3>{t("returns.confirmTitle")}</h3>
            <p>
              {asking.lines.length === 0
                ? t("returns.confirmEverything")
                : t("returns.confirmLines", { count: unitsOf(asking.lines) / 1000, qty: formatQtyGrouped(unitsOf(asking.lines)) })}
            </p>
            <p className="refund-line" data-testid="refund-preview">
              {t("returns.refundAmount", { amount: formatMoney(asking.valuePaisa), method: methodText })}
            </p>
            <div className="modal-actions">
              <button type="button" disabled={busy} onClick={() => setAsking(null)}>{t("returns.changeReturn")}</button>
              <button type="button" className="primary" autoFocus disabled={busy} data-testid="confirm-return"
                onClick={() => send(asking.lines)}>
                {t("returns.confirmReturn")}
              </button>
            </div>
          </div>
        ) : (
          <div className="modal-actions">
            <button type="button" onClick={guard.requestClose} disabled={busy}>{t("common.cancel")}</button>
            <button type="button" disabled={busy || !reasonOk || nothingLeft}
              onClick={() => (mode === "return" ? ask([]) : send([]))}>
              {t(mode === "return" ? "returns.returnAll" : "returns.exchangeAll")}
            </button>
            <button type="button" className="primary" disabled={busy || !reasonOk || toSend === null || count === 0}
              onClick={() => toSend && (mode === "return" ? ask(toSend) : send(toSend))}>
              {t(mode === "return" ? "returns.selected" : "returns.exchangeSelected", { count, qty: formatQtyGrouped(unitsMilli) })}
            </button>
          </div>
        )}
      </div>
    </Dialog>
  );
}

/** The map with `key` set to `list`, or without it where the list is empty. */
function withList(map: Record<number, string[]>, key: number, list: string[]): Record<number, string[]> {
  const next = { ...map };
  if (list.length === 0) delete next[key];
  else next[key] = list;
  return next;
}

/**
 * The "Returning" cell of a line sold by serial: the units ticked, with the
 * line's unit, then each serial still out with its tick, and the box a
 * serial is typed or scanned into (Enter ticks it). A refusal naming a
 * serial marks the tick and the box that hold it; a ticked unit it found
 * back already (`back`) keeps its row, ticked and marked, no longer to be
 * chosen.
 */
function SerialTicks(props: {
  item: StoredItem; chosen: string[]; back: string | null; serialText: string; first: boolean; locked: boolean; missed: boolean;
  error: unknown;
  onTick: (serial: string, on: boolean) => void; onType: (text: string) => void; onEnter: () => void;
}) {
  const { t } = useTranslation();
  const { item, chosen, back, serialText } = props;
  const rows = item.serials.filter((s) => s === back || serialsOut(item).includes(s));
  return (
    <div className="return-serials">
      <div className="return-count" data-testid="return-count">{formatQtyWithUnit(chosen.length * 1000, item.unitCode)}</div>
      {rows.map((serial) => (
        <label key={serial} className="serial-tick">
          <input type="checkbox" checked={serial === back || chosen.includes(serial)} disabled={props.locked || serial === back}
            {...refusedSerialMark(serial === back || chosen.includes(serial) ? [serial] : [], props.error)}
            onChange={(e) => props.onTick(serial, e.target.checked)} />
          <span className="mono">{serial}</span>
        </label>
      ))}
      <input type="text" className="mono" value={serialText} autoFocus={props.first} disabled={props.locked}
        placeholder={t("returns.scanSerial")} aria-label={t("returns.scanSerialOf", { item: item.description })}
        aria-invalid={props.missed} {...refusedSerialMark([...chosen, serialText], props.error)}
        onChange={(e) => props.onType(e.target.value)}
        onKeyDown={(e) => {
          if (e.key === "Enter" && !e.ctrlKey && !e.metaKey) {
            e.preventDefault();
            props.onEnter();
          }
        }} />
      {props.missed && (
        <div className="small destructive" role="status">{t("returns.serialNotHere", { serial: serialText.trim() })}</div>
      )}
    </div>
  );
}
