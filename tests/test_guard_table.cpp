// The guards of every command in one table: who may call it, whether it needs
// a session, and whether it is a write behind the write gate (the clock
// guard). Each row runs against a fresh back end three ways: with nobody
// signed in, with the clock set behind the high-water mark, and as a cashier
// (and a manager); a command guarded by a permission flag also runs with each
// flag switched off alone. A refusal must come before any change: the
// database records no changed row at all, not even one rolled back.
//
// Every command of the command list needs its row; a command without one
// fails CoversEveryCommandOnce. A row is one line:
//   {"save_brand", Sess::required, Who::flag(perm::can_add_inventory), Gate::clock, R"({"id": null, "name": "Castrol", "isActive": true})"},
// The arguments must decode; for a gated write they must also pass the
// command's own checks, which run before the gate. A string argument "@name"
// is replaced by the sample of that name (see samples()).
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <functional>
#include <set>
#include <string_view>

#include "commands/registry/command.h"
#include "guard_samples.h"
#include "services/transfer_file.h"
#include "users_fixture.h"

namespace qalix::test {
namespace {

// With nobody signed in: refused "not_authenticated", or it runs anyway.
enum class Sess { required, none };
// The least a signed-in user needs: anyone, the permission flags the command
// checks (one, or two where a second check follows the first: an export's
// download right), the manager role, or the admin role. A flag is held by any
// role that has it switched on; which roles hold it by default follows from
// their default permissions (a cashier holds canEditInvoice and
// canSeeExpenses, a manager all but canDeleteSupplier and canDeleteExpense).
struct Who {
  enum class Level { anyone, flag, manager, admin };
  Level level = Level::anyone;
  // Positions in Permissions (perm::…); -1 where unused.
  std::array<int, 2> flags{-1, -1};

