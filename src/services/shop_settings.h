// Saving the shop's invoice and regional settings, each with the audit entry
// of the change (the images before and after). They change how the shop
// looks and numbers, not business records: the callers run them without the
// write gate. Each runs inside the caller's write transaction and answers
// the settings as stored.
#pragma once

#include <string_view>

#include "core/error.h"
#include "core/session.h"
#include "db/connection.h"
#include "db/repo/settings_invoice.h"
#include "db/repo/settings_regional.h"

namespace qalix::services::shop_settings {

// Stores `settings` (already checked).
Result<db::settings::InvoiceSettings> save_invoice_settings(db::Connection& conn, const UserPublic& admin,
                                                            const db::settings::InvoiceSettings& settings,
                                                            std::string_view at);

// Stores `settings` (already checked and normalised).
Result<db::settings::RegionalSettings> save_regional_settings(db::Connection& conn, const UserPublic& admin,
                                                              const db::settings::RegionalSettings& settings,
                                                              std::string_view at);

}  // namespace qalix::services::shop_settings
