// What each write changes, in one table: for every command that changes the
// shop's records, the cache keys (queryKeys) whose answers its success may
// have changed. Every call of the page passes the command layer (api), which
// marks exactly these keys stale once the write has answered, so a look-up
// still showing an older answer (a warranty a return voided, a serial a sale
// took out) is read again however the write was sent and wherever the look-up
// sits. A screen may still put the write's own answer into the cache, or mark
// a key of its own outside the table (the counter's preview, a product's
// units); what the table lists it need not repeat.
//
// Every command the back end serves is here once: a write with its row, or a
// read (which changes nothing stored). The back end's guard table
// (tests/test_guard_table.cpp) marks every write behind the write gate and
// names the writes that must work while the clock waits; staleAfter.test.ts
// holds this table to both, and to the command list of the bindings.
import type { QueryClient } from "@tanstack/react-query";
import type { COMMAND_NAMES } from "../generated/bindings";
import type { QueryKeyName } from "./queryClient";

export type CommandName = (typeof COMMAND_NAMES)[number];
type Keys = readonly QueryKeyName[];

// An item's levels, movements, batches and units, and every list reckoned from them.
const STOCK: Keys = ["products", "product", "stock", "stockLog", "batches", "serials", "variantLots", "reorder", "quickSale"];
// A customer's balance, statement, dues and visits.
const CUSTOMER_BOOKS: Keys = ["customers", "customerAccount", "receivables", "recovery", "promises", "visitSummary"];
// A supplier's balance, ledger and orders.
const SUPPLIER_BOOKS: Keys = ["suppliers", "supplierLedger", "purchases", "purchase"];
// The figures reckoned from the books.
const FIGURES: Keys = ["dashboard", "report", "analytics"];
// A bill and what hangs on it: its credit notes and tips, the warranties of
// its units, the points, coupons, service reminders and job it touched, and
// whether a record may still be deleted.
const BILL: Keys = ["invoices", "invoice", "returns", "tips", "warranties", "loyalty", "coupons", "due", "jobBoard",
  "jobCard", "deletionRefusal", "about"];
// A sale, its correction or deletion, a return and an exchange: the bill, the
// goods and units it moved, the customer's books, the drawer, and the figures
// (the staff's targets among them).
const SALE: Keys = [...BILL, ...STOCK, ...CUSTOMER_BOOKS, "cashDay", ...FIGURES, "targets"];
// Goods coming in from, or going back to, a supplier. A unit brought in that
// had been sold ends the warranty of its earlier sale and leaves that sale's
// bill (its view names the unit as no longer on it).
const PURCHASE: Keys = [...SUPPLIER_BOOKS, ...STOCK, "warranties", "invoice", "cashDay", "deletionRefusal", ...FIGURES];
// A customer's payment, refund or adjustment: the books, the bills it settles, the drawer.
const ACCOUNT: Keys = [...CUSTOMER_BOOKS, "invoices", "invoice", "cashDay", "deletionRefusal", ...FIGURES];
// A payment to a supplier or its deletion.
const SUPPLIER_PAYMENT: Keys = [...SUPPLIER_BOOKS, "cashDay", "deletionRefusal", ...FIGURES];
// An expense, an income or a cash entry.
const MONEY: Keys = ["money", "cashDay", "deletionRefusal", ...FIGURES];
// A customer's particulars, shown on every record that names the customer.
const CUSTOMER: Keys = [...CUSTOMER_BOOKS, "invoices", "due", "jobBoard", "warranties", "deletionRefusal", "about"];
// A category, brand or unit: the catalogue's lists and every product row that names it.
const CATALOGUE: Keys = ["productLookups", "products", "product", "stock", "quickSale", "deletionRefusal"];