  static const Who anyone, manager, admin;
  static constexpr Who flag(int first, int second = -1) { return Who{Level::flag, {first, second}}; }
  bool needs(int position) const { return level == Level::flag && (flags[0] == position || flags[1] == position); }
};
constexpr Who Who::anyone{Who::Level::anyone};
constexpr Who Who::manager{Who::Level::manager};
constexpr Who Who::admin{Who::Level::admin};
// A write behind the write gate, or a read / a write that must work while the
// clock waits for confirmation.
enum class Gate { clock, none };
// Calls that would reach the network are only listed, never made.
enum class Call { yes, offline };

struct Row {
  std::string_view name;
  Sess sess;
  Who who;
  Gate gate;
  std::string_view args;
  Call call = Call::yes;
};

// clang-format off
const Row kRows[] = {
    // system
    {"app_status", Sess::none, Who::anyone, Gate::none, "{}"},
    {"confirm_clock", Sess::none, Who::anyone, Gate::none, R"({"adminUserId": 1, "secret": "0000"})"},
    // setup
    {"industry_catalog", Sess::none, Who::anyone, Gate::none, "{}"},
    {"complete_setup", Sess::none, Who::anyone, Gate::none, R"({"input": "@setup"})"},
    // registration
    {"check_internet", Sess::none, Who::anyone, Gate::none, "{}", Call::offline},
    {"send_registration", Sess::none, Who::anyone, Gate::none, "{}", Call::offline},
    // auth
    {"login", Sess::none, Who::anyone, Gate::none, R"({"userId": 3, "secret": "0000"})"},
    {"logout", Sess::none, Who::anyone, Gate::none, R"({"reason": "manual"})"},
    {"ping_activity", Sess::required, Who::anyone, Gate::none, "{}"},
    {"recover_admin", Sess::none, Who::anyone, Gate::none,
     R"({"username": "owner", "recoveryCode": "AAAA-BBBB", "newSecret": "5678"})"},
    {"change_my_secret", Sess::required, Who::anyone, Gate::none, R"({"current": "1234", "newSecret": "5678"})"},
    {"set_font_scale", Sess::required, Who::anyone, Gate::none, R"({"pct": 110})"},
    // users
    {"list_users", Sess::required, Who::admin, Gate::none, "{}"},
    {"create_user", Sess::required, Who::admin, Gate::none,
     R"({"input": {"name": "Sana", "username": "sana", "role": "cashier", "authKind": "pin", "secret": "2468",
                   "permissions": null}})"},
    {"update_user", Sess::required, Who::admin, Gate::none,
     R"({"input": {"id": 3, "name": "Till", "role": "cashier", "isActive": true, "permissions": "@permissions"}})"},
    {"reset_user_secret", Sess::required, Who::admin, Gate::none,
     R"({"userId": 3, "authKind": "pin", "newSecret": "2468"})"},
    // profile
    {"business_profile", Sess::required, Who::admin, Gate::none, "{}"},
    {"set_module", Sess::required, Who::admin, Gate::none, R"({"module": "job_cards", "enabled": true})"},
    {"preview_industry_change", Sess::required, Who::admin, Gate::none, R"({"industry": "car_wash"})"},
    {"apply_industry_change", Sess::required, Who::admin, Gate::none,
     R"({"input": {"industry": "car_wash", "modules": ["vehicles"], "addDefaults": false}})"},
    {"shop_profile", Sess::required, Who::anyone, Gate::none, "{}"},
    {"save_shop_profile", Sess::required, Who::admin, Gate::none, R"({"input": "@shop_profile_input"})"},
    {"about", Sess::required, Who::anyone, Gate::none, "{}"},
    {"check_integrity", Sess::required, Who::admin, Gate::none, "{}"},
    // backup
    {"list_backups", Sess::required, Who::admin, Gate::none, "{}"},
    {"save_backup_settings", Sess::required, Who::admin, Gate::none,
     R"({"input": {"autoBackupEnabled": false, "backupFolder": ""}})"},
    {"backup_now", Sess::required, Who::anyone, Gate::none, "{}"},
    // A copy of the whole shop leaving the data folder is the admin's to make.
    {"backup_to_folder", Sess::required, Who::admin, Gate::none, R"({"folder": "@scratch"})"},
    {"restore_preview", Sess::required, Who::admin, Gate::none, R"({"path": "@scratch"})"},
    {"restore_backup", Sess::required, Who::admin, Gate::none, R"({"path": "@scratch"})"},
    {"export_support_bundle", Sess::required, Who::anyone, Gate::none, R"({"folder": "@scratch"})"},
    // catalog
    {"list_categories", Sess::required, Who::anyone, Gate::none, "{}"},
    {"save_category", Sess::required, Who::flag(perm::can_add_inventory), Gate::clock,
     R"({"id": null, "input": {"parentId": null, "code": "", "name": "Oils", "name2": "", "color": "",
                               "allowPurchase": true, "commissionKind": "none", "commissionValue": 0,
                               "loyaltyPointsPer100Rupees": 0, "isActive": true}})"},
    {"delete_category", Sess::required, Who::flag(perm::can_add_inventory), Gate::clock, R"({"id": 1, "reason": "made by mistake"})"},
    {"list_brands", Sess::required, Who::anyone, Gate::none, "{}"},
    {"save_brand", Sess::required, Who::flag(perm::can_add_inventory), Gate::clock, R"({"id": null, "name": "Castrol", "isActive": true})"},
    {"delete_brand", Sess::required, Who::flag(perm::can_add_inventory), Gate::clock, R"({"id": 1, "reason": "made by mistake"})"},
    {"list_units", Sess::required, Who::anyone, Gate::none, "{}"},
    // units
    {"list_all_units", Sess::required, Who::anyone, Gate::none, "{}"},
    {"save_unit", Sess::required, Who::flag(perm::can_add_inventory), Gate::clock,
     R"({"id": null, "input": {"code": "crate", "name": "Crate", "isFractional": false, "isActive": true}})"},
    {"list_unit_conversions", Sess::required, Who::anyone, Gate::none, "{}"},
    {"save_unit_conversion", Sess::required, Who::flag(perm::can_add_inventory), Gate::clock,
     R"({"id": null, "input": {"fromUnitId": "@unit_box", "toUnitId": "@unit_pcs", "factorMilli": 24000}})"},
    {"delete_unit_conversion", Sess::required, Who::flag(perm::can_add_inventory), Gate::clock, R"({"id": 1, "reason": "wrong factor"})"},
    {"product_units", Sess::required, Who::anyone, Gate::none, R"({"productId": 1})"},
    {"convert_units", Sess::required, Who::anyone, Gate::none, R"({"fromUnitId": 1, "toUnitId": 1})"},
    // products
    {"search_products", Sess::required, Who::anyone, Gate::none,
     R"({"filter": {"q": "", "includeInactive": false, "lowStock": false}})"},
    {"get_product", Sess::required, Who::anyone, Gate::none, R"({"id": 1})"},
    {"product_lookups", Sess::required, Who::anyone, Gate::none, "{}"},
    {"save_product", Sess::required, Who::flag(perm::can_add_inventory), Gate::clock,
     R"({"id": null, "input": {"data": "@product", "image": {"kind": "keep"}}})"},
    {"delete_product", Sess::required, Who::flag(perm::can_add_inventory), Gate::clock, R"({"id": 1, "reason": "made by mistake"})"},
    // customers
    {"search_customers", Sess::required, Who::anyone, Gate::none,
     R"({"filter": {"q": "", "outstanding": false, "includeInactive": false}})"},
    {"get_customer", Sess::required, Who::anyone, Gate::none, R"({"id": 1})"},
    {"customers_with_phone", Sess::required, Who::anyone, Gate::none, R"({"phone": "0300 1234567", "except": null})"},
    {"save_customer", Sess::required, Who::anyone, Gate::clock, R"({"id": null, "input": "@customer"})"},
    {"delete_customer", Sess::required, Who::manager, Gate::clock, R"({"id": 1, "reason": "made by mistake"})"},
    {"find_vehicle", Sess::required, Who::anyone, Gate::none, R"({"regNo": "LEA-1234"})"},
    {"save_vehicle", Sess::required, Who::anyone, Gate::clock,
     R"({"id": null, "input": {"customerId": 1, "regNo": "LEA-1234", "vehicleType": "car", "make": "", "model": "",
                               "color": "", "notes": "", "isActive": true}})"},
    {"delete_vehicle", Sess::required, Who::manager, Gate::clock, R"({"id": 1, "reason": "sold the car"})"},
    {"merge_customers", Sess::required, Who::admin, Gate::clock,
     R"({"input": {"keepId": 1, "mergeIds": [2], "reason": "same person twice"}})"},
    // csv_io
    {"export_products", Sess::required, Who::flag(perm::can_download_products), Gate::none, R"({"path": "@out_csv"})"},
    {"preview_product_import", Sess::required, Who::flag(perm::can_add_inventory), Gate::none, R"({"path": "@product_csv"})"},
    {"import_products", Sess::required, Who::flag(perm::can_add_inventory), Gate::clock, R"({"path": "@product_csv"})"},
    {"export_customers", Sess::required, Who::manager, Gate::none, R"({"path": "@out_csv"})"},
    {"preview_customer_import", Sess::required, Who::manager, Gate::none, R"({"path": "@customer_csv"})"},
    {"import_customers", Sess::required, Who::manager, Gate::clock, R"({"path": "@customer_csv"})"},
    // parties
    {"list_suppliers", Sess::required, Who::anyone, Gate::none, R"({"q": "", "includeInactive": true})"},
    {"save_supplier", Sess::required, Who::flag(perm::can_add_inventory), Gate::clock, R"({"id": null, "input": "@supplier"})"},
    // Deleting a supplier takes a permission the manager lacks by default too.
    {"delete_supplier", Sess::required, Who::flag(perm::can_delete_supplier), Gate::clock, R"({"id": 1, "reason": "closed down"})"},
    {"list_staff", Sess::required, Who::anyone, Gate::none, R"({"includeInactive": true})"},
    {"save_staff", Sess::required, Who::admin, Gate::clock,
     R"({"id": null, "input": {"name": "Kamran", "role": "mechanic", "phone": "", "cnic": "", "isActive": true}})"},
    // lookups
    {"list_warehouses", Sess::required, Who::anyone, Gate::none, "{}"},
    {"save_warehouse", Sess::required, Who::admin, Gate::clock, R"({"id": null, "name": "Back store", "isActive": true})"},
    {"list_payment_types", Sess::required, Who::anyone, Gate::none, "{}"},
    {"save_payment_type", Sess::required, Who::admin, Gate::clock,
     R"({"id": null, "name": "Card", "isCash": false, "isActive": true})"},
    {"list_free_services", Sess::required, Who::anyone, Gate::none, "{}"},
    {"save_free_service", Sess::required, Who::admin, Gate::clock,
     R"({"id": null, "name": "Tyre check", "sortOrder": 1, "isActive": true})"},
    // sales (1)
    {"pos_context", Sess::required, Who::anyone, Gate::none, "{}"},
    {"visit_summary", Sess::required, Who::anyone, Gate::none, R"({"customerId": 1, "vehicleId": null})"},
    {"preview_invoice", Sess::required, Who::anyone, Gate::none, R"({"draft": "@draft", "editingId": null})"},
    {"save_invoice", Sess::required, Who::anyone, Gate::clock, R"({"draft": "@draft"})"},
    {"edit_invoice", Sess::required, Who::flag(perm::can_edit_invoice), Gate::clock,
     R"({"id": 1, "draft": "@draft", "reason": "wrong quantity"})"},
    {"delete_invoice", Sess::required, Who::flag(perm::can_delete_invoice), Gate::clock, R"({"id": 1, "reason": "billed twice"})"},
    {"get_invoice", Sess::required, Who::anyone, Gate::none, R"({"id": 1})"},
    {"list_invoices", Sess::required, Who::anyone, Gate::none,
     R"({"filter": {"dateFrom": "2026-01-01", "dateTo": "2026-12-31", "q": "", "includeDeleted": true}})"},
    {"repeat_last", Sess::required, Who::anyone, Gate::none, R"({"vehicleId": null, "customerId": 1})"},
    {"invoice_draft", Sess::required, Who::flag(perm::can_edit_invoice), Gate::none, R"({"id": 1})"},
    // accounts
    {"receive_payment", Sess::required, Who::anyone, Gate::clock,
     R"({"input": {"customerId": 1, "amountPaisa": 50000, "paymentTypeId": null, "reference": "", "note": ""}})"},
    {"refund_advance", Sess::required, Who::manager, Gate::clock,
     R"({"input": {"customerId": 1, "amountPaisa": 50000, "paymentTypeId": null, "reference": "", "note": ""}})"},
    {"adjust_balance", Sess::required, Who::manager, Gate::clock,
     R"({"input": {"customerId": 1, "amountPaisa": -300, "reason": "price agreed"}})"},
    {"add_opening_balance", Sess::required, Who::manager, Gate::clock,
     R"({"input": {"customerId": 1, "amountPaisa": 100000, "asOfDate": "2026-01-01", "note": ""}})"},
    {"delete_account_entry", Sess::required, Who::manager, Gate::clock,
     R"({"kind": "receipt", "id": 1, "reason": "entered twice"})"},
    {"customer_account", Sess::required, Who::anyone, Gate::none, R"({"customerId": 1})"},
    {"payment_receipt", Sess::required, Who::anyone, Gate::none, R"({"id": 1})"},
    {"receivables", Sess::required, Who::anyone, Gate::none, "{}"},
    {"recovery", Sess::required, Who::anyone, Gate::none, R"({"dateFrom": "2026-10-01", "dateTo": "2026-10-31"})"},
    {"promises", Sess::required, Who::anyone, Gate::none, R"({"days": 7})"},
    // inventory
    {"stock_list", Sess::required, Who::anyone, Gate::none,
     R"({"filter": {"q": "", "warehouseId": null, "lowStock": false, "negative": false}})"},
    {"adjust_stock", Sess::required, Who::flag(perm::can_add_inventory), Gate::clock,
     R"({"input": {"variantId": 1, "mode": "add", "qtyMilli": 1000, "reason": "found in the back"}})"},
    {"open_pack", Sess::required, Who::flag(perm::can_add_inventory), Gate::clock, R"({"input": {"looseVariantId": 1, "packsMilli": 1000}})"},
    {"stock_log", Sess::required, Who::anyone, Gate::none, R"({"variantId": 1})"},
    {"list_batches", Sess::required, Who::anyone, Gate::none, R"({"filter": {}})"},
    {"serial_lookup", Sess::required, Who::anyone, Gate::none, R"({"q": "SN-1001"})"},
    {"variant_lots", Sess::required, Who::anyone, Gate::none, R"({"variantId": 1, "warehouseId": null})"},
    {"reorder_list", Sess::required, Who::flag(perm::can_add_inventory), Gate::none, R"({"supplierId": null})"},
    {"export_reorder", Sess::required, Who::flag(perm::can_add_inventory), Gate::none, R"({"supplierId": null, "path": "@out_file"})"},
    {"stock_check", Sess::required, Who::admin, Gate::none, "{}"},
    // The recount repairs the stock itself, so it must work with the clock waiting.
    {"recount_stock", Sess::required, Who::admin, Gate::none, "{}"},
    // transfers
    {"transfer_stock", Sess::required, Who::flag(perm::can_add_inventory), Gate::clock, R"({"input": "@transfer"})"},
    {"export_branch_transfer", Sess::required, Who::flag(perm::can_add_inventory), Gate::clock,
     R"({"branch": "North", "input": "@transfer", "path": "@out_file"})"},
    {"preview_branch_transfer", Sess::required, Who::flag(perm::can_add_inventory), Gate::none, R"({"path": "@transfer_file"})"},
    {"import_branch_transfer", Sess::required, Who::flag(perm::can_add_inventory), Gate::clock,
     R"({"path": "@transfer_file", "warehouseId": null})"},
    {"list_transfers", Sess::required, Who::flag(perm::can_add_inventory), Gate::none, "{}"},
    // due (1)
    {"due_list", Sess::required, Who::anyone, Gate::none, R"({"filter": "@due_filter"})"},
    // retail
    {"list_coupons", Sess::required, Who::anyone, Gate::none, R"({"q": "", "includeInactive": true})"},
    {"save_coupon", Sess::required, Who::admin, Gate::clock,
     R"({"id": null, "data": {"code": "EID10", "discountKind": "percent", "discountValue": 1000, "minBillPaisa": 0,
                              "categoryIds": [], "isActive": true}})"},
    {"delete_coupon", Sess::required, Who::admin, Gate::clock, R"({"id": 1, "reason": "made by mistake"})"},
    {"loyalty_account", Sess::required, Who::anyone, Gate::none, R"({"customerId": 1})"},
    {"adjust_loyalty", Sess::required, Who::admin, Gate::clock,
     R"({"customerId": 1, "points": 120, "reason": "welcome gift"})"},
    {"set_loyalty_card", Sess::required, Who::anyone, Gate::clock, R"({"customerId": 1, "cardNo": "LC-1"})"},
    {"retail_settings", Sess::required, Who::anyone, Gate::none, "{}"},
    {"save_retail_settings", Sess::required, Who::admin, Gate::clock, R"({"settings": "@retail_settings"})"},
    {"sales_targets", Sess::required, Who::anyone, Gate::none, R"({"year": 2026})"},
    {"save_sales_targets", Sess::required, Who::admin, Gate::clock,
     R"({"staffId": 1, "year": 2026, "targetsPaisa": [0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 100000]})"},
    {"warranty_lookup", Sess::required, Who::anyone, Gate::none, R"({"q": "IMEI-123"})"},
    {"set_warranty_status", Sess::required, Who::anyone, Gate::clock,
     R"({"id": 1, "status": "claimed", "note": "screen replaced"})"},
    {"quick_sale_items", Sess::required, Who::anyone, Gate::none, "{}"},
    {"resolve_scale", Sess::required, Who::anyone, Gate::none, R"({"code": "2000001012508"})"},
    // exchanges
    {"exchange_value", Sess::required, Who::flag(perm::can_edit_invoice), Gate::none, R"({"invoiceId": 1, "lines": []})"},
    {"exchange", Sess::required, Who::flag(perm::can_edit_invoice), Gate::clock,
     R"({"input": {"invoiceId": 1, "lines": [], "reason": "wrong size", "draft": "@draft", "settlement": "refunded"}})"},
    // due (2)
    {"record_outcome", Sess::required, Who::anyone, Gate::clock,
     R"({"scheduleId": 1, "outcome": "called", "note": "rang"})"},
    {"reminder_rules", Sess::required, Who::anyone, Gate::none, "{}"},
    {"save_reminder_rule", Sess::required, Who::admin, Gate::clock, R"({"rule": "@reminder_rule"})"},
    {"export_due", Sess::required, Who::anyone, Gate::none,
     R"({"filter": "@due_filter",
         "headers": ["Customer", "Phone", "Area", "Reg. no.", "Vehicle", "Due", "Km / amount", "Last call"],
         "path": "@out_file"})"},
    // purchases
    {"stock_in", Sess::required, Who::flag(perm::can_add_inventory), Gate::clock, R"({"input": "@po_input", "pay": "@pay_nothing"})"},
    {"save_purchase_order", Sess::required, Who::flag(perm::can_add_inventory), Gate::clock,
     R"({"id": null, "input": "@po_input", "ordered": true})"},
    {"receive_purchase_order", Sess::required, Who::flag(perm::can_add_inventory), Gate::clock,
     R"({"id": 1, "input": {"lines": [], "close": true, "pay": "@pay_nothing"}})"},
    {"cancel_purchase_order", Sess::required, Who::flag(perm::can_add_inventory), Gate::clock, R"({"id": 1, "reason": "not needed"})"},
    {"delete_purchase", Sess::required, Who::flag(perm::can_add_inventory), Gate::clock, R"({"id": 1, "reason": "wrong bill"})"},
    {"get_purchase_order", Sess::required, Who::flag(perm::can_add_inventory), Gate::none, R"({"id": 1})"},
    {"list_purchase_orders", Sess::required, Who::flag(perm::can_add_inventory), Gate::none, R"({"filter": {"q": "", "includeDeleted": false}})"},
    {"pay_supplier", Sess::required, Who::flag(perm::can_add_inventory), Gate::clock,
     R"({"input": {"supplierId": 1, "poId": null, "pay": "@pay_nothing", "note": ""}})"},
    {"delete_supplier_payment", Sess::required, Who::flag(perm::can_add_inventory), Gate::clock, R"({"id": 1, "reason": "bounced"})"},
    {"supplier_ledger", Sess::required, Who::flag(perm::can_add_inventory), Gate::none, R"({"supplierId": 1})"},
    {"return_to_supplier", Sess::required, Who::flag(perm::can_add_inventory), Gate::clock,
     R"({"input": {"supplierId": 1, "warehouseId": null, "lines": [], "reason": "damaged"}})"},
    // sales (2)
    {"verify_invoice_code", Sess::required, Who::anyone, Gate::none, R"({"code": "ZUQ1|INV-1|2026-10-09|100|0123456789"})"},
    // Parking and taking back a bill are no business records: no write gate.
    {"hold_bill", Sess::required, Who::anyone, Gate::none, R"({"label": "Table 4", "payload": "@held"})"},
    {"list_held", Sess::required, Who::anyone, Gate::none, "{}"},
    {"take_held", Sess::required, Who::anyone, Gate::none, R"({"id": 1})"},
    // cashbook
    {"cash_day", Sess::required, Who::anyone, Gate::none, R"({"date": null})"},
    {"add_cash_entry", Sess::required, Who::anyone, Gate::clock,
     R"({"input": {"kind": "from_owner", "amountPaisa": 5000, "note": ""}})"},
    // Voiding an entry and paying out tips take a manager.
    {"void_cash_entry", Sess::required, Who::manager, Gate::clock, R"({"id": 1, "reason": "typed twice"})"},
    {"close_day", Sess::required, Who::anyone, Gate::clock,
     R"({"input": {"businessDate": null, "countedPaisa": 0, "denominations": null, "note": ""}})"},
    {"reopen_day", Sess::required, Who::admin, Gate::clock, R"({"businessDate": "2026-10-08", "reason": "counted wrong"})"},
    {"start_shift", Sess::required, Who::anyone, Gate::clock, "{}"},
    {"end_shift", Sess::required, Who::anyone, Gate::clock,
     R"({"input": {"countedPaisa": 0, "handedToUserId": null, "note": ""}})"},
    {"add_tip", Sess::required, Who::anyone, Gate::clock, R"({"invoiceId": 1, "staffId": 1, "amountPaisa": 100})"},
    {"list_tips", Sess::required, Who::anyone, Gate::none, R"({"invoiceId": null})"},
    {"pay_tips", Sess::required, Who::manager, Gate::clock, R"({"staffId": 1})"},
    // expenses: a cashier holds canSeeExpenses by default.
    {"money_categories", Sess::required, Who::flag(perm::can_see_expenses), Gate::none, R"({"kind": "expense"})"},
    {"save_money_category", Sess::required, Who::flag(perm::can_see_expenses), Gate::clock,
     R"({"id": null, "kind": "expense", "name": "Fuel", "isActive": true})"},
    // The list's own step of recurring copies is best effort: a refused clock
    // leaves them for later and the list is served.
    {"list_money", Sess::required, Who::flag(perm::can_see_expenses), Gate::none, R"({"kind": "expense", "filter": {"q": ""}})"},
    {"save_money", Sess::required, Who::flag(perm::can_see_expenses), Gate::clock,
     R"({"kind": "expense", "id": null, "reason": "",
         "input": {"businessDate": null, "categoryId": 1, "amountPaisa": 500, "paymentTypeId": null, "reference": "",
                   "description": "", "staffId": null, "recurring": "none"}})"},
    // Deleting an entry takes a permission the manager lacks by default too.
    {"delete_money", Sess::required, Who::flag(perm::can_delete_expense), Gate::clock, R"({"kind": "expense", "id": 1, "reason": "entered twice"})"},
    // returns
    {"create_return", Sess::required, Who::flag(perm::can_edit_invoice), Gate::clock,
     R"({"input": {"invoiceId": 1, "lines": [], "refundMethod": "cash", "paymentTypeId": null, "reason": "wrong size"}})"},
    {"list_returns", Sess::required, Who::anyone, Gate::none, R"({"invoiceId": 1})"},
    // jobcards: any role works with cards; only an admin sets the rate, behind the write gate
    {"save_job_card", Sess::required, Who::anyone, Gate::clock,
     R"({"id": null, "input": {"customerId": 1, "vehicleId": 1, "fuelLevel": "1/2", "complaints": "", "checklist": [],
                               "parts": [], "labour": [], "notes": ""}})"},
    {"set_job_status", Sess::required, Who::anyone, Gate::clock, R"({"id": 1, "status": "in_progress"})"},
    {"set_job_estimate", Sess::required, Who::anyone, Gate::clock, R"({"id": 1, "status": "approved"})"},
    {"cancel_job_card", Sess::required, Who::anyone, Gate::clock, R"({"id": 1, "reason": "customer left"})"},
    {"get_job_card", Sess::required, Who::anyone, Gate::none, R"({"id": 1})"},
    {"job_board", Sess::required, Who::anyone, Gate::none, R"({"q": ""})"},
    {"job_card_draft", Sess::required, Who::anyone, Gate::none, R"({"id": 1})"},
    {"set_labour_commission", Sess::required, Who::admin, Gate::clock, R"({"bp": 250})"},
    {"labour_commission", Sess::required, Who::anyone, Gate::none, "{}"},
    // printing
    {"print_window", Sess::none, Who::anyone, Gate::none, "{}"},
    {"product_labels", Sess::required, Who::anyone, Gate::none, R"({"variantIds": [1], "copies": 1})"},
    // region
    {"invoice_settings", Sess::required, Who::anyone, Gate::none, "{}"},
    {"save_invoice_settings", Sess::required, Who::admin, Gate::none, R"({"input": "@invoice_settings"})"},
    {"regional_settings", Sess::none, Who::anyone, Gate::none, "{}"},
    {"save_regional_settings", Sess::required, Who::admin, Gate::none, R"({"input": "@regional_settings"})"},
    // reports
    {"list_reports", Sess::required, Who::flag(perm::can_see_reports), Gate::none, "{}"},
    {"run_report", Sess::required, Who::flag(perm::can_see_reports), Gate::none,
     R"({"id": "sales", "filter": {"dateFrom": "2026-10-01", "dateTo": "2026-10-09"}})"},
    {"report_summary", Sess::required, Who::flag(perm::can_see_reports), Gate::none,
     R"({"filter": {"dateFrom": "2026-10-01", "dateTo": "2026-10-09"}})"},
    {"export_report", Sess::required, Who::flag(perm::can_see_reports, perm::can_download_sales), Gate::none,
     R"({"id": "sales", "filter": {"dateFrom": "2026-10-01", "dateTo": "2026-10-09"}, "format": "csv",
         "labels": {"title": "Sales", "subtitle": "", "total": "Total",
                    "headers": ["Date", "Bill", "Customer", "Items", "Discount", "Tax", "Total", "Paid", "Credit", "By"]},
         "path": "@out_file"})"},
    // dashboard
    {"dashboard", Sess::required, Who::anyone, Gate::none, "{}"},
    {"analytics", Sess::required, Who::flag(perm::can_see_analytics), Gate::none,
     R"({"filter": {"dateFrom": "2026-01-01", "dateTo": "2026-10-09"}})"},
    // deletions: each deletion is asked under its own command's guard
    {"deletion_refusal", Sess::required, Who::flag(perm::can_delete_invoice), Gate::none,
     R"({"deletion": "invoice", "id": 1})"},
};
// clang-format on

