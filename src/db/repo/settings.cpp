#include "db/repo/settings.h"

namespace qalix::db {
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
  auto st = QX_TRY(conn.prepare(std::string("SELECT ") + column + " FROM shop_settings WHERE id = 1"));
  if (!QX_TRY(st.step())) return AppError::database("Query returned no rows");
  if (st.type(0) != want_type)
    return AppError::database(std::string("Invalid column type at index: 0, name: ") + column);
  return st;
}

}  // namespace

Result<std::int64_t> read_setting_int(Connection& conn, IntSetting column) {
  auto st = QX_TRY(read_column(conn, column_name(column), SQLITE_INTEGER));
  return st.get_int(0);
}

Result<std::string> read_setting_text(Connection& conn, TextSetting column) {
  auto st = QX_TRY(read_column(conn, column_name(column), SQLITE_TEXT));
  return st.get_text(0);
}

Result<bool> read_setting_flag(Connection& conn, FlagSetting column) {
  auto st = QX_TRY(read_column(conn, column_name(column), SQLITE_INTEGER));
  return st.get_int(0) != 0;
}

Result<std::optional<std::string>> get_app_meta(Connection& conn, std::string_view key) {
  return conn.query_text("SELECT value FROM app_meta WHERE key = ?1", key);
}

Status set_app_meta(Connection& conn, std::string_view key, std::string_view value) {
  return conn.execute(
      "INSERT INTO app_meta (key, value) VALUES (?1, ?2) ON CONFLICT(key) DO UPDATE SET value = excluded.value", key,
      value);
}

Result<std::pair<std::string, std::int64_t>> read_business_profile(Connection& conn) {
  auto st = QX_TRY(conn.prepare("SELECT industry, profile_version FROM business_profile WHERE id = 1"));
  if (!QX_TRY(st.step())) return AppError::database("Query returned no rows");
  return std::pair<std::string, std::int64_t>{st.get_text(0), st.get_int(1)};
}

}  // namespace qalix::db
