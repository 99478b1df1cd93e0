/*
 * Reads and writes the users and user_permissions tables, turning result rows into records and
 * records into bound SQL parameters. An account is a pair of rows: insert_user writes both, and
 * the permission readers treat a missing second row as an error instead of assuming defaults.
 * Failures travel back as Result or Status values, so a step that fails ends the function early.
 * For a sign-in, load_user_auth supplies the stored hash and lock state, and record_sign_in or
 * record_failed_secret writes the outcome back.
 */
#include "db/repo/users.h"

#include "core/session.h"

namespace qalix::db::users {

// A stored user's discount limit, read back into the form that saves it (see
// StoredKey): defined here alone, so no other file holds it.
struct StoredUsers {
  // read_user_permissions passes this key to UserDiscountLimit::from_stored when it rebuilds the
  // limit from its two columns.
  static constexpr StoredKey key() { return {}; }
};

namespace {

// The index of the result column called `name`, or a database error.
Result<int> column_named(const Stmt& row, const char* name) {
  // The leftmost match wins, so a join that yields two columns called "id" would map the first
  // one.
  for (int i = 0; i < row.column_count(); ++i)
    if (row.column_name(i) == name) return i;
  return AppError::database(std::string("Invalid column name: ") + name);
}

}  // namespace

// Looking columns up by name lets load_user_auth and list_sign_in_users share this mapping
// although their SELECT lists differ. The statement must already stand on a row, that is, step()
// has just returned true.
Result<UserPublic> read_user_public_row(const Stmt& row) {
  UserPublic u;
  u.id = QX_TRY(row.int_at(QX_TRY(column_named(row, "id"))));
  u.name = QX_TRY(row.text_at(QX_TRY(column_named(row, "name"))));
  u.username = QX_TRY(row.text_at(QX_TRY(column_named(row, "username"))));
  u.role = parse_role(QX_TRY(row.text_at(QX_TRY(column_named(row, "role")))));
  u.authKind = parse_auth_kind(QX_TRY(row.text_at(QX_TRY(column_named(row, "auth_kind")))));
  return u;
}

// The comparison names no collation, so any case folding comes from the one declared on the
// username column.
Result<std::optional<std::int64_t>> find_user_id_by_username(Connection& conn, std::string_view username) {
  return conn.query_int("SELECT id FROM users WHERE username = ?1", username);
}

// Admins get everything, managers everything but two delete rights, and any other role only the
// two flags set first.
Permissions default_permissions(Role role) {
  if (role == Role::admin) return all_permissions();
  Permissions p;  // every flag off, no limit
  p.canEditInvoice = true;
  p.canSeeExpenses = true;
  if (role == Role::manager) {
    // This replaces the whole record, including the two flags set above, so the withdrawals below
    // have to come after it.
    p = all_permissions();
    p.canDeleteSupplier = false;
    p.canDeleteExpense = false;
  }
  return p;
}

// ?7 and ?8 are each used twice, so a new row starts with equal created and updated stamps and the
// same user in both "by" columns.
Result<std::int64_t> insert_user(Connection& conn, const NewUserRow& row) {
  QX_CHECK(conn.execute(
      "INSERT INTO users (uuid, name, username, role, auth_kind, secret_hash, created_at, updated_at, created_by, "
      "updated_by) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?7, ?8, ?8)",
      row.uuid, row.name, row.username, role_text(row.role), auth_kind_text(row.auth_kind), row.secret_hash, row.at,
      row.by));
  // Read the id before the permission row is written, because that second insert can change what
  // last_insert_rowid returns.
  const std::int64_t id = conn.last_insert_rowid();
  // If this fails, the users row has already been inserted, and only the caller's rollback takes
  // it away again.
  QX_CHECK(save_user_permissions(conn, id, default_permissions(row.role), row.at));
  return id;
}

// The upsert needs a unique constraint on user_id to detect the conflict. Arguments bind by
// position: ?1 is the user, ?2 to ?15 the fourteen flags, ?16 and ?17 the discount limit, ?18 the
// time. A new permission therefore has to be added to the column list, the placeholders, the
// update list and the arguments, and to read_user_permissions in the matching place.
Status save_user_permissions(Connection& conn, std::int64_t user_id, const Permissions& p, std::string_view at) {
  return conn.execute(
      "INSERT INTO user_permissions (user_id, can_add_inventory, can_edit_invoice, can_delete_invoice, "
      "can_delete_supplier, can_see_analytics, can_see_expenses, can_see_reports, can_edit_expense, "
      "can_delete_expense, can_download_products, can_download_sales, can_download_purchases, show_dashboard_graphs, "
      "show_dashboard_stats, max_discount_kind, max_discount_value, updated_at) "
      "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17, ?18) "
      "ON CONFLICT(user_id) DO UPDATE SET can_add_inventory = excluded.can_add_inventory, "
      "can_edit_invoice = excluded.can_edit_invoice, can_delete_invoice = excluded.can_delete_invoice, "
      "can_delete_supplier = excluded.can_delete_supplier, can_see_analytics = excluded.can_see_analytics, "
      "can_see_expenses = excluded.can_see_expenses, can_see_reports = excluded.can_see_reports, "
      "can_edit_expense = excluded.can_edit_expense, can_delete_expense = excluded.can_delete_expense, "
      "can_download_products = excluded.can_download_products, can_download_sales = excluded.can_download_sales, "
      "can_download_purchases = excluded.can_download_purchases, "
      "show_dashboard_graphs = excluded.show_dashboard_graphs, show_dashboard_stats = excluded.show_dashboard_stats, "
      "max_discount_kind = excluded.max_discount_kind, max_discount_value = excluded.max_discount_value, "
      "updated_at = excluded.updated_at",
      user_id, p.canAddInventory, p.canEditInvoice, p.canDeleteInvoice, p.canDeleteSupplier, p.canSeeAnalytics,
      p.canSeeExpenses, p.canSeeReports, p.canEditExpense, p.canDeleteExpense, p.canDownloadProducts,
      p.canDownloadSales, p.canDownloadPurchases, p.showDashboardGraphs, p.showDashboardStats,
      discount_kind_text(p.maxDiscount.kind()), p.maxDiscount.value(), at);
}

Result<std::vector<UserAdminRow>> list_user_admin_rows(Connection& conn) {
  std::vector<UserAdminRow> rows;
  {
    // Each role comparison yields 1 or 0, so DESC puts the matching role first; a cashier scores 0
    // on both and comes last. The inner block ends this statement before the permission queries
    // below begin.
    auto st = QX_TRY(conn.prepare(
        "SELECT id, name, username, role, auth_kind, is_active, created_at, last_login_at, locked_until FROM users "
        "ORDER BY is_active DESC, role = 'admin' DESC, role = 'manager' DESC, name COLLATE NOCASE"));
    while (QX_TRY(st.step())) {
      UserAdminRow r;
      r.id = QX_TRY(st.int_at(0));
      r.name = QX_TRY(st.text_at(1));
      r.username = QX_TRY(st.text_at(2));
      r.role = parse_role(QX_TRY(st.text_at(3)));
      r.authKind = parse_auth_kind(QX_TRY(st.text_at(4)));
      r.isActive = QX_TRY(st.flag_at(5));
      r.createdAt = QX_TRY(st.text_at(6));
      r.lastLoginAt = QX_TRY(st.opt_text_at(7));
      r.lockedUntil = QX_TRY(st.opt_text_at(8));
      rows.push_back(std::move(r));
    }
  }
  // Runs one more query per user. The first failure discards the rows gathered so far.
  for (auto& r : rows) r.permissions = QX_TRY(read_user_permissions(conn, r.id));
  return rows;
}

wire::json permissions_to_json(const Permissions& p) { return wire::to_json(p); }

// Inactive and locked accounts are returned too, with their state in the record, so the caller has
// to test active and locked_until itself.
Result<UserAuthRecord> load_user_auth(Connection& conn, std::int64_t id) {
  auto st = QX_TRY(conn.prepare(
      "SELECT id, name, username, role, auth_kind, secret_hash, is_active, failed_attempts, locked_until "
      "FROM users WHERE id = ?1"));
  st.bind(1, id);
  if (!QX_TRY(st.step())) return AppError(ErrorKind::NotFound);
  UserAuthRecord r;
  r.user = QX_TRY(read_user_public_row(st));
  // From here columns are read by index, unlike the five above, so secret_hash to locked_until
  // must stay at 5 to 8 in the SELECT.
  r.secret_hash = QX_TRY(st.text_at(5));
  r.active = QX_TRY(st.flag_at(6));
  r.failed_attempts = QX_TRY(st.int_at(7));
  r.locked_until = QX_TRY(st.opt_text_at(8));
  return r;
}

// One UPDATE sets the new hash and lifts the lock, so neither can be stored without the other.
Status store_user_secret(Connection& conn, std::int64_t id, AuthKind kind, std::string_view hash, std::string_view at,
                         std::int64_t by) {
  return conn.execute(
      "UPDATE users SET auth_kind = ?2, secret_hash = ?3, failed_attempts = 0, locked_until = NULL, "
      "updated_at = ?4, updated_by = ?5 WHERE id = ?1",
      id, auth_kind_text(kind), hash, at, by);
}

// Leaves updated_at alone, whereas record_failed_secret moves it.
Status record_sign_in(Connection& conn, std::int64_t id, std::string_view at) {
  return conn.execute("UPDATE users SET failed_attempts = 0, locked_until = NULL, last_login_at = ?2 WHERE id = ?1",
                      id, at);
}

// `attempts` is the new total, not an increment: after load_user_auth returned 2, the caller
// passes 3. Passing no lock also clears one already stored.
Status record_failed_secret(Connection& conn, std::int64_t id, std::int64_t attempts,
                            const std::optional<std::string>& locked_until, std::string_view at) {
  return conn.execute("UPDATE users SET failed_attempts = ?2, locked_until = ?3, updated_at = ?4 WHERE id = ?1", id,
                      attempts, locked_until, at);
}

// Touches only the users row. A role change leaves the stored permissions as they were until
// save_user_permissions is called.
Status update_user_row(Connection& conn, std::int64_t id, std::string_view name, Role role, bool active,
                       std::string_view at, std::int64_t by) {
  return conn.execute(
      "UPDATE users SET name = ?2, role = ?3, is_active = ?4, updated_at = ?5, updated_by = ?6 WHERE id = ?1", id,
      name, role_text(role), active, at, by);
}

Result<std::int64_t> count_active_admins(Connection& conn) {
  auto n = QX_TRY(conn.query_int("SELECT COUNT(*) FROM users WHERE role = 'admin' AND is_active = 1"));
  // COUNT(*) always gives one row, so the fallback only unwraps the optional.
  return n.value_or(0);
}

Result<Permissions> read_user_permissions(Connection& conn, std::int64_t user_id) {
  auto st = QX_TRY(conn.prepare(
      "SELECT can_add_inventory, can_edit_invoice, can_delete_invoice, can_delete_supplier, can_see_analytics, "
      "can_see_expenses, can_see_reports, can_edit_expense, can_delete_expense, can_download_products, "
      "can_download_sales, can_download_purchases, show_dashboard_graphs, show_dashboard_stats, max_discount_kind, "
      "max_discount_value FROM user_permissions WHERE user_id = ?1"));
  st.bind(1, user_id);
  if (!QX_TRY(st.step())) return AppError(ErrorKind::NotFound);
  Permissions p;
  // The order must match the SELECT list, since the loop pairs them by index: column 3,
  // can_delete_supplier, goes into canDeleteSupplier. The two discount columns follow the flags at
  // 14 and 15.
  bool* flags[perm::count] = {&p.canAddInventory,     &p.canEditInvoice,    &p.canDeleteInvoice,
                              &p.canDeleteSupplier,   &p.canSeeAnalytics,   &p.canSeeExpenses,
                              &p.canSeeReports,       &p.canEditExpense,    &p.canDeleteExpense,
                              &p.canDownloadProducts, &p.canDownloadSales,  &p.canDownloadPurchases,
                              &p.showDashboardGraphs, &p.showDashboardStats};
  for (int c = 0; c < perm::count; ++c) *flags[c] = QX_TRY(st.flag_at(c));
  const DiscountLimitKind kind = parse_discount_kind(QX_TRY(st.text_at(14)));
  p.maxDiscount = UserDiscountLimit::from_stored(StoredUsers::key(), kind, QX_TRY(st.int_at(15)));
  return p;
}

Result<std::int64_t> count_users(Connection& conn) {
  auto n = QX_TRY(conn.query_int("SELECT COUNT(*) FROM users"));
  return n.value_or(0);
}

Result<std::int64_t> read_font_scale(Connection& conn, std::int64_t id) {
  auto n = QX_TRY(conn.query_int("SELECT font_scale_pct FROM users WHERE id = ?1", id));
  // A missing user is an error here, not a default scale.
  if (!n) return AppError(ErrorKind::NotFound);
  return *n;
}

// Stores the percentage as given; no range is checked here.
Status write_font_scale(Connection& conn, std::int64_t id, std::int64_t pct) {
  return conn.execute("UPDATE users SET font_scale_pct = ?2 WHERE id = ?1", id, pct);
}

Result<std::vector<UserPublic>> list_sign_in_users(Connection& conn) {
  // Uses the same role and name order as list_user_admin_rows, with inactive users filtered out.
  auto st = QX_TRY(conn.prepare(
      "SELECT id, name, username, role, auth_kind FROM users WHERE is_active = 1 "
      "ORDER BY role = 'admin' DESC, role = 'manager' DESC, name COLLATE NOCASE"));
  std::vector<UserPublic> out;
  while (QX_TRY(st.step())) out.push_back(QX_TRY(read_user_public_row(st)));
  return out;
}

}  // namespace qalix::db::users