// A fresh back end with an admin (1), a manager (2) and a cashier (3), each
// with the PIN "1234" and the permissions of their role. Each row gets its
// own, so no row sees what another row changed.
class World : public UsersTest {
 public:
  World() {
    EXPECT_EQ(add_user("Owner", "owner", Role::admin), 1);
    EXPECT_EQ(add_user("Manager", "manager", Role::manager), 2);
    EXPECT_EQ(add_user("Till", "till", Role::cashier), 3);
  }
  void TestBody() override {}

  void sign_in_as(std::int64_t id) { sign_in(id); }
  using UsersTest::open_session;
  // Switches every permission flag of the cashier (3) off, as the admin would,
  // and leaves the cashier signed in (without the PIN, which a row may have
  // changed).
  void cashier_without_flags() { cashier_with(Permissions{}); }
  // Every flag of the cashier on but the one at `off` (perm::…), as the admin
  // would set them; the cashier is left signed in.
  void cashier_with_every_flag_but(int off) {
    json p = wire::to_json(all_permissions());
    p[kFlagKeys[static_cast<std::size_t>(off)]] = false;
    Permissions perms;
    std::string err;
    ASSERT_TRUE(wire::decode(p, perms, err)) << err;
    for (int f = 0; f < perm::count; ++f) ASSERT_EQ(permission_flag(perms, f), f != off) << kFlagKeys[f];
    cashier_with(perms);
  }
  void sign_out() { h.state().session.clear(); }
  // The flags' keys in their positions (perm::…).
  static constexpr std::array<const char*, perm::count> kFlagKeys = {
      "canAddInventory",     "canEditInvoice",   "canDeleteInvoice",     "canDeleteSupplier",   "canSeeAnalytics",
      "canSeeExpenses",      "canSeeReports",    "canEditExpense",       "canDeleteExpense",    "canDownloadProducts",
      "canDownloadSales",    "canDownloadPurchases", "showDashboardGraphs", "showDashboardStats"};

