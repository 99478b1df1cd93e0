// One way to build a shop for the tests, the save driver and the benchmarks.
// The shop itself comes from first-run set-up (the command the wizard
// calls); its modules, users, warehouses, categories, products and customers
// come through the writers the program uses for those rows: the module
// switch of business_modules, the user and permission writers, the warehouse
// and category writers, the product writer (product, default variant and
// child rows) and the customer service.
//
// Set-up rows are not a person's work: users, modules, warehouses,
// categories and products carry no audit entry of their own (their writers
// are called below the services that add one), so what a test counts in the
// audit log is what the test did. Customers go through their service and log
// their creation as a save does.
//
// No test framework here: every step answers its failure and the caller
// decides (a test fails, a driver or a benchmark stops). Each writer runs
// inside the caller's write transaction unless it says otherwise;
// `in_setup_tx` opens one with the tests' set-up key (test::TestTx).
#pragma once

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "commands/setup.h"
#include "core/amount.h"
#include "core/error.h"
#include "core/quantity.h"
#include "core/session.h"
#include "core/state.h"
#include "db/connection.h"
#include "db/repo/categories.h"
#include "db/repo/customers/customers.h"
#include "db/repo/products/products.h"
#include "test_tx.h"

namespace qalix::test {

// A test's own figure taken as a checked amount of whatever field it is
// given to; one out of range is the test's mistake and stops the program.
struct TestAmount {
  std::int64_t paisa = 0;
  template <MessageKey Key, std::int64_t Least, std::int64_t Most>
  operator CheckedAmount<Key, Least, Most>() const {
    const auto a = CheckedAmount<Key, Least, Most>::from(paisa);
    if (!a) std::abort();
    return *a;
  }
};
inline TestAmount amount_of(std::int64_t paisa) { return {paisa}; }

// The same for a quantity (milli-units).
struct TestQuantity {
  std::int64_t milli = 0;
  template <MessageKey Key, std::int64_t Least, std::int64_t Most>
  operator CheckedQuantity<Key, Least, Most>() const {
    const auto q = CheckedQuantity<Key, Least, Most>::from(milli);
    if (!q) std::abort();
    return *q;
  }
};
inline TestQuantity qty_of(std::int64_t milli) { return {milli}; }

// A figure put into a record only to be sent, as it is, to a command whose
// reading refuses it when it is out of range (the record's JSON carries the
// plain number).
struct SentAmount {
  std::int64_t paisa = 0;
  template <MessageKey Key, std::int64_t Least, std::int64_t Most>
  operator CheckedAmount<Key, Least, Most>() const {
    return CheckedAmount<Key, Least, Most>::from_stored(TestRows::key(), paisa);
  }
  template <MessageKey Key, std::int64_t Least, std::int64_t Most>
  operator CheckedQuantity<Key, Least, Most>() const {
    return CheckedQuantity<Key, Least, Most>::from_stored(TestRows::key(), paisa);
  }
};
inline SentAmount sent_as_is(std::int64_t paisa) { return {paisa}; }

// The time stamp of set-up rows that do not name one.
inline constexpr std::string_view kSetupAt = "2026-01-01T00:00:00.000Z";

// Runs `work(conn)` in one write transaction and commits when it succeeds;
// a failure rolls everything back and is answered.
template <class F>
auto in_setup_tx(db::Connection& conn, F&& work) -> decltype(work(conn)) {
  auto tx = QX_TRY(WriteTx::begin(conn, TestTx::key()));
  auto r = work(conn);
  if (r.ok()) QX_CHECK(tx.commit());
  return r;
}

// ---- the shop ----

// A Pakistani car wash with the PIN admin "owner" / "1234", with or without
// the trade's starting data.
commands::setup::SetupInput car_wash_setup_input(bool starting_data);

// First-run set-up through its command, as the wizard finishes it.
Result<commands::setup::SetupResult> set_up_shop(AppState& state, const commands::setup::SetupInput& input);

// ---- modules ----

// Switches the module stored under `name` on or off, that one only (no
// requirement is followed: a test switches exactly what it names).
Status switch_module(db::Connection& conn, std::string_view name, bool on, std::string_view at = kSetupAt);
Status switch_modules(db::Connection& conn, const std::vector<std::string>& names, bool on,
                      std::string_view at = kSetupAt);

// ---- users ----

// An Argon2id hash of `secret` with the smallest costs, so set-up stays fast;
// the verifier reads the costs from the string.
Result<std::string> fast_secret_hash(std::string_view secret);

// The permissions the table gives a row written with its column defaults.
Permissions column_default_permissions();

struct NewUser {
  std::string name;
  std::string username;
  Role role = Role::cashier;
  AuthKind auth_kind = AuthKind::pin;
  std::string secret = "1234";
  bool active = true;
  // The permission row; none keeps the role's defaults, which the user
  // writer gives every new user.
  std::optional<Permissions> permissions;
  std::string at = std::string(kSetupAt);
  // A hash made elsewhere (at the production costs, say); none hashes
  // `secret` with fast_secret_hash.
  std::optional<std::string> secret_hash;
};

// Adds the user with its permission row; answers the id.
Result<std::int64_t> add_user(db::Connection& conn, const NewUser& user);

// The lowest user id (NotFound without users).
Result<std::int64_t> first_user_id(db::Connection& conn);

// The user as a sign-in leaves it in the session slot.
UserPublic user_public(std::int64_t id, const NewUser& user);

// ---- warehouses ----

// A non-default warehouse, active unless told, by the warehouse writer; gives its id.
Result<std::int64_t> add_warehouse(db::Connection& conn, std::string_view name, bool active = true,
                                   std::string_view at = kSetupAt);

// ---- categories ----

// A category with every other field as the category form starts it.
db::categories::CategoryInput category(std::string name, std::optional<std::int64_t> parent_id = std::nullopt);

// Writes the category by the category writer (made by the system); gives its id.
Result<std::int64_t> add_category(db::Connection& conn, const db::categories::CategoryInput& input,
                                  std::string_view at = kSetupAt);

// ---- products ----

struct ProductIds {
  std::int64_t product_id = 0;
  std::int64_t variant_id = 0;
};

// A stock product with every other field as the product form starts it.
db::products::ProductData stock_product(std::string name, std::string code = "", std::string barcode = "",
                                       std::int64_t retail_paisa = 0, std::int64_t cost_paisa = 0);

// The id of the unit with that code (NotFound without one).
Result<std::int64_t> unit_id(db::Connection& conn, std::string_view code);

// Writes the product, its default variant and its child rows as the product
// writer does; rows of tyre, part-number and wash-package modules are written
// when the data holds them. `user_id` (an existing user) stamps created_by.
Result<ProductIds> add_product(db::Connection& conn, const db::products::ProductData& data, std::int64_t user_id,
                               std::string_view at = kSetupAt);

struct GeneratedProduct {
  std::int64_t id = 0;
  std::string name;
  std::string code;
  std::string barcode;
};

// `n` stock products with realistic names, item codes and 13-digit barcodes,
// deterministic for a seed, written by the product writer in one write
// transaction of their own (the caller holds none).
Result<std::vector<GeneratedProduct>> add_generated_products(db::Connection& conn, int n, unsigned seed,
                                                            std::int64_t user_id);

// ---- customers ----

// An individual with every other field empty.
db::customers::CustomerData individual(std::string name, std::string phone = "");

// Saves a new customer through the customer service, signed by `user`;
// answers the id.
Result<std::int64_t> add_customer(db::Connection& conn, const UserPublic& user,
                                  const db::customers::CustomerData& data, std::string_view at = kSetupAt);

// ---- the saving shop ----

// The shop the bill-saving driver works in: the credit, exchange, vehicle,
// service and job-card modules on, stock
// that may go below zero, no automatic backups, plain rupee figures, an
// admin "admin", two customers with a large credit limit and three products.
// Also on: batches, serial numbers, purchase orders and warehouses, with a
// second warehouse, a product sold by batch and one sold by serial number,
// stocked in both warehouses (batches and serials included) by stock-in.
struct SavingShop {
  std::int64_t admin_id = 0;
  std::vector<std::int64_t> customer_ids;
  std::vector<std::int64_t> variant_ids;
  std::int64_t batch_variant_id = 0;
  std::int64_t serial_variant_id = 0;
  std::int64_t default_warehouse_id = 0;
  std::int64_t second_warehouse_id = 0;
};

// Builds it in the started, empty data directory of `state`; the stock
// comes through the stock-in command, signed in as the admin (the session
// is left signed in).
Result<SavingShop> build_saving_shop(AppState& state);

// Finds it again in a data directory build_saving_shop made.
Result<SavingShop> find_saving_shop(db::Connection& conn);

}  // namespace qalix::test
