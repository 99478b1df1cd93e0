// Business modules: the 21 switchable features, their stored names, and the
// checks that refuse a command of a module that is off. The switches live in
// business_modules (one row per name, `enabled`); a module without a row is
// off. "On" means a stored `enabled` other than 0, for every reader here.
// Every call that takes a connection needs the database lock.
#pragma once

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.h"
#include "core/time.h"
#include "core/wire.h"
#include "db/connection.h"

namespace qalix::services::modules {

enum class Module {
  vehicles,
  service_due,
  services,
  job_cards,
  tyre_specs,
  part_numbers,
  wash_packages,
  loose_units,
  variants,
  batches_expiry,
  serials,
  quick_sale,
  loyalty,
  exchanges,
  coupons,
  commission,
  targets,
  credit,
  gst,
  purchase_orders,
  warehouses,
};
QX_ENUM(Module, "src/services/modules", vehicles, service_due, services, job_cards, tyre_specs, part_numbers,
        wash_packages, loose_units, variants, batches_expiry, serials, quick_sale, loyalty, exchanges, coupons,
        commission, targets, credit, gst, purchase_orders, warehouses)

// Every module in enumeration order.
const std::vector<Module>& all_modules();

// The stored (and JSON) name of a module.
std::string_view get_module_name(Module m);

// The module whose stored name equals `name` exactly (case-sensitive, not
// trimmed), or none.
std::optional<Module> parse_module(std::string_view name);

// Whether the module stored under `name` is on (a row whose enabled is not 0).
Result<bool> read_module_enabled(db::Connection& conn, std::string_view name);

// Success when the module is on, else ModuleOff.
Status require_module(db::Connection& conn, Module m);

// The write gate (clock first), then require_module: the order in which a
// switchable feature's write passes them (in_write_tx's gate, then its
// service's require_module), as one check.
Status require_writable_module(db::Connection& conn, TimePoint now, Module m);

// The modules that are on, in enumeration order; unknown names are skipped.
Result<std::set<Module>> load_enabled_modules(db::Connection& conn);

// Their stored names, in enumeration order.
std::vector<std::string> collect_module_names(const std::set<Module>& modules);

}  // namespace qalix::services::modules
