/*
 * Holds the front end's view of the commands as plain text, and passes the C++ types behind part
 * of that text to a type collection. The table gives a command's name, its arguments in camel case
 * with TypeScript-style types, and its result type. command_list() looks its own entries up by
 * these names and takes its order from the rows, so both the spelling and the place of a row have
 * effect outside this table. The second function works apart from that: it names real C++ types
 * and so needs their headers, while the table is only strings and needs none of them.
 */
#include "commands/registry/interface.h"

#include "commands/accounts.h"
#include "commands/admin.h"
#include "commands/cashbook.h"
#include "commands/customers.h"
#include "commands/dashboard.h"
#include "commands/due.h"
#include "commands/expenses.h"
#include "commands/inventory.h"
#include "commands/jobcards.h"
#include "commands/profile.h"
#include "commands/purchases.h"
#include "commands/registration.h"
#include "commands/reports.h"
#include "commands/retail.h"
#include "commands/sales.h"
#include "commands/setup.h"
#include "commands/system.h"
#include "db/repo/invoices.h"
#include "db/repo/ledger.h"
#include "services/invoice/records.h"
#include "services/summary.h"

namespace qalix::commands::registry {

// A row's position decides its command's place in command_list(): moving a row here reorders that
// list, whereas moving a line in declared_commands() does not, as long as the command has a row.
// For example, list_reports stands before due_list while run_report comes much later, after
// deletion_refusal, so the reports group is split in the final order too. Nothing here checks a
// row against its handler. A wrong argument name or type is still a valid string, so a change to a
// handler's arguments or result has to be carried over by hand.
const std::vector<InterfaceCommand>& interface_commands() {
  // A row reads name, arguments, result. The argument list has its own braces, so a single
  // argument needs a double pair, as in complete_setup, and no arguments are written as {}. In the
  // type strings, "number | null" marks a value that may be null: save_category accepts that for
  // its id, while delete_category asks for a plain number. Square brackets mark arrays, and a
  // result of "null" means no value comes back, as for logout. Type names drop their C++
  // namespace, so two types with the same last name could not be told apart here.
  static const std::vector<InterfaceCommand> list = {
    {"app_status", {}, "AppStatus"},
    {"confirm_clock", {{"adminUserId", "number"}, {"secret", "string"}}, "ClockStatus"},
    {"industry_catalog", {}, "IndustryCatalog"},
    {"complete_setup", {{"input", "SetupInput"}}, "SetupResult"},
    {"check_internet", {}, "InternetStatus"},
    {"send_registration", {}, "RegistrationStatus"},
    {"login", {{"userId", "number"}, {"secret", "string"}}, "UserPublic"},
    {"logout", {{"reason", "string"}}, "null"},
    {"ping_activity", {}, "UserPublic"},
    {"recover_admin", {{"username", "string"}, {"recoveryCode", "string"}, {"newSecret", "string"}}, "RecoveryResult"},
    {"change_my_secret", {{"current", "string"}, {"newSecret", "string"}}, "null"},
    {"set_font_scale", {{"pct", "number"}}, "number"},
    {"list_users", {}, "UserAdminRow[]"},
    {"create_user", {{"input", "NewUserInput"}}, "UserAdminRow[]"},
    {"update_user", {{"input", "UserUpdateInput"}}, "UserAdminRow[]"},
    {"reset_user_secret", {{"userId", "number"}, {"authKind", "AuthKind"}, {"newSecret", "string"}}, "null"},
    {"business_profile", {}, "BusinessProfileView"},
    {"set_module", {{"module", "Module"}, {"enabled", "boolean"}}, "BusinessProfileView"},
    {"preview_industry_change", {{"industry", "string"}}, "IndustryChangePreview"},
    {"apply_industry_change", {{"input", "IndustryChangeInput"}}, "BusinessProfileView"},
    {"shop_profile", {}, "ShopProfileView"},
    {"save_shop_profile", {{"input", "ShopProfileInput"}}, "ShopProfileView"},
    {"about", {}, "AboutInfo"},
    {"check_integrity", {}, "IntegrityReport"},
    {"list_backups", {}, "BackupOverview"},
    {"save_backup_settings", {{"input", "BackupSettings"}}, "BackupOverview"},
    {"backup_now", {}, "string"},
    {"backup_to_folder", {{"folder", "string"}}, "string"},
    {"restore_preview", {{"path", "string"}}, "BackupPreview"},
    {"restore_backup", {{"path", "string"}}, "BackupPreview"},
    {"export_support_bundle", {{"folder", "string"}}, "string"},
    {"list_categories", {}, "Category[]"},
    {"save_category", {{"id", "number | null"}, {"input", "CategoryInput"}}, "Category[]"},
    {"delete_category", {{"id", "number"}, {"reason", "string"}}, "Category[]"},
    {"list_brands", {}, "Brand[]"},
    {"save_brand", {{"id", "number | null"}, {"name", "string"}, {"isActive", "boolean"}}, "Brand[]"},
    {"delete_brand", {{"id", "number"}, {"reason", "string"}}, "Brand[]"},
    {"list_units", {}, "Unit[]"},
    {"list_all_units", {}, "UnitRow[]"},
    {"save_unit", {{"id", "number | null"}, {"input", "UnitInput"}}, "UnitRow[]"},
    {"list_unit_conversions", {}, "ConversionRow[]"},
    {"save_unit_conversion", {{"id", "number | null"}, {"input", "ConversionInput"}}, "ConversionRow[]"},
    {"delete_unit_conversion", {{"id", "number"}, {"reason", "string"}}, "ConversionRow[]"},
    {"product_units", {{"productId", "number"}}, "UnitChoice[]"},
    {"convert_units", {{"fromUnitId", "number"}, {"toUnitId", "number"}}, "number | null"},
    {"search_products", {{"filter", "ProductFilter"}}, "Page<ProductRow>"},
    {"get_product", {{"id", "number"}}, "ProductDetail"},
    {"product_lookups", {}, "ProductLookups"},
    {"save_product", {{"id", "number | null"}, {"input", "ProductInput"}}, "ProductDetail"},
    {"delete_product", {{"id", "number"}, {"reason", "string"}}, "null"},
    {"search_customers", {{"filter", "CustomerFilter"}}, "Page<CustomerRow>"},
    {"get_customer", {{"id", "number"}}, "CustomerDetail"},
    {"customers_with_phone", {{"phone", "string"}, {"except", "number | null"}}, "CustomerRow[]"},
    {"save_customer", {{"id", "number | null"}, {"input", "CustomerData"}}, "CustomerDetail"},
    {"delete_customer", {{"id", "number"}, {"reason", "string"}}, "null"},
    {"find_vehicle", {{"regNo", "string"}}, "VehicleLookup | null"},
    {"save_vehicle", {{"id", "number | null"}, {"input", "VehicleData"}}, "CustomerDetail"},
    {"delete_vehicle", {{"id", "number"}, {"reason", "string"}}, "CustomerDetail"},
    {"merge_customers", {{"input", "MergeInput"}}, "CustomerDetail"},
    {"list_suppliers", {{"q", "string"}, {"includeInactive", "boolean"}}, "Supplier[]"},
    {"save_supplier", {{"id", "number | null"}, {"input", "SupplierData"}}, "Supplier"},
    {"delete_supplier", {{"id", "number"}, {"reason", "string"}}, "null"},
    {"list_staff", {{"includeInactive", "boolean"}}, "StaffMember[]"},
    {"save_staff", {{"id", "number | null"}, {"input", "StaffData"}}, "StaffMember[]"},
    {"list_warehouses", {}, "Warehouse[]"},
    {"save_warehouse", {{"id", "number | null"}, {"name", "string"}, {"isActive", "boolean"}}, "Warehouse[]"},
    {"list_payment_types", {}, "PaymentType[]"},
    {"save_payment_type", {{"id", "number | null"}, {"name", "string"}, {"isCash", "boolean"}, {"isActive", "boolean"}}, "PaymentType[]"},
    {"list_free_services", {}, "FreeService[]"},
    {"save_free_service", {{"id", "number | null"}, {"name", "string"}, {"sortOrder", "number"}, {"isActive", "boolean"}}, "FreeService[]"},
    {"export_products", {{"path", "string"}}, "number"},
    {"preview_product_import", {{"path", "string"}}, "ImportPreview"},
    {"import_products", {{"path", "string"}}, "ImportPreview"},
    {"export_customers", {{"path", "string"}}, "number"},
    {"preview_customer_import", {{"path", "string"}}, "ImportPreview"},
    {"import_customers", {{"path", "string"}}, "ImportPreview"},
    {"pos_context", {}, "PosContext"},
    {"visit_summary", {{"customerId", "number"}, {"vehicleId", "number | null"}}, "VisitSummary"},
    {"preview_invoice", {{"draft", "InvoiceDraft"}, {"editingId", "number | null"}}, "InvoicePreview"},
    {"save_invoice", {{"draft", "InvoiceDraft"}}, "InvoiceView"},
    {"edit_invoice", {{"id", "number"}, {"draft", "InvoiceDraft"}, {"reason", "string"}}, "InvoiceView"},
    {"delete_invoice", {{"id", "number"}, {"reason", "string"}}, "null"},
    {"get_invoice", {{"id", "number"}}, "InvoiceView"},
    {"list_invoices", {{"filter", "InvoiceFilter"}}, "Page<InvoiceRow>"},
    {"repeat_last", {{"vehicleId", "number | null"}, {"customerId", "number | null"}}, "DraftLine[]"},
    {"invoice_draft", {{"id", "number"}}, "InvoiceDraft"},
    {"stock_list", {{"filter", "StockFilter"}}, "Page<StockRow>"},
    {"adjust_stock", {{"input", "AdjustInput"}}, "AdjustResult"},
    {"open_pack", {{"input", "OpenPackInput"}}, "OpenPackResult"},
    {"stock_log", {{"variantId", "number"}, {"warehouseId", "number | null"}, {"limit", "number | null"}, {"offset", "number | null"}}, "Page<LogRow>"},
    {"list_batches", {{"filter", "BatchFilter"}}, "BatchRow[]"},
    {"serial_lookup", {{"q", "string"}}, "SerialRow[]"},
    {"variant_lots", {{"variantId", "number"}, {"warehouseId", "number | null"}}, "VariantLots"},
    {"reorder_list", {{"supplierId", "number | null"}}, "ReorderRow[]"},
    {"export_reorder", {{"supplierId", "number | null"}, {"path", "string"}}, "number"},
    {"stock_check", {}, "Mismatch[]"},
    {"recount_stock", {}, "number"},
    {"transfer_stock", {{"input", "TransferInput"}}, "TransferRow"},
    {"export_branch_transfer", {{"branch", "string"}, {"input", "TransferInput"}, {"path", "string"}}, "TransferRow"},
    {"preview_branch_transfer", {{"path", "string"}}, "TransferPreview"},
    {"import_branch_transfer", {{"path", "string"}, {"warehouseId", "number | null"}}, "TransferRow"},
    {"list_transfers", {}, "TransferRow[]"},
    {"receive_payment", {{"input", "PaymentInput"}}, "PaymentReceipt"},
    {"refund_advance", {{"input", "PaymentInput"}}, "PaymentReceipt"},
    {"adjust_balance", {{"input", "AdjustBalanceInput"}}, "CustomerAccount"},
    {"add_opening_balance", {{"input", "OpeningInput"}}, "CustomerAccount"},
    {"delete_account_entry", {{"kind", "string"}, {"id", "number"}, {"reason", "string"}}, "CustomerAccount"},
    {"customer_account", {{"customerId", "number"}}, "CustomerAccount"},
    {"payment_receipt", {{"id", "number"}}, "PaymentReceipt"},
    {"receivables", {}, "Receivables"},
    {"recovery", {{"dateFrom", "string"}, {"dateTo", "string"}}, "RecoveryRow[]"},
    {"promises", {{"days", "number"}}, "PromiseRow[]"},
    {"cash_day", {{"date", "string | null"}}, "CashDay"},
    {"add_cash_entry", {{"input", "CashEntryInput"}}, "CashDay"},
    {"void_cash_entry", {{"id", "number"}, {"reason", "string"}}, "CashDay"},
    {"close_day", {{"input", "CloseDayInput"}}, "CashDay"},
    {"reopen_day", {{"businessDate", "string"}, {"reason", "string"}}, "CashDay"},
    {"start_shift", {}, "CashDay"},
    {"end_shift", {{"input", "EndShiftInput"}}, "CashDay"},
    {"add_tip", {{"invoiceId", "number"}, {"staffId", "number"}, {"amountPaisa", "number"}}, "TipRow[]"},
    {"list_tips", {{"invoiceId", "number | null"}}, "TipRow[]"},
    {"pay_tips", {{"staffId", "number"}}, "TipRow[]"},
    {"money_categories", {{"kind", "MoneyKind"}}, "MoneyCategory[]"},
    {"save_money_category", {{"id", "number | null"}, {"kind", "MoneyKind"}, {"name", "string"}, {"isActive", "boolean"}}, "MoneyCategory[]"},
    {"list_money", {{"kind", "MoneyKind"}, {"filter", "MoneyFilter"}}, "MoneyPage"},
    {"save_money", {{"kind", "MoneyKind"}, {"id", "number | null"}, {"input", "MoneyInput"}, {"reason", "string"}}, "MoneyRow"},
    {"delete_money", {{"kind", "MoneyKind"}, {"id", "number"}, {"reason", "string"}}, "null"},
    {"list_reports", {}, "ReportInfo[]"},
    {"due_list", {{"filter", "DueFilter"}}, "DueList"},
    {"list_coupons", {{"q", "string"}, {"includeInactive", "boolean"}}, "CouponView[]"},
    {"save_coupon", {{"id", "number | null"}, {"data", "CouponData"}}, "CouponView"},
    {"delete_coupon", {{"id", "number"}, {"reason", "string"}}, "null"},
    {"loyalty_account", {{"customerId", "number"}}, "LoyaltyView"},
    {"adjust_loyalty", {{"customerId", "number"}, {"points", "number"}, {"reason", "string"}}, "LoyaltyView"},
    {"set_loyalty_card", {{"customerId", "number"}, {"cardNo", "string"}}, "LoyaltyView"},
    {"retail_settings", {}, "RetailSettings"},
    {"save_retail_settings", {{"settings", "RetailSettings"}}, "RetailSettings"},
    {"sales_targets", {{"year", "number"}}, "TargetRow[]"},
    {"save_sales_targets", {{"staffId", "number"}, {"year", "number"}, {"targetsPaisa", "number[]"}}, "TargetRow[]"},
    {"warranty_lookup", {{"q", "string"}}, "WarrantyRow[]"},
    {"set_warranty_status", {{"id", "number"}, {"status", "string"}, {"note", "string"}}, "null"},
    {"quick_sale_items", {}, "ProductRow[]"},
    {"resolve_scale", {{"code", "string"}}, "ScaleHit | null"},
    {"exchange_value", {{"invoiceId", "number"}, {"lines", "ReturnLine[]"}}, "number"},
    {"exchange", {{"input", "ExchangeInput"}}, "ExchangeResult"},
    {"save_job_card", {{"id", "number | null"}, {"input", "JobCardInput"}}, "JobCardView"},
    {"set_job_status", {{"id", "number"}, {"status", "string"}}, "JobCardView"},
    {"set_job_estimate", {{"id", "number"}, {"status", "string"}}, "JobCardView"},
    {"cancel_job_card", {{"id", "number"}, {"reason", "string"}}, "JobCardView"},
    {"get_job_card", {{"id", "number"}}, "JobCardView"},
    {"job_board", {{"q", "string"}}, "JobRow[]"},
    {"job_card_draft", {{"id", "number"}}, "InvoiceDraft"},
    {"set_labour_commission", {{"bp", "number"}}, "number"},
    {"labour_commission", {}, "number"},
    {"record_outcome", {{"scheduleId", "number"}, {"outcome", "Outcome"}, {"note", "string"}}, "null"},
    {"reminder_rules", {}, "ReminderRule[]"},
    {"save_reminder_rule", {{"rule", "ReminderRule"}}, "ReminderRule[]"},
    {"export_due", {{"filter", "DueFilter"}, {"headers", "string[]"}, {"path", "string"}}, "number"},
    {"dashboard", {}, "Dashboard"},
    {"analytics", {{"filter", "AnalyticsFilter"}}, "Analytics"},
    {"deletion_refusal", {{"deletion", "Deletion"}, {"id", "number"}}, "string | null"},
    {"run_report", {{"id", "ReportId"}, {"filter", "ReportFilter"}}, "Report"},
    {"report_summary", {{"filter", "ReportFilter"}}, "Summary"},
    {"export_report", {{"id", "ReportId"}, {"filter", "ReportFilter"}, {"format", "ExportFormat"}, {"labels", "ExportLabels"}, {"path", "string"}}, "number"},
    {"stock_in", {{"input", "PoInput"}, {"pay", "PayNow"}}, "PoView"},
    {"save_purchase_order", {{"id", "number | null"}, {"input", "PoInput"}, {"ordered", "boolean"}}, "PoView"},
    {"receive_purchase_order", {{"id", "number"}, {"input", "ReceiveInput"}}, "PoView"},
    {"cancel_purchase_order", {{"id", "number"}, {"reason", "string"}}, "PoView"},
    {"delete_purchase", {{"id", "number"}, {"reason", "string"}}, "null"},
    {"get_purchase_order", {{"id", "number"}}, "PoView"},
    {"list_purchase_orders", {{"filter", "PoFilter"}}, "Page<PoRow>"},
    {"pay_supplier", {{"input", "SupplierPaymentInput"}}, "SupplierLedger"},
    {"delete_supplier_payment", {{"id", "number"}, {"reason", "string"}}, "SupplierLedger"},
    {"supplier_ledger", {{"supplierId", "number"}}, "SupplierLedger"},
    {"return_to_supplier", {{"input", "SupplierReturnInput"}}, "SupplierReturnView"},
    {"verify_invoice_code", {{"code", "string"}}, "VerifyResult"},
    {"hold_bill", {{"label", "string"}, {"payload", "string"}}, "HeldBill[]"},
    {"list_held", {}, "HeldBill[]"},
    {"take_held", {{"id", "number"}}, "HeldBill"},
    {"create_return", {{"input", "ReturnInput"}}, "ReturnView"},
    {"list_returns", {{"invoiceId", "number"}}, "ReturnView[]"},
    {"print_window", {}, "null"},
    {"product_labels", {{"variantIds", "number[]"}, {"copies", "number"}}, "Label[]"},
    {"invoice_settings", {}, "InvoiceSettings"},
    {"save_invoice_settings", {{"input", "InvoiceSettings"}}, "InvoiceSettings"},
    {"regional_settings", {}, "RegionalSettings"},
    {"save_regional_settings", {{"input", "RegionalSettings"}}, "RegionalSettings"},
  };
  // The table is const and lives until exit, so a caller may hold this reference, and views of the
  // names in it, without copying anything.
  return list;
}

// Makes one call per type, with the type given only as a template argument, so no value of it has
// to exist. Nothing is returned; whatever is gathered stays in the caller's types object. Unlike
// the table's strings, these names are checked by the compiler: renaming sales::InvoiceDraft stops
// the build here but leaves the text "InvoiceDraft" above as it was, so change both together. The
// set differs from the types the table names: UserPublic and PoView are only there, CashKind and
// Attention only here.
void describe_declared_types(wire::TypeCollection& types) {
  // The table writes this one as AppStatus, the result of app_status. To find a type's rows,
  // search for the last part of its name.
  types.describe<system::AppStatus>();
  types.describe<commands::setup::SetupInput>();
  // No row names SetupInvoiceInput, unlike SetupInput above it, which is the argument of
  // complete_setup. This call is its only mention here.
  types.describe<commands::setup::SetupInvoiceInput>();
  // LeadInput is not an argument or result in any row either: both registration commands,
  // check_internet and send_registration, take no arguments. The two types after it are their
  // results.
  types.describe<commands::registration::LeadInput>();
  types.describe<registration::InternetStatus>();
  types.describe<registration::RegistrationStatus>();
  types.describe<commands::profile::IndustryChangeInput>();
  // The type belongs to the admin namespace, although the save_shop_profile handler that takes a
  // ShopProfileInput is in commands::profile. Look for its fields on the admin side.
  types.describe<admin::ShopProfileInput>();
  // This comes from the ledger repository and has no row of its own. The account commands return
  // CustomerAccount and the supplier ones SupplierLedger, so the table gives no hint of this type.
  types.describe<db::ledger::StatementEntry>();
  // InvoiceDraft travels both ways: preview_invoice, save_invoice and edit_invoice take it, while
  // invoice_draft and job_card_draft return it. A change to its fields therefore touches job cards
  // as well as sales.
  types.describe<sales::InvoiceDraft>();
  // ResolvedLine and the three types after it appear in no row, so searching the table will not
  // show where they are used. Look through the C++ headers before changing or dropping one.
  types.describe<sales::ResolvedLine>();
  types.describe<sales::Warning>();
  types.describe<services::invoice::Totals>();
  types.describe<services::invoice::PaymentTotals>();
  // The filter of list_invoices is declared in the repository layer and not beside the sales
  // handlers, so a field changed there also changes what the front end has to send.
  types.describe<db::invoices::InvoiceFilter>();
  types.describe<accounts::AdjustBalanceInput>();
  types.describe<accounts::OpeningInput>();
  // The table has RecoveryRow[] and PromiseRow[] as results of recovery and promises, but what is
  // described is the single row; the brackets belong to the table's text.
  types.describe<accounts::RecoveryRow>();
  types.describe<accounts::PromiseRow>();
  // CashKind is not the MoneyKind that the expenses commands take as their kind argument. No row
  // names CashKind, so do not take one for the other when changing either.
  types.describe<cashbook::CashKind>();
  types.describe<cashbook::CashEntryInput>();
  types.describe<cashbook::EndShiftInput>();
  types.describe<expenses::MoneyFilter>();
  // No row mentions Attention; the result of the dashboard command is written as Dashboard.
  // AnalyticsFilter, next to it, is the argument of analytics.
  types.describe<dashboard::Attention>();
  types.describe<dashboard::AnalyticsFilter>();
  // One filter serves run_report, report_summary and export_report, so a field added for one of
  // them becomes part of the input of all three.
  types.describe<reports::ReportFilter>();
  // This is the result of report_summary. The handler is in reports, but the type lives in
  // services::summary, which is why a service header is included for it.
  types.describe<services::summary::Summary>();
  // ExportFormat and ExportLabels are used by a single row, export_report, which takes them
  // between the filter and the path.
  types.describe<reports::ExportFormat>();
  types.describe<reports::ExportLabels>();
  // The result of verify_invoice_code, whose row stands apart from most sales rows in the table:
  // it follows return_to_supplier and is followed by the held-bill commands.
  types.describe<sales::VerifyResult>();
}

}  // namespace qalix::commands::registry
