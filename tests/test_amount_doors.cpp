// Every amount a person types or a file carries is a checked amount: a
// number beyond the money limit (or below zero where no sign is allowed) is
// refused with its field's own message key and nothing is written, at every
// door. The fields are found from the command list's argument records and
// the records files are read into, not listed by hand, and every integer
// among them must be of a checked type or declare what it counts, so a new
// money field without the type fails until it is typed.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <string_view>

#include "commands/registry/command.h"
#include "core/amount.h"
#include "core/quantity.h"
#include "core/wire_text.h"
#include "db/repo/coupons.h"
#include "db/repo/units.h"
#include "guard_samples.h"
#include "services/csv_io/customers.h"
#include "services/csv_io/products.h"
#include "services/held_bills.h"
#include "services/targets.h"
#include "services/transfer_file.h"

namespace qalix::test {
namespace {

using commands::registry::command_list;
using commands::registry::CommandEntry;

// `args` with the checked field at `f` set to `value`: lists on the way
// that are empty get one element, records that are null get one, and what
// the range depends on (an amount-or-percentage's kind) is set.
json with_amount(json args, const wire::CheckedField& f, std::int64_t value) {
  auto concrete = [](std::string pointer) {
    for (std::size_t at = pointer.find("/*"); at != std::string::npos; at = pointer.find("/*"))
      pointer.replace(at, 2, "/0");
    return json::json_pointer(pointer);
  };
  for (const auto& [pointer, sample] : f.fill) {
    const auto at = concrete(pointer);
    if (!args.contains(at) || args[at].is_null() || (args[at].is_array() && args[at].empty())) args[at] = sample;
  }
  for (const auto& [pointer, v] : f.set) args[concrete(pointer)] = v;
  args[concrete(f.pointer)] = value;
  return args;
}

struct Field {
  const CommandEntry* command;
  wire::CheckedField field;
};

std::vector<Field> every_checked_field() {
  std::vector<Field> out;
  for (const auto& e : command_list())
    for (auto& f : e.checked_fields(e)) out.push_back({&e, std::move(f)});
  return out;
}

// ---- every integer says what it holds ----
//
// The walk decides by type: every integer of every command's arguments and
// of every record a file is read into (the branch-transfer file, the CSV
// rows, a held bill) is a checked amount, a checked quantity, or a counted
// number that declares its kind (an id, days, basis points, loyalty points,
// the paging of a list, …). A plain integer anywhere is refused, whatever its
// name: until it is typed it may hold money. A name that says money ("…Paisa")
// or a quantity ("…Milli", "qty…") must be a checked number, never a count.

// Every field of the command arguments and of the records files are read
// into, named by where it sits ("<command> <pointer>", "<file> <pointer>").
std::vector<std::pair<std::string, wire::FieldShape>> every_field() {
  std::vector<std::pair<std::string, wire::FieldShape>> out;
  for (const auto& e : command_list())
    for (auto& f : e.fields(e)) out.emplace_back(std::string(e.name) + " " + f.pointer, std::move(f));
  auto file = [&]<class Record>(const char* name, const Record*) {
    std::vector<wire::FieldShape> fields;
    wire::list_fields<Record>(fields, "", "");
    for (auto& f : fields) out.emplace_back(std::string(name) + " " + f.pointer, std::move(f));
  };
  file("branch file", static_cast<const services::transfer_file::TransferFile*>(nullptr));
  file("customer CSV row", static_cast<const services::csv_io::CustomerImportRow*>(nullptr));
  file("product CSV row", static_cast<const services::csv_io::ProductImportRow*>(nullptr));
  file("held bill", static_cast<const services::held_bills::HeldBillPayload*>(nullptr));
  return out;
}

// Where the fields that `wrong` picks sit.
template <class Wrong>
std::vector<std::string> where_fields(Wrong wrong) {
  std::vector<std::string> out;
  for (const auto& [where, f] : every_field())
    if (wrong(f)) out.push_back(where);
  return out;
}

TEST(AmountDoors, EveryMoneyFieldOfTheRecordsIsTyped) {
  EXPECT_EQ(where_fields([](const wire::FieldShape& f) { return f.holds == wire::FieldShape::Holds::integer; }),
            std::vector<std::string>{})
      << "a plain integer, which may hold money: make it a checked amount, a checked quantity or a Counted<kind>";
}

TEST(AmountDoors, EveryQuantityFieldOfTheRecordsIsTyped) {
  EXPECT_EQ(where_fields([](const wire::FieldShape& f) {
              const bool named = f.key.ends_with("Paisa") || f.key.ends_with("Milli") || f.key.starts_with("qty");
              return named && f.holds != wire::FieldShape::Holds::checked_number;
            }),
            std::vector<std::string>{})
      << "money or a quantity by its name, held in other than a checked number";
}

// The rule sees what it should: the walk reaches lists, nullable records and
// the two keys of an amount-or-percentage in every record, each checked
// number carries its key, and every field the rule excuses by hand is still
// there.
TEST(AmountDoors, TheRuleReadsEveryRecord) {
  std::map<std::string, wire::FieldShape> seen;
  for (const auto& [where, f] : every_field()) {
    if (f.holds == wire::FieldShape::Holds::checked_number) {
      EXPECT_FALSE(f.refusal.empty()) << where;
    }
    if (f.holds == wire::FieldShape::Holds::counted) {
      EXPECT_FALSE(f.names.empty()) << where;
    }
    seen.emplace(where, f);
  }
  for (const char* where :
       {"save_invoice /draft/lines/*/unitPricePaisa", "save_invoice /draft/invoiceDiscountKind",
        "save_invoice /draft/invoiceDiscountValue", "save_coupon /data/discountValue",
        "update_user /input/permissions/maxDiscountValue", "close_day /input/denominations/*/count",
        "save_retail_settings /settings/loyaltyPointValuePaisa", "branch file /lines/*/unitCostPaisa",
        "customer CSV row /data/maxDiscountValue", "product CSV row /data/costPaisa",
        "held bill /draft/payments/*/amountPaisa", "held bill /tendered", "save_product /input/data/tyre/rim"})
    EXPECT_TRUE(seen.contains(where)) << where;
  // What the walk reads a field as: a handler's own argument, a list's
  // element, a nullable record's member and a file's member alike.
  const std::pair<const char*, std::string_view> counted[] = {
      {"get_customer /id", "id"},
      {"product_labels /variantIds/*", "id"},
      {"save_invoice /draft/serviceMen/*", "id"},
      {"sales_targets /year", "year"},
      {"search_customers /filter/limit", "paging"},
      {"save_product /input/data/tyre/rim", "tyre size"},
      {"product CSV row /data/membership/days", "days"},
      {"held bill /draft/loyaltyPointsRedeem", "points"},
  };
  for (const auto& [where, kind] : counted) {
    ASSERT_TRUE(seen.contains(where)) << where;
    EXPECT_EQ(seen.at(where).holds, wire::FieldShape::Holds::counted) << where;
    EXPECT_EQ(seen.at(where).names, kind) << where;
  }
  for (const char* where : {"save_retail_settings /settings/loyaltyRupeesPerPoint", "held bill /totalPaisa"}) {
    ASSERT_TRUE(seen.contains(where)) << where;
    EXPECT_EQ(seen.at(where).holds, wire::FieldShape::Holds::checked_number) << where;
  }
}

// What the owner opens over the stock and its value: each answers whatever
// one row holds.
void expect_stock_views_answer(SampleShop& shop) {
  const json period = {{"dateFrom", "2026-01-01"}, {"dateTo", "2026-12-31"}};
  const std::pair<const char*, json> views[] = {
      {"stock_list", shop.args_of("stock_list")},
      {"dashboard", json::object()},
      {"report_summary", {{"filter", period}}},
      {"run_report", {{"id", "stock_value"}, {"filter", period}}},
      {"reorder_list", {{"supplierId", nullptr}}},
  };
  for (const auto& [command, args] : views) {
    const Answer a = shop.call(command, args);
    EXPECT_TRUE(a.ok()) << command << ": " << a;
  }
}

// A 13-digit barcode scanned into a quantity box, in milli-units.
constexpr std::int64_t kBarcodeAsQtyMilli = 8'964'000'123'456'000;

// Each field at {the limit + 1, a scanned barcode, 9e18, one below its
// least}: refused with its key, nothing written (so one shop serves them
// all); at the limit itself the arguments read and the command answers
// without a fault, and after it the stock views still answer the owner.
TEST(AmountDoors, EveryAmountBeyondItsRangeIsRefusedWithItsKey) {
  for (const auto& [command, f] : every_checked_field()) {
    const std::string name(command->name);
    SCOPED_TRACE(name + " " + f.pointer);
    auto shop = make_sample_shop();
    const json sample = shop->args_of(name);
    shop->sign_in_as(1);
    const auto before = shop->snapshot();
    for (const std::int64_t beyond :
         {f.most + 1, kBarcodeAsQtyMilli, std::int64_t{9'000'000'000'000'000'000}, f.least - 1}) {
      if (beyond >= f.least && beyond <= f.most) continue;  // a door whose range holds it
      SCOPED_TRACE(beyond);
      const Answer a = shop->call(name, with_amount(sample, f, beyond));
      EXPECT_EQ(a.code(), "validation") << a;
      EXPECT_EQ(a.message_key(), f.key) << a;
      EXPECT_TRUE(shop->snapshot() == before) << "the database changed";
    }
    for (const std::int64_t edge : {f.most, f.least}) {
      SCOPED_TRACE(edge);
      auto shop = make_sample_shop();
      const json args = with_amount(shop->args_of(name), f, edge);
      EXPECT_EQ(command->decode(*command, args).kind, commands::registry::Outcome::Kind::Ok);
      shop->sign_in_as(1);
      const Answer a = shop->call(name, args);
      EXPECT_FALSE(a.bad_args()) << a;
      EXPECT_NE(a.code(), "internal") << a;
      if (edge == f.most) expect_stock_views_answer(*shop);
    }
  }
}

// With every figure at the limit the doors accept (a fixed commission at the
// limit on two sales, a cost at the limit on a large stock, a customer owing
// the limit), every list, report and the dashboard still answers.
TEST(AmountDoors, FiguresAtTheLimitBreakNoView) {
  auto shop = make_sample_shop();
  shop->sign_in_as(1);
  auto must = [&](std::string_view command, const json& args) {
    const Answer a = shop->call(command, args);
    EXPECT_TRUE(a.ok()) << command << ": " << a;
    return a.body;
  };
  json category = shop->args_of("save_category");
  category["input"]["commissionKind"] = "fixed";
  category["input"]["commissionValue"] = kMaxAmountPaisa;
  const auto category_id = must("save_category", category)[0]["id"];
  json product = shop->args_of("save_product");
  product["input"]["data"]["categoryId"] = category_id;
  product["input"]["data"]["retailPricePaisa"] = kMaxAmountPaisa;
  product["input"]["data"]["costPaisa"] = kMaxAmountPaisa;
  product["input"]["data"]["commissionKind"] = "inherit";
  must("save_product", product);
  json stock = shop->args_of("adjust_stock");
  stock["input"]["variantId"] = 1;
  stock["input"]["qtyMilli"] = kMaxLevelMilli - 2000;  // the two sales below take it from the limit
  must("adjust_stock", stock);
  must("save_customer", shop->args_of("save_customer"));
  json owed = shop->args_of("add_opening_balance");
  owed["input"]["amountPaisa"] = kMaxAmountPaisa;
  must("add_opening_balance", owed);
  for (int sale = 0; sale < 2; ++sale) {
    json draft = shop->args_of("save_invoice");
    draft["draft"]["lines"] = json::array({{{"kind", "product"}, {"variantId", 1}, {"qtyMilli", 1000},
                                            {"unitPricePaisa", kMaxAmountPaisa}, {"lineDiscountPaisa", 0}}});
    must("save_invoice", draft);
  }
  must("set_module", {{"module", "targets"}, {"enabled", true}});
  json targets = shop->args_of("save_sales_targets");
  targets["staffId"] = must("save_staff", shop->args_of("save_staff")).back()["id"];
  targets["targetsPaisa"] = std::vector<std::int64_t>(12, services::targets::SalesTarget::kMost);
  must("save_sales_targets", targets);
  must("sales_targets", {{"year", 2026}});
  const json period = {{"dateFrom", "2026-01-01"}, {"dateTo", "2026-12-31"}};
  must("dashboard", json::object());
  must("report_summary", {{"filter", period}});
  must("stock_list", shop->args_of("stock_list"));
  must("reorder_list", {{"supplierId", nullptr}});
  must("receivables", json::object());
  must("analytics", {{"filter", period}});
  const json reports = must("list_reports", json::object());
  ASSERT_FALSE(reports.empty());
  for (const auto& r : reports) must("run_report", {{"id", r["id"]}, {"filter", period}});
}

// A branch file's unit cost or quantity beyond its limit is refused while
// the file is read, as a file that is not a transfer file, before its
// checksum is looked at; at the limit the file reads and only the altered
// checksum stops it.
TEST(AmountDoors, ABranchFileCostBeyondTheLimitIsNoTransferFile) {
  namespace tf = services::transfer_file;
  tf::TransferFile f;
  f.format = std::string(tf::kFormatTag);
  f.fileId = "01JAMOUNTDOORS000000000000";
  f.fromShop = "Elsewhere";
  f.toBranch = "Here";
  f.transferNo = "TR-2612-00001";
  f.businessDate = "2026-12-13";
  f.lines.push_back({"EO-1", "", "Engine Oil", 1000, 777, "", std::nullopt, std::nullopt, {}});
  f.checksum = tf::transfer_file_checksum(f);
  const std::string text = tf::render_transfer_file(f);
  const std::regex cost("\"unitCostPaisa\": *777");
  ASSERT_TRUE(std::regex_search(text, cost));
  const std::regex qty("\"qtyMilli\": *1000");
  ASSERT_TRUE(std::regex_search(text, qty));
  struct Case {
    const std::regex* field;
    const char* name;
    std::int64_t value;
    const char* key;
  };
  for (const auto& c : {Case{&cost, "unitCostPaisa", kMaxAmountPaisa + 1, "errors.transferFile"},
                        Case{&cost, "unitCostPaisa", 9'000'000'000'000'000'000, "errors.transferFile"},
                        Case{&cost, "unitCostPaisa", -1, "errors.transferFile"},
                        Case{&cost, "unitCostPaisa", kMaxAmountPaisa, "errors.transferChecksum"},
                        Case{&qty, "qtyMilli", kMaxLevelMilli + 1, "errors.transferFile"},
                        Case{&qty, "qtyMilli", kBarcodeAsQtyMilli, "errors.transferFile"},
                        Case{&qty, "qtyMilli", -1000, "errors.transferFile"},
                        Case{&qty, "qtyMilli", kMaxLevelMilli, "errors.transferChecksum"}}) {
    SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.value));
    auto shop = make_sample_shop();
    const auto path = shop->harness().root() / "transfer.json";
    std::ofstream(path, std::ios::binary)
        << std::regex_replace(text, *c.field, "\"" + std::string(c.name) + "\": " + std::to_string(c.value));
    shop->sign_in_as(1);
    const auto before = shop->snapshot();
    const Answer preview = shop->call("preview_branch_transfer", {{"path", path.string()}});
    EXPECT_EQ(preview.message_key(), c.key) << preview;
    const Answer import = shop->call("import_branch_transfer", {{"path", path.string()}, {"warehouseId", nullptr}});
    EXPECT_EQ(import.message_key(), c.key) << import;
    EXPECT_TRUE(shop->snapshot() == before) << "the database changed";
  }
}