  // A week behind the clock mark the back end set at start.
  void clock_behind() { h.set_clock("2026-10-02T08:15:00.000Z"); }
  Answer call(std::string_view name, const json& args) { return h.call(name, args); }
  // The call of a page that shows `shown` as signed in.
  Answer call_shown(ShownUser shown, std::string_view name, const json& args) {
    return h.call_shown(shown, name, args);
  }
  Harness& harness() { return h; }

  // Every row the database has changed since it was opened, rolled back or not.
  std::int64_t changes() {
    auto db = h.state().db.lock();
    return sqlite3_total_changes64(db->raw());
  }

  // Every row of every table.
  std::string snapshot() { return h.all_rows(); }

  // Sets the cashier's (3) permissions as the admin would, and leaves the
  // cashier signed in (without the PIN, which a row may have changed).
  void cashier_with(const Permissions& perms) {
    open_session(1);
    json input = {{"id", 3}, {"name", "Till"}, {"role", "cashier"}, {"isActive", true},
                  {"permissions", wire::to_json(perms)}};
    const Answer a = h.call("update_user", {{"input", input}});
    ASSERT_TRUE(a.ok()) << a;
    open_session(3);
  }

  // The row's arguments with every "@name" replaced.
  json args_of(const Row& r) {
    json args = json::parse(r.args);
    std::function<void(json&)> fill = [&](json& v) {
      if (v.is_string() && v.get<std::string>().starts_with("@")) {
        v = sample(v.get<std::string>().substr(1));
      } else if (v.is_structured()) {
        for (auto& x : v) fill(x);
      }
    };
    fill(args);
    return args;
  }

