// The twelve built-in industry profiles: TOML documents compiled into the
// program (schema/industries/<id>.toml), decoded strictly and checked once per
// run, then shared read-only by every command.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.h"
#include "core/wire.h"
#include "services/modules.h"

namespace qalix::services::industries {

/// The counter layout of a trade.
enum class PosLayout { service, retail };
QX_ENUM(PosLayout, "src/services/industries", service, retail)

/// The screen the application opens on for a trade.
enum class StartScreen { pos, job_cards };
QX_ENUM(StartScreen, "src/services/industries", pos, job_cards)

// The trade's due-list values; absent means "no value", not 0.
struct ReminderDefaults {
  std::optional<std::int64_t> default_interval_km;
  std::optional<std::int64_t> service_interval_days;
  std::optional<std::int64_t> rotation_km;
  std::optional<std::int64_t> dormant_days;
  bool operator==(const ReminderDefaults&) const = default;
};

struct CategoryDefault {
  std::string name;
  std::string color;
  bool allow_purchase = false;  // goods may be bought back from customers
  bool operator==(const CategoryDefault&) const = default;
};

// Prices are whole major currency units (rupees), not paisa.
struct ServiceDefault {
  std::string name;
  std::int64_t price = 0;
  bool operator==(const ServiceDefault&) const = default;
};

struct PackageDefault {
  std::string name;
  std::map<std::string, std::int64_t> prices;  // by vehicle type, key order
  bool operator==(const PackageDefault&) const = default;
};

// What applying a profile's starting records added (or would add).
struct DefaultsAdded {
  std::int64_t categories = 0;
  std::int64_t services = 0;
  std::int64_t packages = 0;
  std::int64_t freeServices = 0;
  bool operator==(const DefaultsAdded&) const = default;
};
QX_RECORD(DefaultsAdded, "src/services/industries", categories, services, packages, freeServices)

struct IndustryProfile {
  std::string id;
  std::int64_t version = 0;
  std::string group;
  std::string icon;
  PosLayout layout = PosLayout::retail;
  StartScreen start_screen = StartScreen::pos;
  std::string page_size;
  std::string default_unit;
  std::optional<std::string> default_vehicle_type;
  std::vector<std::string> modules;
  std::vector<std::string> product_fields;
  std::vector<std::string> customer_fields;
  std::vector<std::string> dashboard;
  std::vector<std::string> print_blocks;
  std::vector<std::string> free_services;
  ReminderDefaults reminders;
  std::vector<CategoryDefault> categories;
  std::vector<ServiceDefault> services;
  std::vector<PackageDefault> packages;
};

// The ids of the built-in profiles, in catalogue order.
const std::vector<std::string_view>& industry_ids();

// The twelve profiles in catalogue order, built on the first call from any
// thread (later callers wait for it) and unchanged for the rest of the run.
// A document that fails is a defect of the build: the program stops with
// `industry profiles are valid: "<message>"`.
const std::vector<IndustryProfile>& industry_profiles();

// The profile whose id equals `id` byte for byte (not trimmed, case-sensitive),
// or Validation "errors.unknownIndustry". The pointer lives for the run.
Result<const IndustryProfile*> find_industry_profile(std::string_view id);

// The modules named by `ids` (exact names), each once in services::modules::Module order, or
// Validation "errors.unknownModule" at the first unknown name.
Result<std::set<services::modules::Module>> parse_module_ids(const std::vector<std::string>& ids);

// Decodes and checks one document stored under `table_id`. The error is
// Internal with the message, which always begins with the table id.
Result<IndustryProfile> parse_industry_profile(std::string_view table_id, std::string_view document);

// Every built-in document through parse_industry_profile, in order; the first
// failure ends it.
Result<std::vector<IndustryProfile>> load_industry_profiles();

}  // namespace qalix::services::industries
