/*
 * Saves invoice or regional settings together with an audit entry holding the old and new values.
 * Neither function opens a transaction, so the caller needs one and must roll back on error;
 * otherwise a failed audit append would leave changed settings with no entry.
 */
#include "services/shop_settings.h"

#include "services/audit.h"

namespace qalix::services::shop_settings {

Result<db::settings::InvoiceSettings> save_invoice_settings(db::Connection& conn, const UserPublic& admin,
                                                            const db::settings::InvoiceSettings& settings,
                                                            std::string_view at) {
  // Has to come before the update, or the entry would show the new values on both sides.
  const auto before = QX_TRY(db::settings::read_invoice_settings(conn));
  QX_CHECK(db::settings::update_invoice_settings(conn, settings, at, admin.id));
  QX_CHECK(audit::append_audit_entry(conn, at, admin.id,
                                     audit::AuditEntry{"settings_change", "settings", 0,
                                                       db::settings::serialize_invoice_settings(before),
                                                       db::settings::serialize_invoice_settings(settings),
                                                       std::nullopt}));
  // Answers what the database now holds, not the argument handed in.
  return db::settings::read_invoice_settings(conn);
}

Result<db::settings::RegionalSettings> save_regional_settings(db::Connection& conn, const UserPublic& admin,
                                                              const db::settings::RegionalSettings& settings,
                                                              std::string_view at) {
  // Same order as save_invoice_settings: old values, update, entry, fresh read. The entry differs
  // in its "region" label and its serializer.
  const auto before = QX_TRY(db::settings::read_regional_settings(conn));
  QX_CHECK(db::settings::update_regional_settings(conn, settings, at, admin.id));
  QX_CHECK(audit::append_audit_entry(conn, at, admin.id,
                                     audit::AuditEntry{"settings_change", "region", 0,
                                                       db::settings::serialize_regional_settings(before),
                                                       db::settings::serialize_regional_settings(settings),
                                                       std::nullopt}));
  return db::settings::read_regional_settings(conn);
}

}  // namespace qalix::services::shop_settings