/** The cache keys each write's success makes stale. */
export const staleAfterWrite: Readonly<Partial<Record<CommandName, Keys>>> = {
  // Signing in and out, the clock and the shop's set-up: the application status.
  confirm_clock: ["appStatus"],
  // The status is read again only once the person has noted the recovery code
  // the setup answers (setup/RecoveryCodeScreen): read now, it would close that screen.
  complete_setup: [],
  login: ["appStatus"],
  logout: ["appStatus"],
  // The session's last activity, which nothing on screen shows.
  ping_activity: [],
  recover_admin: ["users"],
  change_my_secret: [],
  // The frame shows the size it sent at once, and the status read at the next
  // sign-in carries it: a status read between two quick presses would set the
  // size back.
  set_font_scale: [],
  create_user: ["users", "appStatus", "posContext"],
  update_user: ["users", "appStatus", "posContext"],
  reset_user_secret: ["users", "appStatus"],
  set_module: ["businessProfile", "appStatus"],
  apply_industry_change: ["businessProfile", "appStatus", "categories", "freeServices", "posContext", ...CATALOGUE],
  save_shop_profile: ["shopProfile", "appStatus"],
  save_invoice_settings: ["invoiceSettings", "posContext"],
  save_regional_settings: ["regionalSettings", "appStatus"],
  // A registration waiting to be sent, which nothing on screen shows.
  send_registration: [],
  // Backups.
  save_backup_settings: ["backups"],
  backup_now: ["backups"],
  backup_to_folder: ["backups"],
  restore_backup: ["backups"],
  // The catalogue.
  save_category: ["categories", ...CATALOGUE],
  delete_category: ["categories", ...CATALOGUE],
  save_brand: ["brands", ...CATALOGUE],
  delete_brand: ["brands", ...CATALOGUE],
  save_unit: ["units", ...CATALOGUE],
  save_unit_conversion: ["unitConversions", "deletionRefusal"],
  delete_unit_conversion: ["unitConversions", "deletionRefusal"],
  // A warranty card names its product.
  save_product: [...STOCK, "warranties", "deletionRefusal"],
  delete_product: [...STOCK, "deletionRefusal"],
  import_products: [...STOCK, "warranties", "categories", "brands", "units", "productLookups", "about"],
  // Customers and parties.
  save_customer: CUSTOMER,
  delete_customer: CUSTOMER,
  save_vehicle: CUSTOMER,
  delete_vehicle: CUSTOMER,
  merge_customers: [...CUSTOMER, "invoice", "loyalty", "jobCard"],
  import_customers: CUSTOMER,
  save_supplier: [...SUPPLIER_BOOKS, "productLookups", "reorder", "deletionRefusal"],
  delete_supplier: [...SUPPLIER_BOOKS, "productLookups", "reorder", "deletionRefusal"],
  save_staff: ["staff", "posContext", "targets", "jobBoard"],
  save_warehouse: ["warehouses", "stock", "variantLots"],
  save_payment_type: ["paymentTypes", "posContext"],
  save_free_service: ["freeServices", "posContext"],
  // Bills: each may take a unit out or bring it back (a trade-in may take in a unit an earlier bill sold), and
  // so changes its serial, its warranty and the earlier bill's view.
  save_invoice: SALE,
  edit_invoice: SALE,
  delete_invoice: SALE,
  create_return: SALE,
  exchange: SALE,
  hold_bill: ["held"],
  take_held: ["held"],
  // Customer accounts.
  receive_payment: ACCOUNT,
  refund_advance: ACCOUNT,
  adjust_balance: ACCOUNT,
  add_opening_balance: ACCOUNT,
  delete_account_entry: ACCOUNT,
  // Stock. A unit brought in by an adjustment or a branch's file may have been
  // sold: its earlier warranty ends, and it leaves that sale's bill.
  adjust_stock: [...STOCK, "warranties", "invoice", "deletionRefusal", ...FIGURES],
  open_pack: [...STOCK, ...FIGURES],
  recount_stock: [...STOCK, ...FIGURES],
  transfer_stock: [...STOCK, "transfers"],
  export_branch_transfer: [...STOCK, "transfers", ...FIGURES],
  import_branch_transfer: [...STOCK, "transfers", "warranties", "invoice", ...FIGURES],
  // Purchasing.
  stock_in: PURCHASE,
  receive_purchase_order: PURCHASE,
  delete_purchase: PURCHASE,
  return_to_supplier: PURCHASE,
  save_purchase_order: [...SUPPLIER_BOOKS, "reorder", "deletionRefusal"],
  cancel_purchase_order: [...SUPPLIER_BOOKS, "reorder", "deletionRefusal"],
  pay_supplier: SUPPLIER_PAYMENT,
  delete_supplier_payment: SUPPLIER_PAYMENT,
  // Cash and money. A closed day refuses the deletion of its records, and the counter sells on the next day.
  add_cash_entry: MONEY,
  void_cash_entry: MONEY,
  close_day: [...MONEY, "posContext"],
  reopen_day: [...MONEY, "posContext"],
  start_shift: ["cashDay"],
  end_shift: ["cashDay"],
  add_tip: ["tips", "cashDay", ...FIGURES],
  pay_tips: ["tips", "cashDay", ...FIGURES],
  save_money_category: ["moneyCategories", "money"],
  save_money: MONEY,
  delete_money: MONEY,
  // Retail programmes, warranties and the due list.
  save_coupon: ["coupons", "deletionRefusal"],
  delete_coupon: ["coupons", "deletionRefusal"],
  adjust_loyalty: ["loyalty", "customers"],
  set_loyalty_card: ["loyalty", "customers"],
  save_retail_settings: ["retailSettings", "loyalty"],
  save_sales_targets: ["targets"],
  set_warranty_status: ["warranties"],
  record_outcome: ["due"],
  save_reminder_rule: ["reminderRules", "due"],
  // Job cards.
  save_job_card: ["jobBoard", "jobCard", "visitSummary", "due", "deletionRefusal"],
  set_job_status: ["jobBoard", "jobCard", "deletionRefusal"],
  set_job_estimate: ["jobBoard", "jobCard"],
  cancel_job_card: ["jobBoard", "jobCard", "deletionRefusal"],
  set_labour_commission: ["labourCommission"],
};

