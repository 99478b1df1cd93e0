// The database file as a whole: the connection's settings, its checks and
// version, and the figures read from a backup file before it is restored.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/error.h"
#include "db/connection.h"

namespace qalix::db::maintenance {

// Write-ahead logging (the mode in force is read and dropped: a file that
// cannot switch is used in the mode it reports).
Status use_write_ahead_log(Connection& conn);
// A standalone file (a backup copy): the rollback journal, no side files.
Status use_rollback_journal(Connection& conn);
// The program's connection settings: full sync, foreign keys, a busy wait
// and a 64 MiB page cache.
Status apply_connection_settings(Connection& conn);
// The first line of "PRAGMA quick_check" / "PRAGMA integrity_check" ("ok"
// when sound; empty without an answer).
Result<std::string> quick_check(Connection& conn);
Result<std::string> integrity_check(Connection& conn);
// The schema version stored in the file (0 when unset).
Result<std::int64_t> schema_version(Connection& conn);
// A file from outside (a backup to inspect or restore): defensive mode, no
// triggers, views or extensions, and schema code in the file is not trusted.
Status distrust_schema(Connection& conn);

// What a backup file holds, as its preview shows it.
struct BackupFigures {
  std::int64_t core_tables = 0;  // of invoices, users, shop_settings, products, audit_log: real tables
  std::int64_t invoices = 0;
  std::int64_t deleted_invoices = 0;
  std::optional<std::string> first_date;
  std::optional<std::string> last_date;
  std::optional<std::string> last_invoice_at;
  std::int64_t total_sales_paisa = 0;
  std::string shop_name;
  std::string industry;
  std::int64_t customers = 0;
  std::int64_t products = 0;
  std::int64_t users = 0;
};
// The number of the five core tables that are real tables.
Result<std::int64_t> count_core_tables(Connection& conn);
// The rest of the figures (read only once the core tables are known real).
Result<BackupFigures> read_backup_figures(Connection& conn);
// How many invoices there are, deleted ones included.
Result<std::int64_t> count_all_invoices(Connection& conn);
// The highest sequence number stored in a document table.
Result<std::int64_t> highest_sequence(Connection& conn, std::string_view table);

}  // namespace qalix::db::maintenance
