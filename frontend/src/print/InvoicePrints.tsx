// The print layouts: the page invoice (A4, A5, A6), the roll receipt
// (80 mm), the service sticker, the credit note, the pick list, the payment
// receipt and the supplier's debit note. They draw the stored records as
// they are; every amount is a stored one.
import type { ReactNode } from "react";
import { useTranslation } from "react-i18next";
import {
  formatAmount, formatDate, formatDateTime, formatMoney, formatNumber, formatQtyGrouped, formatQtyWithUnit,
} from "../format/format";
import type { ShopProfileView, SupplierReturnView } from "../generated/bindings";
import type { InvoiceView, PaymentReceipt, ReturnView, StoredItem } from "./invoiceRecords";
import {
  anyLineDiscount, invoiceFacts, isDeleted, itemDescription, lineDiscountOf, pickLines, priceWord, refundMethodText, settlementRows,
  totalsRows, tyrePositionsText, type AmountRow, type InvoicePrintOptions,
} from "./invoiceLogic";

/** The shop's profile as the prints read it. */
export type PrintShop = Pick<ShopProfileView, "profile" | "logoDataUrl">;

export function ShopHeader({ shop, compact }: { shop: PrintShop; compact?: boolean }) {
  const p = shop.profile;
  const place = [p.address, p.city].filter((s) => s).join(", ");
  const phones = [p.phone, p.phone2].filter((s) => s).join(" · ");
  return (
    <div className={compact ? "shop-header compact" : "shop-header"}>
      {!compact && shop.logoDataUrl && <img className="shop-logo" src={shop.logoDataUrl} alt="" />}
      {p.shopName && <div className="shop-name">{p.shopName}</div>}
      {p.branchName && <div>{p.branchName}</div>}
      {p.tagline && <div className="shop-tagline">{p.tagline}</div>}
      {place && <div>{place}</div>}
      {phones && <div>{phones}</div>}
    </div>
  );
}

export function InvoiceTitle({ view }: { view: InvoiceView }) {
  const { t } = useTranslation();
  const inv = view.invoice;
  return (
    <div className="invoice-title" data-testid="invoice-title">
      {inv.isGstInvoice ? t("print.taxInvoice") : t("print.invoice")}
      {inv.editCount > 0 && <span className="revised"> · {t("print.revised", { n: inv.editCount })}</span>}
      {isDeleted(view) && <span className="deleted-mark">{t("print.deleted")}</span>}
    </div>
  );
}

export function InvoiceFacts({ view, options }: { view: InvoiceView; options: InvoicePrintOptions }) {
  const { t } = useTranslation();
  return (
    <table className="receipt facts">
      <tbody>
        {invoiceFacts(view, options, t).map((row) => (
          <tr key={row.label}>
            <td className="fact-label">{row.label}</td>
            <td className="fact-value">{row.value}</td>
          </tr>
        ))}
      </tbody>
    </table>
  );
}

export function ItemExtras({ item }: { item: StoredItem }) {
  const { t } = useTranslation();
  const parts: ReactNode[] = [];
  if (item.warrantyEndsOn) parts.push(<div key="w">{t("print.warrantyUntil", { date: formatDate(item.warrantyEndsOn) })}</div>);
  if (item.tyrePositions.trim()) parts.push(<div key="t">{t("print.fittedAt")}: {tyrePositionsText(item.tyrePositions, t)}</div>);
  if (item.serials.length > 0) parts.push(<div key="s">{t("print.serials")}: <span className="mono">{item.serials.join(", ")}</span></div>);
  if (item.batches.length > 0) parts.push(<div key="b">{t("print.batches")}: {item.batches.join(", ")}</div>);
  return parts.length > 0 ? <div className="item-extras">{parts}</div> : null;
}

function AmountRows({ rows }: { rows: AmountRow[] }) {
  return (
    <>
      {rows.map((row, i) => (
        <tr key={i} className={row.strong ? "strong" : undefined}>
          <td>{row.label}</td>
          <td className="num">{formatMoney(row.amount)}</td>
        </tr>
      ))}
    </>
  );
}

export function InvoiceTotals({ view, options, compact }: { view: InvoiceView; options: InvoicePrintOptions; compact?: boolean }) {
  const { t } = useTranslation();
  const inv = view.invoice;
  return (
    <div className={compact ? "invoice-totals compact" : "invoice-totals"}>
      <table className="receipt" data-testid="invoice-totals">
        <tbody>
          <AmountRows rows={totalsRows(view, t)} />
          <AmountRows rows={settlementRows(view, t)} />
        </tbody>
      </table>
      {inv.promissoryDate && inv.creditPaisa > 0 && (
        <div>{t("print.promised", { date: formatDate(inv.promissoryDate) })}</div>
      )}
      {options.additionalCaption && inv.additionalText && (
        <div className="additional-text"><b>{options.additionalCaption}:</b> {inv.additionalText}</div>
      )}
    </div>
  );
}