 private:
  // The samples named by "@name" in the arguments.
  json sample(const std::string& name) {
    if (name == "scratch") return (h.root() / "scratch").string();
    if (name == "unit_box") return count("SELECT id FROM units WHERE code = 'box'");
    if (name == "unit_pcs") return count("SELECT id FROM units WHERE code = 'pcs'");
    if (name == "permissions") {
      for (const auto& u : as_admin("list_users"))
        if (u["id"] == 3) return u["permissions"];
      return nullptr;
    }
    if (name == "product")
      return {{"kind", "stock"},
              {"name", "Engine Oil"},
              {"name2", ""},
              {"code", "EO-1"},
              {"barcode", ""},
              {"details", ""},
              {"retailPricePaisa", 1000},
              {"costPaisa", 700},
              {"reorderPointMilli", 0},
              {"autoReorder", false},
              {"commissionKind", "inherit"},
              {"commissionValue", 0},
              {"isSerialized", false},
              {"hasBatches", false},
              {"warrantyMonths", 0},
              {"rackLocation", ""},
              {"oilGrade", ""},
              {"isActive", true},
              {"attributes", json::array()},
              {"partNumbers", json::array()},
              {"fitments", json::array()},
              {"packagePrices", json::array()}};
    if (name == "shop_profile_input")
      return {{"profile", as_admin("shop_profile")["profile"]}, {"logo", {{"kind", "keep"}}}, {"idleLockMinutes", 20}};
    if (name == "due_filter")
      return {{"kind", "service_due"}, {"area", ""}, {"q", ""}, {"includeDismissed", false}};
    if (name == "reminder_rule") {
      for (const auto& r : as_admin("reminder_rules"))
        if (r["kind"] == "service_due") return r;
      return nullptr;
    }
    if (name == "setup") return setup_sample();
    if (name == "customer")
      return {{"kind", "individual"}, {"name", "Bilal"},   {"companyName", ""},      {"phone", "0300 1234567"},
              {"phone2", ""},         {"email", ""},       {"address", ""},          {"area", ""},
              {"city", ""},           {"cnic", ""},        {"ntn", ""},              {"gstNumber", ""},
              {"discountKind", "none"}, {"maxDiscountValue", 0}, {"notes", ""},      {"isActive", true}};
    if (name == "supplier")
      return {{"companyName", "Lucky Traders"}, {"contactPerson", ""}, {"phone", ""}, {"phone2", ""},
              {"email", ""}, {"address", ""}, {"city", ""}, {"ntn", ""}, {"notes", ""}, {"isActive", true}};
    if (name == "transfer")
      return {{"fromWarehouseId", nullptr},
              {"toWarehouseId", 2},
              {"lines", {{{"variantId", 1}, {"batchId", nullptr}, {"qtyMilli", 1000}}}},
              {"notes", ""}};
    if (name == "pay_nothing") return {{"amountPaisa", 0}, {"paymentTypeId", nullptr}, {"reference", ""}};
    if (name == "po_input")
      return {{"supplierId", nullptr}, {"warehouseId", nullptr}, {"supplierInvoiceNo", ""},
              {"lines", {{{"variantId", 1}, {"qtyMilli", 1000}, {"pricePaisa", 100}, {"updatePrices", false},
                          {"batchNo", ""}}}},
              {"discountPaisa", 0}, {"otherChargesPaisa", 0}, {"notes", ""}, {"billImage", {{"kind", "keep"}}}};
    if (name == "draft")
      return json::parse(R"({"layout": "retail", "walkinName": "", "walkinPhone": "", "gstInvoice": false,
        "gstInvoiceNo": "", "lines": [], "invoiceDiscountKind": "none", "invoiceDiscountValue": 0,
        "serviceChargesPaisa": 0, "shippingPaisa": 0, "payments": [], "payInFull": true, "collectPreviousPaisa": 0,
        "serviceMen": [], "additionalText": "", "notes": ""})");
    if (name == "held") return json{{"draft", sample("draft")}, {"split", nullptr}, {"tendered", nullptr}}.dump();
    if (name == "out_file") return (h.root() / "out.file").string();
    if (name == "transfer_file") return transfer_file();
    if (name == "out_csv") return (h.root() / "out.csv").string();
    if (name == "product_csv") return text_file("products.csv", "code,name,retail_price\nEO-9,Engine Oil 4L,3500\n");
    if (name == "customer_csv") return text_file("customers.csv", "name,phone\nAli Raza,0300-1234567\n");
    return as_admin(name);  // a read command's answer, sent back as it came
  }

  // Calls a read as the admin and signs out again.
  json as_admin(std::string_view name) {
    sign_in(1);
    auto a = h.call(name);
    EXPECT_TRUE(a.ok()) << name << ": " << a;
    sign_out();
    return a.body;
  }

  // A file under the test's folder holding `content`; gives its path.
  std::string text_file(const std::string& file_name, const std::string& content) {
    const auto path = h.root() / file_name;
    std::ofstream(path, std::ios::binary) << content;
    return path.string();
  }

  // A branch-transfer file as another shop writes it: it reads back whole,
  // which is all an import checks before the write gate.
  std::string transfer_file() {
    services::transfer_file::TransferFile f;
    f.format = std::string(services::transfer_file::kFormatTag);
    f.fileId = "01JGUARDTABLE0000000000000";
    f.fromShop = "Elsewhere";
    f.toBranch = "Here";
    f.transferNo = "TR-2612-00001";
    f.businessDate = "2026-12-13";
    f.lines.push_back({"EO-1", "", "Engine Oil", 1000, 700, "", std::nullopt, std::nullopt, {}});
    f.checksum = services::transfer_file::transfer_file_checksum(f);
    const auto path = h.root() / "transfer.json";
    std::ofstream(path, std::ios::binary) << services::transfer_file::render_transfer_file(f);
    return path.string();
  }

  static json setup_sample() {
    return json::parse(R"({
      "shop": {"shopName": "Sparkle", "ownerName": "", "branchName": "", "city": "", "address": "", "phone": "",
               "phone2": "", "email": "", "ntn": "", "gstNumber": "", "tagline": "", "footerText": "",
               "bankDetails": ""},
      "industry": "car_wash", "modules": [], "adminName": "Imran", "adminUsername": "imran",
      "adminAuthKind": "pin", "adminSecret": "1234",
      "invoice": {"pageSize": "a5", "invoicePrefix": "INV", "gstEnabled": false, "gstRateBp": 0,
                  "gstMode": "inclusive", "serviceChargesEnabled": false, "creditAllowed": false,
                  "sellZeroStock": false},
      "startingData": false,
      "region": {"countryCode": "pk", "currencyCode": "PKR", "currencySymbol": "Rs", "symbolAfter": false,
                 "symbolSpace": true, "moneyDecimals": 0, "numberFormat": "indian", "dateFormat": "DD-MM-YYYY",
                 "timezone": "Asia/Karachi", "taxName": "GST", "taxInvoiceTitle": "Sales Tax Invoice",
                 "taxIdLabel": "NTN", "taxRegLabel": "STRN", "idDocLabel": "CNIC", "cashDenominations": [5000, 1000]},
      "paymentMethods": []})");
  }
};

