// The bill's lines as the last preview resolved them, with the line's own
// fields to edit: quantity, unit, price, discount, serials, batch, tyre
// positions, membership, and the text and mechanic of typed-in labour.
// Every amount shown is the preview's; a wash taken from a membership shows
// "Membership" for its price.
import { Fragment, memo, useEffect, useRef, useState, type FocusEvent, type MouseEvent, type ReactNode } from "react";
import { useQuery } from "@tanstack/react-query";
import { useTranslation } from "react-i18next";
import type {
  DraftLine, InvoiceSettings, LineTotals, ResolvedLine, StaffMember, UnitIn, Warning,
} from "../generated/bindings";
import { formatDate, formatMoney, formatQty, formatQtyWithUnit } from "../format/format";
import { MoneyField } from "../format/MoneyField";
import { useKeptText } from "../ui/keptBoxes";
import { LineFigureCell } from "../ui/LineFigure";
import { holdsSerial } from "../ui/refusedSerial";
import { api } from "../api/commands";
import { hasText } from "../i18n/i18n";
import { queryKeys } from "../api/queryClient";
import { isLabourLine, lineQtyWants, lineStockNotes, readLineQty, tyrePositionsFor, withSerials } from "./logic";
import type { MembershipRow } from "./types";
import { unitInText, withChip, wordOf } from "./unitsIn";

type Patch = Partial<DraftLine>;

/**
 * A line box takes its whole content on focus, by a click as by Tab: a click
 * into a box showing 0 and typing 350 gives 350. The click's own release
 * would put the caret back, so the one release after a focusing press is
 * kept from doing it.
 */
const selectOnFocus = {
  onMouseDown: (e: MouseEvent<HTMLInputElement>) => {
    if (document.activeElement !== e.currentTarget) e.currentTarget.dataset.focusing = "1";
  },
  onFocus: (e: FocusEvent<HTMLInputElement>) => e.currentTarget.select(),
  onBlur: (e: FocusEvent<HTMLInputElement>) => {
    delete e.currentTarget.dataset.focusing;
  },
  onMouseUp: (e: MouseEvent<HTMLInputElement>) => {
    if (e.currentTarget.dataset.focusing !== "1") return;
    delete e.currentTarget.dataset.focusing;
    e.preventDefault();
  },
};

/** The parts of a line's details that are there, separated by middle dots. */
function joinedParts(parts: readonly ReactNode[]): ReactNode[] {
  return parts.filter((p) => p !== "" && p !== null && p !== undefined && p !== false)
    .flatMap((p, i) => (i === 0 ? [p] : [" · ", p]))
    .map((p, i) => <Fragment key={i}>{p}</Fragment>);
}

const qtyWantsKey = {
  whole: "validation.wholeUnits", notZero: "validation.qtyNotZero", number: "validation.qtyAs", takeBack: "pos.qtyTakeBack",
} as const;

/**
 * The quantity box: takes a valid entry, marks anything else invalid, saying what it wants, and keeps
 * the last good quantity (reporting through `onValidity` whether the box reads). Below zero only a
 * buy-back line goes: goods a customer brings back are otherwise taken through Return on their invoice.
 */
