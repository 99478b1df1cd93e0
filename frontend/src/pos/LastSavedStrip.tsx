// The bill saved last: its number, total and change, the prints in the
// other page sizes (and the sticker of a vehicle's bill), and the way to it.
import { useTranslation } from "react-i18next";
import { useNavigate } from "react-router-dom";
import { formatMoney } from "../format/format";
import type { PrintSize } from "../print/sizes";
import type { InvoiceView } from "./types";

const pageSizeButtons: { size: PrintSize; label: string }[] = [
  { size: "a4", label: "pos.printA4" },
  { size: "a5", label: "pos.printA5" },
  { size: "thermal80", label: "pos.printReceipt" },
];

export function LastSavedStrip(props: {
  saved: InvoiceView;
  /** The shop's own page size, printed by "Print". */
  pageSize: string;
  /** Prints the bill; null when the counter prints nothing. */
  print: ((size?: PrintSize) => void) | null;
}) {
  const { saved, print } = props;
  const { t } = useTranslation();
  const navigate = useNavigate();
  return (
    <div className="last-saved alert alert-success" role="status" data-testid="last-saved">
      <span>{t("pos.savedStrip", { no: saved.invoice.invoiceNo, total: formatMoney(saved.invoice.totalPaisa) })}</span>
      {saved.invoice.changePaisa > 0 && (
        <strong>{t("pos.giveChange", { amount: formatMoney(saved.invoice.changePaisa) })}</strong>
      )}
      {print && (
        <>
          <button type="button" onClick={() => print()}>{t("pos.print")}</button>
          {pageSizeButtons.filter((b) => b.size !== props.pageSize).map((b) => (
            <button type="button" key={b.size} onClick={() => print(b.size)}>{t(b.label)}</button>
          ))}
          {saved.vehicle != null && (
            <button type="button" onClick={() => print("sticker")}>{t("pos.printSticker")}</button>
          )}
        </>
      )}
      <button type="button" onClick={() => navigate(`/sales?open=${saved.invoice.id}`)}>{t("pos.open")}</button>
    </div>
  );
}