// Runs `check(world, row, args)` for every row that may be called, each in
// a back end of its own.
template <typename Check>
void for_each_row(Check&& check) {
  for (const auto& r : kRows) {
    if (r.call == Call::offline) continue;
    SCOPED_TRACE(std::string(r.name));
    World w;
    const json args = w.args_of(r);
    check(w, r, args);
  }
}

TEST(GuardTable, CoversEveryCommandOnce) {
  std::set<std::string_view> listed;
  for (const auto& r : kRows) EXPECT_TRUE(listed.insert(r.name).second) << r.name << " has two rows";
  std::set<std::string_view> declared;
  for (const auto& e : commands::registry::command_list()) {
    declared.insert(e.name);
    EXPECT_TRUE(listed.contains(e.name)) << e.name << " has no row in the guard table";
  }
  for (const auto& r : kRows) {
    EXPECT_TRUE(declared.contains(r.name)) << r.name << " is not a declared command";
    // What the table can state at all: a session-less command has no role,
    // and a gated write has a session.
    if (r.sess == Sess::none) {
      EXPECT_EQ(r.who.level, Who::Level::anyone) << r.name;
    }
    if (r.gate == Gate::clock) {
      EXPECT_EQ(r.sess, Sess::required) << r.name;
    }
    if (r.who.level == Who::Level::flag) {
      EXPECT_TRUE(r.who.flags[0] >= 0 && r.who.flags[0] < perm::count) << r.name;
      EXPECT_TRUE(r.who.flags[1] >= -1 && r.who.flags[1] < perm::count) << r.name;
    }
  }
}