export function QtyInput(props: {
  value: number; fractional: boolean; label: string; onChange: (qtyMilli: number) => void; onValidity?: (valid: boolean) => void;
  /** The line's unit, named when the box wants whole units of it. */
  unit?: string | null;
  /** A quantity below zero is the line's (a buy-back). */
  belowZero?: boolean;
}) {
  const { t } = useTranslation();
  const [text, setText] = useState(() => formatQty(props.value));
  // The text the box came back with (a kept bill), until it is typed over.
  const [back, setBack] = useState<string | null>(null);
  // Read by the line's rule as it is now known: a text typed (or brought back) before the line's unit is read
  // is read again once it is; a text brought back reads only as the quantity the line kept.
  const read = readLineQty(text, props.fractional);
  const takesBack = read !== null && read < 0 && !props.belowZero;
  const reading = takesBack ? null : read;
  const invalid = reading === null || (back === text && reading !== props.value);
  const textRef = useRef(text);
  textRef.current = text;
  useEffect(() => {
    // A change made elsewhere (a merge, serials) shows; the typed text stays while it means the same.
    if (readLineQty(textRef.current, true) === props.value) return;
    setText(formatQty(props.value));
  }, [props.value]);
  const onValidity = useRef(props.onValidity);
  onValidity.current = props.onValidity;
  useEffect(() => onValidity.current?.(!invalid), [invalid]);
  // The text the box comes back with (a kept bill) is read by the box's rule again; the line keeps its kept quantity.
  const kept = useKeptText(text, formatQty(props.value), (typed) => {
    setText(typed);
    setBack(typed);
  });
  const wants = !invalid ? null : takesBack ? "takeBack" : lineQtyWants(text, props.fractional);
  const reason = wants === null ? undefined
    : wants === "whole" && props.unit ? t("validation.wholeUnitsOf", { unit: props.unit }) : t(qtyWantsKey[wants]);
  return (
    <input ref={kept} type="text" inputMode="decimal" className="qty-input" aria-label={props.label} aria-invalid={invalid}
      data-invalid-reason={reason} value={text} {...selectOnFocus}
      onChange={(e) => {
        setText(e.target.value);
        const qty = readLineQty(e.target.value, props.fractional);
        if (qty !== null && (qty > 0 || props.belowZero)) props.onChange(qty);
      }} />
  );
}

function LineLotsEditor(props: {
  line: DraftLine; serialized: boolean; batched: boolean; onChange: (patch: Patch) => void;
  /** A serial of this line that a refused save found not in stock. */
  refusedSerial: string | null;
  /** A buy-back line's serials as the last preview read them: what saving does with each. */
  unitsIn?: readonly UnitIn[];
}) {
  const { t } = useTranslation();
  const variantId = props.line.variantId as number;
  // A unit a buy-back takes in is one the shop does not hold: a serial in stock is no suggestion for it (the
  // back end refuses it), so such a line reads the variant's lots only for its batches.
  const suggestSerials = props.line.kind !== "buyback";
  const lots = useQuery({
    queryKey: queryKeys.variantLots(variantId),
    queryFn: () => api.variantLots(variantId, null),
    staleTime: 10_000,
    enabled: suggestSerials || props.batched,
  });
  const [serial, setSerial] = useState("");
  const chosen = props.line.serials ?? [];
  const addSerial = () => {
    const next = withChip(chosen, serial);
    if (next !== null) props.onChange(withSerials(props.line, next));
    setSerial("");
  };
  const listId = `serials-${variantId}`;
  return (
    <div className="line-lots">
      {props.serialized && (
        <div className="serials">
          {chosen.map((s) => {
            const word = wordOf(props.unitsIn, s);
            const said = word ? unitInText(t, word) : null;
            const refused = holdsSerial([s], props.refusedSerial) || (said?.refused ?? false);
            return (
              <span className="serial-unit" key={s}>
                <span className={refused ? "chip refused" : "chip"} data-testid="serial-chip"
                  data-refused={refused ? "true" : undefined}>
                  {s}
                  <button type="button" aria-label={t("pos.removeSerial", { serial: s })}
                    onClick={() => props.onChange(withSerials(props.line, chosen.filter((x) => x !== s)))}>×</button>
                </span>
                {said && (
                  <span className={said.refused ? "unit-in refused" : "unit-in"} data-testid="serial-word"
                    data-fate={word?.fate}>{said.text}</span>
                )}
              </span>
            );
          })}
          <input type="text" className="mono" list={suggestSerials ? listId : undefined} value={serial} placeholder={t("pos.scanSerial")}
            aria-label={t("pos.scanSerial")} onChange={(e) => setSerial(e.target.value)} onBlur={addSerial}
            onKeyDown={(e) => {
              if (e.key === "Enter" && !e.ctrlKey && !e.metaKey) {
                e.preventDefault();
                e.stopPropagation();
                addSerial();
              }
            }} />
          {suggestSerials && (
            <datalist id={listId}>
              {(lots.data?.serials ?? []).filter((s) => !chosen.includes(s)).map((s) => <option key={s} value={s} />)}
            </datalist>
          )}
        </div>
      )}
      {props.batched && (
        <select aria-label={t("pos.earliestBatch")} value={props.line.batchId ?? ""}
          onChange={(e) => props.onChange({ batchId: e.target.value === "" ? null : Number(e.target.value) })}>
          <option value="">{t("pos.earliestBatch")}</option>
          {(lots.data?.batches ?? []).map((b) => (
            <option key={b.batchId} value={b.batchId} disabled={b.expired}>
              {[b.batchNo || "—", b.expiryDate ? formatDate(b.expiryDate) : "", formatQty(b.qtyMilli)].filter((p) => p).join(" · ")}
              {b.expired ? ` (${t("pos.expired")})` : ""}
            </option>
          ))}
        </select>
      )}
    </div>
  );
}