export function InvoiceFooter({ view, shop, qrPx }: { view: InvoiceView; shop: PrintShop; qrPx: number }) {
  const { t } = useTranslation();
  const p = shop.profile;
  const taxNumbers = view.invoice.isGstInvoice
    ? [p.ntn && `${t("print.taxId")}: ${p.ntn}`, p.gstNumber && `${t("print.taxReg")}: ${p.gstNumber}`].filter((s) => s).join(" · ")
    : "";
  return (
    <div className="invoice-footer">
      <div className="footer-start">
        {taxNumbers && <div>{taxNumbers}</div>}
        {p.bankDetails && <div className="keep-lines">{p.bankDetails}</div>}
        <div className="keep-lines footer-text">{p.footerText || t("print.thanks")}</div>
      </div>
      {view.qrSvg && (
        <div className="footer-qr">
          {/* The back end draws the symbol from the invoice's signed code. */}
          <div className="qr" data-testid="invoice-qr" style={{ width: qrPx, height: qrPx }}
            dangerouslySetInnerHTML={{ __html: view.qrSvg }} />
          <div className="qr-caption">{t("print.scanToVerify")}</div>
        </div>
      )}
    </div>
  );
}

/** Sale quantity with its unit, as printed. */
function saleQty(item: StoredItem): string {
  return formatQtyWithUnit(item.saleQtyMilli, item.saleUnitCode);
}

export function PageInvoice(props: { view: InvoiceView; shop: PrintShop; options: InvoicePrintOptions; compact?: boolean }) {
  const { t } = useTranslation();
  const { view, compact } = props;
  const tax = view.invoice.isGstInvoice;
  const disc = !compact && anyLineDiscount(view.items);
  return (
    <div className={compact ? "page-invoice compact" : "page-invoice"} data-testid="page-invoice">
      <ShopHeader shop={props.shop} compact={compact} />
      <InvoiceTitle view={view} />
      <InvoiceFacts view={view} options={props.options} />
      <table className="invoice-items">
        <thead>
          <tr>
            <th className="col-no">{t("print.colNo")}</th>
            <th className="start">{t("print.colItem")}</th>
            <th>{t("print.colQty")}</th>
            <th className="num">{t("print.colRate")}</th>
            {disc && <th className="num">{t("print.colDisc")}</th>}
            {tax && <th className="num">{t("print.colTax")}</th>}
            <th className="num">{t("print.colAmount")}</th>
          </tr>
        </thead>
        <tbody>
          {view.items.map((item) => {
            const d = lineDiscountOf(item);
            return (
              <tr key={item.id} data-testid="invoice-line">
                <td className="centre">{item.lineNo}</td>
                <td className="start">
                  {itemDescription(item, t)}
                  {!compact && item.code && <span className="item-code"> ({item.code})</span>}
                  {item.name2 && <div className="second-name" dir="auto">{item.name2}</div>}
                  <ItemExtras item={item} />
                </td>
                <td className="centre nowrap">{saleQty(item)}</td>
                <td className="num">{priceWord(item, t) ?? formatAmount(item.unitPricePaisa)}</td>
                {disc && <td className="num">{d !== 0 ? formatAmount(d) : ""}</td>}
                {tax && <td className="num">{formatAmount(item.taxPaisa)}</td>}
                <td className="num">{formatAmount(item.lineTotalPaisa)}</td>
              </tr>
            );
          })}
        </tbody>
      </table>
      <InvoiceTotals view={view} options={props.options} compact={compact} />
      <InvoiceFooter view={view} shop={props.shop} qrPx={compact ? 70 : 96} />
    </div>
  );
}

export function ReceiptInvoice(props: { view: InvoiceView; shop: PrintShop; options: InvoicePrintOptions }) {
  const { t } = useTranslation();
  const { view } = props;
  return (
    <div className="receipt-invoice" data-testid="receipt-invoice">
      <ShopHeader shop={props.shop} compact />
      <InvoiceTitle view={view} />
      <InvoiceFacts view={view} options={props.options} />
      <hr className="dashed" />
      <table className="receipt receipt-items">
        <tbody>
          {view.items.map((item) => {
            const d = lineDiscountOf(item);
            const price = priceWord(item, t) ?? formatAmount(item.chargedPricePaisa);
            return (
              <tr key={item.id} data-testid="invoice-line">
                <td>
                  {itemDescription(item, t)}
                  <ItemExtras item={item} />
                  <div className="receipt-qty">
                    {saleQty(item)} × {price}
                    {d !== 0 && <> − {formatAmount(d)}</>}
                  </div>
                </td>
                <td className="num bottom">{formatAmount(item.lineTotalPaisa)}</td>
              </tr>
            );
          })}
        </tbody>
      </table>
      <hr className="dashed" />
      <InvoiceTotals view={view} options={props.options} compact />
      <InvoiceFooter view={view} shop={props.shop} qrPx={80} />
    </div>
  );
}

