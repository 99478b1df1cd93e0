// Saving the retail settings (returns, scale labels, loyalty) with the
// audit entry of the change. Runs inside the caller's write transaction.
#pragma once

#include <string_view>

#include "core/error.h"
#include "core/session.h"
#include "db/connection.h"
#include "db/repo/settings_retail.h"

namespace qalix::services::retail_settings {

// Stores `settings` (already checked) and answers them as stored.
Result<db::settings::RetailSettings> save_retail_settings(db::Connection& conn, const UserPublic& user,
                                                          const db::settings::RetailSettings& settings,
                                                          std::string_view at);

}  // namespace qalix::services::retail_settings
