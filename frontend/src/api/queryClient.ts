// The page-wide result cache. Entries are fresh for 30 seconds, failures
// are not retried, focus does not refetch. Every failure of a cached read or
// of a write run through the cache goes past one handler: a session failure
// invalidates the application status, which brings back the sign-in screen.
import { keepPreviousData, MutationCache, QueryCache, QueryClient } from "@tanstack/react-query";
import { isSessionError } from "./commandError";

const keyCommands = {
  appStatus: "app_status",
  industryCatalog: "industry_catalog",
  users: "list_users",
  businessProfile: "business_profile",
  shopProfile: "shop_profile",
  about: "about",
  backups: "list_backups",
  categories: "list_categories",
  brands: "list_brands",
  productLookups: "product_lookups",
  units: "list_all_units",
  unitConversions: "list_unit_conversions",
  products: "search_products",
  product: "get_product",
  customers: "search_customers",
  suppliers: "list_suppliers",
  staff: "list_staff",
  warehouses: "list_warehouses",
  paymentTypes: "list_payment_types",
  freeServices: "list_free_services",
  posContext: "pos_context",
  visitSummary: "visit_summary",
  invoices: "list_invoices",
  invoice: "get_invoice",
  returns: "list_returns",
  held: "list_held",
  invoiceSettings: "invoice_settings",
  stock: "stock_list",
  stockLog: "stock_log",
  purchases: "list_purchase_orders",
  purchase: "get_purchase_order",
  supplierLedger: "supplier_ledger",
  reorder: "reorder_list",
  batches: "list_batches",
  serials: "serial_lookup",
  variantLots: "variant_lots",
  transfers: "list_transfers",
  customerAccount: "customer_account",
  receivables: "receivables",
  recovery: "recovery",
  promises: "promises",
  cashDay: "cash_day",
  tips: "list_tips",
  moneyCategories: "money_categories",
  money: "list_money",
  reports: "list_reports",
  report: "run_report",
  dashboard: "dashboard",
  analytics: "analytics",
  due: "due_list",
  reminderRules: "reminder_rules",
  jobBoard: "job_board",
  jobCard: "get_job_card",
  labourCommission: "labour_commission",
  coupons: "list_coupons",
  loyalty: "loyalty_account",
  retailSettings: "retail_settings",
  regionalSettings: "regional_settings",
  targets: "sales_targets",
  warranties: "warranty_lookup",
  quickSale: "quick_sale_items",
  deletionRefusal: "deletion_refusal",
} as const;

export type QueryKeyName = keyof typeof keyCommands;

/** The command that fills each cache key. */
export const queryKeyCommands: Readonly<Record<QueryKeyName, string>> = keyCommands;

/**
 * The cache keys: the key's name followed by the arguments of the command
 * that fills it, in order. Invalidation matches leading elements, so
 * queryKeys.products() covers every product search.
 */
export const queryKeys = Object.fromEntries(
  Object.keys(keyCommands).map((name) => [name, (...args: unknown[]) => [name, ...args] as const]),
) as { [K in QueryKeyName]: (...args: unknown[]) => readonly [K, ...unknown[]] };

// Keys whose figures change behind the screen's back (money, ledgers,
// reports, single records being looked at): fetched whenever shown.
const alwaysStale: QueryKeyName[] = [
  "customerAccount", "receivables", "recovery", "promises", "cashDay", "tips", "money", "supplierLedger",
  "report", "analytics", "invoice", "purchase", "product", "loyalty", "visitSummary",
  "jobCard", "deletionRefusal",
];
// Lists that keep their rows on screen while the next search or filter loads.
const filteredLists: QueryKeyName[] = [
  "products", "customers", "invoices", "returns", "stock", "stockLog", "purchases", "due", "money", "report",
  "serials", "warranties", "transfers", "receivables",
];

/** Builds the page's cache with its defaults, the per-key rules and the session rule. */
export function makeQueryClient(): QueryClient {
  const onError = (error: unknown) => {
    if (isSessionError(error)) void client.invalidateQueries({ queryKey: queryKeys.appStatus() });
  };
  const client: QueryClient = new QueryClient({
    queryCache: new QueryCache({ onError }),
    mutationCache: new MutationCache({ onError }),
    defaultOptions: {
      queries: { staleTime: 30_000, retry: false, refetchOnWindowFocus: false },
      mutations: { retry: false },
    },
  });
  // The industry catalogue is built into the program: it never goes stale.
  client.setQueryDefaults(["industryCatalog"], { staleTime: Infinity });
  // The home dashboard is always stale and refreshed every minute while shown.
  client.setQueryDefaults(["dashboard"], { staleTime: 0, refetchInterval: 60_000 });
  for (const name of alwaysStale) client.setQueryDefaults([name], { staleTime: 0 });
  for (const name of filteredLists) client.setQueryDefaults([name], { placeholderData: keepPreviousData });
  return client;
}

/** How old a shop profile or invoice settings may be when a print reads them. */
export const PRINT_SETTINGS_STALE_MS = 60_000;

export const queryClient = makeQueryClient();
