/*
 * Runs the list, name-check, insert and update statements for three small tables, each call being
 * one or two SQL statements on the caller's connection. Rows are never deleted here: an entry is
 * retired by clearing is_active, and the load functions still return it with its flag. Protection
 * of the default warehouse and of system payment types sits inside the UPDATE statements, so it
 * holds whatever flags the caller passes. The name checks are separate reads that the writers do
 * not call themselves, so a caller has to ask before it writes.
 */
#include "db/repo/lookups.h"

#include "core/ulid.h"

namespace qalix::db::lookups {

// A missing default becomes an error, so callers never have to deal with an empty id.
Result<std::int64_t> get_default_warehouse_id(db::Connection& conn) {
  auto v = QX_TRY(conn.query_int("SELECT id FROM warehouses WHERE is_default = 1"));
  if (!v) return AppError::database("Query returned no rows");
  return *v;
}

Result<std::vector<Warehouse>> load_warehouses(db::Connection& conn) {
  auto st = QX_TRY(conn.prepare(
      "SELECT id, name, is_default, is_active FROM warehouses ORDER BY is_default DESC, name COLLATE NOCASE"));
  std::vector<Warehouse> out;
  // The values fill Warehouse by position, so the SELECT's column order has to follow the order of
  // the struct's members.
  while (QX_TRY(st.step()))
    out.push_back({QX_TRY(st.int_at(0)), QX_TRY(st.text_at(1)), QX_TRY(st.flag_at(2)), QX_TRY(st.flag_at(3))});
  return out;
}

// Pass the warehouse's own id when renaming, so that it does not collide with itself, and no id
// for a new one. COALESCE turns the absent id into 0, because comparing with NULL would match no
// row and every name would look free.
Result<bool> is_warehouse_name_taken(db::Connection& conn, std::string_view name, std::optional<std::int64_t> id) {
  auto v = QX_TRY(conn.query_int(
      "SELECT EXISTS(SELECT 1 FROM warehouses WHERE name = ?1 COLLATE NOCASE AND id <> COALESCE(?2, 0))", name, id));
  return v.value_or(0) != 0;
}

Status update_warehouse(db::Connection& conn, std::int64_t id, std::string_view name, bool is_active,
                        std::string_view at) {
  // The CASE reads the stored is_default, so a request to switch off the default warehouse still
  // renames it but leaves it active.
  QX_CHECK(conn.execute(
      "UPDATE warehouses SET name = ?2, is_active = CASE WHEN is_default = 1 THEN 1 ELSE ?3 END, updated_at = ?4 "
      "WHERE id = ?1",
      id, name, is_active, at));
  // SQLite counts a matched row as changed even when its values stay the same, so 0 can only mean
  // that the id was not found.
  if (conn.changes() == 0) return AppError(ErrorKind::NotFound);
  return {};
}

Result<std::int64_t> insert_warehouse(db::Connection& conn, std::string_view name, std::string_view at) {
  QX_CHECK(conn.execute("INSERT INTO warehouses (uuid, name, created_at, updated_at) VALUES (?1, ?2, ?3, ?3)",
                        new_ulid(), name, at));
  // Has to be read before any other insert on this connection, which would replace the value.
  return conn.last_insert_rowid();
}

// Looks the type up by code and not by name, because update_payment_type can change the name but
// leaves the code alone.
Result<std::int64_t> get_cash_payment_type_id(db::Connection& conn) {
  auto v = QX_TRY(conn.query_int("SELECT id FROM payment_types WHERE code = 'cash'"));
  if (!v) return AppError::database("Query returned no rows");
  return *v;
}

Result<std::vector<PaymentType>> load_payment_types(db::Connection& conn) {
  auto st = QX_TRY(conn.prepare(
      "SELECT id, code, name, is_cash, is_system, is_active FROM payment_types ORDER BY sort_order, id"));
  std::vector<PaymentType> out;
  while (QX_TRY(st.step()))
    out.push_back({QX_TRY(st.int_at(0)), QX_TRY(st.text_at(1)), QX_TRY(st.text_at(2)), QX_TRY(st.flag_at(3)),
                   QX_TRY(st.flag_at(4)), QX_TRY(st.flag_at(5))});
  return out;
}

Result<std::int64_t> insert_payment_type(db::Connection& conn, std::string_view code, std::string_view name,
                                         bool is_cash, std::string_view at) {
  // Inactive types count too: with sort orders 1, 2 and 5 the new type gets 6, and in an empty
  // table it gets 1.
  auto next = QX_TRY(conn.query_int("SELECT COALESCE(MAX(sort_order), 0) + 1 FROM payment_types"));
  QX_CHECK(conn.execute(
      "INSERT INTO payment_types (uuid, code, name, is_cash, sort_order, created_at, updated_at) "
      "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?6)",
      new_ulid(), code, name, is_cash, next.value_or(1), at));
  return conn.last_insert_rowid();
}

Status update_payment_type(db::Connection& conn, std::int64_t id, std::string_view name, bool is_cash, bool is_active,
                           std::string_view at) {
  // For a system type both flags passed in are ignored and only the name and time change. Unlike
  // update_warehouse, an id without a row still reports success.
  return conn.execute(
      "UPDATE payment_types SET name = ?2, is_cash = CASE WHEN is_system = 1 THEN is_cash ELSE ?3 END, "
      "is_active = CASE WHEN is_system = 1 THEN 1 ELSE ?4 END, updated_at = ?5 WHERE id = ?1",
      id, name, is_cash, is_active, at);
}

Result<std::vector<FreeService>> load_free_services(db::Connection& conn) {
  auto st = QX_TRY(conn.prepare("SELECT id, name, sort_order, is_active FROM free_services ORDER BY sort_order, id"));
  std::vector<FreeService> out;
  while (QX_TRY(st.step()))
    out.push_back({QX_TRY(st.int_at(0)), QX_TRY(st.text_at(1)), QX_TRY(st.int_at(2)), QX_TRY(st.flag_at(3))});
  return out;
}

// Inactive services count as well. There is no id to leave out, so a service checked against its
// own current name is reported as taken.
Result<bool> is_free_service_taken(db::Connection& conn, std::string_view name) {
  auto v = QX_TRY(conn.query_int("SELECT EXISTS(SELECT 1 FROM free_services WHERE name = ?1 COLLATE NOCASE)", name));
  return v.value_or(0) != 0;
}

Status insert_free_service(db::Connection& conn, std::string_view name, std::int64_t sort_order, std::string_view at) {
  return conn.execute(
      "INSERT INTO free_services (uuid, name, sort_order, created_at, updated_at) VALUES (?1, ?2, ?3, ?4, ?4)",
      new_ulid(), name, sort_order, at);
}

Result<std::int64_t> update_free_service(db::Connection& conn, std::int64_t id, std::string_view name,
                                         std::int64_t sort_order, bool is_active, std::string_view at) {
  QX_CHECK(conn.execute(
      "UPDATE free_services SET name = ?2, sort_order = ?3, is_active = ?4, updated_at = ?5 WHERE id = ?1", id, name,
      sort_order, is_active, at));
  // 0 tells the caller that no service has this id; that is not treated as an error here.
  return conn.changes();
}

}  // namespace qalix::db::lookups
