// What holds the counter's save, and the reason said under its button. A
// save waits for every box of the bill to read, for the serial number of
// every unit, for a bill the back end has not refused, and, on an exchange,
// for its invoice read again, for goods left to come back and for a change
// of them to be taken by the person.
import type { TFunction } from "i18next";
import { errorText } from "../api/commandError";
import type { ExchangeMode } from "./state";
import type { InvoicePreview } from "./types";

export interface SaveHold {
  /** The save waits. */
  holds: boolean;
  /** Why, when it is said under the button (a refused bill says it in its own alert). */
  reason: string | null;
}

export function saveHold(t: TFunction, args: {
  /** The number of boxes of the bill that do not read, and the reason they give. */
  badBoxes: number;
  boxesReason: string | null;
  /** The bill's answer on screen. */
  preview: InvoicePreview | null;
  /** The bill as it stands is refused by the back end. */
  refused: boolean;
  exchange: ExchangeMode | null;
  /** The failure of the last reading of the exchange's invoice. */
  goodsError: unknown;
}): SaveHold {
  const { exchange } = args;
  // The lines whose units the back end finds without their serial numbers: the save waits for them (the
  // quantity typed stays; the line says how many are still to be scanned).
  const serialsWanted = [...new Set((args.preview?.warnings ?? []).filter((w) => w.key === "pos.serialsNeeded" && w.line > 0)
    .map((w) => w.line))];
  const serialsReason = serialsWanted.length > 0 ? t("pos.serialsHold", { lines: serialsWanted.join(", ") }) : null;
  const goodsReason = !exchange ? null
    : args.goodsError !== null ? errorText(t, args.goodsError)
    : exchange.reading ? t("pos.goodsReading", { no: exchange.start.invoiceNo })
    : exchange.goods?.lines.length === 0 ? t("pos.goodsNoneLeft", { no: exchange.start.invoiceNo })
    : exchange.was ? t("pos.goodsChangedHold", { no: exchange.start.invoiceNo })
    : null;
  return {
    holds: args.badBoxes > 0 || serialsReason !== null || goodsReason !== null || args.refused,
    reason: args.boxesReason ?? serialsReason ?? goodsReason,
  };
}
