// Every input that a CHECK of a table would refuse is refused before the
// write with its field's own key, never as "internal" from the failed
// statement, and nothing is written. One row per CHECK of the schema that a
// command's input reaches, with the first value past it; the CHECKs on a
// stored enumeration's text are kept by the typed enumerations themselves.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>

#include "guard_samples.h"

namespace qalix::test {
namespace {

struct Case {
  std::string command;
  std::string pointer;  // into the guard table's sample arguments
  json value;
  std::string key;
  std::string check;  // the table's CHECK that would refuse it
  // What the shop needs first for the call to reach its checks.
  std::function<void(SampleShop&)> prepare = [](SampleShop&) {};
};

// A call the preparation needs to succeed.
json must(SampleShop& shop, std::string_view command, const json& args) {
  const Answer a = shop.call(command, args);
  EXPECT_TRUE(a.ok()) << command << ": " << a;
  return a.body;
}

void with_product_in_stock(SampleShop& shop) {
  must(shop, "save_product", shop.args_of("save_product"));
  json stock = shop.args_of("adjust_stock");
  stock["input"]["qtyMilli"] = 10000;
  must(shop, "adjust_stock", stock);
}

TEST(CheckConstraints, AnInputPastATablesCheckIsRefusedWithItsFieldsKey) {
  const auto module = [](const char* name) {
    return [name](SampleShop& shop) { must(shop, "set_module", {{"module", name}, {"enabled", true}}); };
  };
  json none_below_zero = wire::to_json(Permissions{});
  none_below_zero["maxDiscountValue"] = -1;
  const Case cases[] = {
      // A user's discount limit of kind none carries no meaning, but the
      // column keeps no negative value.
      {"update_user", "/input/permissions/maxDiscountValue", -1, "errors.discountLimit",
       "user_permissions.max_discount_value >= 0"},
      {"update_user", "/input/permissions/maxDiscountValue", INT64_MIN, "errors.discountLimit",
       "user_permissions.max_discount_value >= 0"},
      {"create_user", "/input/permissions", none_below_zero, "errors.discountLimit",
       "user_permissions.max_discount_value >= 0"},
      {"save_shop_profile", "/input/idleLockMinutes", 0, "errors.idleLock", "shop_settings.idle_lock_minutes 1..1440"},
      {"save_shop_profile", "/input/idleLockMinutes", 1441, "errors.idleLock", "shop_settings.idle_lock_minutes 1..1440"},
      {"save_invoice_settings", "/input/gstRateBp", 10001, "errors.gstRate", "shop_settings.gst_rate_bp 0..10000"},
      {"save_invoice_settings", "/input/gstRateBp", -1, "errors.gstRate", "shop_settings.gst_rate_bp 0..10000"},
      {"save_invoice_settings", "/input/dockStations", 51, "errors.invoiceSettings",
       "shop_settings.dock_stations 0..50"},
      {"save_invoice_settings", "/input/dockStations", -1, "errors.invoiceSettings",
       "shop_settings.dock_stations 0..50"},
      {"save_regional_settings", "/input/moneyDecimals", 1, "errors.regionalSettings",
       "shop_settings.money_decimals IN (0, 2)"},
      {"save_unit_conversion", "/input/factorMilli", 0, "errors.conversion", "unit_conversions.factor_milli > 0"},
      {"stock_in", "/input/lines/0/qtyMilli", 0, "errors.quantity", "purchase_order_items.qty_ordered_milli > 0",
       with_product_in_stock},
      {"transfer_stock", "/input/lines/0/qtyMilli", 0, "errors.quantity", "stock_transfer_items.qty_milli > 0",
       [&](SampleShop& shop) {
         module("warehouses")(shop);
         with_product_in_stock(shop);
         must(shop, "save_warehouse", shop.args_of("save_warehouse"));
       }},
      {"save_money", "/input/amountPaisa", 0, "errors.paymentAmount", "expenses.amount_paisa > 0"},
      {"add_cash_entry", "/input/amountPaisa", 0, "errors.paymentAmount", "cash_book.amount_paisa > 0"},
      {"save_coupon", "/data/discountValue", 0, "errors.couponRule", "coupons.discount_value > 0", module("coupons")},
      {"pay_supplier", "/input/pay/amountPaisa", 0, "errors.paymentAmount", "supplier_payments.amount_paisa > 0",
       [](SampleShop& shop) { must(shop, "save_supplier", shop.args_of("save_supplier")); }},
      {"receive_payment", "/input/amountPaisa", 0, "errors.paymentAmount", "customer_payments.amount_paisa > 0",
       [](SampleShop& shop) { must(shop, "save_customer", shop.args_of("save_customer")); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command + " " + c.pointer + " = " + c.value.dump() + " (" + c.check + ")");
    auto shop = make_sample_shop();
    shop->sign_in_as(1);
    c.prepare(*shop);
    json args = shop->args_of(c.command);
    const json::json_pointer at(c.pointer);
    ASSERT_TRUE(args.contains(at)) << args.dump();
    args[at] = c.value;
    // A fresh shop has no name yet, which the profile needs first.
    if (c.command == "save_shop_profile") args["input"]["profile"]["shopName"] = "Sparkle";
    shop->sign_in_as(1);
    const auto before = shop->snapshot();
    const Answer a = shop->call(c.command, args);
    EXPECT_EQ(a.code(), "validation") << a;
    EXPECT_EQ(a.message_key(), c.key) << a;
    EXPECT_TRUE(shop->snapshot() == before) << "the database changed";
  }
}

}  // namespace
}  // namespace qalix::test
