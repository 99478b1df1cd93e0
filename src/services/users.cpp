/*
 * Creates users, changes them and resets their secrets on behalf of an admin. Each operation makes
 * its checks first, then writes, then records the change through the auth service. No transaction
 * is opened here, so the caller must hold one if the user row, the permissions and the audit entry
 * are to stand or fall together.
 */
#include "services/users.h"

#include "db/repo/users.h"
#include "services/auth.h"

namespace qalix::services::users {

Result<std::vector<db::users::UserAdminRow>> create_user(db::Connection& conn, const UserPublic& admin,
                                                         const db::users::NewUserRow& row, const Permissions& perms) {
  // Checked before the insert so that a taken name gets its own refusal and nothing has been
  // written yet.
  if (QX_TRY(db::users::find_user_id_by_username(conn, row.username))) return AppError::validation("errors.usernameTaken");
  // The new id is needed by both the permissions and the audit entry, so the row goes in first.
  const std::int64_t id = QX_TRY(db::users::insert_user(conn, row));
  QX_CHECK(db::users::save_user_permissions(conn, id, perms, row.at));
  QX_CHECK(auth::audit_user_change(conn, row.at, admin.id, "create", id, std::nullopt,
                                   wire::json{{"name", row.name},
                                              {"username", row.username},
                                              {"role", role_text(row.role)},
                                              {"permissions", db::users::permissions_to_json(perms)}}));
  return db::users::list_user_admin_rows(conn);
}

Result<std::vector<db::users::UserAdminRow>> update_user(db::Connection& conn, const UserPublic& admin,
                                                         std::int64_t id, const std::string& name, Role role,
                                                         bool is_active, const Permissions& perms,
                                                         std::string_view at) {
  // The record and permissions are read before any write, because they supply both the admin check
  // and the "before" side of the audit entry.
  const auto rec = QX_TRY(db::users::load_user_auth(conn, id));
  const Permissions before_perms = QX_TRY(db::users::read_user_permissions(conn, id));
  // At least one active admin must remain: nobody demotes or switches off
  // themself, and an active admin is demoted or switched off only while
  // another active admin exists (the count includes this one).
  const bool stays_active_admin = role == Role::admin && is_active;
  if (id == admin.id) {
    // Admins may still change their own name or permissions, as long as they stay an active admin.
    if (!stays_active_admin) return AppError::validation("errors.cannotDemoteSelf");
  } else if (rec.user.role == Role::admin && rec.active && !stays_active_admin) {
    // A count of 1 means this user is the only active admin and the change is refused; with 2 one
    // remains. An admin already switched off skips the count, as the change takes no active admin
    // away.
    if (QX_TRY(db::users::count_active_admins(conn)) < 2) return AppError::validation("errors.lastAdmin");
  }
  QX_CHECK(db::users::update_user_row(conn, id, name, role, is_active, at, admin.id));
  QX_CHECK(db::users::save_user_permissions(conn, id, perms, at));
  QX_CHECK(auth::audit_user_change(conn, at, admin.id, "update", id,
                                   wire::json{{"name", rec.user.name},
                                              {"role", role_text(rec.user.role)},
                                              {"isActive", rec.active},
                                              {"permissions", db::users::permissions_to_json(before_perms)}},
                                   wire::json{{"name", name},
                                              {"role", role_text(role)},
                                              {"isActive", is_active},
                                              {"permissions", db::users::permissions_to_json(perms)}}));
  return db::users::list_user_admin_rows(conn);
}

Status reset_user_secret(db::Connection& conn, const UserPublic& admin, std::int64_t user_id, AuthKind auth_kind,
                         std::string_view hash, std::string_view at) {
  QX_TRY(db::users::load_user_auth(conn, user_id));  // the user must exist
  QX_CHECK(db::users::store_user_secret(conn, user_id, auth_kind, hash, at, admin.id));
  // The entry names the kind of secret and that an admin reset it, but leaves the hash out.
  QX_CHECK(auth::audit_user_change(conn, at, admin.id, "secret_reset", user_id, std::nullopt,
                                   wire::json{{"authKind", auth_kind_text(auth_kind)}, {"by", "admin"}}));
  return {};
}

}  // namespace qalix::services::users
