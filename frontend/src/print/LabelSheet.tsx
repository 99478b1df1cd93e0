// Product labels, one to a 50 x 30 mm page, in the order the back end gave
// them (each item's copies one after another).
import { formatMoney } from "../format/format";
import type { Label } from "../generated/bindings";
import { labelPrice } from "./labels";

export function LabelSheet({ labels, showPrice }: { labels: Label[]; showPrice: boolean }) {
  return (
    <div className="label-sheet">
      {labels.map((label, i) => (
        <LabelPage key={i} label={label} showPrice={showPrice} last={i === labels.length - 1} />
      ))}
    </div>
  );
}

function LabelPage({ label, showPrice, last }: { label: Label; showPrice: boolean; last: boolean }) {
  const price = labelPrice(label);
  return (
    <div className={last ? "label" : "label page-break"} data-testid="label">
      <div className="label-name">{label.name}</div>
      {label.barcodeSvg && (
        // The back end draws the symbol from the barcode text: bars only, no text of its own.
        <div className="label-barcode" dangerouslySetInnerHTML={{ __html: label.barcodeSvg }} />
      )}
      {label.barcodeText && <div className="label-code">{label.barcodeText}</div>}
      {showPrice && (
        <div className="label-price">
          {price.struck !== null && <><s>{formatMoney(price.struck)}</s> </>}
          {formatMoney(price.price)}
        </div>
      )}
      {label.rackLocation && <div className="label-rack">{label.rackLocation}</div>}
    </div>
  );
}
