// Settings storage: single columns of the one-row shop_settings table, the
// app_meta key/value store and the business profile row. Callers hold the
// database lock.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/error.h"
#include "db/connection.h"

namespace qalix::db::settings {

// The shop_settings columns that are read one at a time. Only these names
// ever reach the SQL text.
enum class IntSetting { idle_lock_minutes, business_day_start_hour, labour_commission_bp };
enum class TextSetting { timezone, country_code, cash_denominations_json, shop_name, backup_folder };
enum class FlagSetting { auto_backup_enabled, setup_complete };

Result<std::int64_t> read_setting_int(Connection& conn, IntSetting column);
Result<std::string> read_setting_text(Connection& conn, TextSetting column);
// True exactly when country_code is two characters equal to "PK" without
// regard to ASCII case (not trimmed): the shop's phones and CNICs follow the
// Pakistani forms.
Result<bool> is_pk_shop(Connection& conn);
// Any stored integer other than 0 reads as true.
Result<bool> read_setting_flag(Connection& conn, FlagSetting column);
// The switch of one business module; off when the module has no row.
Result<bool> read_module_switch(Connection& conn, std::string_view module);
// The modules switched on (any value but 0), by name.
Result<std::vector<std::string>> load_enabled_module_names(Connection& conn);
// Sets one module's switch; its stamp moves only when the switch changes.
Status write_module_switch(Connection& conn, std::string_view module, bool on, std::string_view at,
                           std::optional<std::int64_t> user);
// The shop's industry and the version of its profile.
Status write_business_profile_row(Connection& conn, std::string_view industry, std::int64_t version,
                                  std::string_view at, std::optional<std::int64_t> user);
// One reminder rule's switch; a missing interval keeps the stored one.
Status update_reminder_rule(Connection& conn, std::string_view kind, bool enabled, std::optional<std::int64_t> days,
                            std::optional<std::int64_t> km, std::string_view at);
// The mechanics' commission on labour, in basis points (updated_by stays).
Status write_labour_commission(Connection& conn, std::int64_t bp, std::string_view at);
// Marks the shop as set up (the one place the flag is written).
Status mark_setup_complete(Connection& conn, std::string_view at);

// None when the key is absent.
Result<std::optional<std::string>> get_app_meta(Connection& conn, std::string_view key);
Status set_app_meta(Connection& conn, std::string_view key, std::string_view value);
Status delete_app_meta(Connection& conn, std::string_view key);

// (industry id, profile version); ("", 0) before setup.
Result<std::pair<std::string, std::int64_t>> read_business_profile(Connection& conn);

}  // namespace qalix::db::settings