export function ServiceSticker({ view, shop }: { view: InvoiceView; shop: PrintShop }) {
  const { t } = useTranslation();
  const inv = view.invoice;
  const first = view.items.find((i) => i.kind === "product");
  const km = (n: number) => t("print.km", { km: formatNumber(n, 0) });
  return (
    <div className="service-sticker" data-testid="service-sticker">
      <div className="sticker-shop">{shop.profile.shopName}</div>
      {shop.profile.phone && <div className="centre">{shop.profile.phone}</div>}
      <table className="receipt">
        <tbody>
          {view.vehicle && <tr><td>{t("print.vehicle")}</td><td><b>{view.vehicle.regNo}</b></td></tr>}
          <tr>
            <td>{t("print.sticker.serviced")}</td>
            <td>{formatDate(inv.businessDate)}{inv.odometerKm !== null && <> · {km(inv.odometerKm)}</>}</td>
          </tr>
          {first && <tr><td>{t("print.sticker.item")}</td><td>{first.description}</td></tr>}
          {inv.nextDueKm !== null && (
            <tr className="sticker-next"><td>{t("print.nextChange")}</td><td>{km(inv.nextDueKm)}</td></tr>
          )}
          {inv.expectedVisitDate && (
            <tr><td>{t("print.sticker.orBy")}</td><td><b>{formatDate(inv.expectedVisitDate)}</b></td></tr>
          )}
        </tbody>
      </table>
    </div>
  );
}

/** The head of a note's item table: item, quantity, the rate when asked, amount. */
function NoteItemsHead({ withRate }: { withRate?: boolean }) {
  const { t } = useTranslation();
  return (
    <thead>
      <tr>
        <th className="start">{t("print.colItem")}</th>
        <th>{t("print.colQty")}</th>
        {withRate && <th className="num">{t("print.colRate")}</th>}
        <th className="num">{t("print.colAmount")}</th>
      </tr>
    </thead>
  );
}

export function CreditNotePrint({ note, shop, compact }: { note: ReturnView; shop: PrintShop; compact?: boolean }) {
  const { t } = useTranslation();
  return (
    <div className="credit-note" data-testid="credit-note">
      <ShopHeader shop={shop} compact={compact} />
      <div className="invoice-title">{t("print.creditNote")}</div>
      <table className="receipt facts">
        <tbody>
          <tr><td className="fact-label">{t("print.no")}</td><td className="fact-value">{note.returnNo}</td></tr>
          <tr><td className="fact-label">{t("print.againstInvoice")}</td><td>{note.invoiceNo}</td></tr>
          <tr><td className="fact-label">{t("print.date")}</td><td>{formatDateTime(note.createdAt)}</td></tr>
          <tr><td className="fact-label">{t("print.customer")}</td><td>{note.customerName ?? t("print.walkIn")}</td></tr>
          <tr><td className="fact-label">{t("print.reason")}</td><td>{note.reason}</td></tr>
        </tbody>
      </table>
      <table className={compact ? "receipt invoice-items" : "invoice-items"}>
        <NoteItemsHead />
        <tbody>
          {note.items.map((item, i) => (
            <tr key={i}>
              <td className="start">
                {item.description}
                {!item.restock && <span className="item-code"> ({t("print.notRestocked")})</span>}
                {item.serials.length > 0 && (
                  <div className="item-extras" data-testid="credit-note-serials">
                    {t("print.serials")}: <span className="mono">{item.serials.join(", ")}</span>
                  </div>
                )}
              </td>
              <td className="centre nowrap">{formatQtyWithUnit(item.qtyMilli, item.unitCode)}</td>
              <td className="num">{formatAmount(item.refundPaisa)}</td>
            </tr>
          ))}
        </tbody>
      </table>
      <table className="receipt credit-totals">
        <tbody>
          {note.taxPaisa !== 0 && <tr><td>{t("print.colTax")}</td><td className="num">{formatMoney(note.taxPaisa)}</td></tr>}
          <tr className="strong">
            <td>{t("print.refund")} ({refundMethodText(note, t)})</td>
            <td className="num">{formatMoney(note.totalPaisa)}</td>
          </tr>
        </tbody>
      </table>
    </div>
  );
}

