#include "app/startup.h"

#include <malloc.h>
#include <cstdlib>

#include "core/export_target.h"
#include "core/log.h"
#include "core/scratch.h"
#include "core/ulid.h"
#include "db/migrations.h"
#include "db/repo/maintenance.h"
#include "db/repo/settings.h"
#include "services/auto_backup.h"
#include "services/clock_guard.h"
#include "services/restore.h"
#include "services/day_jobs.h"
#include "services/support.h"
#include "services/transfers.h"

namespace qalix::app {
namespace {

// The heap keeps up to 64 MiB of freed memory instead of handing it back to
// the system after each command: SQLite allocates and frees page caches for
// its temporary tables and sorts in every statement, and giving that memory
// back and faulting it in again cost a product search or a save more than
// the work itself. Allocations under 32 MiB come from the heap, so they are
// reused too.
void keep_freed_memory() {
  static const bool set = [] {
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 64 << 20);
    return true;
  }();
  (void)set;
}

constexpr const char* kStartupLog = "zuq_lib";
}

std::optional<Dirs> resolve_dirs() {
  std::filesystem::path base;
  if (const char* x = std::getenv("XDG_DATA_HOME"); x && *x && std::filesystem::path(x).is_absolute()) {
    base = x;
  } else if (const char* h = std::getenv("HOME"); h && *h) {
    base = std::filesystem::path(h) / ".local" / "share";
  } else {
    return std::nullopt;
  }
  Dirs d;
  d.data = base / kAppIdentifier;
  d.logs = d.data / "logs";
  return d;
}

std::string open_failure_message(const std::filesystem::path& db_path) {
  return "The shop database could not be opened.\n\nYour data has not been deleted. Please contact support and send "
         "the log file.\n\nDatabase: " +
         db_path.string();
}

Status ensure_identity_keys(db::Connection& conn) {
  for (const char* key : {"shop_id", "device_id", "receipt_secret"}) {
    auto have = QX_TRY(db::settings::get_app_meta(conn, key));
    if (have) continue;
    QX_CHECK(db::settings::set_app_meta(conn, key, new_ulid()));
  }
  return {};
}

Result<bool> is_setup_complete(Database& db) {
  auto guard = db.lock();
  return db::settings::read_setting_flag(*guard, db::settings::FlagSetting::setup_complete);
}

// The steps run in a fixed order. A failure of the steps that produce the
// connection and the state is fatal: nothing else has happened to the shop's
// data yet and the caller shows why. Later steps only log, so a shop is never
// locked out of its till by a backup or a catch-up that cannot run.
// Start-up's one write: the clock high-water mark (see WriteTxKey).
struct StartupTx {
  static WriteTxKey key() { return {}; }
};