// A spreadsheet's money (or quantity) cell beyond the limit is a bad cell of its row.
TEST(AmountDoors, AnImportedMoneyCellBeyondTheLimitIsABadCell) {
  struct Case {
    const char* command;
    const char* file;
    const char* text;
    const char* issue;  // "line column key", or "" for none
  };
  const Case cases[] = {
      {"preview_product_import", "p.csv", "code,name,retail_price\nEO-9,Engine Oil,100000000.01\n",
       "2 retail_price errors.importMoney"},
      {"preview_product_import", "p.csv", "code,name,cost_price\nEO-9,Engine Oil,\"92,233,720,368,547,758\"\n",
       "2 retail_price errors.importMoney"},
      {"preview_product_import", "p.csv", "code,name,retail_price\nEO-9,Engine Oil,100000000\n", ""},
      {"preview_customer_import", "c.csv", "name,phone,credit_limit\nAli,0300-1234567,100000000.01\n",
       "2 credit_limit errors.importMoney"},
      // An amount below zero reads; the customer form refuses it, on the name.
      {"preview_customer_import", "c.csv", "name,phone,credit_limit\nAli,0300-1234567,-5\n",
       "2 name errors.discountLimit"},
      {"preview_customer_import", "c.csv", "name,phone,credit_limit\nAli,0300-1234567,100000000\n", ""},
      // A reorder point beyond the limit of the level it watches (a scanned
      // barcode) is too large, not "no number".
      {"preview_product_import", "p.csv", "code,name,reorder_point\nEO-9,Engine Oil,8964000123456\n",
       "2 reorder_point errors.quantityTooLarge"},
      {"preview_product_import", "p.csv", "code,name,reorder_point\nEO-9,Engine Oil,1000000000000.001\n",
       "2 reorder_point errors.quantityTooLarge"},
      {"preview_product_import", "p.csv", "code,name,reorder_point\nEO-9,Engine Oil,1000000000000\n", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.command) + " " + c.text);
    auto shop = make_sample_shop();
    const auto path = shop->harness().root() / c.file;
    std::ofstream(path, std::ios::binary) << c.text;
    shop->sign_in_as(1);
    const Answer a = shop->call(c.command, {{"path", path.string()}});
    ASSERT_TRUE(a.ok()) << a;
    std::vector<std::string> issues;
    for (const auto& i : a.body["issues"])
      issues.push_back(std::to_string(i["line"].get<std::int64_t>()) + " " + i["column"].get<std::string>() + " " +
                       i["messageKey"].get<std::string>());
    EXPECT_EQ(issues, *c.issue ? std::vector<std::string>{c.issue} : std::vector<std::string>{});
  }
}

