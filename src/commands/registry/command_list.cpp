// The program's one list of commands, one heading per command group. Each
// line names a command, its handler and its arguments (snake case). The
// router's table and the front end's bindings are both made from this list;
// the order they see is the interface table's (commands/registry/interface.cpp), so a
// group keeps its commands together here whatever their place in it.
#include "commands/registry/command.h"

#include <algorithm>
#include <string_view>
#include <unordered_map>

#include "commands/accounts.h"
#include "commands/auth.h"
#include "commands/backup.h"
#include "commands/cashbook.h"
#include "commands/catalog.h"
#include "commands/csv_io.h"
#include "commands/customers.h"
#include "commands/dashboard.h"
#include "commands/deletions.h"
#include "commands/due.h"
#include "commands/exchanges.h"
#include "commands/expenses.h"
#include "commands/inventory.h"
#include "commands/jobcards.h"
#include "commands/lookups.h"
#include "commands/parties.h"
#include "commands/printing.h"
#include "commands/products.h"
#include "commands/profile.h"
#include "commands/purchases.h"
#include "commands/region.h"
#include "commands/registration.h"
#include "commands/registry/interface.h"
#include "commands/reports.h"
#include "commands/retail.h"
#include "commands/returns.h"
#include "commands/sales.h"
#include "commands/setup.h"
#include "commands/system.h"
#include "commands/transfers.h"
#include "commands/units.h"
#include "commands/users.h"

