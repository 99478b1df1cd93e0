// An exchange's goods back, read again from their invoice whenever the
// exchange opens (begun from the invoice, or kept and come back) and when a
// save finds their value moved: the reducer is told what the bill now gives
// (goodsRead), and says what changed since the person last saw it.
import { useEffect, useState, type Dispatch } from "react";
import { api } from "../api/commands";
import { fitGoods, type GoodsBack } from "./goodsBack";
import type { CounterAction, ExchangeMode } from "./state";

/** The goods the exchange `start` takes back from its invoice as it stands now, and their value. */
export async function readGoods(start: ExchangeMode["start"]): Promise<GoodsBack> {
  const view = await api.getInvoice(start.invoiceId);
  const lines = view.invoice.deletedAt === null ? fitGoods(start, view.items) : [];
  const valuePaisa = lines.length > 0 ? await api.exchangeValue(start.invoiceId, lines.map((l) => l.line)) : 0;
  return { lines, valuePaisa };
}

/** Reads the exchange's invoice while `mode` asks for it; answers the failure of the last reading. */
export function useGoodsBack(mode: ExchangeMode | null, dispatch: Dispatch<CounterAction>, failed: (e: unknown) => void): unknown {
  const start = mode?.start ?? null;
  const reading = mode?.reading ?? false;
  const [error, setError] = useState<{ of: ExchangeMode["start"]; error: unknown } | null>(null);
  useEffect(() => {
    if (!start || !reading) return;
    let gone = false;
    readGoods(start).then((goods) => {
      if (gone) return;
      setError(null);
      dispatch({ type: "goodsRead", goods });
    }, (e: unknown) => {
      if (gone) return;
      failed(e);
      setError({ of: start, error: e });
    });
    return () => {
      gone = true;
    };
  }, [start, reading, dispatch, failed]);
  return error && error.of === start ? error.error : null;
}