// The type itself: what the table cannot show, a literal's range is checked
// when it compiles, and a value from elsewhere only through the rule.
TEST(AmountDoors, AnAmountIsMadeOnlyInRange) {
  using Price = Amount<"errors.price">;
  using Adjustment = SignedAmount<"errors.paymentAmount">;
  static_assert(Price(kMaxAmountPaisa).value() == kMaxAmountPaisa);
  static_assert(!Price::from(-1) && !Price::from(kMaxAmountPaisa + 1) && Price::from(0));
  static_assert(Adjustment::from(-kMaxAmountPaisa) && !Adjustment::from(-kMaxAmountPaisa - 1));
  static_assert(!std::is_convertible_v<Adjustment, Price>, "a signed amount is no price");
  static_assert(std::is_convertible_v<Price, Adjustment>);
  const auto refused = Price::checked(kMaxAmountPaisa + 1);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), AppError::validation("errors.price"));
}

// The same for a quantity, which is no amount: a bill line's range, and the
// far larger one of a level and of a stock door's line.
TEST(AmountDoors, AQuantityIsMadeOnlyInRange) {
  using Count = Quantity<"errors.quantity">;
  using BillQty = SignedQuantity<"errors.quantity">;
  static_assert(wire::CheckedNumber<Count> && wire::CheckedNumber<db::units::ShopFactor>);
  static_assert(Count(kMaxQtyMilli).value() == kMaxQtyMilli);
  static_assert(!Count::from(-1) && !Count::from(kMaxQtyMilli + 1) && !Count::from(kBarcodeAsQtyMilli));
  static_assert(BillQty::from(-kMaxQtyMilli) && !BillQty::from(-kMaxQtyMilli - 1));
  static_assert(!db::units::ShopFactor::from(0) && db::units::ShopFactor().value() == 1, "no factor of zero");
  static_assert(!std::is_convertible_v<Count, Amount<"errors.quantity">>, "a quantity is no amount");
  static_assert(!std::is_convertible_v<BillQty, Count> && std::is_convertible_v<Count, BillQty>);
  // A level holds far more than one bill line; a stock door's line as much
  // as a level, and a scanned barcode is still no quantity.
  using StockLine = LevelQuantity<"errors.quantity">;
  static_assert(level_in_range(-kMaxLevelMilli) && !level_in_range(kMaxLevelMilli + 1));
  static_assert(level_in_range(kMaxQtyMilli + 1) && StockLine::from(kMaxQtyMilli + 1));
  static_assert(StockLine::from(kMaxLevelMilli) && !StockLine::from(kMaxLevelMilli + 1));
  static_assert(!StockLine::from(kBarcodeAsQtyMilli) && !StockLine::from(-1));
  static_assert(std::is_convertible_v<Count, StockLine> && !std::is_convertible_v<StockLine, Count>);
  static_assert(kMaxLevelMilli < (std::int64_t{1} << 53), "the page reads a level exactly");
  // A bill line at the limit times a price at the limit is exact in the
  // 128-bit helpers and fits 64 bits once divided; a level at its limit
  // times such a cost is exact there too, but does not fit: that row is
  // listed without its value.
  EXPECT_EQ(mul_div_half_up(kMaxQtyMilli, kMaxAmountPaisa, 1000), kMaxQtyMilli / 1000 * kMaxAmountPaisa);
  EXPECT_EQ(mul_div_half_up(kMaxLevelMilli, kMaxAmountPaisa, 1000), std::nullopt);
  EXPECT_EQ(mul_div_half_up(kMaxLevelMilli, 9'223'372, 1000), kMaxLevelMilli / 1000 * 9'223'372);
  EXPECT_EQ(Count::checked(kMaxQtyMilli + 1).error(), AppError::validation("errors.quantity"));
}

