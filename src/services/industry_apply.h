// Applying an industry profile to the shop: the requirement closure of a
// module set, the module switches, the business-profile row, the due-list
// reminder rules, the profile's starting catalogue and the counts the
// business-profile screens show. Every call that takes a connection runs
// inside the caller's write transaction, under the database lock, and opens
// or ends no transaction itself.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.h"
#include "core/wire.h"
#include "db/connection.h"
#include "services/industries.h"
#include "services/modules.h"

namespace qalix::services::industry_apply {

// The modules `m` cannot work without, in their fixed order.
const std::vector<services::modules::Module>& module_requires(services::modules::Module m);

// The set closed over the requirements: every required module added.
std::set<services::modules::Module> add_module_requirements(std::set<services::modules::Module> set);

// The set with `m` switched on (and its requirements added) or off (and,
// repeatedly, every member whose requirement is missing removed).
std::set<services::modules::Module> toggle_module(const std::set<services::modules::Module>& set,
                                                  services::modules::Module m, bool on);

// The modules named by `ids` (unknown names skipped), closed over requirements.
std::set<services::modules::Module> module_set_from_ids(const std::vector<std::string>& ids);

// The names of all 21 modules in enumeration order.
std::vector<std::string> all_module_names();

// services::modules::Module names as a JSON array, in enumeration order.
wire::json module_names_json(const std::set<services::modules::Module>& set);

// Upserts one switch per name of `names`: on when it is among `on_names`. A
// switch whose value does not change keeps its stamp and user.
Status upsert_module_switches(db::Connection& conn, const std::vector<std::string>& names,
                              const std::vector<std::string>& on_names, std::string_view at,
                              std::optional<std::int64_t> user);

// All 21 switches from the set.
Status write_module_switches(db::Connection& conn, const std::set<services::modules::Module>& set, std::string_view at,
                             std::optional<std::int64_t> user);

// Records the shop's industry and the version of its profile.
Status write_business_profile(db::Connection& conn, std::string_view industry, std::int64_t version,
                              std::string_view at, std::optional<std::int64_t> user);

// Sets the service_due, rotation_due, dormant and product_due rules from the
// profile's reminder values and whether service_due is in the set.
Status apply_profile_reminders(db::Connection& conn, const services::industries::IndustryProfile& profile,
                               const std::set<services::modules::Module>& set, std::string_view at);

// Adds the profile's starting categories, services, packages and free services
// the shop does not have yet (found by name) and counts them. Validation
// "errors.unknownUnit" when no unit has the profile's default unit code.
Result<services::industries::DefaultsAdded> apply_industry_defaults(
    db::Connection& conn, const services::industries::IndustryProfile& profile,
    const std::set<services::modules::Module>& set, std::string_view at, std::optional<std::int64_t> user);

// Makes `profile` the shop's industry: its id and version in the business
// profile, all 21 switches from `set` (already closed over requirements), the
// four reminder rules, and, when `add_defaults`, the starting records the shop
// lacks. Answers what was added (zeros without `add_defaults`). Shared by the
// first-run setup and the industry change, so both apply a profile alike.
Result<services::industries::DefaultsAdded> apply_industry_profile(db::Connection& conn,
                                                                   const services::industries::IndustryProfile& profile,
                                                                   const std::set<services::modules::Module>& set,
                                                                   bool add_defaults, std::string_view at,
                                                                   std::optional<std::int64_t> user);

// What apply_industry_defaults would add now, found by running it inside a
// savepoint that is always rolled back, so nothing it inserts stays. Needs an
// open write transaction; fails with the defaults' own error.
Result<services::industries::DefaultsAdded> preview_industry_defaults(
    db::Connection& conn, const services::industries::IndustryProfile& profile,
    const std::set<services::modules::Module>& set);

// The price of a package for the vehicle type, else that of the first type in
// byte order, none for an empty map.
std::optional<std::int64_t> default_package_price(const std::map<std::string, std::int64_t>& prices,
                                                  std::string_view vehicle_type);

}  // namespace qalix::services::industry_apply
