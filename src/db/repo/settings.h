// Settings storage: single columns of the one-row shop_settings table, the
// app_meta key/value store and the business profile row. Callers hold the
// database lock.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "core/error.h"
#include "db/connection.h"

namespace qalix::db {

// The shop_settings columns that are read one at a time. Only these names
// ever reach the SQL text.
enum class IntSetting { idle_lock_minutes, business_day_start_hour, labour_commission_bp };
enum class TextSetting { timezone, country_code, cash_denominations_json, shop_name, backup_folder };
enum class FlagSetting { auto_backup_enabled, setup_complete };

Result<std::int64_t> read_setting_int(Connection& conn, IntSetting column);
Result<std::string> read_setting_text(Connection& conn, TextSetting column);
// Any stored integer other than 0 reads as true.
Result<bool> read_setting_flag(Connection& conn, FlagSetting column);

// None when the key is absent.
Result<std::optional<std::string>> get_app_meta(Connection& conn, std::string_view key);
Status set_app_meta(Connection& conn, std::string_view key, std::string_view value);

// (industry id, profile version); ("", 0) before setup.
Result<std::pair<std::string, std::int64_t>> read_business_profile(Connection& conn);

}  // namespace qalix::db
