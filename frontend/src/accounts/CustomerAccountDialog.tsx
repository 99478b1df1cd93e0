// One customer's account: the live balance with its credit limit, the
// loyalty box (loyalty module), the ageing of what is owed, the actions
// (everybody receives payments; managers and admins also pay back advances,
// enter opening balances and adjust), and the statement with its printed
// receipts and, for managers and admins, the entries that can be taken back.
// Every figure is the back end's answer; a refusal stays in the dialog.
// Given a name to keep it under, the dialog keeps what was typed in its
// action form and its loyalty box as its user's draft while either holds
// changes, so that a lock or a reload opens it again on the same customer as
// it was; a close forgets it, and so does a sent action (it empties the form).
// While either holds changes, every way out of the dialog asks first.
import { useQuery, useQueryClient } from "@tanstack/react-query";
import { useEffect, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import { api } from "../api/commands";
import { queryKeys } from "../api/queryClient";
import { DateField } from "../format/DateField";
import { formatDate, formatMoney } from "../format/format";
import { MoneyField } from "../format/MoneyField";
import type { CustomerAccount, PaymentReceipt, StatementEntry } from "../generated/bindings";
import { usePrintLayouts } from "../print/usePrintLayouts";
import { useAppStatus, useModuleOn } from "../shell/status";
import { BlockedReason, Dialog } from "../ui/Dialog";
import { useDiscardGuard } from "../ui/discardGuard";
import { ErrorAlert } from "../ui/ErrorAlert";
import { Field } from "../ui/Field";
import { useKeepWhileChanged, useKeptDraft } from "../ui/keptDrafts";
import { DeletionDialog } from "../ui/DeletionDialog";
import { useInvalidFields } from "../ui/useInvalidFields";
import { useSubmit } from "../ui/useSubmit";
import {
  accountActions, actionReady, AGEING_RANGES, balanceTone, canDeleteEntries, deletableEntry, entryDeletion, paymentChoices,
  printableEntry, readAccountDraft, signedAmount, type AccountAction, type AccountDraft, type ActionFields,
  type LoyaltyFields,
} from "./logic";
import { LoyaltyBox } from "./LoyaltyBox";
import "./accounts.css";

export function CustomerAccountDialog(props: {
  customerId: number; onClose: () => void;
  /** The name the dialog keeps its user's draft under; none: it keeps nothing. */
  keptAs?: string;
  /** The user's kept draft of this customer's account, opened again as it was left. */
  kept?: AccountDraft | null;
}) {
  const { t } = useTranslation();
  const client = useQueryClient();
  const status = useAppStatus();
  const role = status?.session?.role;
  const loyaltyOn = useModuleOn("loyalty");
  const { customerId } = props;
  const kept = props.kept?.customerId === customerId ? props.kept : null;
  // What each part holds as typed (null: nothing changed there).
  const [actionTyped, setActionTyped] = useState<ActionFields | null>(kept?.action ?? null);
  const [loyaltyTyped, setLoyaltyTyped] = useState<LoyaltyFields | null>(loyaltyOn ? kept?.loyalty ?? null : null);
  const draft = useKeptDraft(props.keptAs ?? null, readAccountDraft);
  const typed = actionTyped !== null || loyaltyTyped !== null;
  const close = useKeepWhileChanged(draft, typed ? { customerId, action: actionTyped, loyalty: loyaltyTyped } : null, props.onClose);
  const guard = useDiscardGuard(typed, close);
  const layouts = usePrintLayouts();
  const key = queryKeys.customerAccount(props.customerId);
  const account = useQuery({ queryKey: key, queryFn: () => api.customerAccount(props.customerId) });
  const [deleting, setDeleting] = useState<StatementEntry | null>(null);
  const [printError, setPrintError] = useState<unknown>(null);

  const stale = () => {
    for (const k of [queryKeys.customers(), queryKeys.receivables(), queryKeys.cashDay(), queryKeys.visitSummary()]) {
      void client.invalidateQueries({ queryKey: k });
    }
  };
  const replace = (next: CustomerAccount) => client.setQueryData(key, next);
  // A receipt printed again from the statement; its failure shows where a failed payment print does.
  const reprint = useSubmit({
    mutationFn: async (entry: StatementEntry) => layouts.paymentReceipt(await api.paymentReceipt(entry.id)),
    onMutate: () => setPrintError(null),
    onError: (e) => setPrintError(e),
  });

  const data = account.data;
  return (
    <Dialog kept={{ texts: draft.texts, back: kept !== null }} title={data ? t("account.title", { name: data.name }) : t("common.loading")} busy={false}
      onClose={close} wide testId="account-dialog" guard={guard}>
      <div className="accounts-dialog">
        <ErrorAlert error={account.error ?? printError} />
        {data && (
          <>
            <BalanceLine account={data} />
            {loyaltyOn && <LoyaltyBox customerId={props.customerId} kept={kept?.loyalty} onTyped={setLoyaltyTyped} />}
            {data.balancePaisa > 0 && (
              <div className="ageing-tiles" data-testid="account-ageing">
                {data.ageing.map((amount, i) => (
                  <div key={i} className={i === 3 && amount > 0 ? "ageing-tile late" : "ageing-tile"}>
                    <span className="muted">{t("receivables.bucketDays", { range: AGEING_RANGES[i] })}</span>
                    <strong>{formatMoney(amount)}</strong>
                  </div>
                ))}
              </div>
            )}
            <ActionBox customerId={props.customerId} actions={accountActions(role)} kept={kept?.action}
              onTyped={setActionTyped}
              onReceipt={async (receipt) => {
                // The money is taken once the answer is here: a failed print
                // is reported apart, so nobody takes it again.
                stale();
                setPrintError(null);
                try {
                  await account.refetch();
                  await layouts.paymentReceipt(receipt);
                } catch (e) {
                  setPrintError(e);
                }
              }}
              onAccount={(next) => {
                replace(next);
                stale();
              }} />
            <Statement account={data} canDelete={canDeleteEntries(role)} printing={reprint.isPending}
              onPrint={(e) => { if (!reprint.isPending) reprint.mutate(e); }} onDelete={setDeleting} />
          </>
        )}
        <div className="modal-actions">
          <button type="button" onClick={guard.requestClose} data-testid="account-close">{t("common.close")}</button>
        </div>
      </div>
      {deleting && (
        <DeletionDialog deletion={entryDeletion(deleting)} id={deleting.id} title={t("account.deleteTitle")}
          confirmLabel={t("common.delete")} onClose={() => setDeleting(null)}
          onConfirm={async (reason) => {
            replace(await api.deleteAccountEntry(deleting.kind, deleting.id, reason));
            stale();
          }} />
      )}
    </Dialog>
  );
}

function BalanceLine({ account }: { account: CustomerAccount }) {
  const { t } = useTranslation();
  const tone = balanceTone(account.balancePaisa);
  const text = tone === "owes" ? t("account.owes", { amount: formatMoney(account.balancePaisa) })
    : tone === "advance" ? t("account.advance", { amount: formatMoney(-account.balancePaisa) })
      : t("account.nothingOwed");
  return (
    <p className="account-balance" data-testid="account-balance">
      <span className={`balance-${tone}`}>{text}</span>
      {account.creditLimitPaisa !== null && (
        <span className="muted"> · {t("account.creditLimit", { amount: formatMoney(account.creditLimitPaisa) })}</span>
      )}
    </p>
  );
}

/** The action form as it opens: the first action, nothing typed. */
const noAction = (action: AccountAction): ActionFields => ({
  action, amount: null, less: false, typeId: null, reference: "", asOfDate: "", text: "",
});

/** The action tabs and the form of the chosen one. */
function ActionBox(props: {
  customerId: number;
  actions: AccountAction[];
  /** The form as it was left; an action the user no longer has opens the form as it stands. */
  kept?: ActionFields | null;
  /** What the form holds when it differs from how it opens, else null. */
  onTyped: (fields: ActionFields | null) => void;
  onReceipt: (receipt: PaymentReceipt) => Promise<void>;
  onAccount: (account: CustomerAccount) => void;
}) {
  const { t } = useTranslation();
  const first = props.actions[0];
  const [start] = useState(() => props.kept && props.actions.includes(props.kept.action) ? props.kept : noAction(first));
  const [action, setAction] = useState<AccountAction>(start.action);
  const [amount, setAmount] = useState<number | null>(start.amount);
  const [less, setLess] = useState(start.less);
  const [typeId, setTypeId] = useState<number | null>(start.typeId);
  const [reference, setReference] = useState(start.reference);
  const [asOfDate, setAsOfDate] = useState(start.asOfDate);
  const [text, setText] = useState(start.text);
  const { onTyped } = props;
  // Typed work is what a send takes (the amount, reference and note); the
  // tab, direction, payment type and date chosen are kept along with it.
  const typed = amount !== null || reference !== "" || text !== "";
  useEffect(() => {
    onTyped(typed ? { action, amount, less, typeId, reference, asOfDate, text } : null);
  }, [onTyped, typed, action, amount, less, typeId, reference, asOfDate, text]);
  const types = useQuery({ queryKey: queryKeys.paymentTypes(), queryFn: () => api.listPaymentTypes() });

  const send = useSubmit({
    mutationFn: async () => {
      const value = signedAmount(action, amount ?? 0, less);
      const payment = { customerId: props.customerId, amountPaisa: value, paymentTypeId: typeId, reference, note: text };
      switch (action) {
        case "receive":
          return props.onReceipt(await api.receivePayment(payment));
        case "refund":
          return props.onReceipt(await api.refundAdvance(payment));
        case "opening":
          return props.onAccount(await api.addOpeningBalance({
            customerId: props.customerId, amountPaisa: value, asOfDate, note: text,
          }));
        case "adjust":
          return props.onAccount(await api.adjustBalance({ customerId: props.customerId, amountPaisa: value, reason: text }));
      }
    },
    onSuccess: () => {
      setAmount(null);
      setReference("");
      setText("");
    },
  });
  const busy = send.isPending;
  // A box that does not read holds the action: its last good entry is not what it shows.
  const formBox = useRef<HTMLFormElement>(null);
  const held = useInvalidFields(formBox).reason;
  const ready = actionReady(action, { amount, asOfDate, reason: text }) && held === null;
  const choose = (next: AccountAction) => {
    setAction(next);
    send.reset();
  };
  const moneyMoves = action === "receive" || action === "refund";

  return (
    <div className="account-actions" data-testid="account-actions">
      {props.actions.length > 1 && (
        <div className="tab-row" role="tablist">
          {props.actions.map((a) => (
            <button key={a} type="button" role="tab" aria-selected={a === action} data-testid={`account-action-${a}`}
              className={a === action ? "tab active" : "tab"} onClick={() => choose(a)}>
              {t(`account.actions.${a}`)}
            </button>
          ))}
        </div>
      )}
      <form className="form-row" ref={formBox} onSubmit={(e) => {
        e.preventDefault();
        if (ready && !busy) send.mutate();
      }}>
        {(action === "opening" || action === "adjust") && (
          <Field label={t("account.direction")}>
            <select value={less ? "less" : "more"} onChange={(e) => setLess(e.target.value === "less")} disabled={busy}
              aria-label={t("account.direction")}>
              <option value="more">{t(action === "opening" ? "account.openingMore" : "account.adjustMore")}</option>
              <option value="less">{t(action === "opening" ? "account.openingLess" : "account.adjustLess")}</option>
            </select>
          </Field>
        )}
        <Field label={t("account.amount")}>
          <MoneyField value={amount} onChange={setAmount} optional autoFocus disabled={busy} aria-label={t("account.amount")} />
        </Field>
        {moneyMoves && (
          <>
            <Field label={t("account.paymentType")}>
              <select value={typeId ?? ""} disabled={busy} aria-label={t("account.paymentType")}
                onChange={(e) => setTypeId(e.target.value === "" ? null : Number(e.target.value))}>
                <option value="">{t("account.cash")}</option>
                {paymentChoices(types.data ?? []).map((p) => <option key={p.id} value={p.id}>{p.name}</option>)}
              </select>
            </Field>
            <Field label={t("account.reference")}>
              <input value={reference} onChange={(e) => setReference(e.target.value)} disabled={busy}
                aria-label={t("account.reference")} />
            </Field>
          </>
        )}
        {action === "opening" && (
          <Field label={t("account.asOf")}>
            <DateField value={asOfDate} onChange={setAsOfDate} disabled={busy} aria-label={t("account.asOf")} />
          </Field>
        )}
        <Field label={action === "adjust" ? t("account.reason") : t("account.notes")}>
          <input value={text} onChange={(e) => setText(e.target.value)} disabled={busy}
            aria-label={action === "adjust" ? t("account.reason") : t("account.notes")} />
        </Field>
        <div className="account-submit">
          {!busy && <BlockedReason reason={held} />}
          <button type="submit" className="primary" disabled={!ready || busy} data-testid="account-submit">
            {t(`account.submit.${action}`)}
          </button>
        </div>
      </form>
      <ErrorAlert error={send.error} testId="account-error" />
    </div>
  );
}

function Statement(props: {
  account: CustomerAccount;
  canDelete: boolean;
  /** A receipt is being printed again: the print buttons wait for it. */
  printing: boolean;
  onPrint: (entry: StatementEntry) => void;
  onDelete: (entry: StatementEntry) => void;
}) {
  const { t } = useTranslation();
  const entries = props.account.entries;
  if (entries.length === 0) return <p className="note" data-testid="statement-empty">{t("account.nothingYet")}</p>;
  return (
    <table className="table statement" data-testid="statement">
      <thead>
        <tr>
          <th>{t("account.date")}</th>
          <th>{t("account.entry")}</th>
          <th className="num">{t("account.billTotal")}</th>
          <th className="num">{t("account.change")}</th>
          <th className="num">{t("account.balance")}</th>
          <th />
        </tr>
      </thead>
      <tbody>
        {entries.map((e) => (
          <tr key={`${e.kind}-${e.id}`} data-testid="statement-row" data-kind={e.kind}>
            <td>{formatDate(e.date)}</td>
            <td>
              <span className="badge entry-kind">{t(`account.kinds.${e.kind}`, { defaultValue: e.kind })}</span>
              {e.reference && <span className="mono small"> {e.reference}</span>}
              {e.note && <span className="muted"> {e.note}</span>}
            </td>
            <td className="num muted">{e.totalPaisa !== null ? formatMoney(e.totalPaisa) : ""}</td>
            <td className={e.amountPaisa < 0 ? "num balance-advance" : "num"}>
              {e.amountPaisa === 0 ? "—" : formatMoney(e.amountPaisa)}
            </td>
            <td className="num"><strong>{formatMoney(e.balancePaisa)}</strong></td>
            <td className="row-actions">
              {printableEntry(e) && (
                <button type="button" onClick={() => props.onPrint(e)} disabled={props.printing} data-testid="entry-print">
                  {t("account.print")}
                </button>
              )}
              {props.canDelete && deletableEntry(e) && (
                <button type="button" className="danger" onClick={() => props.onDelete(e)} data-testid="entry-delete">
                  {t("common.delete")}
                </button>
              )}
            </td>
          </tr>
        ))}
      </tbody>
    </table>
  );
}