TEST(GuardTable, WithoutSessionTheGuardedRefuseBeforeAnyChange) {
  for_each_row([](World& w, const Row& r, const json& args) {
    const auto before = w.changes();
    const Answer a = w.call(r.name, args);
    ASSERT_FALSE(a.bad_args()) << a;
    if (r.sess == Sess::required) {
      EXPECT_EQ(a.code(), "not_authenticated") << a;
      EXPECT_EQ(w.changes(), before);
    } else {
      EXPECT_NE(a.code(), "not_authenticated") << a;
    }
  });
}

TEST(GuardTable, ClockBehindStopsEveryGatedWriteAndNothingElse) {
  for_each_row([](World& w, const Row& r, const json& args) {
    w.sign_in_as(1);
    w.clock_behind();
    const auto before = w.changes();
    const Answer a = w.call(r.name, args);
    ASSERT_FALSE(a.bad_args()) << a;
    if (r.gate == Gate::clock) {
      EXPECT_EQ(a.code(), "clock") << a;
      EXPECT_EQ(w.changes(), before);
    } else {
      EXPECT_NE(a.code(), "clock") << a;
    }
  });
}

// A page that shows another user than the signed-in one (a tab that has not
// yet followed a sign-in made in another) is refused by every command that
// acts as the signed-in user, before any change; what needs no session still
// runs from it. The one session-less command it may not make is the lock:
// it would end the session of a user the page does not show. The same page
// showing the signed-in user is refused by none.
TEST(GuardTable, APageShowingAnotherUserActsAsNobody) {
  for_each_row([](World& w, const Row& r, const json& args) {
    w.sign_in_as(1);
    const bool refused = r.sess == Sess::required || r.name == "logout";
    for (const ShownUser& stale : {ShownUser::user(3), ShownUser::nobody()}) {
      const auto before = w.changes();
      const Answer a = w.call_shown(stale, r.name, args);
      ASSERT_FALSE(a.bad_args()) << a;
      if (refused) {
        EXPECT_EQ(a.code(), "session_changed") << a;
        EXPECT_EQ(w.changes(), before);
      } else {
        EXPECT_NE(a.code(), "session_changed") << a;
      }
      w.open_session(1);  // a sign-in from the stale page may have replaced it
    }
    const Answer a = w.call_shown(ShownUser::user(1), r.name, args);
    EXPECT_NE(a.code(), "session_changed") << a;
  });
}

// Whether a user of `role` holding the role's default permissions is refused
// by the guard `who`.
bool refused_by_default(const Who& who, Role role) {
  switch (who.level) {
    case Who::Level::anyone: return false;
    case Who::Level::manager: return role == Role::cashier;
    case Who::Level::admin: return role != Role::admin;
    case Who::Level::flag: {
      const Permissions held = db::users::default_permissions(role);
      for (const int f : who.flags)
        if (f >= 0 && !permission_flag(held, f)) return true;
      return false;
    }
  }
  return true;
}

TEST(GuardTable, CashierAndManagerStopAtTheirRoleAndFlags) {
  for_each_row([](World& w, const Row& r, const json& args) {
    for (std::int64_t user : {3, 2}) {  // the cashier, then the manager
      if (r.sess == Sess::none) continue;
      w.sign_in_as(user);
      const bool refused = refused_by_default(r.who, user == 3 ? Role::cashier : Role::manager);
      const auto before = w.changes();
      const Answer a = w.call(r.name, args);
      ASSERT_FALSE(a.bad_args()) << a;
      if (refused) {
        EXPECT_EQ(a.code(), "forbidden") << "user " << user << ": " << a;
        EXPECT_EQ(w.changes(), before) << "user " << user;
      } else {
        EXPECT_NE(a.code(), "forbidden") << "user " << user << ": " << a;
      }
    }
    // Then a cashier with every permission flag off is refused by every
    // command that needs more than a session, and only by those: a check
    // dropped from a command whose flag a cashier holds by default shows
    // here, where the cashier above cannot see it.
    if (r.sess == Sess::none) return;
    w.cashier_without_flags();
    const auto before = w.changes();
    const Answer a = w.call(r.name, args);
    ASSERT_FALSE(a.bad_args()) << a;
    if (r.who.level == Who::Level::anyone) {
      EXPECT_NE(a.code(), "forbidden") << "no flags: " << a;
    } else {
      EXPECT_EQ(a.code(), "forbidden") << "no flags: " << a;
      EXPECT_EQ(w.changes(), before) << "no flags";
    }
  });
}

// Each permission flag switched off alone, for a cashier who holds every
// other one: exactly the commands whose row names that flag refuse
// ("forbidden", before any change), and every other flag-guarded command
// passes its guard, so a command that checks a wrong flag fails here even
// where both flags are held by the same roles by default. Commands for
// anyone are left out: the cashier without any flag above shows they refuse
// for want of none; role-guarded ones refuse a cashier whatever the flags.
TEST(GuardTable, EachFlagOffAloneRefusesExactlyTheCommandsOfThatFlag) {
  for (const auto& r : kRows) {
    if (r.call == Call::offline || r.who.level != Who::Level::flag) continue;
    SCOPED_TRACE(std::string(r.name));
    World w;
    const json args = w.args_of(r);
    for (int off = 0; off < perm::count; ++off) {
      SCOPED_TRACE(World::kFlagKeys[static_cast<std::size_t>(off)]);
      w.cashier_with_every_flag_but(off);
      const auto before = w.changes();
      const Answer a = w.call(r.name, args);
      ASSERT_FALSE(a.bad_args()) << a;
      if (r.who.needs(off)) {
        EXPECT_EQ(a.code(), "forbidden") << a;
        EXPECT_EQ(w.changes(), before);
      } else {
        EXPECT_NE(a.code(), "forbidden") << a;
      }
    }
  }
}

