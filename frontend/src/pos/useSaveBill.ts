// The counter's save of its bill. A plain bill is saved as the preview sends
// it. An exchange books its goods back as the panel shows them, at the value
// it shows: their value is asked again first, and a bill changed meanwhile is
// read again and the change said before anything is booked; then the return
// and the new bill are booked at once and the credit note printed. A refused
// save speaks of the bill it was given: a change of the bill takes the
// refusal away (a save still running is not forgotten, so it cannot be sent
// twice).
import { useEffect, useRef, type Dispatch } from "react";
import { api } from "../api/commands";
import { CommandError } from "../api/commandError";
import type { InvoiceDraft } from "../generated/bindings";
import type { PrintLayouts } from "../print/usePrintLayouts";
import { billChanged } from "../sales/logic";
import { useSubmit } from "../ui/useSubmit";
import { goodsValue, type CounterAction, type ExchangeMode } from "./state";
import type { InvoiceView } from "./types";

/** What a save sends: the bill, and the exchange it settles (with its goods as the panel shows them). */
export interface SaveRequest {
  sent: InvoiceDraft;
  exchange: ExchangeMode | null;
}

/**
 * The save's submit. `sentText` is the text of the bill on screen (its change forgets a refusal); `saved`
 * is called with the bill as saved; `printing` prints an exchange's credit note (none without it).
 */
export function useSaveBill(args: {
  dispatch: Dispatch<CounterAction>;
  printing: Pick<PrintLayouts, "creditNote"> | null | undefined;
  sentText: string;
  saved: (view: InvoiceView) => Promise<void>;
}) {
  const { dispatch, printing, sentText, saved } = args;
  const saveBill = useSubmit({
    mutationFn: async (request: SaveRequest) => {
      if (!request.exchange) return api.saveInvoice(request.sent);
      const { start: { invoiceId, reason }, settlement } = request.exchange;
      const lines = (request.exchange.goods?.lines ?? []).map((l) => l.line);
      const moved = () => {
        dispatch({ type: "readGoodsAgain" });
        return new CommandError("validation", "pos.goodsMoved");
      };
      const value = await api.exchangeValue(invoiceId, lines).catch((e: unknown) => {
        if (billChanged(e)) throw moved();
        throw e;
      });
      if (value !== goodsValue(request.exchange)) throw moved();
      const result = await api.exchange({ invoiceId, lines, reason, draft: request.sent, settlement }).catch((e: unknown) => {
        throw billChanged(e) ? moved() : e;
      });
      if (printing) await printing.creditNote(result.creditNote).catch(() => undefined);
      return result.invoice;
    },
    onSuccess: (view) => saved(view),
  });
  const { reset: forgetRefusal } = saveBill;
  const refused = useRef(false);
  refused.current = saveBill.isError;
  useEffect(() => {
    if (refused.current) forgetRefusal();
  }, [sentText, forgetRefusal]);
  return saveBill;
}
