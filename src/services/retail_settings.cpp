/*
 * Reads the stored settings before and after writing them, so the audit entry and the answer show
 * what the database holds, not what was sent.
 */
#include "services/retail_settings.h"

#include "services/audit.h"

namespace qalix::services::retail_settings {

Result<db::settings::RetailSettings> save_retail_settings(db::Connection& conn, const UserPublic& user,
                                                          const db::settings::RetailSettings& settings,
                                                          std::string_view at) {
  // Must come before the write, or the entry's old side would show the new values.
  const auto before = QX_TRY(db::settings::read_retail_settings(conn));
  QX_CHECK(db::settings::write_retail_settings_row(conn, settings, at, user.id));
  auto after = QX_TRY(db::settings::read_retail_settings(conn));
  // An error here comes after the row is written, so the caller must roll back.
  QX_CHECK(audit::append_audit_entry(conn, at, user.id,
                                     audit::AuditEntry{"retail_settings", "settings", 1, wire::to_json(before),
                                                       wire::to_json(after), std::nullopt}));
  return after;
}

}  // namespace qalix::services::retail_settings
