// The region command group: the regional settings (how money, numbers, dates
// and tax words look), read and saved whole. The save is for admins and
// writes one audit entry.
#pragma once

#include "core/error.h"
#include "core/state.h"
#include "db/repo/settings_regional.h"

namespace qalix::commands::region {

// The stored regional settings, read under the database lock, which is
// released on every path. The caller must not hold the lock.
Result<db::settings::RegionalSettings> fetch_regional_settings(AppState& state);

// The stored regional settings; no guard (answers before sign-in too).
Result<db::settings::RegionalSettings> regional_settings(AppState& state);

// Validates and normalises `input`, stores it with an audit entry
// ("settings_change" on "region" 0) and answers the record read back inside
// the same transaction. Admins only; nothing is written on a refusal.
Result<db::settings::RegionalSettings> save_regional_settings(AppState& state,
                                                              const db::settings::RegionalSettings& input);

}  // namespace qalix::commands::region
