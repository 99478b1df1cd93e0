// The print entries of the layouts: each reads the shop profile and the
// invoice settings (reused while under a minute old), picks the layout and
// the size, and hands the document to the print host.
import { useQueryClient, type QueryClient } from "@tanstack/react-query";
import { useCallback, useMemo } from "react";
import type { CashDay, InvoiceSettings, ShopProfileView, SupplierReturnView } from "../generated/bindings";
import { api } from "../api/commands";
import { PRINT_SETTINGS_STALE_MS, queryKeys } from "../api/queryClient";
import type { InvoiceView, PaymentReceipt, ReturnView } from "./invoiceRecords";
import { invoiceLayout, printOptions } from "./invoiceLogic";
import {
  CreditNotePrint, DebitNotePrint, PageInvoice, PaymentReceiptPrint, PickList, ReceiptInvoice, ServiceSticker,
} from "./InvoicePrints";
import { CashReportPrint } from "./CashReportPrint";
import { usePrint } from "./PrintHost";
import type { PrintSize } from "./sizes";

/** The shop profile a print heads itself with, from the cache when fresh enough. */
export function printShop(client: QueryClient): Promise<ShopProfileView> {
  return client.fetchQuery({ queryKey: queryKeys.shopProfile(), queryFn: () => api.shopProfile(), staleTime: PRINT_SETTINGS_STALE_MS });
}

/** The shop profile and invoice settings a print needs, from the cache when fresh enough. */
export async function printSettings(client: QueryClient): Promise<{ shop: ShopProfileView; settings: InvoiceSettings }> {
  const [shop, settings] = await Promise.all([
    printShop(client),
    client.fetchQuery({ queryKey: queryKeys.invoiceSettings(), queryFn: () => api.invoiceSettings(), staleTime: PRINT_SETTINGS_STALE_MS }),
  ]);
  return { shop, settings };
}

export interface PrintLayouts {
  /** Prints a saved invoice at `size` (else the shop's page size): sticker, roll receipt or page invoice. */
  invoice: (view: InvoiceView, size?: PrintSize) => Promise<void>;
  /** Prints a credit note at the shop's page size (compact on the roll). */
  creditNote: (note: ReturnView) => Promise<void>;
  /** Prints the pick list of an invoice on A5. */
  pickList: (view: InvoiceView) => Promise<void>;
  /** Prints a customer's payment or refund receipt: on the roll when the shop prints on the roll, else on A5. */
  paymentReceipt: (receipt: PaymentReceipt) => Promise<void>;
  /** Prints the debit note of goods sent back to a supplier, on the paper of a payment receipt. */
  debitNote: (note: SupplierReturnView) => Promise<void>;
  /** Prints a day's cash report: on the roll when the shop prints on the roll, else on A4. */
  cashReport: (day: CashDay) => Promise<void>;
}

/** The paper of the small slips (payment receipts, debit notes): the roll for a shop that prints on it, else A5. */
export function slipSize(pageSize: string): PrintSize {
  return pageSize === "thermal80" ? "thermal80" : "a5";
}

export function usePrintLayouts(): PrintLayouts {
  const client = useQueryClient();
  const print = usePrint();

  const invoice = useCallback(async (view: InvoiceView, size?: PrintSize) => {
    const { shop, settings } = await printSettings(client);
    const at = size ?? settings.pageSize;
    const options = printOptions(settings);
    switch (invoiceLayout(at)) {
      case "sticker":
        return print(<ServiceSticker view={view} shop={shop} />, at);
      case "receipt":
        return print(<ReceiptInvoice view={view} shop={shop} options={options} />, at);
      default:
        return print(<PageInvoice view={view} shop={shop} options={options} compact={at === "a6"} />, at);
    }
  }, [client, print]);

  const creditNote = useCallback(async (note: ReturnView) => {
    const { shop, settings } = await printSettings(client);
    return print(<CreditNotePrint note={note} shop={shop} compact={settings.pageSize === "thermal80"} />, settings.pageSize);
  }, [client, print]);

  const pickList = useCallback((view: InvoiceView) => print(<PickList view={view} />, "a5"), [print]);

  const paymentReceipt = useCallback(async (receipt: PaymentReceipt) => {
    const { shop, settings } = await printSettings(client);
    return print(<PaymentReceiptPrint receipt={receipt} shop={shop} />, slipSize(settings.pageSize));
  }, [client, print]);

  const debitNote = useCallback(async (note: SupplierReturnView) => {
    const { shop, settings } = await printSettings(client);
    return print(<DebitNotePrint note={note} shop={shop} />, slipSize(settings.pageSize));
  }, [client, print]);

  const cashReport = useCallback(async (day: CashDay) => {
    const { shop, settings } = await printSettings(client);
    return print(<CashReportPrint day={day} shop={shop} />, settings.pageSize === "thermal80" ? "thermal80" : "a4");
  }, [client, print]);

  return useMemo(() => ({ invoice, creditNote, pickList, paymentReceipt, debitNote, cashReport }),
    [invoice, creditNote, pickList, paymentReceipt, debitNote, cashReport]);
}