/**
 * The commands that change nothing stored: the reads, the previews and
 * dry runs, the checks, and the exports, which write only a file of their
 * own outside the shop's records.
 */
export const readCommands: readonly CommandName[] = [
  "app_status", "industry_catalog", "check_internet", "list_users", "business_profile", "preview_industry_change",
  "shop_profile", "about", "check_integrity", "list_backups", "restore_preview", "export_support_bundle",
  "list_categories", "list_brands", "list_units", "list_all_units", "list_unit_conversions", "product_units",
  "convert_units", "search_products", "get_product", "product_lookups", "export_products", "preview_product_import",
  "export_customers", "preview_customer_import", "search_customers", "get_customer", "customers_with_phone",
  "find_vehicle", "list_suppliers", "list_staff", "list_warehouses", "list_payment_types", "list_free_services",
  "pos_context", "visit_summary", "preview_invoice", "get_invoice", "list_invoices", "repeat_last", "invoice_draft",
  "verify_invoice_code", "list_held", "customer_account", "payment_receipt", "receivables", "recovery", "promises",
  "stock_list", "stock_log", "list_batches", "serial_lookup", "variant_lots", "reorder_list", "export_reorder",
  "stock_check", "preview_branch_transfer", "list_transfers", "cash_day", "list_tips", "money_categories",
  "list_money", "list_reports", "due_list", "export_due", "list_coupons", "loyalty_account", "retail_settings",
  "sales_targets", "warranty_lookup", "quick_sale_items", "resolve_scale", "exchange_value", "get_job_card",
  "job_board", "job_card_draft", "labour_commission", "reminder_rules", "dashboard", "analytics",
  "deletion_refusal", "run_report", "report_summary", "export_report", "get_purchase_order", "list_purchase_orders",
  "supplier_ledger", "list_returns", "print_window", "product_labels", "invoice_settings", "regional_settings",
];

/** The cache keys a command's success makes stale: its row, or none for a read. */
export function staleKeysAfter(command: string): Keys {
  return staleAfterWrite[command as CommandName] ?? [];
}

/**
 * Marks stale, and reads again where a screen shows them, the keys a write
 * changed. A key a screen is already reading again (its own refresh after
 * the same write) is not asked twice.
 */
export function markStaleAfter(client: QueryClient, command: string): void {
  for (const name of staleKeysAfter(command)) {
    void client.invalidateQueries({ queryKey: [name] }, { cancelRefetch: false });
  }
}
