/*
 * Builds test shops by filling input records and handing them to the repo writers, services and
 * commands that store them. Small builders make one record each, and the add functions write it
 * and answer the new id, passing on the first failure they meet. The saving shop joins these
 * pieces in two stages: its rows are written in one transaction under the database lock, then
 * stock comes in through the stock-in command once that lock is released. The finder reads the
 * same shop back by username, phone numbers, product names and warehouse name, so builder and
 * finder share the constants that hold them.
 */
#include "shop/shop_builder.h"

#include <argon2.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <random>

#include "commands/purchases.h"
#include "core/phone.h"
#include "core/ulid.h"
#include "db/repo/backup_settings.h"
#include "db/repo/lookups.h"
#include "db/repo/settings.h"
#include "db/repo/settings_invoice.h"
#include "db/repo/users.h"
#include "services/backup.h"
#include "services/customers.h"
#include "services/modules.h"
#include "services/shop_settings.h"

namespace qalix::test {

// ---- the shop ----

commands::setup::SetupInput car_wash_setup_input(bool starting_data) {
  commands::setup::SetupInput in;
  in.shop.shopName = "Bench Wash";
  in.industry = "car_wash";
  in.modules = {"vehicles", "services", "wash_packages", "loyalty"};
  in.adminName = "Owner";
  in.adminUsername = "owner";
  in.adminAuthKind = AuthKind::pin;
  in.adminSecret = "1234";
  in.invoice.invoicePrefix = "INV";
  in.startingData = starting_data;
  // The values are matched to the members of RegionalSettings by position, so a member added or
  // moved there must be followed here. The inner list holds the cash denominations.
  in.region = db::settings::RegionalSettings{"PK",  "PKR", "Rs",   false, true,  0,    "indian", "DD-MM-YYYY",
                                             "Asia/Karachi", "GST", "Sales Tax Invoice", "NTN", "STRN", "CNIC",
                                             {5000, 1000, 100}};
  return in;
}

Result<commands::setup::SetupResult> set_up_shop(AppState& state, const commands::setup::SetupInput& input) {
  return commands::setup::complete_setup(state, input);
}

// ---- modules ----

Status switch_module(db::Connection& conn, std::string_view name, bool on, std::string_view at) {
  return db::settings::write_module_switch(conn, name, on, at, std::nullopt);
}

Status switch_modules(db::Connection& conn, const std::vector<std::string>& names, bool on, std::string_view at) {
  // Stops at the first failing name. The switches before it are already written by then, and only
  // a rollback of the caller's transaction takes them back. An empty list succeeds and writes
  // nothing.
  for (const auto& n : names) QX_CHECK(switch_module(conn, n, on, at));
  return {};
}

// ---- users ----

Result<std::string> fast_secret_hash(std::string_view secret) {
  // A fresh random salt on each call means the same secret gives a different string every time, so
  // tests can't compare hashes for equality.
  std::array<unsigned char, 16> salt{};
  random_bytes(salt.data(), salt.size());
  char out[256];
  // One pass, 64 KiB of memory, one lane and a 32-byte hash. The encoded text holds these costs,
  // the salt and the hash, and comes to roughly a hundred characters, so it fits in the 256-byte
  // buffer with its closing null.
  const int rc = argon2id_hash_encoded(1, 64, 1, secret.data(), secret.size(), salt.data(), salt.size(), 32, out,
                                       sizeof out);
  if (rc != ARGON2_OK) return AppError::internal(std::string("argon2: ") + argon2_error_message(rc));
  return std::string(out);
}

// Written out by hand and not read from the table, so a change to the column defaults in the
// schema must be repeated here. Flags not set below keep the values Permissions starts with.
Permissions column_default_permissions() {
  Permissions p;
  p.canEditInvoice = true;
  p.canSeeExpenses = true;
  return p;
}

Result<std::int64_t> add_user(db::Connection& conn, const NewUser& user) {
  // A ready-made hash wins and `secret` is then ignored. Otherwise the secret is hashed before any
  // row is written, so a hashing failure leaves nothing behind.
  const std::string hash = user.secret_hash ? *user.secret_hash : QX_TRY(fast_secret_hash(user.secret));
  const std::int64_t id = QX_TRY(db::users::insert_user(
      conn, db::users::NewUserRow{new_ulid(), user.name, user.username, user.role, user.auth_kind, hash, user.at,
                                  std::nullopt}));
  if (user.permissions) QX_CHECK(db::users::save_user_permissions(conn, id, *user.permissions, user.at));
  // The inserted row carries no active flag, so an inactive user is added first and switched off
  // by an update, which gets the same name and role again to leave them unchanged.
  if (!user.active) QX_CHECK(db::users::update_user_row(conn, id, user.name, user.role, false, user.at, id));
  return id;
}

// Copies the fields from `user` without reading the database, so `id` must be the one add_user
// answered for that same record.
UserPublic user_public(std::int64_t id, const NewUser& user) {
  return UserPublic{id, user.name, user.username, user.role, user.auth_kind};
}

// ---- warehouses ----

Result<std::int64_t> add_warehouse(db::Connection& conn, std::string_view name, bool active, std::string_view at) {
  const std::int64_t id = QX_TRY(db::lookups::insert_warehouse(conn, name, at));
  // As with users, the insert takes no active flag. The update writes the name as well, so it is
  // passed again unchanged.
  if (!active) QX_CHECK(db::lookups::update_warehouse(conn, id, name, false, at));
  return id;
}

// ---- categories ----

db::categories::CategoryInput category(std::string name, std::optional<std::int64_t> parent_id) {
  db::categories::CategoryInput in;
  in.parentId = parent_id;
  in.name = std::move(name);
  return in;
}

Result<std::int64_t> add_category(db::Connection& conn, const db::categories::CategoryInput& input,
                                  std::string_view at) {
  return db::categories::insert_category(conn, input, at, std::nullopt);
}

// ---- products ----

db::products::ProductData stock_product(std::string name, std::string code, std::string barcode,
                                       std::int64_t retail_paisa, std::int64_t cost_paisa) {
  db::products::ProductData d;
  d.kind = db::products::ProductKind::stock;
  d.name = std::move(name);
  d.code = std::move(code);
  d.barcode = std::move(barcode);
  // As a stored product: the builder makes shops with figures no form would take.
  d.retailPricePaisa = decltype(d.retailPricePaisa)::from_stored(TestRows::key(), retail_paisa);
  d.costPaisa = decltype(d.costPaisa)::from_stored(TestRows::key(), cost_paisa);
  return d;
}

Result<std::int64_t> unit_id(db::Connection& conn, std::string_view code) {
  auto id = QX_TRY(db::products::find_unit_id_by_code(conn, code));
  // A failed query has already been passed on by the line above. Here the query worked but found
  // no unit, which becomes NotFound so that callers get a plain id.
  if (!id) return AppError(ErrorKind::NotFound);
  return *id;
}

Result<ProductIds> add_product(db::Connection& conn, const db::products::ProductData& data,
                               std::int64_t user_id, std::string_view at) {
  // The module flags come from what the data holds, not from the shop's switches. Fitments alone,
  // without a part number, are enough to turn part_numbers on.
  db::products::ProductModules modules;
  modules.tyre_specs = data.tyre.has_value();
  modules.part_numbers = !data.partNumbers.empty() || !data.fitments.empty();
  modules.wash_packages = !data.packagePrices.empty();
  const auto ids = QX_TRY(db::products::insert_product(conn, data, modules, at, user_id));
  return ProductIds{ids.first, ids.second};
}

Result<std::vector<GeneratedProduct>> add_generated_products(db::Connection& conn, int n, unsigned seed,
                                                            std::int64_t user_id) {
  static const std::vector<std::string> brands = {"Shell",  "Total",  "Castrol", "Mobil",  "Denso", "Bosch",
                                                  "Sakura", "Guard",  "Toyota",  "Honda",  "Suzuki", "Atlas",
                                                  "Exide",  "Osaka",  "Phoenix", "Yokohama", "Dunlop", "Zic"};
  static const std::vector<std::string> items = {
      "Oil Filter",  "Air Filter",    "Fuel Filter", "Cabin Filter", "Engine Oil",  "Gear Oil",   "Brake Pad",
      "Brake Shoe",  "Spark Plug",    "Wiper Blade", "Battery",      "Coolant",     "Brake Fluid", "Fan Belt",
      "Timing Belt", "Clutch Plate",  "Head Lamp",   "Tail Lamp",    "Horn",        "Radiator Cap", "Shock Absorber",
      "Tyre",        "Tube",          "Grease",      "ATF",          "Bulb",        "Fuse",        "Mirror"};
  static const std::vector<std::string> sizes = {"1L", "4L", "500ml", "Small", "Large", "Front", "Rear",
                                                 "12V", "Std", "XL",  "2T",    "4T"};
  static const std::vector<std::string> models = {"Corolla", "Civic", "Mehran", "Cultus", "City", "Alto",
                                                  "Vitz",    "Hilux", "Wagon R", "Swift", "CD70", "YBR"};
  // The generator's number sequence for a seed is fixed by the C++ standard. The picks index into
  // the lists above, so adding, removing or reordering an entry changes the products a seed gives.
  std::mt19937 rng(seed);
  auto pick = [&](const std::vector<std::string>& v) { return v[rng() % v.size()]; };

  std::vector<GeneratedProduct> out;
  // `n` must not be negative, as the cast would turn it into a huge size. Zero gives an empty
  // list.
  out.reserve(static_cast<std::size_t>(n));
  return in_setup_tx(conn, [&](db::Connection& c) -> Result<std::vector<GeneratedProduct>> {
    for (int i = 0; i < n; ++i) {
      GeneratedProduct p;
      // Names can repeat, since each part is drawn independently. Code and barcode are the unique
      // parts because both are built from `i`.
      p.name = pick(brands) + " " + pick(items) + " " + pick(models) + " " + pick(sizes);
      char code[32];
      std::snprintf(code, sizeof code, "%c%c-%05d", static_cast<char>('A' + rng() % 26),
                    static_cast<char>('A' + rng() % 26), i);
      p.code = code;
      char barcode[32];
      // The prefix 896 and ten padded digits make 13. For i = 3 the number is 1000000 + 21, giving
      // 8960001000021.
      std::snprintf(barcode, sizeof barcode, "896%010d", 1000000 + i * 7);
      p.barcode = barcode;
      // Retail prices climb by 10 paisa from 10000 to 14990 and start again at i = 500, so they
      // stay above the cost of 8000.
      const auto ids = QX_TRY(add_product(c, stock_product(p.name, p.code, p.barcode, 10000 + (i % 500) * 10, 8000),
                                          user_id));
      p.id = ids.product_id;
      out.push_back(std::move(p));
    }
    // `out` belongs to the enclosing function and is only captured by reference, so a plain return
    // would copy the whole list. The explicit move avoids that.
    return std::move(out);
  });
}

// ---- customers ----

db::customers::CustomerData individual(std::string name, std::string phone) {
  db::customers::CustomerData d;
  d.kind = db::customers::CustomerKind::individual;
  d.name = std::move(name);
  d.phone = std::move(phone);
  return d;
}

Result<std::int64_t> add_customer(db::Connection& conn, const UserPublic& user,
                                  const db::customers::CustomerData& data, std::string_view at) {
  const auto saved = QX_TRY(services::customers::save_customer(conn, user, std::nullopt, data, at));
  return saved.id;
}

// ---- the saving shop ----

namespace {

// These names and numbers are the keys find_saving_shop searches by. After a change here it no
// longer finds shops built with the old values.
constexpr const char* kSavingProducts[] = {"P1", "P2", "P3"};
constexpr const char* kSavingCustomers[] = {"03001110001", "03001110002"};
constexpr const char* kBatchProduct = "PB";
constexpr const char* kSerialProduct = "PS";
constexpr const char* kSecondWarehouse = "Back store";

// A stock-in line of the tracked products: a batch with its dates, or
// serial numbers "<prefix>-1" .. "<prefix>-<n>".
services::purchasing::PoLineInput batch_line(std::int64_t variant, std::string batch_no, std::int64_t units,
                                             std::string expiry) {
  services::purchasing::PoLineInput l;
  l.variantId = variant;
  // Units become milli-units: 10 units are 10000. qty_of stops the program if the result is
  // outside the field's range.
  l.qtyMilli = qty_of(units * 1000);
  l.pricePaisa = 300;
  l.batchNo = std::move(batch_no);
  l.expiryDate = std::move(expiry);
  return l;
}

services::purchasing::PoLineInput serial_line(std::int64_t variant, const std::string& prefix, int n) {
  services::purchasing::PoLineInput l;
  l.variantId = variant;
  l.qtyMilli = qty_of(n * 1000);
  l.pricePaisa = 5000;
  std::vector<std::string> serials;
  // Makes exactly as many serials as the line has units: prefix "SN-A" with n = 8 gives SN-A-1 to
  // SN-A-8 for a quantity of 8000 milli-units.
  for (int i = 1; i <= n; ++i) serials.push_back(prefix + "-" + std::to_string(i));
  l.serials = serials;
  return l;
}

// Stocks both warehouses: every product, two batches and serials in the
// first, one batch and serials in the second.
Status stock_saving_shop(AppState& state, const SavingShop& shop) {
  // The session must be set before the stock-in calls, which run as this user. The name, username,
  // role and sign-in kind repeat those build_saving_shop_rows gives the admin and must stay the
  // same.
  state.session.set(Session{UserPublic{shop.admin_id, "Admin", "admin", Role::admin, AuthKind::pin}, state.now()});
  services::purchasing::PoInput first;
  for (const auto v : shop.variant_ids) {
    services::purchasing::PoLineInput l;
    l.variantId = v;
    l.qtyMilli = 20000;
    l.pricePaisa = 100;
    first.lines.push_back(l);
  }
  first.lines.push_back(batch_line(shop.batch_variant_id, "B-1", 10, "2030-01-31"));
  first.lines.push_back(batch_line(shop.batch_variant_id, "B-2", 10, "2031-06-30"));
  first.lines.push_back(serial_line(shop.serial_variant_id, "SN-A", 8));
  QX_CHECK(commands::purchases::stock_in(state, first, {}));
  // The warehouse is set on the whole input and not on a line, so the second warehouse needs its
  // own stock-in. The first input leaves warehouseId unset.
  services::purchasing::PoInput second;
  second.warehouseId = shop.second_warehouse_id;
  second.lines.push_back(batch_line(shop.batch_variant_id, "B-3", 6, "2032-03-31"));
  second.lines.push_back(serial_line(shop.serial_variant_id, "SN-B", 4));
  QX_CHECK(commands::purchases::stock_in(state, second, {}));
  return {};
}

Result<SavingShop> build_saving_shop_rows(AppState& state) {
  // The lock is held until this function returns, so build_saving_shop reaches the stock-in step
  // with it released.
  auto db = state.db.lock();
  // QX_TRY and QX_CHECK inside the lambda return from the lambda, so in_setup_tx sees the failure
  // and rolls back all the rows together.
  return in_setup_tx(db.conn(), [&](db::Connection& c) -> Result<SavingShop> {
    SavingShop shop;
    const NewUser admin{"Admin", "admin", Role::admin};
    shop.admin_id = QX_TRY(add_user(c, admin));
    const UserPublic who = user_public(shop.admin_id, admin);
    QX_CHECK(switch_module(c, "credit", true));
    QX_CHECK(switch_module(c, "exchanges", true));
    // Job cards, the vehicles they are written for and the service lines
    // of their bills.
    QX_CHECK(switch_module(c, "vehicles", true));
    QX_CHECK(switch_module(c, "services", true));
    QX_CHECK(switch_module(c, "job_cards", true));
    // Read first and saved whole, so the invoice settings not named here keep their values.
    auto invoice = QX_TRY(db::settings::read_invoice_settings(c));
    invoice.sellZeroStock = true;
    invoice.roundToRupee = false;
    QX_TRY(services::shop_settings::save_invoice_settings(c, who, invoice, kSetupAt));
    // Read only to hand the current folder back unchanged while automatic backups are switched
    // off.
    const auto backups = QX_TRY(db::backup_settings::read_backup_settings(c));
    QX_CHECK(services::backup::save_backup_settings(c, who, false, backups.backup_folder, kSetupAt));
    for (const char* number : kSavingCustomers) {
      // Index 10 is the last of the 11 digits, so 03001110001 becomes "A" and 03001110002 becomes
      // "B".
      auto data = individual(number[10] == '1' ? "A" : "B", number);
      // Stored as is: a limit beyond what the form takes, so no sale is ever stopped by it.
      data.creditLimitPaisa = decltype(data.creditLimitPaisa)::value_type::from_stored(TestRows::key(), 1000000000000);
      shop.customer_ids.push_back(QX_TRY(add_customer(c, who, data)));
    }
    std::int64_t price = 1000;
    for (const char* code : kSavingProducts) {
      // The code doubles as the name, which is what find_saving_shop looks products up by. Retail
      // prices come out as 1000, 2000 and 3000 paisa, each with a cost of 100.
      shop.variant_ids.push_back(QX_TRY(add_product(c, stock_product(code, code, "", price, 100), shop.admin_id))
                                     .variant_id);
      price += 1000;
    }
    QX_CHECK(switch_modules(c, {"batches_expiry", "serials", "purchase_orders", "warehouses"}, true));
    auto batched = stock_product(kBatchProduct, kBatchProduct, "", 2500, 300);
    batched.hasBatches = true;
    shop.batch_variant_id = QX_TRY(add_product(c, batched, shop.admin_id)).variant_id;
    auto serialised = stock_product(kSerialProduct, kSerialProduct, "", 9000, 5000);
    serialised.isSerialized = true;
    shop.serial_variant_id = QX_TRY(add_product(c, serialised, shop.admin_id)).variant_id;
    shop.default_warehouse_id = QX_TRY(db::lookups::get_default_warehouse_id(c));
    shop.second_warehouse_id = QX_TRY(add_warehouse(c, kSecondWarehouse));
    return shop;
  });
}

}  // namespace

Result<SavingShop> build_saving_shop(AppState& state) {
  auto made = build_saving_shop_rows(state);
  if (!made.ok()) return made;
  // The rows are committed by now. If stocking fails the error is answered, but the users,
  // products and other rows stay in the database.
  QX_CHECK(stock_saving_shop(state, *made));
  return made;
}

Result<std::int64_t> first_user_id(db::Connection& conn) {
  const auto users = QX_TRY(db::users::list_user_admin_rows(conn));
  if (users.empty()) return AppError(ErrorKind::NotFound);
  // Scans for the minimum so that the answer doesn't depend on the order of the list. The empty
  // check above must come first, as front() needs an element.
  std::int64_t id = users.front().id;
  for (const auto& u : users) id = std::min(id, u.id);
  return id;
}

Result<SavingShop> find_saving_shop(db::Connection& conn) {
  SavingShop shop;
  const bool pk = QX_TRY(db::settings::is_pk_shop(conn));
  const auto admin = QX_TRY(db::users::find_user_id_by_username(conn, "admin"));
  if (!admin) return AppError(ErrorKind::NotFound);
  shop.admin_id = *admin;
  for (const char* number : kSavingCustomers) {
    // The key depends on whether the shop is Pakistani, so the shop's own setting is used to
    // normalise the number before the search.
    const auto key = phone::normalize_phone(number, pk).key;
    const auto rows = QX_TRY(db::customers::customers_with_phone_key(conn, key, std::nullopt));
    // Exactly one customer must match. None or several both answer NotFound, as the ids would
    // otherwise no longer line up with kSavingCustomers by position.
    if (rows.size() != 1) return AppError(ErrorKind::NotFound);
    shop.customer_ids.push_back(rows.front().id);
  }
  for (const char* code : kSavingProducts) {
    const auto id = QX_TRY(db::products::find_product_by_name(conn, code));
    if (!id) return AppError(ErrorKind::NotFound);
    shop.variant_ids.push_back(QX_TRY(db::products::load_product_detail(conn, *id)).variantId);
  }
  // Each name is paired with a pointer to the field it fills, so one loop body sets both the batch
  // and the serial variant id.
  for (auto [name, variant] : {std::pair{kBatchProduct, &shop.batch_variant_id},
                               std::pair{kSerialProduct, &shop.serial_variant_id}}) {
    const auto id = QX_TRY(db::products::find_product_by_name(conn, name));
    if (!id) return AppError(ErrorKind::NotFound);
    *variant = QX_TRY(db::products::load_product_detail(conn, *id)).variantId;
  }
  shop.default_warehouse_id = QX_TRY(db::lookups::get_default_warehouse_id(conn));
  for (const auto& w : QX_TRY(db::lookups::load_warehouses(conn)))
    if (w.name == kSecondWarehouse) shop.second_warehouse_id = w.id;
  // Zero is the starting value of the field and means that no warehouse had the name.
  if (shop.second_warehouse_id == 0) return AppError(ErrorKind::NotFound);
  return shop;
}

}  // namespace qalix::test