// The writes of the table that store what they are given: the gated ones and
// those that must work while the clock waits.
bool stores_texts(const Row& r) {
  static const std::set<std::string_view> ungated = {
      "complete_setup", "create_user", "update_user", "apply_industry_change", "save_shop_profile",
      "save_invoice_settings", "save_regional_settings", "hold_bill", "save_backup_settings"};
  return r.gate == Gate::clock || ungated.contains(r.name);
}

// Every text of every write's arguments, one at a time, with a NUL added: the
// write is refused (never as "internal") and the database stays as it was.
// File paths and folders belong to the file-target rule and are left out.
TEST(GuardTable, ATextWithANulIsRefusedByEveryWrite) {
  using namespace std::string_literals;
  for (const auto& r : kRows) {
    if (r.call == Call::offline || !stores_texts(r)) continue;
    // The paths of every string leaf of the arguments.
    World probe;
    const json args = probe.args_of(r);
    std::vector<json::json_pointer> texts;
    std::function<void(const json&, const json::json_pointer&)> walk = [&](const json& v,
                                                                           const json::json_pointer& at) {
      if (v.is_string()) {
        const std::string key = at.empty() ? "" : at.back();
        if (key != "path" && key != "folder" && key != "backupFolder") texts.push_back(at);
      } else if (v.is_object()) {
        for (auto it = v.begin(); it != v.end(); ++it) walk(it.value(), at / it.key());
      } else if (v.is_array()) {
        for (std::size_t i = 0; i < v.size(); ++i) walk(v[i], at / i);
      }
    };
    walk(args, json::json_pointer());
    for (const auto& at : texts) {
      // A new entry takes no reason and stores none.
      if (r.name == "save_money" && at.to_string() == "/reason") continue;
      SCOPED_TRACE(std::string(r.name) + " " + at.to_string());
      World w;
      json bad = w.args_of(r);
      bad[at] = bad[at].get<std::string>() + "Ali\0"s;
      if (r.sess == Sess::required) w.sign_in_as(1);
      const auto before = w.snapshot();
      const Answer a = w.call(r.name, bad);
      EXPECT_FALSE(a.ok()) << a;
      EXPECT_NE(a.code(), "internal") << a;
      EXPECT_TRUE(w.snapshot() == before) << "the database changed";
    }
  }
}

// The main writers' texts with a NUL: each refused with its own field's key.
TEST(GuardTable, ATextWithANulIsRefusedWithItsFieldsKey) {
  using namespace std::string_literals;
  struct Case {
    std::string_view command;
    std::string pointer;
    std::string key;
  };
  const Case cases[] = {
      {"save_customer", "/input/name", "errors.nameRequired"},
      {"save_customer", "/input/notes", "errors.tooLong"},
      {"save_customer", "/input/phone", "errors.tooLong"},
      {"save_product", "/input/data/name", "errors.nameRequired"},
      {"save_product", "/input/data/details", "errors.tooLong"},
      {"save_supplier", "/input/companyName", "errors.nameRequired"},
      {"save_supplier", "/input/address", "errors.tooLong"},
      {"create_user", "/input/name", "errors.nameRequired"},
      {"create_user", "/input/username", "errors.usernameFormat"},
      {"save_category", "/input/name", "errors.nameRequired"},
      {"save_category", "/input/name2", "errors.tooLong"},
      {"save_brand", "/name", "errors.nameRequired"},
      {"save_money_category", "/name", "errors.nameRequired"},
      {"save_money", "/input/description", "errors.tooLong"},
      {"save_money", "/input/reference", "errors.tooLong"},
      {"add_cash_entry", "/input/note", "errors.tooLong"},
      {"save_invoice", "/draft/walkinName", "errors.tooLong"},
      {"save_invoice", "/draft/notes", "errors.tooLong"},
      {"save_shop_profile", "/input/profile/shopName", "errors.shopNameRequired"},
      {"save_shop_profile", "/input/profile/footerText", "errors.tooLong"},
      {"delete_category", "/reason", "errors.reasonRequired"},
      {"hold_bill", "/label", "errors.tooLong"},
      // The parked bill's payload is read as the bill it holds.
      {"hold_bill", "/payload", "errors.tooLong"},
      // Texts written to a file only.
      {"export_due", "/headers/0", "errors.exportFailed"},
      {"export_report", "/labels/title", "errors.exportFailed"},
      {"export_report", "/labels/headers/9", "errors.exportFailed"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.command) + " " + c.pointer);
    const auto row = std::find_if(std::begin(kRows), std::end(kRows), [&](const Row& r) { return r.name == c.command; });
    ASSERT_NE(row, std::end(kRows));
    World w;
    json args = w.args_of(*row);
    const json::json_pointer at(c.pointer);
    ASSERT_TRUE(args.contains(at));
    // A fresh shop has no name yet, which the profile needs first.
    if (c.command == "save_shop_profile") args["input"]["profile"]["shopName"] = "Sparkle";
    args[at] = (args[at].is_string() ? args[at].get<std::string>() : ""s) + "Ali\0"s;
    w.sign_in_as(1);
    const auto before = w.snapshot();
    const Answer a = w.call(c.command, args);
    EXPECT_EQ(a.code(), "validation") << a;
    EXPECT_EQ(a.message_key(), c.key) << a;
    EXPECT_TRUE(w.snapshot() == before) << "the database changed";
  }
}

}  // namespace

// The table's world behind the interface other tables use.
class WorldShop final : public SampleShop {
 public:
  json args_of(std::string_view command) override {
    const auto row = std::find_if(std::begin(kRows), std::end(kRows), [&](const Row& r) { return r.name == command; });
    EXPECT_NE(row, std::end(kRows)) << command;
    return row == std::end(kRows) ? json::object() : w_.args_of(*row);
  }
  void sign_in_as(std::int64_t user_id) override { w_.sign_in_as(user_id); }
  Answer call(std::string_view command, const json& args) override { return w_.call(command, args); }
  std::string snapshot() override { return w_.snapshot(); }
  Harness& harness() override { return w_.harness(); }

 private:
  World w_;
};

std::unique_ptr<SampleShop> make_sample_shop() { return std::make_unique<WorldShop>(); }

}  // namespace qalix::test
