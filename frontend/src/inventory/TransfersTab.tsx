// Transfers: the list of past transfers, moving stock between warehouses,
// sending stock to another branch as a transfer file and receiving such a
// file. The file itself is written and read by the back end. A line may be
// typed in any unit the item comes in, as a stock-in line can; the back end
// moves that many of the item's own unit. A transfer form left with changes
// (a lock, a reload) is kept as its user's draft and opens again at once.
import { useQuery, useQueryClient } from "@tanstack/react-query";
import { useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import { formatDate, formatQty, formatQtyWithUnit, parseQty } from "../format/format";
import { QtyBox } from "../format/QtyBox";
import { BaseQty, LineUnitChoice } from "../format/LineUnitChoice";
import { chosenUnit, lineUnitsOf } from "../format/lineUnits";
import type { ProductRow, TransferInput, TransferPreview, UnitChoice, Warehouse } from "../generated/bindings";
import { api } from "../api/commands";
import { Dialog, FormDialog } from "../ui/Dialog";
import { ErrorAlert } from "../ui/ErrorAlert";
import { refusedSerialMark } from "../ui/refusedSerial";
import { Field } from "../ui/Field";
import { ItemSearch } from "../ui/ItemSearch";
import { showOpenDialog, showSaveDialog } from "../api/platform";
import { queryKeys } from "../api/queryClient";
import { useModuleOn } from "../shell/status";
import {
  readTransferDraft, splitSerials, TRANSFER_FORM, transferFileName, transferQtyProblem, transferSides, type TransferDraft,
  type TransferFields, type TransferLine,
} from "./logic";
import { formChanged, useDiscardGuard } from "../ui/discardGuard";
import { useInvalidFields } from "../ui/useInvalidFields";
import { useSubmit } from "../ui/useSubmit";
import { useKeepWhileChanged, useKeptDraft } from "../ui/keptDrafts";

type Kind = "move" | "send";

export function TransfersTab() {
  const { t } = useTranslation();
  const warehousesOn = useModuleOn("warehouses");
  const { found: kept } = useKeptDraft(TRANSFER_FORM, readTransferDraft);
  const [open, setOpen] = useState<Kind | "receive" | null>(() => kept?.kind ?? null);
  const list = useQuery({ queryKey: queryKeys.transfers(), queryFn: () => api.listTransfers() });
  const rows = list.data ?? [];
  return (
    <section className="transfers-tab" data-testid="transfers-tab">
      <div className="tool-row">
        {warehousesOn && <button type="button" onClick={() => setOpen("move")}>{t("transfers.move")}</button>}
        <button type="button" onClick={() => setOpen("send")}>{t("transfers.send")}</button>
        <button type="button" onClick={() => setOpen("receive")}>{t("transfers.receive")}</button>
      </div>
      <ErrorAlert error={list.error} />
      {list.data && (rows.length === 0 ? (
        <p className="note">{t("transfers.empty")}</p>
      ) : (
        <table className="table sticky-head">
          <thead>
            <tr>
              <th>{t("transfers.number")}</th>
              <th>{t("transfers.date")}</th>
              <th>{t("transfers.kind")}</th>
              <th>{t("transfers.fromTo")}</th>
              <th className="num">{t("transfers.lines")}</th>
            </tr>
          </thead>
          <tbody>
            {rows.map((r) => (
              <tr key={r.id} data-testid="transfer-row">
                <td className="mono">{r.transferNo}</td>
                <td>{formatDate(r.businessDate)}</td>
                <td>{t(`transfers.kinds.${r.kind}`)}</td>
                <td>{transferSides(r)}</td>
                <td className="num">{r.items}</td>
              </tr>
            ))}
          </tbody>
        </table>
      ))}
      {(open === "move" || open === "send") && <TransferDialog kind={open} kept={kept?.kind === open ? kept : null} onClose={() => setOpen(null)} />}
      {open === "receive" && <ReceiveTransferDialog onClose={() => setOpen(null)} />}
    </section>
  );
}

function useTransferDone(onClose: () => void) {
  const client = useQueryClient();
  return () => {
    for (const key of [queryKeys.transfers(), queryKeys.stock(), queryKeys.products()]) {
      void client.invalidateQueries({ queryKey: key });
    }
    onClose();
  };
}

type Line = TransferLine;
const emptyTransfer: TransferFields = { from: null, to: null, branch: "", notes: "", lines: [] };

/** Whether a picked item is tracked by serial number: its row in the stock list says so. */
async function isSerialized(row: ProductRow): Promise<boolean> {
  const page = await api.stockList({ q: row.code || row.barcode || row.name, warehouseId: null, lowStock: false, negative: false, limit: 20, offset: 0 });
  return page.rows.find((r) => r.variantId === row.variantId)?.isSerialized ?? false;
}

function activeWarehouses(list: Warehouse[] | undefined): Warehouse[] {
  return (list ?? []).filter((w) => w.isActive);
}

export function TransferDialog(props: {
  kind: Kind;
  /** The user's kept draft of this form, opened again as it was left. */
  kept?: TransferDraft | null;
  onClose: () => void;
}) {
  const { t } = useTranslation();
  const serialsOn = useModuleOn("serials");
  const warehouses = useQuery({ queryKey: queryKeys.warehouses(), queryFn: () => api.listWarehouses() });
  const active = activeWarehouses(warehouses.data);
  const typed = props.kept?.fields ?? emptyTransfer;
  const [from, setFrom] = useState<number | null>(typed.from);
  const [to, setTo] = useState<number | null>(typed.to);
  const [branch, setBranch] = useState(typed.branch);
  const [notes, setNotes] = useState(typed.notes);
  const [lines, setLines] = useState<Line[]>(typed.lines);
  const [picking, setPicking] = useState<unknown>(null);
  const source = from ?? active.find((w) => w.isDefault)?.id ?? active[0]?.id ?? null;

  const linesBox = useRef<HTMLDivElement>(null);
  const held = useInvalidFields(linesBox).reason;
  const changed = formChanged(emptyTransfer, { from, to, branch, notes, lines });
  const dirty = held !== null || changed;
  const { kind } = props;
  const draft = useKeptDraft(TRANSFER_FORM, readTransferDraft);
  const close = useKeepWhileChanged(draft, changed ? { kind, fields: { from, to, branch, notes, lines } } : null, props.onClose);
  const done = useTransferDone(close);

  const input = (): TransferInput | null => {
    const out = [];
    for (const l of lines) {
      const qtyMilli = parseQty(l.qty);
      if (qtyMilli === null || transferQtyProblem(l) !== null) return null;
      out.push({
        variantId: l.variantId, batchId: null, unitId: l.unitId, qtyMilli, serials: l.serialized ? splitSerials(l.serials) : [],
      });
    }
    return { fromWarehouseId: source, toWarehouseId: props.kind === "move" ? to : null, lines: out, notes: notes.trim() };
  };
  const send = useSubmit({
    mutationFn: async (data: TransferInput) => {
      if (props.kind === "move") return api.transferStock(data);
      const path = await showSaveDialog({
        defaultPath: transferFileName(branch.trim(), new Date()),
        filters: [{ name: t("transfers.fileFilter"), extensions: ["json"] }],
      });
      if (!path) return null;
      return api.exportBranchTransfer(branch.trim(), data, path);
    },
    onSuccess: (row) => { if (row) done(); },
  });
  const pick = async (row: ProductRow, qtyMilli: number) => {
    setPicking(null);
    if (row.kind !== "stock" || lines.some((l) => l.variantId === row.variantId)) return;
    let serialized = false;
    let choices: UnitChoice[] = [];
    try {
      // The units as a stock-in line offers them (units that cannot be read count as none).
      [serialized, choices] = await Promise.all([
        serialsOn ? isSerialized(row) : Promise.resolve(false),
        api.productUnits(row.id).catch(() => [] as UnitChoice[]),
      ]);
    } catch (e) {
      setPicking(e);
      return;
    }
    const name = row.variantLabel ? `${row.name} (${row.variantLabel})` : row.name;
    const baseCode = row.unitCode ?? "";
    setLines((ls) => [...ls, {
      variantId: row.variantId, name, qty: formatQty(qtyMilli), baseCode, units: lineUnitsOf(choices, baseCode, row.isFractional),
      unitId: null, serials: "", serialized,
    }]);
  };
  const edit = (i: number, patch: Partial<Line>) => {
    setLines((ls) => ls.map((l, j) => (j === i ? { ...l, ...patch } : l)));
    send.reset();
  };
  const data = input();
  const ready = data !== null && held === null && lines.length > 0 && (props.kind === "move" ? to !== null : branch.trim() !== "");
  const move = props.kind === "move";
  return (
    <FormDialog kept={{ texts: draft.texts, back: props.kept != null }} title={move ? t("transfers.move") : t("transfers.send")} busy={send.isPending} ready={ready}
      onSubmit={() => { if (data) send.mutate(data); }} onClose={close} error={send.error ?? picking ?? warehouses.error}
      submitLabel={move ? t("transfers.doMove") : t("transfers.doSend")} testId="transfer-dialog" wide
      dirty={dirty} blocked={held}>
      <p className="note">{move ? t("transfers.moveIntro") : t("transfers.sendIntro")}</p>
      <div className="form-row">
        <Field label={t("transfers.from")}>
          <select value={source ?? ""} onChange={(e) => setFrom(Number(e.target.value))}>
            {active.map((w) => <option key={w.id} value={w.id}>{w.name}</option>)}
          </select>
        </Field>
        {move ? (
          <Field label={t("transfers.to")}>
            <select value={to ?? ""} onChange={(e) => setTo(e.target.value === "" ? null : Number(e.target.value))}>
              <option value="">—</option>
              {active.filter((w) => w.id !== source).map((w) => <option key={w.id} value={w.id}>{w.name}</option>)}
            </select>
          </Field>
        ) : (
          <Field label={t("transfers.branch")}>
            <input name="branch" value={branch} onChange={(e) => { setBranch(e.target.value); send.reset(); }} />
          </Field>
        )}
      </div>
      <ItemSearch placeholder={t("transfers.addItem")} autoFocus onAdd={(row, qty) => void pick(row, qty)} />
      <div ref={linesBox}>
        <ul className="transfer-lines">
          {lines.map((l, i) => {
            const problem = transferQtyProblem(l);
            const unit = chosenUnit(l).code || l.baseCode;
            const wants = problem === null ? undefined : problem === "qty" ? t("validation.qtyAboveZero")
              : unit ? t("validation.wholeUnitsOf", { unit }) : t("validation.wholeUnits");
            return (
              <li key={l.variantId} data-testid="transfer-line">
                <span className="grow">{l.name}</span>
                {l.serialized && (
                  <textarea rows={2} className="mono" aria-label={t("transfers.serialsFor", { name: l.name })}
                    placeholder={t("transfers.scanOne")} value={l.serials} {...refusedSerialMark(l.serials, send.error)}
                    onChange={(e) => edit(i, { serials: e.target.value })} />
                )}
                <QtyBox className="qty" aria-label={t("transfers.qtyFor", { name: l.name })} value={l.qty}
                  aria-invalid={problem !== null} data-invalid-reason={wants}
                  onChange={(e) => edit(i, { qty: e.target.value })}
                  unit={<LineUnitChoice units={l.units} unitId={l.unitId} baseCode={l.baseCode}
                    label={t("transfers.unitFor", { name: l.name })} onChange={(unitId) => edit(i, { unitId })} />} />
                <BaseQty line={l} baseCode={l.baseCode} />
                <button type="button" aria-label={t("transfers.remove", { name: l.name })}
                  onClick={() => setLines((ls) => ls.filter((_, j) => j !== i))}>×</button>
              </li>
            );
          })}
        </ul>
      </div>
      <Field label={t("transfers.notes")}>
        <input name="notes" value={notes} onChange={(e) => setNotes(e.target.value)} />
      </Field>
    </FormDialog>
  );
}

export function ReceiveTransferDialog(props: { onClose: () => void }) {
  const { t } = useTranslation();
  const done = useTransferDone(props.onClose);
  const warehouses = useQuery({ queryKey: queryKeys.warehouses(), queryFn: () => api.listWarehouses() });
  const active = activeWarehouses(warehouses.data);
  const [file, setFile] = useState<{ path: string; preview: TransferPreview } | null>(null);
  const [into, setInto] = useState<number | null>(null);
  const choose = useSubmit({
    mutationFn: async () => {
      const picked = await showOpenDialog({ multiple: false, filters: [{ name: t("transfers.fileFilter"), extensions: ["json"] }] });
      const path = typeof picked === "string" ? picked : null;
      if (!path) return null;
      return { path, preview: await api.previewBranchTransfer(path) };
    },
    onSuccess: (chosen) => { if (chosen) setFile(chosen); },
  });
  const receive = useSubmit({
    mutationFn: (path: string) => api.importBranchTransfer(path, into),
    onSuccess: done,
  });
  const preview = file?.preview;
  const busy = choose.isPending || receive.isPending;
  const ready = !!preview && preview.missing === 0 && !preview.alreadyImported;
  // A file read that can be received asks before a close throws its reading away.
  const guard = useDiscardGuard(ready && !busy, props.onClose);
  return (
    <Dialog title={t("transfers.receive")} busy={busy} onClose={props.onClose} wide testId="receive-dialog" guard={guard}>
      <p className="note">{t("transfers.receiveIntro")}</p>
      <button type="button" autoFocus disabled={busy} onClick={() => { receive.reset(); choose.mutate(); }}>
        {t("transfers.chooseFile")}
      </button>
      {preview && (
        <div className="transfer-preview" data-testid="transfer-preview">
          <p>{t("transfers.fromShop", { shop: preview.fromShop, no: preview.transferNo, date: formatDate(preview.businessDate) })}</p>
          {preview.alreadyImported && <div className="alert alert-error" role="alert">{t("transfers.alreadyReceived")}</div>}
          {preview.missing > 0 && (
            <div className="alert alert-error" role="alert">{t("transfers.missing", { count: preview.missing })}</div>
          )}
          <table className="table">
            <thead>
              <tr>
                <th>{t("transfers.inFile")}</th>
                <th>{t("transfers.here")}</th>
                <th className="num">{t("transfers.qty")}</th>
              </tr>
            </thead>
            <tbody>
              {preview.lines.map((l, i) => (
                <tr key={i}>
                  <td>
                    {l.line.name} <span className="mono small">{l.line.code || l.line.barcode}</span>
                    {l.line.batchNo && <span> ({l.line.batchNo})</span>}
                  </td>
                  <td>{l.localName ?? <span className="level-negative">{t("transfers.notFound")}</span>}</td>
                  <td className="num">{formatQtyWithUnit(l.line.qtyMilli, l.unitCode)}</td>
                </tr>
              ))}
            </tbody>
          </table>
          {active.length > 1 && (
            <Field label={t("transfers.into")}>
              <select value={into ?? ""} onChange={(e) => setInto(e.target.value === "" ? null : Number(e.target.value))}>
                {active.map((w) => <option key={w.id} value={w.isDefault ? "" : w.id}>{w.name}</option>)}
              </select>
            </Field>
          )}
        </div>
      )}
      <ErrorAlert error={choose.error ?? receive.error} />
      <div className="modal-actions">
        <button type="button" onClick={guard.requestClose} disabled={busy}>{t("common.cancel")}</button>
        <button type="button" className="primary" disabled={!ready || busy}
          onClick={() => { if (file) receive.mutate(file.path); }}>
          {t("transfers.doReceive")}
        </button>
      </div>
    </Dialog>
  );
}