function TyreChooser(props: { line: DraftLine; vehicleType: string | null; onChange: (patch: Patch) => void }) {
  const { t } = useTranslation();
  const chosen = props.line.tyrePositions ?? [];
  const allowed = Math.floor(Math.abs(props.line.qtyMilli) / 1000);
  return (
    <div className="tyre-chooser" role="group">
      {tyrePositionsFor(props.vehicleType).map((p) => {
        const on = chosen.includes(p);
        return (
          <button type="button" key={p} aria-pressed={on} className={on ? "tyre on" : "tyre"}
            disabled={!on && chosen.length >= allowed}
            onClick={() => props.onChange({ tyrePositions: on ? chosen.filter((x) => x !== p) : [...chosen, p] })}>
            {t(`pos.tyres.${p}`)}
          </button>
        );
      })}
    </div>
  );
}

interface RowProps {
  index: number;
  line: DraftLine;
  resolved: ResolvedLine | undefined;
  totals: LineTotals | undefined;
  /** The message keys of the preview's warnings about this line. */
  warnings: readonly string[];
  /** The bill was refused: `resolved` only names the line, and no figure of the bill is known. */
  refused: boolean;
  /** The serial number a refused save found not in stock. */
  refusedSerial: string | null;
  withDiscount: boolean;
  editablePrice: boolean;
  staff: readonly StaffMember[];
  vehicleType: string | null;
  memberships: readonly MembershipRow[] | null;
  onChange: (index: number, patch: Patch) => void;
  onRemove: (index: number) => void;
}

const same = (a: unknown, b: unknown) => a === b || JSON.stringify(a) === JSON.stringify(b);

/**
 * One line. A new preview answer brings new records for every line; a line
 * whose own figures did not change is not drawn again, so a long bill stays
 * quick to edit.
 */