// An amount or a percentage is one value: made only where its kind's range
// holds, read from its two keys with the kind's refusal key, and written
// back to the same two keys in the record's order.
TEST(AmountDoors, AnAmountOrPercentageIsOneValueItsKindChecks) {
  using services::invoice::BillDiscount;
  using services::invoice::DiscountKind;
  static_assert(BillDiscount::from(DiscountKind::percent, 10000) && !BillDiscount::from(DiscountKind::percent, 10001));
  static_assert(!BillDiscount::from(DiscountKind::percent, -1) && BillDiscount::from(DiscountKind::amount, -1));
  static_assert(!BillDiscount::from(DiscountKind::amount, kMaxAmountPaisa + 1));
  static_assert(BillDiscount::from(DiscountKind::none, -99999), "a discount of kind none means nothing");
  static_assert(BillDiscount::refusal_key(DiscountKind::amount) == "errors.price");
  static_assert(db::coupons::CouponDiscount().value() == 1, "a value of the type is one its rule makes");

  auto refusal = [](const json& in, auto record) {
    std::string err;
    if (wire::decode(in, record, err)) return std::string("ok");
    return wire::refused_key(err).value_or("bad: " + err);
  };
  auto coupon = [](const json& kind, const json& value) {
    return json{{"code", "EID"}, {"discountKind", kind}, {"discountValue", value}, {"minBillPaisa", 0},
                {"categoryIds", json::array()}, {"isActive", true}};
  };
  const db::coupons::CouponData c{};
  EXPECT_EQ(refusal(coupon("percent", 10000), c), "ok");
  EXPECT_EQ(refusal(coupon("percent", 10001), c), "errors.couponRule");
  EXPECT_EQ(refusal(coupon("amount", 0), c), "errors.couponRule");
  EXPECT_EQ(refusal(coupon("free", 10), c), "errors.couponRule");
  EXPECT_EQ(refusal(coupon(5, 10), c), "bad: invalid type: an integer, expected string or map at discountKind");
  const Permissions p{};
  json perms = wire::to_json(p);
  perms["maxDiscountKind"] = "percent";
  perms["maxDiscountValue"] = 10001;
  EXPECT_EQ(refusal(perms, p), "errors.discountLimit");
  perms["maxDiscountKind"] = "amount";
  EXPECT_EQ(refusal(perms, p), "ok");
  // The array form takes the pair as its two values, in place.
  json as_array = json::array();
  for (const auto& [k, v] : perms.items()) as_array.push_back(v);
  Permissions read{};
  std::string err;
  ASSERT_TRUE(wire::decode(as_array, read, err)) << err;
  EXPECT_EQ(read.maxDiscount, UserDiscountLimit(DiscountLimitKind::amount, 10001));

  db::coupons::CouponData written{};
  written.discount = db::coupons::CouponDiscount(db::coupons::CouponKind::percent, 1500);
  const json out = wire::to_json(written);
  std::vector<std::string> keys;
  for (const auto& [k, v] : out.items()) keys.push_back(k);
  EXPECT_EQ(std::vector<std::string>(keys.begin(), keys.begin() + 4),
            (std::vector<std::string>{"code", "customerId", "discountKind", "discountValue"}));
  EXPECT_EQ(out["discountKind"], "percent");
  EXPECT_EQ(out["discountValue"], 1500);
  EXPECT_EQ(wire::to_json_text(written), out.dump());
}

}  // namespace
}  // namespace qalix::test