Result<std::unique_ptr<AppState>> start_up(const std::filesystem::path& data_dir, const std::string& version,
                                           std::function<TimePoint()> clock) {
  // 1. The data directory and its missing parents. Fatal.
  std::error_code ec;
  std::filesystem::create_directories(data_dir, ec);
  if (ec) return AppError::io("cannot create " + data_dir.string() + ": " + ec.message());

  // What runs killed while they wrote left in the program's own folder for
  // temporary files (a whole copy of the database, often) goes first.
  sweep_scratch(data_dir);
  services::backup::remove_restore_leftovers(data_dir);

  // 2. A staged restore is applied here, before the database is opened. A
  // failure leaves the current database (put back whole) in use.
  if (auto r = services::backup::apply_staged_restore(data_dir); !r)
    log::error(kStartupLog, "could not apply staged restore: " + r.error().text());
  // The shop's own database set aside and not put back: opening would make
  // an empty shop in its place. Fatal; the next start tries again.
  if (services::backup::shop_database_set_aside(data_dir))
    return AppError::io("the shop database lies set aside as " + (data_dir / services::backup::kSetAside).string() +
                        " and could not be put back");

  keep_freed_memory();

  // 3-4. Open or create zuq.db. Fatal.
  const auto db_path = data_dir / kDatabaseFile;
  log::info(kStartupLog, "opening database at " + db_path.string());
  auto conn = QX_TRY(db::Connection::open_main(db_path));

  // 5. Write-ahead logging. The answer (the mode in force) is read and
  //    dropped: a file that cannot switch is used in the mode it reports.
  QX_CHECK(db::maintenance::use_write_ahead_log(conn));
  // 6. The connection's settings. Fatal.
  QX_CHECK(db::maintenance::apply_connection_settings(conn));

  // 7. The schema, in one transaction; a newer database is refused. Fatal.
  QX_CHECK(db::migrate_schema(conn));

  // 8. The integrity check must answer exactly "ok". Fatal.
  {
    const std::string first = QX_TRY(db::maintenance::quick_check(conn));
    if (first != "ok") return AppError::internal("database quick_check failed: " + first);
  }

  // 9. Identity keys, created once per database. Fatal.
  QX_CHECK(ensure_identity_keys(conn));

  // 10. The application state. From here on the connection is used only
  //     under the database lock.
  auto state = std::make_unique<AppState>(std::move(conn), data_dir, version);
  if (clock) state->clock = std::move(clock);

  // 11. The clock high-water mark moves forward in its own transaction. A
  //     clock that is off is no reason to refuse to start: writes are
  //     refused by the write gate until the clock is corrected or confirmed.
  {
    auto db = state->db.lock();
    auto moved = [&]() -> Status {
      auto tx = QX_TRY(WriteTx::begin(*db, StartupTx::key()));
      (void)QX_TRY(services::clock_guard::advance_clock_mark(*db, state->now()));
      return tx.commit();
    }();
    if (!moved) log::warn(kStartupLog, "could not update clock high-water mark: " + moved.error().text());
  }

  // A branch-transfer export committed just before the program stopped gets
  // its file put in place, when its record names the export's own temporary
  // file beside a target the rule accepts; the record goes either way, and a
  // failure is only logged. Then what writes killed before their rename left
  // in the program's own folders goes.
  {
    auto db = state->db.lock();
    const auto pending = db::settings::get_app_meta(*db, services::transfers::kPendingExportKey);
    if (!pending || *pending) {
      if (auto r = services::transfers::finish_interrupted_export(*state, db.conn()); !r)
        log::error(kStartupLog, "branch transfer file not put in place: " + r.error().text());
      auto forgot = [&]() -> Status {
        auto tx = QX_TRY(WriteTx::begin(*db, StartupTx::key()));
        QX_CHECK(services::transfers::forget_pending_export(*db));
        return tx.commit();
      }();
      if (!forgot) log::warn(kStartupLog, "could not clear the pending transfer export: " + forgot.error().text());
    }
  }
  sweep_export_leftovers(data_dir);
  sweep_export_leftovers(data_dir / "backups");
  services::support::remove_unfinished_support_folders(*state);

  // 12. The catch-up time t, read once here. An applied restore is recorded
  //     in the audit log: the one applied now, or one a killed start
  //     applied without recording it.
  const TimePoint t = state->now();
  services::backup::record_restore_in_audit(*state);

  // 13. The start-up backup check.
  if (auto r = services::backup::run_scheduled_backup(*state, state->now()); !r)
    log::error(kStartupLog, "startup backup failed: " + r.error().text());

  // 14. Whether setup is complete. Fatal when the flag cannot be read.
  const bool setup_complete = QX_TRY(is_setup_complete(state->db));

  // 15-16. Once setup is complete, the day catch-up.
  if (setup_complete) {
    // DAY CATCH-UP (money, loyalty, due list); an error is only logged.
    auto catch_up = [&]() -> Status {
      auto db = state->db.lock();
      auto& conn = db.conn();
      auto tx = QX_TRY(WriteTx::begin(conn, StartupTx::key()));
      QX_CHECK(services::day_jobs::run_day_catch_up(conn, t));
      return tx.commit();
    };
    if (auto r = catch_up(); !r)
      log::warn(kStartupLog, "recurring expenses / due list not caught up: " + r.error().text());
  }

  // 17.
  return state;
}

}  // namespace qalix::app