const LineRow = memo(function LineRow(props: RowProps) {
  const { t } = useTranslation();
  const { line, resolved, totals, withDiscount, editablePrice, refused } = props;
  // "…" while the preview is awaited; "—" where a refused preview left nothing known.
  const unknown = refused ? "—" : "…";
  const n = props.index + 1;
  const vehicleText = (type: string | null | undefined) =>
    !type ? "" : hasText(`vehicleTypes.${type}`) ? t(`vehicleTypes.${type}`) : type;
  const labour = isLabourLine(line);
  // A wash the customer's membership pays: no price of its own to type or discount.
  const fromMembership = line.kind === "package" && line.membershipId != null;
  const change = (patch: Patch) => props.onChange(props.index, patch);
  // Whether the quantity box reads: what the line comes to in the base unit is worked out from it.
  const [qtyReads, setQtyReads] = useState(true);
  const base = resolved?.baseUnitCode ?? null;
  const units = resolved?.units ?? [];
  const selectedUnit = line.saleUnitId ?? units[0]?.unitId;
  // The serial box stays with a line that holds serials, whatever is known of it.
  const serialized = (resolved?.serialized ?? false) || (line.serials?.length ?? 0) > 0;
  const batched = resolved?.batched ?? false;
  // The serials the back end finds wanting: how many are still to scan, or how many are too many.
  const scanned = (line.serials ?? []).filter((x) => x.trim() !== "").length;
  const missing = Math.floor(Math.abs(line.qtyMilli) / 1000) - scanned;
  const warningText = (key: string) => key !== "pos.serialsNeeded" || missing === 0 ? t(key)
    : missing > 0 ? t("pos.serialsToScan", { count: missing }) : t("pos.serialsTooMany", { count: -missing });
  return (
    <tr data-testid="pos-line">
      <td>{n}</td>
      <td className="line-item">
        {labour ? (
          <div className="labour">
            <input type="text" maxLength={120} placeholder={t("pos.labourText")} aria-label={t("pos.labourText")}
              value={line.description ?? ""} onChange={(e) => change({ description: e.target.value })} />
            <select aria-label={t("pos.mechanic")} value={line.staffId ?? ""}
              onChange={(e) => change({ staffId: e.target.value === "" ? null : Number(e.target.value) })}>
              <option value="">{t("pos.mechanic")}</option>
              {props.staff.map((s) => <option key={s.id} value={s.id}>{s.data.name}</option>)}
            </select>
          </div>
        ) : (
          <div className="line-description">
            {line.kind === "buyback" && <span className="badge">{t("pos.buyback")}</span>}
            <span data-testid="line-description">{resolved ? resolved.description : unknown}</span>
            {line.kind === "package" && line.vehicleType && <span> ({vehicleText(line.vehicleType)})</span>}
          </div>
        )}
        {resolved && (
          <div className="line-details">
            {joinedParts([
              resolved.code,
              // What the line comes to in the base unit is worked out from its quantity: "—" while the box does not read.
              !refused && resolved.unitCode !== resolved.baseUnitCode && base ? (
                <span className="base-qty" data-testid="base-qty">
                  {qtyReads ? t("pos.baseQty", { qty: formatQtyWithUnit(resolved.baseQtyMilli, base) }) : "—"}
                </span>
              ) : "",
              ...lineStockNotes(resolved).map((n) => t(n.key, { qty: formatQtyWithUnit(n.qtyMilli, base) })),
            ])}
          </div>
        )}
        {line.variantId != null && (serialized || batched) && (
          <LineLotsEditor line={line} serialized={serialized} batched={batched} onChange={change}
            refusedSerial={props.refusedSerial} unitsIn={line.kind === "buyback" ? resolved?.unitsIn : undefined} />
        )}
        {resolved?.tyre && props.vehicleType !== null && (
          <TyreChooser line={line} vehicleType={props.vehicleType} onChange={change} />
        )}
        {line.kind === "package" && ((props.memberships?.length ?? 0) > 0 || line.membershipId != null) && (
          <select aria-label={t("pos.payForWash")} value={line.membershipId ?? ""}
            onChange={(e) => change({ membershipId: e.target.value === "" ? null : Number(e.target.value) })}>
            <option value="">{t("pos.payForWash")}</option>
            {(props.memberships ?? []).map((m) => (
              <option key={m.id} value={m.id}>
                {t("pos.fromMembership", { plan: m.plan, left: m.washesLeft ?? "∞" })}
              </option>
            ))}
          </select>
        )}
        {props.warnings.map((key, k) => (
          <div className="line-warning" role="status" key={k} data-testid="line-warning">{warningText(key)}</div>
        ))}
      </td>
      <td className="line-qty">
        <QtyInput value={line.qtyMilli} fractional={resolved?.isFractional ?? true} label={t("pos.qtyFor", { n })}
          unit={resolved?.unitCode ?? null} belowZero={line.kind === "buyback"}
          onChange={(qtyMilli) => change({ qtyMilli })} onValidity={setQtyReads} />
        {units.length > 1 ? (
          <select aria-label={t("pos.unitFor", { n })} value={selectedUnit}
            onChange={(e) => {
              const unit = units.find((u) => u.unitId === Number(e.target.value));
              if (!unit) return;
              change({ saleUnitId: unit.unitId === units[0].unitId ? null : unit.unitId, unitPricePaisa: unit.pricePaisa });
            }}>
            {units.map((u) => <option key={u.unitId} value={u.unitId}>{u.code}</option>)}
          </select>
        ) : (
          <span className="muted"> {resolved?.unitCode ?? ""}</span>
        )}
      </td>
      <td className="line-price">
        {fromMembership ? (
          <span data-testid="line-membership">{t("pos.membership")}</span>
        ) : labour || (editablePrice && line.kind !== "free_service") ? (
          <MoneyField optional aria-label={t("pos.priceFor", { n })} value={line.unitPricePaisa} {...selectOnFocus}
            onChange={(v) => change({ unitPricePaisa: v ?? 0 })} />
        ) : line.kind === "free_service" ? (
          t("pos.free")
        ) : (
          // Without the bill's figures, the item's own price for the line's unit.
          totals ? formatMoney(totals.chargedPricePaisa) : resolved ? formatMoney(resolved.unitPricePaisa) : unknown
        )}
      </td>
      {withDiscount && (
        <td className="line-discount">
          {line.kind !== "free_service" && line.kind !== "buyback" && !fromMembership && (
            <MoneyField optional aria-label={t("pos.discountFor", { n })} value={line.lineDiscountPaisa} {...selectOnFocus}
              onChange={(v) => change({ lineDiscountPaisa: v ?? 0 })} />
          )}
        </td>
      )}
      {/* A box of the line that does not read (quantity, price, discount): the figure is not this line's. */}
      <LineFigureCell className="line-amount" testId="line-amount">
        {totals ? formatMoney(totals.lineTotalPaisa) : unknown}
      </LineFigureCell>
      <td>
        <button type="button" className="link" aria-label={t("pos.removeLine", { n })} onClick={() => props.onRemove(props.index)}>×</button>
      </td>
    </tr>
  );
}, (a, b) =>
  a.index === b.index && a.line === b.line && same(a.resolved, b.resolved) && same(a.totals, b.totals) &&
  same(a.warnings, b.warnings) && a.refused === b.refused && a.refusedSerial === b.refusedSerial && a.withDiscount === b.withDiscount && a.editablePrice === b.editablePrice &&
  a.staff === b.staff && a.vehicleType === b.vehicleType && a.memberships === b.memberships &&
  a.onChange === b.onChange && a.onRemove === b.onRemove);

