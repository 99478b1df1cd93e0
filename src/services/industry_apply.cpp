/*
 * Writes an industry profile into the database and works out which modules can be on together.
 * toggle_module and module_set_from_ids return sets in which the requirements of each member are
 * present too, while the writing functions take a set as it is given. apply_industry_profile
 * stores the profile row, the module switches and the reminder rules, then the starting records if
 * asked. Those records are looked up by name first and skipped when found.
 * preview_industry_defaults runs that last step inside a savepoint and discards it to get the
 * counts alone.
 */
#include "services/industry_apply.h"

#include <algorithm>

#include "db/repo/categories.h"
#include "db/repo/lookups.h"
#include "db/repo/products/products.h"
#include "db/repo/settings.h"
#include "services/phone.h"

namespace qalix::services::industry_apply {

// Gives direct requirements only; the callers loop until nothing changes, which covers longer
// chains. The lists are static, so the returned reference stays valid.
const std::vector<services::modules::Module>& module_requires(services::modules::Module m) {
  static const std::vector<services::modules::Module> none;
  static const std::vector<services::modules::Module> service_due = {services::modules::Module::vehicles};
  static const std::vector<services::modules::Module> job_cards = {services::modules::Module::vehicles,
                                                                   services::modules::Module::services};
  static const std::vector<services::modules::Module> wash_packages = {services::modules::Module::services};
  switch (m) {
    case services::modules::Module::service_due: return service_due;
    case services::modules::Module::job_cards: return job_cards;
    case services::modules::Module::wash_packages: return wash_packages;
    default: return none;
  }
}

// Repeats because an added module may have requirements of its own. {job_cards} becomes
// {job_cards, vehicles, services} in the first pass, and the second finds nothing missing. It ends
// because the set only grows and the modules are finite.
std::set<services::modules::Module> add_module_requirements(std::set<services::modules::Module> set) {
  while (true) {
    std::vector<services::modules::Module> missing;
    for (services::modules::Module m : set)
      for (services::modules::Module r : module_requires(m))
        if (!set.contains(r)) missing.push_back(r);
    if (missing.empty()) return set;
    set.insert(missing.begin(), missing.end());
  }
}

std::set<services::modules::Module> toggle_module(const std::set<services::modules::Module>& set,
                                                  services::modules::Module m, bool on) {
  std::set<services::modules::Module> out = set;
  if (on) {
    out.insert(m);
    return add_module_requirements(std::move(out));
  }
  // Switching off works the other way round: whatever needs the removed module goes too, pass by
  // pass. Without services, job_cards and wash_packages are dropped, while vehicles stays.
  out.erase(m);
  while (true) {
    // Collected first and erased afterwards, because erasing the current element would invalidate
    // the loop over `out`.
    std::vector<services::modules::Module> broken;
    for (services::modules::Module x : out)
      for (services::modules::Module r : module_requires(x))
        if (!out.contains(r)) {
          broken.push_back(x);
          break;
        }
    if (broken.empty()) return out;
    for (services::modules::Module x : broken) out.erase(x);
  }
}

// Lenient where parse_module_ids is strict: unknown names are skipped, and the requirements of the
// known ones are added.
std::set<services::modules::Module> module_set_from_ids(const std::vector<std::string>& ids) {
  std::set<services::modules::Module> set;
  for (const auto& id : ids)
    if (auto m = services::modules::parse_module(id)) set.insert(*m);
  return add_module_requirements(std::move(set));
}

std::vector<std::string> all_module_names() {
  std::vector<std::string> out;
  for (services::modules::Module m : services::modules::all_modules())
    out.emplace_back(services::modules::get_module_name(m));
  return out;
}

wire::json module_names_json(const std::set<services::modules::Module>& set) {
  wire::json out = wire::json::array();
  for (const auto& n : services::modules::collect_module_names(set)) out.push_back(n);
  return out;
}

// Writes a row for each entry of `names`, on or off, so a name missing from `on_names` is switched
// off rather than left alone. It stops at the first failure and opens no transaction, so undoing
// earlier rows is up to the caller.
Status upsert_module_switches(db::Connection& conn, const std::vector<std::string>& names,
                              const std::vector<std::string>& on_names, std::string_view at,
                              std::optional<std::int64_t> user) {
  for (const auto& name : names) {
    const bool on = std::find(on_names.begin(), on_names.end(), name) != on_names.end();
    QX_CHECK(db::settings::write_module_switch(conn, name, on, at, user));
  }
  return {};
}

// Passes all module names, so modules outside `set` are stored as off and no switch from an
// earlier profile stays on.
Status write_module_switches(db::Connection& conn, const std::set<services::modules::Module>& set, std::string_view at,
                             std::optional<std::int64_t> user) {
  return upsert_module_switches(conn, all_module_names(), services::modules::collect_module_names(set), at, user);
}

Status write_business_profile(db::Connection& conn, std::string_view industry, std::int64_t version,
                              std::string_view at, std::optional<std::int64_t> user) {
  return db::settings::write_business_profile_row(conn, industry, version, at, user);
}

namespace {

// A category of the industry defaults: every other field as the table's defaults.
db::categories::CategoryInput profile_category(std::string_view name, std::string_view color, bool allow_purchase) {
  db::categories::CategoryInput in;
  in.name = std::string(name);
  in.color = std::string(color);
  in.allowPurchase = allow_purchase;
  in.commission = db::categories::Commission(db::categories::CommissionKind::none, 0);
  in.loyaltyPointsPer100Rupees = 1;
  return in;
}

// Returns an existing category untouched, whatever its color; the color given here counts only for
// a new one.
Result<std::int64_t> find_or_create_default_category(db::Connection& conn, std::string_view name,
                                                     std::string_view color, std::string_view at,
                                                     std::optional<std::int64_t> user) {
  if (auto id = QX_TRY(db::categories::find_category_by_name(conn, name))) return *id;
  return db::categories::insert_category(conn, profile_category(name, color, false), at, user);
}

}  // namespace

Status apply_profile_reminders(db::Connection& conn, const services::industries::IndustryProfile& profile,
                               const std::set<services::modules::Module>& set, std::string_view at) {
  // The rules for service and rotation depend on this module. Their intervals are written even
  // when it is off, so the values are in place although the rule is disabled.
  const bool due_on = set.contains(services::modules::Module::service_due);
  const auto& r = profile.reminders;
  QX_CHECK(db::settings::update_reminder_rule(conn, "service_due", due_on, r.service_interval_days, std::nullopt, at));
  // Needs both the module and a distance: a profile without rotation_km gets this rule disabled
  // even with service_due on.
  QX_CHECK(db::settings::update_reminder_rule(conn, "rotation_due", r.rotation_km.has_value() && due_on, std::nullopt,
                                              r.rotation_km, at));
  // Does not depend on a module, and falls back to 60 days when the profile gives no value.
  QX_CHECK(db::settings::update_reminder_rule(conn, "dormant", true, r.dormant_days.value_or(60), std::nullopt, at));
  return db::settings::update_reminder_rule(conn, "product_due", true, std::nullopt, std::nullopt, at);
}

// Falls back to the first price in key order when the type has none: with bike 200 and suv 900,
// asking for "car" gives 200. Only an empty map gives no value.
std::optional<std::int64_t> default_package_price(const std::map<std::string, std::int64_t>& prices,
                                                  std::string_view vehicle_type) {
  auto it = prices.find(std::string(vehicle_type));
  if (it != prices.end()) return it->second;
  if (prices.empty()) return std::nullopt;
  return prices.begin()->second;
}

Result<services::industries::DefaultsAdded> apply_industry_defaults(
    db::Connection& conn, const services::industries::IndustryProfile& profile,
    const std::set<services::modules::Module>& set, std::string_view at, std::optional<std::int64_t> user) {
  // Looked up before the first insert, so an unknown unit fails the call with nothing written.
  // Each product created below uses it.
  auto unit = QX_TRY(db::products::find_unit_id_by_code(conn, profile.default_unit));
  if (!unit) return AppError::validation("errors.unknownUnit");
  // Profile prices are whole Pakistani rupees; elsewhere the owner prices them.
  const std::int64_t factor = QX_TRY(services::phone::is_pk_shop(conn)) ? 100 : 0;
  services::industries::DefaultsAdded added;

  for (const auto& c : profile.categories) {
    // An existing category keeps its own color and settings and is not counted.
    if (QX_TRY(db::categories::find_category_by_name(conn, c.name))) continue;
    QX_TRY(db::categories::insert_category(conn, profile_category(c.name, c.color, c.allow_purchase), at, user));
    ++added.categories;
  }

  const bool services_on = set.contains(services::modules::Module::services);
  // The test for an empty list keeps a "Services" category from being created with nothing to put
  // in it.
  if (services_on && !profile.services.empty()) {
    auto cat = QX_TRY(find_or_create_default_category(conn, "Services", "#565E6F", at, user));
    for (const auto& s : profile.services) {
      if (QX_TRY(db::products::find_product_by_name(conn, s.name))) continue;
      QX_TRY(db::products::insert_default_product(conn, db::products::ProductKind::service, s.name, cat, *unit,
                                                  s.price * factor, at, user));
      ++added.services;
    }
  }

  if (set.contains(services::modules::Module::wash_packages) && !profile.packages.empty()) {
    auto cat = QX_TRY(find_or_create_default_category(conn, "Wash Packages", "#1F2A66", at, user));
    // The type whose price becomes the product's own price; the prices of the single types are
    // stored separately below.
    const std::string vehicle = profile.default_vehicle_type.value_or("car");
    for (const auto& p : profile.packages) {
      if (QX_TRY(db::products::find_product_by_name(conn, p.name))) continue;
      // With car 800 and suv 1200, a default type of car and factor 100, the product costs 80000
      // and the two type rows get 80000 and 120000. With factor 0 they are all 0.
      const std::int64_t price = default_package_price(p.prices, vehicle).value_or(0) * factor;
      auto id = QX_TRY(db::products::insert_default_product(conn, db::products::ProductKind::package, p.name, cat,
                                                            *unit, price, at, user));
      // Needs the id of the new product, so the mark and the type prices can only follow the
      // insert.
      QX_CHECK(db::products::mark_wash_package(conn, id));
      for (const auto& [type, rupees] : p.prices)
        QX_CHECK(db::products::set_wash_package_price(conn, id, type, rupees * factor));
      ++added.packages;
    }
  }

  if (services_on) {
    std::int64_t sort = 1;
    for (const auto& name : profile.free_services) {
      // The number advances for skipped names too, so each one keeps its place in the profile: if
      // the second of three is taken, the third still gets 3.
      const std::int64_t this_sort = sort++;
      if (QX_TRY(db::lookups::is_free_service_taken(conn, name))) continue;
      QX_CHECK(db::lookups::insert_free_service(conn, name, this_sort, at));
      ++added.freeServices;
    }
  }
  return added;
}

Result<services::industries::DefaultsAdded> apply_industry_profile(db::Connection& conn,
                                                                   const services::industries::IndustryProfile& profile,
                                                                   const std::set<services::modules::Module>& set,
                                                                   bool add_defaults, std::string_view at,
                                                                   std::optional<std::int64_t> user) {
  // These three writes happen whether or not defaults are wanted. `set` is stored as given, so the
  // caller must have added the requirements beforehand.
  QX_CHECK(write_business_profile(conn, profile.id, profile.version, at, user));
  QX_CHECK(write_module_switches(conn, set, at, user));
  QX_CHECK(apply_profile_reminders(conn, profile, set, at));
  // Reports zero for all counts, since no starting record was touched.
  if (!add_defaults) return services::industries::DefaultsAdded{};
  return apply_industry_defaults(conn, profile, set, at, user);
}

Result<services::industries::DefaultsAdded> preview_industry_defaults(
    db::Connection& conn, const services::industries::IndustryProfile& profile,
    const std::set<services::modules::Module>& set) {
  // Must be open before the inserts below, or they would become real rows.
  QX_CHECK(conn.savepoint("preview"));
  // The very step an apply runs, so the counts match it exactly; its rows
  // are stamped "preview" and never outlive the savepoint.
  auto added = apply_industry_defaults(conn, profile, set, "preview", std::nullopt);
  // `added` is still an unopened result here, so the savepoint is discarded after a failed run as
  // well, and the error is returned only then.
  QX_CHECK(conn.discard_savepoint("preview"));
  return added;
}

}  // namespace qalix::services::industry_apply
