#include "db/repo/maintenance.h"

namespace qalix::db::maintenance {
namespace {

// The first row of a one-column pragma as text; empty without a row.
Result<std::string> first_text(Connection& c, std::string_view sql) {
  auto st = QX_TRY(c.prepare(sql));
  if (!QX_TRY(st.step())) return std::string();
  return QX_TRY(st.text_at(0));
}

// Sets the journal mode and answers the mode the file is in afterwards. The
// statement is stepped to its end: switching out of the write-ahead log
// commits as the statement ends, and a failure there (a full disk) is
// answered only by that last step.
Result<std::string> set_journal_mode(Connection& conn, std::string_view sql) {
  auto st = QX_TRY(conn.prepare(sql));
  std::string mode;
  while (QX_TRY(st.step())) mode = QX_TRY(st.text_at(0));
  return mode;
}

}  // namespace

Status use_write_ahead_log(Connection& conn) {
  (void)QX_TRY(set_journal_mode(conn, "PRAGMA journal_mode = WAL"));
  return {};
}

Status use_rollback_journal(Connection& conn) {
  const std::string mode = QX_TRY(set_journal_mode(conn, "PRAGMA journal_mode = DELETE"));
  if (mode != "delete") return AppError::database("the journal mode stayed " + mode);
  return {};
}

Status apply_connection_settings(Connection& conn) {
  QX_CHECK(conn.exec(
      "PRAGMA synchronous = FULL;\n         PRAGMA foreign_keys = ON;\n         PRAGMA busy_timeout = 5000;"));
  // A 64 MiB page cache (SQLite's default is 2 MiB): the product and
  // customer searches join thousands of full-text hits back to their tables,
  // and with the small default most of those pages are read from the file
  // again on every search.
  return conn.exec("PRAGMA cache_size = -65536");
}

Result<std::string> quick_check(Connection& conn) { return first_text(conn, "PRAGMA quick_check"); }

Result<std::string> integrity_check(Connection& conn) { return first_text(conn, "PRAGMA integrity_check"); }

Result<std::int64_t> schema_version(Connection& conn) {
  return QX_TRY(conn.query_int("PRAGMA user_version")).value_or(0);
}

Status distrust_schema(Connection& conn) {
  sqlite3* h = conn.raw();
  sqlite3_db_config(h, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
  sqlite3_db_config(h, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
  sqlite3_db_config(h, SQLITE_DBCONFIG_ENABLE_TRIGGER, 0, nullptr);
  sqlite3_db_config(h, SQLITE_DBCONFIG_ENABLE_VIEW, 0, nullptr);
  sqlite3_db_config(h, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0, nullptr);
  return conn.exec("PRAGMA trusted_schema = OFF");
}

Result<std::int64_t> count_core_tables(Connection& conn) {
  return QX_TRY(conn.query_int("SELECT COUNT(*) FROM sqlite_master WHERE type = 'table'\n"
                               "AND name IN ('invoices', 'users', 'shop_settings', 'products', 'audit_log')"))
      .value_or(0);
}

Result<BackupFigures> read_backup_figures(Connection& c) {
  BackupFigures f;
  f.core_tables = QX_TRY(count_core_tables(c));
  {
    auto st =
        QX_TRY(c.prepare("SELECT COALESCE(SUM(deleted_at IS NULL), 0), COALESCE(SUM(deleted_at IS NOT NULL), 0), "
                         "MIN(business_date), MAX(business_date), MAX(created_at), "
                         "COALESCE(SUM(CASE WHEN deleted_at IS NULL THEN total_paisa ELSE 0 END), 0) FROM invoices"));
    if (QX_TRY(st.step())) {
      f.invoices = QX_TRY(st.int_at(0));
      f.deleted_invoices = QX_TRY(st.int_at(1));
      f.first_date = QX_TRY(st.opt_text_at(2));
      f.last_date = QX_TRY(st.opt_text_at(3));
      f.last_invoice_at = QX_TRY(st.opt_text_at(4));
      f.total_sales_paisa = QX_TRY(st.int_at(5));
    }
  }
  // The shop name and industry are read leniently on purpose: a backup whose
  // row is missing or unreadable (a stored value that is not text included)
  // still passes, with the empty text.
  {
    auto r = c.query_text("SELECT shop_name FROM shop_settings WHERE id = 1");
    f.shop_name = r && *r ? **r : std::string();
  }
  {
    auto r = c.query_text("SELECT industry FROM business_profile WHERE id = 1");
    f.industry = r && *r ? **r : std::string();
  }
  f.customers = QX_TRY(c.query_int("SELECT COUNT(*) FROM customers WHERE deleted_at IS NULL")).value_or(0);
  f.products = QX_TRY(c.query_int("SELECT COUNT(*) FROM products WHERE deleted_at IS NULL")).value_or(0);
  f.users = QX_TRY(c.query_int("SELECT COUNT(*) FROM users")).value_or(0);
  return f;
}

Result<std::int64_t> count_all_invoices(Connection& conn) {
  return QX_TRY(conn.query_int("SELECT COUNT(*) FROM invoices")).value_or(0);
}

Result<std::int64_t> highest_sequence(Connection& conn, std::string_view table) {
  // The condition lets the partial indexes on seq (WHERE seq IS NOT NULL)
  // answer MAX at once instead of a scan of the whole table.
  const std::string sql = "SELECT COALESCE(MAX(seq), 0) FROM " + std::string(table) + " WHERE seq IS NOT NULL";
  return QX_TRY(conn.query_int(sql)).value_or(0);
}

}  // namespace qalix::db::maintenance