export function PosLinesTable(props: {
  lines: readonly DraftLine[];
  resolved: readonly (ResolvedLine | undefined)[] | undefined;
  lineTotals: readonly LineTotals[] | undefined;
  warnings: readonly Warning[];
  /** The bill was refused: `resolved` only names the lines (see RowProps.refused). */
  refused?: boolean;
  /** The serial number a refused save found not in stock (RowProps.refusedSerial). */
  refusedSerial?: string | null;
  settings: Pick<InvoiceSettings, "itemizedDiscounts" | "priceEditMode">;
  staff: readonly StaffMember[];
  /** The chosen vehicle's type, or null without a vehicle. */
  vehicleType: string | null;
  memberships: readonly MembershipRow[] | null;
  onChange: (index: number, patch: Patch) => void;
  onRemove: (index: number) => void;
}) {
  const { t } = useTranslation();
  const withDiscount = props.settings.itemizedDiscounts;
  const editablePrice = props.settings.priceEditMode === "editable";
  return (
    <table className="table pos-lines" data-testid="pos-lines">
      <thead>
        <tr>
          <th className="col-no">{t("pos.colNo")}</th>
          <th>{t("pos.colItem")}</th>
          <th className="col-qty">{t("pos.colQty")}</th>
          <th className="col-price">{t("pos.colPrice")}</th>
          {withDiscount && <th className="col-discount">{t("pos.colDiscount")}</th>}
          <th className="col-amount">{t("pos.colAmount")}</th>
          <th className="col-remove" />
        </tr>
      </thead>
      <tbody>
        {props.lines.map((line, i) => (
          <LineRow key={i} index={i} line={line} resolved={props.resolved?.[i]} totals={props.lineTotals?.[i]}
            warnings={props.warnings.filter((w) => w.line === i + 1).map((w) => w.key)} refused={props.refused ?? false}
            refusedSerial={props.refusedSerial ?? null}
            withDiscount={withDiscount} editablePrice={editablePrice} staff={props.staff} vehicleType={props.vehicleType}
            memberships={props.memberships} onChange={props.onChange} onRemove={props.onRemove} />
        ))}
      </tbody>
    </table>
  );
}