namespace qalix::commands::registry {

namespace {

// Builds the list in reading order, not in the order callers get: command_list() below takes the
// result and sorts it before handing it out. The anonymous namespace keeps this unsorted form out
// of reach of other files. Each call makes a new vector and returns it by value, so the caller may
// reorder it freely. To add a command, put one row here under its group and one row with the same
// name in interface_commands(); the name string is what ties the two together, and the compiler
// does not compare them.
std::vector<CommandEntry> declared_commands() {
  // The argument names follow the interface table in order and wording but not in case:
  // confirm_clock has admin_user_id here and adminUserId there. Watch the order in look-alike
  // rows: visit_summary has customer_id then vehicle_id, while repeat_last has vehicle_id then
  // customer_id. Group headings have no effect at run time, and a heading need not match the
  // handler's namespace: shop_profile stands under admin, but its handler is in commands::profile.
  // The vector is filled from a braced list, which copies its elements, so CommandEntry has to be
  // copyable.
  return {
      // system
      QX_COMMAND("app_status", system::app_status),
      QX_COMMAND("confirm_clock", system::confirm_clock, "admin_user_id", "secret"),
      // setup
      QX_COMMAND("industry_catalog", commands::setup::industry_catalog),
      QX_COMMAND("complete_setup", commands::setup::complete_setup, "input"),
      // registration
      QX_COMMAND("check_internet", registration::check_internet),
      QX_COMMAND("send_registration", registration::send_registration),
      // auth
      QX_COMMAND("login", auth::login, "user_id", "secret"),
      QX_COMMAND("logout", auth::logout, "reason"),
      QX_COMMAND("ping_activity", auth::ping_activity),
      QX_COMMAND("recover_admin", auth::recover_admin, "username", "recovery_code", "new_secret"),
      QX_COMMAND("change_my_secret", auth::change_my_secret, "current", "new_secret"),
      QX_COMMAND("set_font_scale", auth::set_font_scale, "pct"),
      // users
      QX_COMMAND("list_users", users::list_users),
      QX_COMMAND("create_user", users::create_user, "input"),
      QX_COMMAND("update_user", users::update_user, "input"),
      QX_COMMAND("reset_user_secret", users::reset_user_secret, "user_id", "auth_kind", "new_secret"),
      // profile
      QX_COMMAND("business_profile", commands::profile::business_profile),
      QX_COMMAND("set_module", commands::profile::set_module, "module", "enabled"),
      QX_COMMAND("preview_industry_change", commands::profile::preview_industry_change, "industry"),
      QX_COMMAND("apply_industry_change", commands::profile::apply_industry_change, "input"),
      // admin
      QX_COMMAND("shop_profile", commands::profile::shop_profile),
      QX_COMMAND("save_shop_profile", commands::profile::save_shop_profile, "input"),
      QX_COMMAND("about", admin::about),
      QX_COMMAND("check_integrity", admin::check_integrity),
      // backup
      QX_COMMAND("list_backups", backup::list_backups),
      QX_COMMAND("save_backup_settings", backup::save_backup_settings, "input"),
      QX_COMMAND("backup_now", backup::backup_now),
      QX_COMMAND("backup_to_folder", backup::backup_to_folder, "folder"),
      QX_COMMAND("restore_preview", backup::restore_preview, "path"),
      QX_COMMAND("restore_backup", backup::restore_backup, "path"),
      QX_COMMAND("export_support_bundle", backup::export_support_bundle, "folder"),
      // catalog
      QX_COMMAND("list_categories", catalog::list_categories),
      QX_COMMAND("save_category", catalog::save_category, "id", "input"),
      QX_COMMAND("delete_category", catalog::delete_category, "id", "reason"),
      QX_COMMAND("list_brands", catalog::list_brands),
      QX_COMMAND("save_brand", catalog::save_brand, "id", "name", "is_active"),
      QX_COMMAND("delete_brand", catalog::delete_brand, "id", "reason"),
      QX_COMMAND("list_units", catalog::list_units),
      // units
      QX_COMMAND("list_all_units", units::list_all_units),
      QX_COMMAND("save_unit", units::save_unit, "id", "input"),
      QX_COMMAND("list_unit_conversions", units::list_unit_conversions),
      QX_COMMAND("save_unit_conversion", units::save_unit_conversion, "id", "input"),
      QX_COMMAND("delete_unit_conversion", units::delete_unit_conversion, "id", "reason"),
      QX_COMMAND("product_units", units::product_units, "product_id"),
      QX_COMMAND("convert_units", units::convert_units, "from_unit_id", "to_unit_id"),
      // products
      QX_COMMAND("search_products", products::search_products, "filter"),
      QX_COMMAND("get_product", products::get_product, "id"),
      QX_COMMAND("product_lookups", products::product_lookups),
      QX_COMMAND("save_product", products::save_product, "id", "input"),
      QX_COMMAND("delete_product", products::delete_product, "id", "reason"),
      // csv_io
      QX_COMMAND("export_products", csv_io::export_products, "path"),
      QX_COMMAND("preview_product_import", csv_io::preview_product_import, "path"),
      QX_COMMAND("import_products", csv_io::import_products, "path"),
      QX_COMMAND("export_customers", csv_io::export_customers, "path"),
      QX_COMMAND("preview_customer_import", csv_io::preview_customer_import, "path"),
      QX_COMMAND("import_customers", csv_io::import_customers, "path"),
      // customers
      QX_COMMAND("search_customers", customers::search_customers, "filter"),
      QX_COMMAND("get_customer", customers::get_customer, "id"),
      QX_COMMAND("customers_with_phone", customers::customers_with_phone, "phone", "except"),
      QX_COMMAND("save_customer", customers::save_customer, "id", "input"),
      QX_COMMAND("delete_customer", customers::delete_customer, "id", "reason"),
      QX_COMMAND("find_vehicle", customers::find_vehicle, "reg_no"),
      QX_COMMAND("save_vehicle", customers::save_vehicle, "id", "input"),
      QX_COMMAND("delete_vehicle", customers::delete_vehicle, "id", "reason"),
      QX_COMMAND("merge_customers", customers::merge_customers, "input"),
      // parties
      QX_COMMAND("list_suppliers", parties::list_suppliers, "q", "include_inactive"),
      QX_COMMAND("save_supplier", parties::save_supplier, "id", "input"),
      QX_COMMAND("delete_supplier", parties::delete_supplier, "id", "reason"),
      QX_COMMAND("list_staff", parties::list_staff, "include_inactive"),
      QX_COMMAND("save_staff", parties::save_staff, "id", "input"),
      // lookups
      QX_COMMAND("list_warehouses", lookups::list_warehouses),
      QX_COMMAND("save_warehouse", lookups::save_warehouse, "id", "name", "is_active"),
      QX_COMMAND("list_payment_types", lookups::list_payment_types),
      QX_COMMAND("save_payment_type", lookups::save_payment_type, "id", "name", "is_cash", "is_active"),
      QX_COMMAND("list_free_services", lookups::list_free_services),
      QX_COMMAND("save_free_service", lookups::save_free_service, "id", "name", "sort_order", "is_active"),
      // sales
      QX_COMMAND("pos_context", sales::pos_context),
      QX_COMMAND("visit_summary", sales::visit_summary, "customer_id", "vehicle_id"),
      QX_COMMAND("preview_invoice", sales::preview_invoice, "draft", "editing_id"),
      QX_COMMAND("save_invoice", sales::save_invoice, "draft"),
      QX_COMMAND("edit_invoice", sales::edit_invoice, "id", "draft", "reason"),
      QX_COMMAND("delete_invoice", sales::delete_invoice, "id", "reason"),
      QX_COMMAND("get_invoice", sales::get_invoice, "id"),
      QX_COMMAND("list_invoices", sales::list_invoices, "filter"),
      QX_COMMAND("repeat_last", sales::repeat_last, "vehicle_id", "customer_id"),
      QX_COMMAND("invoice_draft", sales::invoice_draft, "id"),
      QX_COMMAND("verify_invoice_code", sales::verify_invoice_code, "code"),
      QX_COMMAND("hold_bill", sales::hold_bill, "label", "payload"),
      QX_COMMAND("list_held", sales::list_held),
      QX_COMMAND("take_held", sales::take_held, "id"),
      // accounts
      QX_COMMAND("receive_payment", accounts::receive_payment, "input"),
      QX_COMMAND("refund_advance", accounts::refund_advance, "input"),
      QX_COMMAND("adjust_balance", accounts::adjust_balance, "input"),
      QX_COMMAND("add_opening_balance", accounts::add_opening_balance, "input"),
      QX_COMMAND("delete_account_entry", accounts::delete_account_entry, "kind", "id", "reason"),
      QX_COMMAND("customer_account", accounts::customer_account, "customer_id"),
      QX_COMMAND("payment_receipt", accounts::payment_receipt, "id"),
      QX_COMMAND("receivables", accounts::receivables),
      QX_COMMAND("recovery", accounts::recovery, "date_from", "date_to"),
      QX_COMMAND("promises", accounts::promises, "days"),
      // inventory
      QX_COMMAND("stock_list", inventory::stock_list, "filter"),
      QX_COMMAND("adjust_stock", inventory::adjust_stock, "input"),
      QX_COMMAND("open_pack", inventory::open_pack, "input"),
      QX_COMMAND("stock_log", inventory::stock_log, "variant_id", "warehouse_id", "limit", "offset"),
      QX_COMMAND("list_batches", inventory::list_batches, "filter"),
      QX_COMMAND("serial_lookup", inventory::serial_lookup, "q"),
      QX_COMMAND("variant_lots", inventory::variant_lots, "variant_id", "warehouse_id"),
      QX_COMMAND("reorder_list", inventory::reorder_list, "supplier_id"),
      QX_COMMAND("export_reorder", inventory::export_reorder, "supplier_id", "path"),
      QX_COMMAND("stock_check", inventory::stock_check),
      QX_COMMAND("recount_stock", inventory::recount_stock),
      // transfers
      QX_COMMAND("transfer_stock", transfers::transfer_stock, "input"),
      QX_COMMAND("export_branch_transfer", transfers::export_branch_transfer, "branch", "input", "path"),
      QX_COMMAND("preview_branch_transfer", transfers::preview_branch_transfer, "path"),
      QX_COMMAND("import_branch_transfer", transfers::import_branch_transfer, "path", "warehouse_id"),
      QX_COMMAND("list_transfers", transfers::list_transfers),
      // due
      QX_COMMAND("due_list", due::due_list, "filter"),
      QX_COMMAND("record_outcome", due::record_outcome, "schedule_id", "outcome", "note"),
      QX_COMMAND("reminder_rules", due::reminder_rules),
      QX_COMMAND("save_reminder_rule", due::save_reminder_rule, "rule"),
      QX_COMMAND("export_due", due::export_due, "filter", "headers", "path"),
      // retail
      QX_COMMAND("list_coupons", retail::list_coupons, "q", "include_inactive"),
      QX_COMMAND("save_coupon", retail::save_coupon, "id", "data"),
      QX_COMMAND("delete_coupon", retail::delete_coupon, "id", "reason"),
      QX_COMMAND("loyalty_account", retail::loyalty_account, "customer_id"),
      QX_COMMAND("adjust_loyalty", retail::adjust_loyalty, "customer_id", "points", "reason"),
      QX_COMMAND("set_loyalty_card", retail::set_loyalty_card, "customer_id", "card_no"),
      QX_COMMAND("retail_settings", retail::retail_settings),
      QX_COMMAND("save_retail_settings", retail::save_retail_settings, "settings"),
      QX_COMMAND("sales_targets", retail::sales_targets, "year"),
      QX_COMMAND("save_sales_targets", retail::save_sales_targets, "staff_id", "year", "targets_paisa"),
      QX_COMMAND("warranty_lookup", retail::warranty_lookup, "q"),
      QX_COMMAND("set_warranty_status", retail::set_warranty_status, "id", "status", "note"),
      QX_COMMAND("quick_sale_items", retail::quick_sale_items),
      QX_COMMAND("resolve_scale", retail::resolve_scale, "code"),
      // exchanges
      QX_COMMAND("exchange_value", exchanges::exchange_value, "invoice_id", "lines"),
      QX_COMMAND("exchange", exchanges::exchange, "input"),
      // purchases
      QX_COMMAND("stock_in", purchases::stock_in, "input", "pay"),
      QX_COMMAND("save_purchase_order", purchases::save_purchase_order, "id", "input", "ordered"),
      QX_COMMAND("receive_purchase_order", purchases::receive_purchase_order, "id", "input"),
      QX_COMMAND("cancel_purchase_order", purchases::cancel_purchase_order, "id", "reason"),
      QX_COMMAND("delete_purchase", purchases::delete_purchase, "id", "reason"),
      QX_COMMAND("get_purchase_order", purchases::get_purchase_order, "id"),
      QX_COMMAND("list_purchase_orders", purchases::list_purchase_orders, "filter"),
      QX_COMMAND("pay_supplier", purchases::pay_supplier, "input"),
      QX_COMMAND("delete_supplier_payment", purchases::delete_supplier_payment, "id", "reason"),
      QX_COMMAND("supplier_ledger", purchases::supplier_ledger, "supplier_id"),
      QX_COMMAND("return_to_supplier", purchases::return_to_supplier, "input"),
      // cashbook
      QX_COMMAND("cash_day", cashbook::cash_day, "date"),
      QX_COMMAND("add_cash_entry", cashbook::add_cash_entry, "input"),
      QX_COMMAND("void_cash_entry", cashbook::void_cash_entry, "id", "reason"),
      QX_COMMAND("close_day", cashbook::close_day, "input"),
      QX_COMMAND("reopen_day", cashbook::reopen_day, "business_date", "reason"),
      QX_COMMAND("start_shift", cashbook::start_shift),
      QX_COMMAND("end_shift", cashbook::end_shift, "input"),
      QX_COMMAND("add_tip", cashbook::add_tip, "invoice_id", "staff_id", "amount_paisa"),
      QX_COMMAND("list_tips", cashbook::list_tips, "invoice_id"),
      QX_COMMAND("pay_tips", cashbook::pay_tips, "staff_id"),
      // expenses
      QX_COMMAND("money_categories", expenses::money_categories, "kind"),
      QX_COMMAND("save_money_category", expenses::save_money_category, "id", "kind", "name", "is_active"),
      QX_COMMAND("list_money", expenses::list_money, "kind", "filter"),
      QX_COMMAND("save_money", expenses::save_money, "kind", "id", "input", "reason"),
      QX_COMMAND("delete_money", expenses::delete_money, "kind", "id", "reason"),
      // returns
      QX_COMMAND("create_return", returns::create_return, "input"),
      QX_COMMAND("list_returns", returns::list_returns, "invoice_id"),
      // jobcards
      QX_COMMAND("save_job_card", jobcards::save_job_card, "id", "input"),
      QX_COMMAND("set_job_status", jobcards::set_job_status, "id", "status"),
      QX_COMMAND("set_job_estimate", jobcards::set_job_estimate, "id", "status"),
      QX_COMMAND("cancel_job_card", jobcards::cancel_job_card, "id", "reason"),
      QX_COMMAND("get_job_card", jobcards::get_job_card, "id"),
      QX_COMMAND("job_board", jobcards::job_board, "q"),
      QX_COMMAND("job_card_draft", jobcards::job_card_draft, "id"),
      QX_COMMAND("set_labour_commission", jobcards::set_labour_commission, "bp"),
      QX_COMMAND("labour_commission", jobcards::labour_commission),
      // printing
      QX_COMMAND("print_window", printing::print_window),
      QX_COMMAND("product_labels", printing::product_labels, "variant_ids", "copies"),
      QX_COMMAND("invoice_settings", printing::invoice_settings),
      QX_COMMAND("save_invoice_settings", printing::save_invoice_settings, "input"),
      // region
      QX_COMMAND("regional_settings", region::regional_settings),
      QX_COMMAND("save_regional_settings", region::save_regional_settings, "input"),
      // reports
      QX_COMMAND("list_reports", reports::list_reports),
      QX_COMMAND("run_report", reports::run_report, "id", "filter"),
      QX_COMMAND("report_summary", reports::report_summary, "filter"),
      QX_COMMAND("export_report", reports::export_report, "id", "filter", "format", "labels", "path"),
      // dashboard
      QX_COMMAND("dashboard", dashboard::dashboard),
      QX_COMMAND("analytics", dashboard::analytics, "filter"),
      // deletions
      QX_COMMAND("deletion_refusal", deletions::deletion_refusal, "deletion", "id"),
  };
}

}  // namespace

// Returns the declared commands in interface table order. For example, both lists run alike up to
// delete_product at index 49; then export_products has index 50 as declared, but the table has
// search_customers at 50 and export_products at 70. After the sort, search_customers follows
// delete_product directly and export_products follows save_free_service. A group can also be
// split: invoice_draft is followed by stock_list, while verify_invoice_code comes much later,
// after return_to_supplier.
const std::vector<CommandEntry>& command_list() {
  // A static inside a function is built on the first call, and C++ makes other threads that arrive
  // meanwhile wait until it is finished. The lambda, called on the spot, lets the vector be sorted
  // while it can still change and become const afterwards, so later calls only read it and need no
  // lock. If the initialiser throws, say for lack of memory, the static counts as not built and
  // the next call tries again. Code run from here must not call command_list(), because
  // re-entering the initialiser is undefined behaviour.
  static const std::vector<CommandEntry> list = [] {
    // This working vector must not be const: it is sorted in place and then moved out at the end.
    auto entries = declared_commands();
    // The call builds the interface table if nothing has done so yet, so the two statics need no
    // set-up order from the caller. The table is complete before this list is, so at exit it is
    // destroyed after it. It is held by reference because it outlives this function and copying
    // its rows would gain nothing.
    const auto& table = interface_commands();
    // Maps a command name to its row index, so the sort can look a place up in roughly constant
    // time instead of scanning the table at each comparison. The keys are views, not copies of the
    // text; they stay good because the names belong to a const static table that is not changed or
    // reallocated. The map is needed only during the sort and goes away with the lambda.
    std::unordered_map<std::string_view, std::size_t> position;
    // The row index is the sort key: app_status gets 0, confirm_clock 1, login 6. emplace leaves
    // an existing key alone, so if a name stood in the table twice, its first row would decide the
    // place. A table row without a declared command does not disturb the order: its index is not
    // looked up, and the gap does not matter, since only which of two indexes is smaller counts.
    for (std::size_t i = 0; i < table.size(); ++i) position.emplace(table[i].name, i);
    // A command missing from the table goes last (the registry test names it).
    auto place = [&](const CommandEntry& e) {
      // This has to be find and not operator[], which would insert an unknown name with index 0
      // and so pull that command to the front, level with app_status. The match is exact and
      // case-sensitive, so a spelling difference between the two lists counts as a missing row.
      auto it = position.find(e.name);
      // The size is one more than the largest row index: with 187 rows the last one,
      // save_regional_settings, has 186, and a missing command gets 187. The value moves along as
      // rows are added, so nothing has to be adjusted here. Several missing commands share this
      // one place.
      return it == position.end() ? table.size() : it->second;
    };
    // Stability matters where places are equal, that is for commands missing from the table or a
    // name declared twice: these keep their order from declared_commands(), while std::sort could
    // leave them in any order. The comparison must stay a strict less-than; with <= two equal
    // entries would each come before the other, which the algorithm does not allow. Both places
    // are looked up anew at each comparison, which is affordable because the sort runs once.
    std::stable_sort(entries.begin(), entries.end(),
                     [&](const CommandEntry& a, const CommandEntry& b) { return place(a) < place(b); });
    // Returning the local by its plain name lets it be moved or built in place instead of copied.
    // The sorted entries hold nothing from the position map, so its end leaves nothing dangling.
    return entries;
  }();
  // Every call gives the same vector, so callers may keep the reference or pointers to entries
  // until static objects are destroyed at exit. The const stops one caller from changing the order
  // the others see.
  return list;
}

}  // namespace qalix::commands::registry
