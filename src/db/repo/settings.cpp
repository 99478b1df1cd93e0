/*
 * Reads and writes the shop's stored settings one value at a time, with one SQL statement per
 * function. The typed readers of shop_settings share one path: an enum picks a column name,
 * read_column steps row 1 and checks the storage class, and the reader then converts value 0. The
 * rest work on the tables for module switches, the business profile, reminder rules and the
 * app_meta keys. Errors travel up through QX_TRY or the returned Status. No transaction is opened
 * here, and timestamps come from the caller, so several writes can share one.
 */
#include "db/repo/settings.h"

namespace qalix::db::settings {
namespace {

const char* column_name(IntSetting c) {
  switch (c) {
    case IntSetting::idle_lock_minutes: return "idle_lock_minutes";
    case IntSetting::business_day_start_hour: return "business_day_start_hour";
    case IntSetting::labour_commission_bp: return "labour_commission_bp";
  }
  return "";
}
const char* column_name(TextSetting c) {
  switch (c) {
    case TextSetting::timezone: return "timezone";
    case TextSetting::country_code: return "country_code";
    case TextSetting::cash_denominations_json: return "cash_denominations_json";
    case TextSetting::shop_name: return "shop_name";
    case TextSetting::backup_folder: return "backup_folder";
  }
  return "";
}
const char* column_name(FlagSetting c) {
  switch (c) {
    case FlagSetting::auto_backup_enabled: return "auto_backup_enabled";
    case FlagSetting::setup_complete: return "setup_complete";
  }
  return "";
}

// Steps "SELECT {column} FROM shop_settings WHERE id = 1" and checks the
// storage class of the value; a missing row or another class is a database
// error.
Result<Stmt> read_column(Connection& conn, const char* column, int want_type) {
  // SQL cannot bind a column name as a parameter, so it is joined into the text. The callers pass
  // literals from column_name, for example "SELECT idle_lock_minutes FROM shop_settings WHERE id =
  // 1".
  auto st = QX_TRY(conn.prepare(std::string("SELECT ") + column + " FROM shop_settings WHERE id = 1"));
  if (!QX_TRY(st.step())) return AppError::database("Query returned no rows");
  // The class can be asked for only after step has delivered a row. NULL has a class of its own in
  // SQLite, so an empty column is refused here and does not pass as 0 or as empty text.
  if (st.type(0) != want_type) return st.bad_column(0);
  return st;
}

}  // namespace

Result<std::int64_t> read_setting_int(Connection& conn, IntSetting column) {
  auto st = QX_TRY(read_column(conn, column_name(column), SQLITE_INTEGER));
  return QX_TRY(st.int_at(0));
}

Result<std::string> read_setting_text(Connection& conn, TextSetting column) {
  auto st = QX_TRY(read_column(conn, column_name(column), SQLITE_TEXT));
  return QX_TRY(st.text_at(0));
}

Result<bool> is_pk_shop(Connection& conn) {
  auto code = QX_TRY(read_setting_text(conn, TextSetting::country_code));
  // The length is tested first, which keeps both index reads in range. "PK", "pk" and "pK" give
  // true; "PAK" and " PK" give false.
  return code.size() == 2 && (code[0] == 'P' || code[0] == 'p') && (code[1] == 'K' || code[1] == 'k');
}

Result<bool> read_module_switch(Connection& conn, std::string_view module) {
  auto st = QX_TRY(conn.prepare("SELECT enabled FROM business_modules WHERE module = ?1"));
  st.bind(1, module);
  // A module without a row is an ordinary case here, unlike the missing settings row in
  // read_column, which is an error.
  if (!QX_TRY(st.step())) return false;
  return st.flag_at(0);
}

Result<std::vector<std::string>> load_enabled_module_names(Connection& conn) {
  // A NULL switch is left out as well, because NULL <> 0 is not true in SQL. Sorting in the query
  // keeps the order the same from call to call.
  auto st = QX_TRY(conn.prepare("SELECT module FROM business_modules WHERE enabled <> 0 ORDER BY module"));
  std::vector<std::string> out;
  while (QX_TRY(st.step())) out.push_back(QX_TRY(st.text_at(0)));
  return out;
}

Status write_module_switch(Connection& conn, std::string_view module, bool on, std::string_view at,
                           std::optional<std::int64_t> user) {
  // In the update branch, excluded is the row just offered and business_modules is the row already
  // stored. The CASE expressions see the old values, so the order of the assignments does not
  // matter. Switching on a module that is already on keeps its old time and user; switching it off
  // takes the new ones. A first insert stores at and user directly.
  return conn.execute(
      "INSERT INTO business_modules (module, enabled, updated_at, updated_by) VALUES (?1, ?2, ?3, ?4) "
      "ON CONFLICT(module) DO UPDATE SET enabled = excluded.enabled, "
      "updated_at = CASE WHEN business_modules.enabled = excluded.enabled "
      "THEN business_modules.updated_at ELSE excluded.updated_at END, "
      "updated_by = CASE WHEN business_modules.enabled = excluded.enabled "
      "THEN business_modules.updated_by ELSE excluded.updated_by END",
      module, on, at, user);
}

Status write_business_profile_row(Connection& conn, std::string_view industry, std::int64_t version,
                                  std::string_view at, std::optional<std::int64_t> user) {
  // This is a plain UPDATE, so it creates no row: without row 1 nothing is written, and SQLite
  // does not count that as an error.
  return conn.execute(
      "UPDATE business_profile SET industry = ?1, profile_version = ?2, updated_at = ?3, updated_by = ?4 "
      "WHERE id = 1",
      industry, version, at, user);
}

Status update_reminder_rule(Connection& conn, std::string_view kind, bool enabled, std::optional<std::int64_t> days,
                            std::optional<std::int64_t> km, std::string_view at) {
  // COALESCE takes its first value that is not NULL. With days 30 and no km, interval_days becomes
  // 30 and interval_km stays. An interval therefore cannot be cleared through this call, while
  // is_enabled is overwritten each time.
  return conn.execute(
      "UPDATE reminder_rules SET is_enabled = ?2, interval_days = COALESCE(?3, interval_days), "
      "interval_km = COALESCE(?4, interval_km), updated_at = ?5 WHERE kind = ?1",
      kind, enabled, days, km, at);
}

Status mark_setup_complete(Connection& conn, std::string_view at) {
  // Calling this again leaves the flag at 1 but moves updated_at; updated_by is not touched.
  return conn.execute("UPDATE shop_settings SET setup_complete = 1, updated_at = ?1 WHERE id = 1", at);
}

Status write_labour_commission(Connection& conn, std::int64_t bp, std::string_view at) {
  // The value is stored as given, with no range check: 250 means 2.5 percent.
  return conn.execute("UPDATE shop_settings SET labour_commission_bp = ?1, updated_at = ?2 WHERE id = 1", bp, at);
}

Result<bool> read_setting_flag(Connection& conn, FlagSetting column) {
  // Flags are stored as integers, so they pass the same class check as numbers; a NULL flag is an
  // error, not "off".
  auto st = QX_TRY(read_column(conn, column_name(column), SQLITE_INTEGER));
  return QX_TRY(st.flag_at(0));
}

Result<std::optional<std::string>> get_app_meta(Connection& conn, std::string_view key) {
  return conn.query_text("SELECT value FROM app_meta WHERE key = ?1", key);
}

Status delete_app_meta(Connection& conn, std::string_view key) {
  return conn.execute("DELETE FROM app_meta WHERE key = ?1", key);
}

Status set_app_meta(Connection& conn, std::string_view key, std::string_view value) {
  // One upsert replaces the value in place, so callers need not look the key up first. ON
  // CONFLICT(key) relies on a unique constraint on that column.
  return conn.execute(
      "INSERT INTO app_meta (key, value) VALUES (?1, ?2) ON CONFLICT(key) DO UPDATE SET value = excluded.value", key,
      value);
}

Result<std::pair<std::string, std::int64_t>> read_business_profile(Connection& conn) {
  auto st = QX_TRY(conn.prepare("SELECT industry, profile_version FROM business_profile WHERE id = 1"));
  // The empty profile before setup has to be a stored row; a table without row 1 is reported as an
  // error.
  if (!QX_TRY(st.step())) return AppError::database("Query returned no rows");
  return std::pair<std::string, std::int64_t>{QX_TRY(st.text_at(0)), QX_TRY(st.int_at(1))};
}

}  // namespace qalix::db::settings
