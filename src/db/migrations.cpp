/*
 * Brings a database's schema up to date from SQL scripts embedded in the program, in two stages
 * with different bookkeeping. Migrations are counted: the number stored in the database says which
 * scripts are still to run, and those run as one transaction. Speed scripts are not counted: each
 * is judged by whether its marker object exists and commits alone. Both lists are built once, on
 * first use, and both stages report failures as migration errors.
 */
#include "db/migrations.h"

#include <algorithm>
#include <string>

#include "core/embedded.h"
#include "core/log.h"

namespace qalix::db {
namespace {
constexpr const char* kTarget = "zuq_lib::db::migrations";
}

// A script's place in this list is its version: the one at index k takes a database from version k
// to k + 1.
const std::vector<std::string_view>& schema_migrations() {
  static const std::vector<std::string_view> scripts = [] {
    std::vector<const EmbeddedFile*> found;
    // The table of embedded files ends at an entry whose name is null.
    for (const EmbeddedFile* f = schema_files::files(); f->name; ++f) {
      std::string_view name(f->name);
      if (name.starts_with("migrations/") && name.ends_with(".sql")) found.push_back(f);
    }
    // Names compare as text, so their numbers need equal width: "10" would sort before "9" but
    // after "09".
    std::sort(found.begin(), found.end(),
              [](const EmbeddedFile* a, const EmbeddedFile* b) { return std::string_view(a->name) < b->name; });
    // The views stay in a static list, so the texts they point to must live as long as the
    // program.
    std::vector<std::string_view> out;
    for (const auto* f : found) out.push_back(f->text());
    return out;
  }();
  return scripts;
}

const std::vector<SpeedScript>& speed_scripts() {
  // Script file (under schema/) and the object it creates first.
  static constexpr std::pair<std::string_view, std::string_view> kScripts[] = {
      {"speed/invoice_list.sql", "invoice_days"},
      {"speed/membership_usage.sql", "idx_membership_usage_item"},
      {"speed/job_board.sql", "idx_job_cards_updated"},
      {"speed/customer_accounts.sql", "idx_returns_customer"},
      {"speed/reports.sql", "idx_po_received"},
      {"speed/stock_list.sql", "idx_products_name_nocase"},
      {"speed/customer_search.sql", "customers_phone_fts"},
      {"speed/loyalty_balance.sql", "loyalty_balances"},
      {"speed/coupon_uses.sql", "coupon_uses"},
      {"speed/due_list.sql", "idx_reminder_kind_due"},
      {"speed/supplier_ledger.sql", "idx_po_items_value"},
      {"speed/invoice_search.sql", "idx_invoices_vehicle_seq"},
      {"speed/product_search.sql", "product_digit_runs"},
      {"speed/reminder_lines.sql", "idx_invoice_items_reminder_lines"},
      {"speed/customer_bill_credit.sql", "invoice_store_credit"},
      {"speed/reminder_inputs.sql", "reminder_inputs"},
      {"speed/bill_children.sql", "idx_commissions_item"},
      {"speed/unit_claims.sql", "unit_claims_ended"},
  };
  // The outer loop walks kScripts, so scripts run in the order listed there, whatever the order of
  // the embedded files.
  static const std::vector<SpeedScript> scripts = [] {
    std::vector<SpeedScript> out;
    for (const auto& [file, marker] : kScripts)
      for (const EmbeddedFile* f = schema_files::files(); f->name; ++f)
        if (std::string_view(f->name) == file) out.push_back({marker, f->text()});
    return out;
  }();
  return scripts;
}

// Scripts committed before a failure stay in place; the next call finds their markers and carries
// on from the one that failed.
Status add_speed_objects(Connection& conn) {
  for (const auto& script : speed_scripts()) {
    // The lookup is by name alone, so a marker may be an index, a table or a trigger.
    auto present = conn.query_int("SELECT count(*) FROM sqlite_master WHERE name = ?", script.marker);
    if (!present) return AppError::migration(present.error().detail());
    if (present->value_or(0) > 0) continue;
    log::debug(kTarget, "adding speed objects: " + std::string(script.marker));
    // IMMEDIATE takes the write lock at once, before the script does any work. The script must not
    // begin a transaction itself, since SQLite refuses nested ones.
    if (auto r = conn.exec("BEGIN IMMEDIATE"); !r) return AppError::migration(r.error().detail());
    if (auto r = conn.exec(script.text); !r) {
      (void)conn.exec("ROLLBACK");
      return AppError::migration("error executing speed script for `" + std::string(script.marker) +
                                 "`: " + r.error().detail());
    }
    // A COMMIT that fails, for instance on a busy database, can leave the transaction open; the
    // rollback ends it so the connection can be used again.
    if (auto r = conn.exec("COMMIT"); !r) {
      (void)conn.exec("ROLLBACK");
      return AppError::migration("error executing query `COMMIT`: " + r.error().detail());
    }
  }
  return {};
}

Status migrate_schema(Connection& conn) {
  // An up-to-date schema also returns success here, so missing speed objects are added even when
  // no migration was due.
  QX_CHECK(migrate_schema(conn, schema_migrations()));
  return add_speed_objects(conn);
}

Status migrate_schema(Connection& conn, const std::vector<std::string_view>& scripts) {
  const int target = static_cast<int>(scripts.size());
  log::debug(kTarget, "some migrations defined (version: " + std::to_string(target) + "), try to migrate");
  // SQLite starts a new database at user_version 0, so every script runs on it.
  auto version = conn.query_int("PRAGMA user_version");
  if (!version) return AppError::migration(version.error().detail());
  const std::int64_t current = version->value_or(0);
  // Without this check a negative value would turn into a huge index below: the loop would run
  // nothing, yet the counter would still be set to the target.
  if (current < 0) return AppError::migration("invalid version received: " + std::to_string(current));
  if (current == target) {
    log::debug(kTarget, "no migration to run, db already up to date");
    return {};
  }
  if (current > target)
    return AppError::migration(
        "migration definition error: Attempt to migrate a database with a migration number that is too high");

  log::debug(kTarget, "some migrations to run, target: " + std::to_string(target) +
                          ", current: " + std::to_string(current));
  log::debug(kTarget, "start migration transaction");
  if (auto r = conn.exec("BEGIN DEFERRED"); !r) return AppError::migration(r.error().detail());
  auto fail = [&](std::string msg) -> Status {
    (void)conn.exec("ROLLBACK");
    return AppError::migration(std::move(msg));
  };
  // Every pending script and the new counter form one transaction: all of
  // them take effect or none. The counter is written once, after the last.
  for (std::size_t k = static_cast<std::size_t>(current); k < scripts.size(); ++k) {
    // The stored version is also the index of the first pending script: with 9 scripts and version
    // 7, k takes the values 7 and 8, and the counter then becomes 9.
    log::debug(kTarget, "Running: " + std::string(scripts[k]));
    if (auto r = conn.exec(scripts[k]); !r)
      return fail("error executing query `" + std::string(scripts[k]) + "`: " + r.error().detail());
  }
  const std::string set_version = "PRAGMA user_version = " + std::to_string(target);
  log::debug(kTarget, "set user version to: " + std::to_string(target));
  if (auto r = conn.exec(set_version); !r)
    return fail("error executing query `" + set_version + "`: " + r.error().detail());
  if (auto r = conn.exec("COMMIT"); !r) return fail("error executing query `COMMIT`: " + r.error().detail());
  log::debug(kTarget, "committed migration transaction");
  log::info(kTarget, "Database migrated to version " + std::to_string(target));
  return {};
}

}  // namespace qalix::db
