// Warehouses, payment types and free services: the small lists the counter,
// stock and money subsystems choose from. The caller holds the database lock
// (and, for a writer, its transaction); nothing here audits.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/error.h"
#include "core/wire.h"
#include "db/connection.h"

namespace qalix::db::lookups {

/// A place that holds stock.
struct Warehouse {
  std::int64_t id = 0;
  std::string name;
  bool isDefault = false;
  bool isActive = true;
  bool operator==(const Warehouse&) const = default;
};
QX_RECORD(Warehouse, "src/db/repo/lookups", id, name, isDefault, isActive)

/// A way money is paid or received.
struct PaymentType {
  std::int64_t id = 0;
  /// stable machine name
  std::string code;
  std::string name;
  /// counts toward the cash in the drawer at day close
  bool isCash = false;
  /// built in: cannot be switched off, and its cash flag cannot change
  bool isSystem = false;
  bool isActive = true;
  bool operator==(const PaymentType&) const = default;
};
QX_RECORD(PaymentType, "src/db/repo/lookups", id, code, name, isCash, isSystem, isActive)

/// Something the shop does for nothing and still prints on the bill.
struct FreeService {
  std::int64_t id = 0;
  std::string name;
  std::int64_t sortOrder = 0;
  bool isActive = true;
  bool operator==(const FreeService&) const = default;
};
QX_RECORD(FreeService, "src/db/repo/lookups", id, name, sortOrder, isActive)

// ---- warehouses ----

// The id of the default warehouse (active or not); a database error when
// there is none.
Result<std::int64_t> get_default_warehouse_id(db::Connection& conn);
// Every warehouse, the default first, then by name (ASCII case folded).
Result<std::vector<Warehouse>> load_warehouses(db::Connection& conn);
// Whether another warehouse (any state) has the name (ASCII case folded).
Result<bool> is_warehouse_name_taken(db::Connection& conn, std::string_view name, std::optional<std::int64_t> id);
// Renames and switches one warehouse; the default stays active. "not_found"
// when no row has the id.
Status update_warehouse(db::Connection& conn, std::int64_t id, std::string_view name, bool is_active,
                        std::string_view at);
// A new active, non-default warehouse; returns its id.
Result<std::int64_t> insert_warehouse(db::Connection& conn, std::string_view name, std::string_view at);

// ---- payment types ----

// The id of the type coded "cash"; a database error when there is none.
Result<std::int64_t> get_cash_payment_type_id(db::Connection& conn);
// Every payment type by sort order, then id.
Result<std::vector<PaymentType>> load_payment_types(db::Connection& conn);
// A new active, non-built-in type at the next sort position; a code in use
// fails on the unique index.
Result<std::int64_t> insert_payment_type(db::Connection& conn, std::string_view code, std::string_view name,
                                         bool is_cash, std::string_view at);
// Renames one type; a built-in type keeps its cash flag and becomes active.
// An id without a row changes nothing.
Status update_payment_type(db::Connection& conn, std::int64_t id, std::string_view name, bool is_cash, bool is_active,
                           std::string_view at);

// ---- free services ----

// Every free service by sort order, then id.
Result<std::vector<FreeService>> load_free_services(db::Connection& conn);
// Whether any free service has the name (ASCII case folded).
Result<bool> is_free_service_taken(db::Connection& conn, std::string_view name);
// A new active free service at `sort_order`.
Status insert_free_service(db::Connection& conn, std::string_view name, std::int64_t sort_order, std::string_view at);
// Rewrites one free service; returns the number of rows changed.
Result<std::int64_t> update_free_service(db::Connection& conn, std::int64_t id, std::string_view name,
                                         std::int64_t sort_order, bool is_active, std::string_view at);

}  // namespace qalix::db::lookups