export function PickList({ view }: { view: InvoiceView }) {
  const { t } = useTranslation();
  return (
    <div className="pick-list" data-testid="pick-list">
      <div className="pick-title">{t("print.pickList", { no: view.invoice.invoiceNo })}</div>
      <div>{formatDateTime(view.invoice.createdAt)}</div>
      <table>
        <thead>
          <tr>
            <th>{t("print.colRack")}</th>
            <th className="start">{t("print.colItem")}</th>
            <th>{t("print.colCode")}</th>
            <th className="num">{t("print.colQty")}</th>
            <th>{t("print.colTick")}</th>
          </tr>
        </thead>
        <tbody>
          {pickLines(view.items).map((item) => (
            <tr key={item.id}>
              <td><b>{item.rackLocation || "—"}</b></td>
              <td className="start">{item.description}</td>
              <td className="mono">{item.code}</td>
              <td className="num">{saleQty(item)}</td>
              <td className="tick" />
            </tr>
          ))}
        </tbody>
      </table>
    </div>
  );
}

/** The heading of receipts and reports: the shop, its address and phone, and the title. */
export function PrintHeader({ shop, title }: { shop: PrintShop; title: string }) {
  const p = shop.profile;
  const place = [p.address, p.city].filter((s) => s).join(", ");
  return (
    <div className="print-header">
      <div className="print-shop">{p.shopName}</div>
      {place && <div>{place}</div>}
      {p.phone && <div>{p.phone}</div>}
      <div className="print-title">{title}</div>
    </div>
  );
}

/** Label and value rows without borders; strong rows bold. */
export function PrintRows({ rows }: { rows: { label: string; value: string; strong?: boolean }[] }) {
  return (
    <table className="receipt print-rows">
      <tbody>
        {rows.map((r, i) => (
          <tr key={i} className={r.strong ? "strong" : undefined}>
            <td>{r.label}</td>
            <td className="num">{r.value}</td>
          </tr>
        ))}
      </tbody>
    </table>
  );
}

export function PaymentReceiptPrint({ receipt, shop }: { receipt: PaymentReceipt; shop: PrintShop }) {
  const { t } = useTranslation();
  const rows = [
    { label: t("print.receiptNo"), value: `R-${receipt.id}` },
    { label: t("print.date"), value: formatDateTime(receipt.createdAt) },
    { label: t("print.customer"), value: receipt.customerName },
    { label: t("print.phone"), value: receipt.customerPhone },
    { label: t("print.amount"), value: formatMoney(receipt.amountPaisa), strong: true },
    { label: t("print.paymentType"), value: [receipt.paymentType, receipt.reference].filter((s) => s).join(" ") },
    ...(receipt.note ? [{ label: t("print.notes"), value: receipt.note }] : []),
    { label: t("print.balanceNow"), value: formatMoney(receipt.balanceAfterPaisa), strong: true },
    { label: t("print.receivedBy"), value: receipt.receivedBy },
  ];
  return (
    <div className="payment-receipt" data-testid="payment-receipt">
      <PrintHeader shop={shop} title={receipt.kind === "refund" ? t("print.refundReceipt") : t("print.paymentReceipt")} />
      <PrintRows rows={rows} />
      <div className="print-thanks">{t("print.thanks")}</div>
    </div>
  );
}

/** The debit note of goods sent back to a supplier. */
export function DebitNotePrint({ note, shop }: { note: SupplierReturnView; shop: PrintShop }) {
  const { t } = useTranslation();
  const rows = [
    { label: t("print.no"), value: note.returnNo },
    { label: t("print.date"), value: formatDate(note.businessDate) },
    { label: t("print.supplier"), value: note.supplier },
    { label: t("print.reason"), value: note.reason },
  ];
  return (
    <div className="debit-note" data-testid="debit-note">
      <PrintHeader shop={shop} title={t("print.debitNote")} />
      <PrintRows rows={rows} />
      <table className="debit-items">
        <NoteItemsHead withRate />
        <tbody>
          {note.items.map((item, i) => (
            <tr key={i}>
              <td>
                {item.batchNo ? `${item.name} (${item.batchNo})` : item.name}
                {item.serial && <div className="mono">{item.serial}</div>}
              </td>
              <td className="centre nowrap">{formatQtyGrouped(item.qtyMilli)}</td>
              <td className="num">{formatMoney(item.unitCostPaisa)}</td>
              <td className="num">{formatMoney(item.totalPaisa)}</td>
            </tr>
          ))}
        </tbody>
      </table>
      <PrintRows rows={[{ label: t("print.total"), value: formatMoney(note.totalPaisa), strong: true }]} />
    </div>
  );
}
