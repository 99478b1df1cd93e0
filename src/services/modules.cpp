/*
 * Translates between modules and their stored names and answers whether a module is switched on.
 * The guards turn a module into its name, read that switch and refuse with ModuleOff, while the
 * list reader goes the other way, from stored names back to modules.
 */
#include "services/modules.h"

#include "db/repo/settings.h"
#include "services/clock_guard.h"

namespace qalix::services::modules {

const std::vector<Module>& all_modules() {
  // Built from the enum's registered values on the first call and then kept, so the returned
  // reference stays valid.
  static const std::vector<Module> all = [] {
    const auto values = wire::enum_values<Module>();
    return std::vector<Module>(values.begin(), values.end());
  }();
  return all;
}

// A value without a registered name gives an empty view instead of an error.
std::string_view get_module_name(Module m) { return wire::enum_to_text(m).value_or(std::string_view()); }

std::optional<Module> parse_module(std::string_view name) { return wire::enum_from_text<Module>(name); }

Result<bool> read_module_enabled(db::Connection& conn, std::string_view name) {
  return db::settings::read_module_switch(conn, name);
}

Status require_module(db::Connection& conn, Module m) {
  if (!QX_TRY(read_module_enabled(conn, get_module_name(m)))) return AppError(ErrorKind::ModuleOff);
  return {};
}

Status require_writable_module(db::Connection& conn, TimePoint now, Module m) {
  // A refusal by the clock check returns here, before the module's switch is read.
  QX_CHECK(services::clock_guard::require_writable(conn, now));
  return require_module(conn, m);
}

Result<std::set<Module>> load_enabled_modules(db::Connection& conn) {
  // "On" is any enabled other than 0, the same rule as read_module_enabled,
  // so a module the guard lets through is never missing from this list.
  std::set<Module> out;
  for (const auto& name : QX_TRY(db::settings::load_enabled_module_names(conn)))
    if (auto m = parse_module(name)) out.insert(*m);
  return out;
}

std::vector<std::string> collect_module_names(const std::set<Module>& modules) {
  std::vector<std::string> names;
  for (Module m : modules) names.emplace_back(get_module_name(m));
  return names;
}

}  // namespace qalix::services::modules
