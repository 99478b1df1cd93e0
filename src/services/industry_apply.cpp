#include "services/industry_apply.h"

#include <algorithm>

#include "core/ulid.h"
#include "db/repo/categories.h"
#include "db/repo/lookups.h"
#include "db/repo/products.h"
#include "services/phone.h"

namespace qalix::services {

const std::vector<Module>& module_requires(Module m) {
  static const std::vector<Module> none;
  static const std::vector<Module> service_due = {Module::vehicles};
  static const std::vector<Module> job_cards = {Module::vehicles, Module::services};
  static const std::vector<Module> wash_packages = {Module::services};
  switch (m) {
    case Module::service_due: return service_due;
    case Module::job_cards: return job_cards;
    case Module::wash_packages: return wash_packages;
    default: return none;
  }
}

std::set<Module> add_module_requirements(std::set<Module> set) {
  while (true) {
    std::vector<Module> missing;
    for (Module m : set)
      for (Module r : module_requires(m))
        if (!set.contains(r)) missing.push_back(r);
    if (missing.empty()) return set;
    set.insert(missing.begin(), missing.end());
  }
}

std::set<Module> toggle_module(const std::set<Module>& set, Module m, bool on) {
  std::set<Module> out = set;
  if (on) {
    out.insert(m);
    return add_module_requirements(std::move(out));
  }
  out.erase(m);
  while (true) {
    std::vector<Module> broken;
    for (Module x : out)
      for (Module r : module_requires(x))
        if (!out.contains(r)) {
          broken.push_back(x);
          break;
        }
    if (broken.empty()) return out;
    for (Module x : broken) out.erase(x);
  }
}

std::set<Module> module_set_from_ids(const std::vector<std::string>& ids) {
  std::set<Module> set;
  for (const auto& id : ids)
    if (auto m = parse_module(id)) set.insert(*m);
  return add_module_requirements(std::move(set));
}

std::vector<std::string> all_module_names() {
  std::vector<std::string> out;
  for (Module m : all_modules()) out.emplace_back(get_module_name(m));
  return out;
}

wire::json module_names_json(const std::set<Module>& set) {
  wire::json out = wire::json::array();
  for (const auto& n : collect_module_names(set)) out.push_back(n);
  return out;
}

Status upsert_module_switches(db::Connection& conn, const std::vector<std::string>& names,
                              const std::vector<std::string>& on_names, std::string_view at,
                              std::optional<std::int64_t> user) {
  for (const auto& name : names) {
    const bool on = std::find(on_names.begin(), on_names.end(), name) != on_names.end();
    QX_CHECK(conn.execute(
        "INSERT INTO business_modules (module, enabled, updated_at, updated_by) VALUES (?1, ?2, ?3, ?4) "
        "ON CONFLICT(module) DO UPDATE SET enabled = excluded.enabled, "
        "updated_at = CASE WHEN business_modules.enabled = excluded.enabled "
        "THEN business_modules.updated_at ELSE excluded.updated_at END, "
        "updated_by = CASE WHEN business_modules.enabled = excluded.enabled "
        "THEN business_modules.updated_by ELSE excluded.updated_by END",
        name, on, at, user));
  }
  return {};
}

Status write_module_switches(db::Connection& conn, const std::set<Module>& set, std::string_view at,
                             std::optional<std::int64_t> user) {
  return upsert_module_switches(conn, all_module_names(), collect_module_names(set), at, user);
}

Status write_business_profile(db::Connection& conn, std::string_view industry, std::int64_t version,
                              std::string_view at, std::optional<std::int64_t> user) {
  return conn.execute(
      "UPDATE business_profile SET industry = ?1, profile_version = ?2, updated_at = ?3, updated_by = ?4 "
      "WHERE id = 1",
      industry, version, at, user);
}

namespace {

Status update_reminder_rule(db::Connection& conn, std::string_view kind, bool enabled,
                            std::optional<std::int64_t> days, std::optional<std::int64_t> km, std::string_view at) {
  return conn.execute(
      "UPDATE reminder_rules SET is_enabled = ?2, interval_days = COALESCE(?3, interval_days), "
      "interval_km = COALESCE(?4, interval_km), updated_at = ?5 WHERE kind = ?1",
      kind, enabled, days, km, at);
}

Result<std::int64_t> insert_profile_category(db::Connection& conn, std::string_view name, std::string_view color,
                                             bool allow_purchase, std::string_view at,
                                             std::optional<std::int64_t> user) {
  auto sort = QX_TRY(conn.query_int("SELECT COALESCE(MAX(sort_order), 0) + 1 FROM categories"));
  QX_CHECK(conn.execute(
      "INSERT INTO categories (uuid, name, color, allow_purchase, sort_order, created_at, updated_at, created_by, "
      "updated_by) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?6, ?7, ?7)",
      new_ulid(), name, color, allow_purchase, sort.value_or(1), at, user));
  return conn.last_insert_rowid();
}

Result<std::int64_t> find_or_create_default_category(db::Connection& conn, std::string_view name,
                                                     std::string_view color, std::string_view at,
                                                     std::optional<std::int64_t> user) {
  if (auto id = QX_TRY(catalog::find_category_by_name(conn, name))) return *id;
  return insert_profile_category(conn, name, color, false, at, user);
}

Result<std::int64_t> insert_default_product(db::Connection& conn, std::string_view kind, std::string_view name,
                                            std::int64_t category_id, std::int64_t unit_id, std::int64_t price,
                                            std::string_view at, std::optional<std::int64_t> user) {
  QX_CHECK(conn.execute(
      "INSERT INTO products (uuid, kind, name, category_id, unit_id, purchase_unit_id, sale_unit_id, "
      "created_at, updated_at, created_by, updated_by) VALUES (?1, ?2, ?3, ?4, ?5, ?5, ?5, ?6, ?6, ?7, ?7)",
      new_ulid(), kind, name, category_id, unit_id, at, user));
  const std::int64_t product_id = conn.last_insert_rowid();
  QX_CHECK(conn.execute(
      "INSERT INTO product_variants (uuid, product_id, is_default, retail_price_paisa, created_at, updated_at) "
      "VALUES (?1, ?2, 1, ?3, ?4, ?4)",
      new_ulid(), product_id, price, at));
  return product_id;
}

}  // namespace

Status apply_profile_reminders(db::Connection& conn, const IndustryProfile& profile, const std::set<Module>& set,
                               std::string_view at) {
  const bool due_on = set.contains(Module::service_due);
  const auto& r = profile.reminders;
  QX_CHECK(update_reminder_rule(conn, "service_due", due_on, r.service_interval_days, std::nullopt, at));
  QX_CHECK(update_reminder_rule(conn, "rotation_due", r.rotation_km.has_value() && due_on, std::nullopt,
                                r.rotation_km, at));
  QX_CHECK(update_reminder_rule(conn, "dormant", true, r.dormant_days.value_or(60), std::nullopt, at));
  return update_reminder_rule(conn, "product_due", true, std::nullopt, std::nullopt, at);
}

std::optional<std::int64_t> default_package_price(const std::map<std::string, std::int64_t>& prices,
                                                  std::string_view vehicle_type) {
  auto it = prices.find(std::string(vehicle_type));
  if (it != prices.end()) return it->second;
  if (prices.empty()) return std::nullopt;
  return prices.begin()->second;
}

Result<DefaultsAdded> apply_industry_defaults(db::Connection& conn, const IndustryProfile& profile,
                                              const std::set<Module>& set, std::string_view at,
                                              std::optional<std::int64_t> user) {
  auto unit = QX_TRY(conn.query_int("SELECT id FROM units WHERE code = ?1", profile.default_unit));
  if (!unit) return AppError::validation("errors.unknownUnit");
  // Profile prices are whole Pakistani rupees; elsewhere the owner prices them.
  const std::int64_t factor = QX_TRY(phone::is_pk_shop(conn)) ? 100 : 0;
  DefaultsAdded added;

  for (const auto& c : profile.categories) {
    if (QX_TRY(catalog::find_category_by_name(conn, c.name))) continue;
    QX_TRY(insert_profile_category(conn, c.name, c.color, c.allow_purchase, at, user));
    ++added.categories;
  }

  const bool services_on = set.contains(Module::services);
  if (services_on && !profile.services.empty()) {
    auto cat = QX_TRY(find_or_create_default_category(conn, "Services", "#565E6F", at, user));
    for (const auto& s : profile.services) {
      if (QX_TRY(products::find_product_by_name(conn, s.name))) continue;
      QX_TRY(insert_default_product(conn, "service", s.name, cat, *unit, s.price * factor, at, user));
      ++added.services;
    }
  }

  if (set.contains(Module::wash_packages) && !profile.packages.empty()) {
    auto cat = QX_TRY(find_or_create_default_category(conn, "Wash Packages", "#1F2A66", at, user));
    const std::string vehicle = profile.default_vehicle_type.value_or("car");
    for (const auto& p : profile.packages) {
      if (QX_TRY(products::find_product_by_name(conn, p.name))) continue;
      const std::int64_t price = default_package_price(p.prices, vehicle).value_or(0) * factor;
      auto id = QX_TRY(insert_default_product(conn, "package", p.name, cat, *unit, price, at, user));
      QX_CHECK(conn.execute("INSERT OR IGNORE INTO wash_packages (product_id) VALUES (?1)", id));
      for (const auto& [type, rupees] : p.prices)
        QX_CHECK(conn.execute(
            "INSERT INTO package_prices (product_id, vehicle_type, price_paisa) VALUES (?1, ?2, ?3) "
            "ON CONFLICT(product_id, vehicle_type) DO UPDATE SET price_paisa = excluded.price_paisa",
            id, type, rupees * factor));
      ++added.packages;
    }
  }

  if (services_on) {
    std::int64_t sort = 1;
    for (const auto& name : profile.free_services) {
      const std::int64_t this_sort = sort++;
      if (QX_TRY(lookups::is_free_service_taken(conn, name))) continue;
      QX_CHECK(lookups::insert_free_service(conn, name, this_sort, at));
      ++added.freeServices;
    }
  }
  return added;
}

Result<DefaultsAdded> apply_industry_profile(db::Connection& conn, const IndustryProfile& profile,
                                             const std::set<Module>& set, bool add_defaults, std::string_view at,
                                             std::optional<std::int64_t> user) {
  QX_CHECK(write_business_profile(conn, profile.id, profile.version, at, user));
  QX_CHECK(write_module_switches(conn, set, at, user));
  QX_CHECK(apply_profile_reminders(conn, profile, set, at));
  if (!add_defaults) return DefaultsAdded{};
  return apply_industry_defaults(conn, profile, set, at, user);
}

Result<DefaultsAdded> preview_industry_defaults(db::Connection& conn, const IndustryProfile& profile,
                                                const std::set<Module>& set) {
  QX_CHECK(conn.exec("SAVEPOINT preview"));
  // The very step an apply runs, so the counts match it exactly; its rows
  // are stamped "preview" and never outlive the savepoint.
  auto added = apply_industry_defaults(conn, profile, set, "preview", std::nullopt);
  QX_CHECK(conn.exec("ROLLBACK TO preview; RELEASE preview"));
  return added;
}

Result<CatalogCounts> read_catalog_counts(db::Connection& conn) {
  CatalogCounts c;
  auto one = [&](std::string_view sql) -> Result<std::int64_t> {
    auto v = QX_TRY(conn.query_int(sql));
    return v.value_or(0);
  };
  c.categories = QX_TRY(one("SELECT COUNT(*) FROM categories WHERE deleted_at IS NULL"));
  c.products = QX_TRY(one("SELECT COUNT(*) FROM products WHERE deleted_at IS NULL AND kind = 'stock'"));
  c.services = QX_TRY(one("SELECT COUNT(*) FROM products WHERE deleted_at IS NULL AND kind = 'service'"));
  c.packages = QX_TRY(one("SELECT COUNT(*) FROM products WHERE deleted_at IS NULL AND kind = 'package'"));
  c.freeServices = QX_TRY(one("SELECT COUNT(*) FROM free_services WHERE is_active = 1"));
  return c;
}

}  // namespace qalix::services
