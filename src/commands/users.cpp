#include "commands/users.h"

#include "commands/write_tx.h"
#include "core/guards.h"
#include "core/ulid.h"
#include "core/validate.h"
#include "services/auth.h"
#include "services/secrets.h"

namespace qalix::commands::users {

// User management writes through in_settings_tx (no write gate): while the
// clock waits for confirmation the administrator must still be able to add,
// fix and unlock accounts, which is how the clock gets confirmed at all.

namespace {

// Amount: 0 or more paisa; percent: 0 to 10000 basis points; none: anything.
Status check_discount_limit(const Permissions& p) {
  switch (p.maxDiscountKind) {
    case DiscountLimitKind::none: return {};
    case DiscountLimitKind::amount:
      if (p.maxDiscountValue >= 0) return {};
      break;
    case DiscountLimitKind::percent:
      if (p.maxDiscountValue >= 0 && p.maxDiscountValue <= 10000) return {};
      break;
  }
  return AppError::validation("errors.discountLimit");
}

}  // namespace

Result<std::vector<db::users::UserAdminRow>> list_users(AppState& state) {
  QX_TRY(require_admin(state, state.now()));
  auto conn = state.db.lock();
  return db::users::list_user_admin_rows(*conn);
}

Result<std::vector<db::users::UserAdminRow>> create_user(AppState& state, const NewUserInput& input) {
  const TimePoint now = state.now();
  const UserPublic admin = QX_TRY(require_admin(state, now));
  const std::string name = QX_TRY(require_text(input.name, 60, "errors.nameRequired"));
  const std::string username = QX_TRY(services::secrets::normalize_username(input.username));
  QX_CHECK(services::secrets::validate_secret(input.authKind, input.secret));
  Permissions perms = db::users::default_permissions(input.role);
  if (input.permissions.has_value()) {
    perms = *input.permissions;
    QX_CHECK(check_discount_limit(perms));
  }
  // The slow hash runs before the lock so other commands are not held up.
  const std::string hash = QX_TRY(services::secrets::hash_secret(input.secret));
  const std::string at = format_instant(now);

  return in_settings_tx(state, [&](db::Connection& conn) -> Result<std::vector<db::users::UserAdminRow>> {
    if (QX_TRY(db::users::find_user_id_by_username(conn, username)))
      return AppError::validation("errors.usernameTaken");
    const std::int64_t id = QX_TRY(db::users::insert_user(
        conn, db::users::NewUserRow{new_ulid(now), name, username, input.role, input.authKind, hash, at, admin.id}));
    QX_CHECK(db::users::save_user_permissions(conn, id, perms, at));
    QX_CHECK(services::auth::audit_user_change(conn, at, admin.id, "create", id, std::nullopt,
                                               wire::json{{"name", name},
                                                          {"username", username},
                                                          {"role", role_text(input.role)},
                                                          {"permissions", db::users::permissions_to_json(perms)}}));
    return db::users::list_user_admin_rows(conn);
  });
}

Result<std::vector<db::users::UserAdminRow>> update_user(AppState& state, const UserUpdateInput& input) {
  const TimePoint now = state.now();
  const UserPublic admin = QX_TRY(require_admin(state, now));
  const std::string name = QX_TRY(require_text(input.name, 60, "errors.nameRequired"));
  QX_CHECK(check_discount_limit(input.permissions));
  const std::string at = format_instant(now);

  return in_settings_tx(state, [&](db::Connection& conn) -> Result<std::vector<db::users::UserAdminRow>> {
    const auto rec = QX_TRY(db::users::load_user_auth(conn, input.id));
    const Permissions before_perms = QX_TRY(load_user_permissions(conn, input.id));

    // At least one active admin must remain: nobody demotes or switches off
    // themself, and an active admin is demoted or switched off only while
    // another active admin exists (the count includes this one).
    const bool stays_active_admin = input.role == Role::admin && input.isActive;
    if (input.id == admin.id) {
      if (!stays_active_admin) return AppError::validation("errors.cannotDemoteSelf");
    } else if (rec.user.role == Role::admin && rec.active && !stays_active_admin) {
      if (QX_TRY(db::users::count_active_admins(conn)) < 2) return AppError::validation("errors.lastAdmin");
    }

    QX_CHECK(db::users::update_user_row(conn, input.id, name, input.role, input.isActive, at, admin.id));
    QX_CHECK(db::users::save_user_permissions(conn, input.id, input.permissions, at));
    QX_CHECK(services::auth::audit_user_change(
        conn, at, admin.id, "update", input.id,
        wire::json{{"name", rec.user.name},
                   {"role", role_text(rec.user.role)},
                   {"isActive", rec.active},
                   {"permissions", db::users::permissions_to_json(before_perms)}},
        wire::json{{"name", name},
                   {"role", role_text(input.role)},
                   {"isActive", input.isActive},
                   {"permissions", db::users::permissions_to_json(input.permissions)}}));
    return db::users::list_user_admin_rows(conn);
  });
}

Result<void> reset_user_secret(AppState& state, std::int64_t user_id, AuthKind auth_kind,
                               const std::string& new_secret) {
  const TimePoint now = state.now();
  const UserPublic admin = QX_TRY(require_admin(state, now));
  QX_CHECK(services::secrets::validate_secret(auth_kind, new_secret));
  const std::string hash = QX_TRY(services::secrets::hash_secret(new_secret));
  const std::string at = format_instant(now);

  return in_settings_tx(state, [&](db::Connection& conn) -> Status {
    QX_TRY(db::users::load_user_auth(conn, user_id));  // the user must exist
    QX_CHECK(db::users::store_user_secret(conn, user_id, auth_kind, hash, at, admin.id));
    QX_CHECK(services::auth::audit_user_change(conn, at, admin.id, "secret_reset", user_id, std::nullopt,
                                               wire::json{{"authKind", auth_kind_text(auth_kind)}, {"by", "admin"}}));
    return {};
  });
}

}  // namespace qalix::commands::users
