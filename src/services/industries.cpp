/*
 * Turns the TOML text of each built-in industry into an IndustryProfile and stops at the first
 * thing it cannot accept. Decoding comes first: readers built on read_record check keys, types and
 * required fields while they fill the profile. Then check_profile tests the decoded names against
 * fixed lists and the links between modules and starting records. A profile leaves
 * parse_industry_profile only when both steps succeed. industry_profiles runs this once over
 * industry_ids and keeps the list for the rest of the run, and find_industry_profile hands out
 * pointers into that list.
 */
#include "services/industries.h"

#include <toml++/toml.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <functional>

#include "core/embedded.h"
#include "core/log.h"

namespace qalix::services::industries {

namespace {

// ---- what a document may name ----

constexpr std::array<std::string_view, 19> kProductFields = {
    "code",     "barcode",  "brand",         "name_2",       "oil_grade",     "unit",     "reminder",
    "commission", "reorder", "supplier",     "tyre_size",    "part_numbers",  "compatibility",
    "rack_location", "variants", "expiry",   "serial",       "warranty",      "image"};
// The stated size has to equal the number of names, here and in the lists around it. Too many
// names do not compile, but too few leave empty entries at the end, and allowed() would then
// accept an empty name from a document.
constexpr std::array<std::string_view, 10> kCustomerFields = {"phone", "vehicles", "company",      "cnic",
                                                              "ntn",   "address",  "email",        "sales_person",
                                                              "credit_limit", "loyalty_card"};
constexpr std::array<std::string_view, 13> kDashboardWidgets = {
    "sales_today", "invoices_today", "cash_in_hand",   "credit_outstanding", "due_reminders",
    "low_stock",   "best_sellers",   "sales_graph",    "products_graph",     "customers_graph",
    "job_cards_open", "near_expiry", "memberships"};
constexpr std::array<std::string_view, 12> kPrintBlocks = {"vehicle",      "mileage", "service_men", "dock_station",
                                                           "free_services", "tyres_fitted", "part_numbers",
                                                           "serials",      "sizes",   "warranty",    "loyalty",
                                                           "membership"};
// A document picks one of these, whereas the lists above are filters for arrays of names.
constexpr std::array<std::string_view, 4> kPageSizes = {"a4", "a5", "a6", "thermal80"};
// Serves two checks: the default vehicle type of a profile and the keys of its package prices.
constexpr std::array<std::string_view, 8> kVehicleTypes = {"bike", "car",   "suv",      "van",
                                                           "pickup", "truck", "rickshaw", "other"};

// Compares whole strings, case included, so "A4" does not pass for "a4".
template <std::size_t N>
bool allowed(const std::array<std::string_view, N>& list, std::string_view v) {
  return std::find(list.begin(), list.end(), v) != list.end();
}

// ---- strict decoding of TOML values ----
// Each reader fills its target or sets `err` and returns false. Messages name
// the place in the document; the caller puts the table id in front.

std::string place(const toml::node& n) {
  const auto& b = n.source().begin;
  if (b.line == 0) return {};
  return " at line " + std::to_string(b.line) + ", column " + std::to_string(b.column);
}

// The date and time types share one word because no reader here accepts any of them.
std::string kind_of(const toml::node& n) {
  switch (n.type()) {
    case toml::node_type::string: return "string";
    case toml::node_type::integer: return "integer";
    case toml::node_type::floating_point: return "float";
    case toml::node_type::boolean: return "boolean";
    case toml::node_type::table: return "table";
    case toml::node_type::array: return "array";
    case toml::node_type::date:
    case toml::node_type::time:
    case toml::node_type::date_time: return "date-time";
    default: return "nothing";
  }
}

bool type_error(const toml::node& n, std::string_view expected, std::string& err) {
  err = "invalid type: " + kind_of(n) + ", expected " + std::string(expected) + place(n);
  return false;
}

// Nothing is converted: 5 is not taken as "5". On failure `out` keeps its former value.
bool read_string(const toml::node& n, std::string& out, std::string& err) {
  if (!n.is_string()) return type_error(n, "a string", err);
  out = n.as_string()->get();
  return true;
}

// A float is refused even when it is whole, so a price written as 500.0 fails and 500 passes.
bool read_int(const toml::node& n, std::int64_t& out, std::string& err) {
  if (!n.is_integer()) return type_error(n, "an integer", err);
  out = n.as_integer()->get();
  return true;
}

// Goes through a plain integer so that `out` is set only after a successful read. A key left out
// of the document never gets here, which keeps an absent value apart from a written 0.
bool read_opt_int(const toml::node& n, std::optional<std::int64_t>& out, std::string& err) {
  std::int64_t v = 0;
  if (!read_int(n, v, err)) return false;
  out = v;
  return true;
}

bool read_bool(const toml::node& n, bool& out, std::string& err) {
  if (!n.is_boolean()) return type_error(n, "a boolean", err);
  out = n.as_boolean()->get();
  return true;
}

// One wrong element fails the whole array, and `out` may then hold the elements before it. That
// does no harm as parse_industry_profile drops the profile on failure. An empty array is accepted.
bool read_strings(const toml::node& n, std::vector<std::string>& out, std::string& err) {
  if (!n.is_array()) return type_error(n, "an array of strings", err);
  out.clear();
  for (const auto& e : *n.as_array()) {
    std::string s;
    if (!read_string(e, s, err)) return false;
    out.push_back(std::move(s));
  }
  return true;
}

// One field of a record: its key, whether it must be present, and its reader.
struct Field {
  std::string_view name;
  bool required;
  // The readers in this file hold references to the record being filled, so a list of fields must
  // not outlive that record. A reader that returns false must have set the message.
  std::function<bool(const toml::node&, std::string&)> read;
};

// Two fields give "`name`, `price`": the comma is left out only while the result is still empty.
std::string field_list(const std::vector<Field>& fields) {
  std::string s;
  for (const auto& f : fields) s += (s.empty() ? "`" : ", `") + std::string(f.name) + "`";
  return s;
}

// A record from a table (exactly the listed keys) or, when `array_form`, from
// an array of the field values in declaration order.
bool read_record(const toml::node& n, std::string_view record, const std::vector<Field>& fields, bool array_form,
                 std::string& err) {
  if (const auto* t = n.as_table()) {
    // Unknown keys are looked for before any field is read, so a misspelt optional key is reported
    // instead of passing as absent. With `colour` written for `color`, the error names the unknown
    // `colour`, not the missing `color`.
    for (const auto& [key, value] : *t) {
      const std::string_view name = key.str();  // a structured binding is not captured by every compiler
      bool known = std::any_of(fields.begin(), fields.end(), [&](const Field& f) { return f.name == name; });
      if (!known) {
        err = "unknown field `" + std::string(key.str()) + "`, expected one of " + field_list(fields) + place(value);
        return false;
      }
    }
    // Walks the declared fields rather than the table, so the first error follows declaration
    // order wherever the keys stand in the document.
    for (const auto& f : fields) {
      const toml::node* v = t->get(f.name);
      if (!v) {
        // The target keeps the value it was initialised with, such as false for allow_purchase.
        if (!f.required) continue;
        err = "missing field `" + std::string(f.name) + "` in " + std::string(record) + place(n);
        return false;
      }
      if (!f.read(*v, err)) {
        // Nested records add one suffix per level, innermost first: a bad price in a service ends
        // in "(field `price`) (field `services`)".
        err += " (field `" + std::string(f.name) + "`)";
        return false;
      }
    }
    return true;
  }
  // Position alone decides the field here. For a CategoryDefault, ["Tyres", "#112233"] fills name
  // and color, and allow_purchase stays false because an optional value may be missing at the end.
  // Reordering a field list therefore changes what such arrays mean.
  if (const auto* a = n.as_array(); a && array_form) {
    for (std::size_t i = 0; i < fields.size(); ++i) {
      if (i >= a->size()) {
        if (!fields[i].required) continue;
        err = "invalid length " + std::to_string(a->size()) + ", expected " + std::string(record) + " with " +
              std::to_string(fields.size()) + " elements" + place(n);
        return false;
      }
      if (!fields[i].read(*a->get(i), err)) return false;
    }
    return true;
  }
  return type_error(n, "struct " + std::string(record), err);
}

// An enumeration: its text, or a table of exactly one entry whose key is the
// text and whose value is empty.
template <class E, std::size_t N>
bool read_variant(const toml::node& n, std::string_view type, const std::array<std::pair<std::string_view, E>, N>& values,
                  E& out, std::string& err) {
  // Both forms end up in `text` and share the lookup below: "pos" and { pos = {} } each give
  // StartScreen::pos.
  std::string text;
  if (n.is_string()) {
    text = n.as_string()->get();
  } else if (const auto* t = n.as_table()) {
    // Has to come before the loop: with no entry `text` would stay empty, and with two the last
    // key would win.
    if (t->size() != 1) {
      err = "invalid value: a table of " + std::to_string(t->size()) + " entries, expected enum " + std::string(type) +
            place(n);
      return false;
    }
    for (const auto& [key, value] : *t) {
      // The enumerators carry no data, so the value may be an empty table or an empty array and
      // nothing else.
      bool empty = (value.is_table() && value.as_table()->empty()) || (value.is_array() && value.as_array()->empty());
      if (!empty) {
        err = "invalid type: " + kind_of(value) + ", expected unit variant" + place(value);
        return false;
      }
      text = key.str();
    }
  } else {
    return type_error(n, "enum " + std::string(type), err);
  }
  for (const auto& [name, v] : values)
    if (name == text) {
      out = v;
      return true;
    }
  err = "unknown variant `" + text + "` of " + std::string(type) + place(n);
  return false;
}

// The spellings a document may use. A new enumerator needs a pair here, and the array size raised
// with it, before read_variant can accept it.
constexpr std::array<std::pair<std::string_view, PosLayout>, 2> kLayouts = {
    {{"service", PosLayout::service}, {"retail", PosLayout::retail}}};
constexpr std::array<std::pair<std::string_view, StartScreen>, 2> kStartScreens = {
    {{"pos", StartScreen::pos}, {"job_cards", StartScreen::job_cards}}};

// An empty table is valid and leaves all the values absent. The order of the entries matters for
// the array form: [5000, 90] gives default_interval_km 5000 and service_interval_days 90.
bool read_reminders(const toml::node& n, ReminderDefaults& r, std::string& err) {
  return read_record(n, "ReminderDefaults",
                     {{"default_interval_km", false, [&](auto& v, auto& e) { return read_opt_int(v, r.default_interval_km, e); }},
                      {"service_interval_days", false,
                       [&](auto& v, auto& e) { return read_opt_int(v, r.service_interval_days, e); }},
                      {"rotation_km", false, [&](auto& v, auto& e) { return read_opt_int(v, r.rotation_km, e); }},
                      {"dormant_days", false, [&](auto& v, auto& e) { return read_opt_int(v, r.dormant_days, e); }}},
                     true, err);
}

bool read_category(const toml::node& n, CategoryDefault& c, std::string& err) {
  return read_record(n, "CategoryDefault",
                     {{"name", true, [&](auto& v, auto& e) { return read_string(v, c.name, e); }},
                      {"color", true, [&](auto& v, auto& e) { return read_string(v, c.color, e); }},
                      {"allow_purchase", false, [&](auto& v, auto& e) { return read_bool(v, c.allow_purchase, e); }}},
                     true, err);
}

// The price stays in whole rupees as written; apply_industry_defaults converts it when it creates
// the product.
bool read_service(const toml::node& n, ServiceDefault& s, std::string& err) {
  return read_record(n, "ServiceDefault",
                     {{"name", true, [&](auto& v, auto& e) { return read_string(v, s.name, e); }},
                      {"price", true, [&](auto& v, auto& e) { return read_int(v, s.price, e); }}},
                     true, err);
}

// Keys are taken as they come, since check_profile compares them with the vehicle types later. A
// fractional or quoted price fails the whole table.
bool read_prices(const toml::node& n, std::map<std::string, std::int64_t>& out, std::string& err) {
  const auto* t = n.as_table();
  if (!t) return type_error(n, "a table of integers", err);
  for (const auto& [key, value] : *t) {
    std::int64_t v = 0;
    if (!read_int(value, v, err)) return false;
    out[std::string(key.str())] = v;
  }
  return true;
}

// The prices table must be present but may be empty; such a package is created with price 0 when
// the profile is applied.
bool read_package(const toml::node& n, PackageDefault& p, std::string& err) {
  return read_record(n, "PackageDefault",
                     {{"name", true, [&](auto& v, auto& e) { return read_string(v, p.name, e); }},
                      {"prices", true, [&](auto& v, auto& e) { return read_prices(v, p.prices, e); }}},
                     true, err);
}

// T follows from the vector and `one` reads a single element, so lists of different records share
// the array check and the stop at the first bad element.
template <class T>
bool read_list(const toml::node& n, std::vector<T>& out, bool (*one)(const toml::node&, T&, std::string&),
               std::string& err) {
  if (!n.is_array()) return type_error(n, "an array", err);
  out.clear();
  for (const auto& e : *n.as_array()) {
    // A fresh item for each element keeps optional values from carrying over: allow_purchase =
    // true in one category must not reach the next one that leaves it out.
    T item{};
    if (!one(e, item, err)) return false;
    out.push_back(std::move(item));
  }
  return true;
}

bool read_profile(const toml::table& root, IndustryProfile& p, std::string& err) {
  // The inner lambda captures the string that `target` refers to, a member of `p`, so it stays
  // valid after `str` has returned.
  auto str = [&](std::string& target) {
    return [&target](const toml::node& v, std::string& e) { return read_string(v, target, e); };
  };
  auto strs = [&](std::vector<std::string>& target) {
    return [&target](const toml::node& v, std::string& e) { return read_strings(v, target, e); };
  };
  // Lists marked as required must be written even when they are empty, as in modules = []. The
  // optional ones stay empty when left out.
  std::vector<Field> fields = {
      {"id", true, str(p.id)},
      {"version", true, [&](auto& v, auto& e) { return read_int(v, p.version, e); }},
      {"group", true, str(p.group)},
      {"icon", true, str(p.icon)},
      {"layout", true, [&](auto& v, auto& e) { return read_variant(v, "PosLayout", kLayouts, p.layout, e); }},
      {"start_screen", true,
       [&](auto& v, auto& e) { return read_variant(v, "StartScreen", kStartScreens, p.start_screen, e); }},
      {"page_size", true, str(p.page_size)},
      {"default_unit", true, str(p.default_unit)},
      {"default_vehicle_type", false,
       [&](auto& v, auto& e) {
         // Read into a local first because the target is an optional string, which read_string
         // cannot fill. It stays absent unless the read succeeds.
         std::string s;
         if (!read_string(v, s, e)) return false;
         p.default_vehicle_type = std::move(s);
         return true;
       }},
      {"modules", true, strs(p.modules)},
      {"product_fields", true, strs(p.product_fields)},
      {"customer_fields", true, strs(p.customer_fields)},
      {"dashboard", true, strs(p.dashboard)},
      {"print_blocks", true, strs(p.print_blocks)},
      {"free_services", false, strs(p.free_services)},
      {"reminders", false, [&](auto& v, auto& e) { return read_reminders(v, p.reminders, e); }},
      {"categories", false, [&](auto& v, auto& e) { return read_list(v, p.categories, &read_category, e); }},
      {"services", false, [&](auto& v, auto& e) { return read_list(v, p.services, &read_service, e); }},
      {"packages", false, [&](auto& v, auto& e) { return read_list(v, p.packages, &read_package, e); }},
  };
  return read_record(root, "IndustryProfile", fields, false, err);
}

// "{id}: unknown {kind} '{value}'"
AppError unknown(std::string_view id, std::string_view kind, std::string_view value) {
  // Puts the id in front itself, because the errors of check_profile are passed on without the
  // prefix that decoding errors get.
  return AppError::internal(std::string(id) + ": unknown " + std::string(kind) + " '" + std::string(value) + "'");
}

// The checks after decoding, in their fixed order.
Status check_profile(std::string_view id, const IndustryProfile& p) {
  // Catches a document stored under the wrong name, such as id = "car_wash" in the text for
  // bike_shop. find_industry_profile compares the id inside the profile, so a mismatch would make
  // bike_shop impossible to find.
  if (p.id != id) return AppError::internal(std::string(id) + ": id is '" + p.id + "'");
  // Module names are put to the modules service instead of a list here, so there is no second list
  // to keep in step.
  for (const auto& m : p.modules)
    if (!services::modules::parse_module(m)) return unknown(id, "module", m);
  for (const auto& f : p.product_fields)
    if (!allowed(kProductFields, f)) return unknown(id, "product field", f);
  for (const auto& f : p.customer_fields)
    if (!allowed(kCustomerFields, f)) return unknown(id, "customer field", f);
  for (const auto& f : p.dashboard)
    if (!allowed(kDashboardWidgets, f)) return unknown(id, "dashboard widget", f);
  for (const auto& f : p.print_blocks)
    if (!allowed(kPrintBlocks, f)) return unknown(id, "print block", f);
  if (!allowed(kPageSizes, p.page_size)) return unknown(id, "page size", p.page_size);
  if (p.default_vehicle_type && !allowed(kVehicleTypes, *p.default_vehicle_type))
    return unknown(id, "vehicle type", *p.default_vehicle_type);
  // Decoding lets any key through, so a misspelt type such as "cars" is stopped here, before it
  // could become a price row.
  for (const auto& pkg : p.packages)
    for (const auto& [type, price] : pkg.prices)
      if (!allowed(kVehicleTypes, type)) return unknown(id, "vehicle type", type);
  // Looks only at the names the document lists and adds no requirements: listing job_cards alone
  // does not count as having services.
  auto has = [&](std::string_view m) { return std::find(p.modules.begin(), p.modules.end(), m) != p.modules.end(); };
  // apply_industry_defaults adds these records only when the module is in its set, so a profile
  // that has them must list the module as well.
  if ((!p.services.empty() || !p.free_services.empty()) && !has("services"))
    return AppError::internal(std::string(id) + ": services and free services need the services module");
  if (!p.packages.empty() && !has("wash_packages"))
    return AppError::internal(std::string(id) + ": packages need the wash_packages module");
  return {};
}

}  // namespace

// Each id sets the catalogue position, the name of the document to load and the `id` that document
// must contain. An entry added without its document makes the first call to industry_profiles stop
// the program.
const std::vector<std::string_view>& industry_ids() {
  static const std::vector<std::string_view> ids = {
      "oil_change",    "tyre_shop",          "auto_workshop", "car_wash", "spare_parts",  "bike_shop",
      "general_store", "departmental_store", "clothing",      "mobile_electronics", "hardware", "other_retail"};
  return ids;
}

Result<IndustryProfile> parse_industry_profile(std::string_view table_id, std::string_view document) {
  const std::string prefix = std::string(table_id) + ": ";
  // Depending on how toml++ is built, a syntax error is thrown or returned. Both branches give the
  // same message and leave the parsed table in `root`.
  toml::table root;
#if TOML_EXCEPTIONS
  try {
    root = toml::parse(document, table_id);
  } catch (const toml::parse_error& e) {
    const auto& b = e.source().begin;
    return AppError::internal(prefix + std::string(e.description()) + " at line " + std::to_string(b.line) +
                              ", column " + std::to_string(b.column));
  }
#else
  auto parsed = toml::parse(document, table_id);
  if (!parsed) {
    const auto& e = parsed.error();
    const auto& b = e.source().begin;
    return AppError::internal(prefix + std::string(e.description()) + " at line " + std::to_string(b.line) +
                              ", column " + std::to_string(b.column));
  }
  root = std::move(parsed).table();
#endif
  IndustryProfile p;
  std::string err;
  // Decoding errors know only the place in the text, so the table id is added here.
  if (!read_profile(root, p, err)) return AppError::internal(prefix + err);
  QX_CHECK(check_profile(table_id, p));
  return p;
}

Result<std::vector<IndustryProfile>> load_industry_profiles() {
  std::vector<IndustryProfile> list;
  for (auto id : industry_ids()) {
    const std::string name = "industries/" + std::string(id) + ".toml";
    const EmbeddedFile* file = find_embedded(schema_files::files(), name);
    if (!file) return AppError::internal(std::string(id) + ": document missing");
    // Leaves with the first error, so a caller gets the complete list or none of it.
    list.push_back(QX_TRY(parse_industry_profile(id, file->text())));
  }
  return list;
}

const std::vector<IndustryProfile>& industry_profiles() {
  // A function-local static: built once under the compiler's one-time guard,
  // read without a lock afterwards.
  static const std::vector<IndustryProfile> list = [] {
    // Callers get a plain reference with no way to receive an error, so a bad document has to end
    // the run here, on first use.
    auto loaded = load_industry_profiles();
    if (!loaded.ok()) {
      const std::string msg = "industry profiles are valid: \"" + loaded.error().detail() + "\"";
      log::error("zuq_lib", msg);
      std::fprintf(stderr, "%s\n", msg.c_str());
      std::abort();
    }
    return std::move(loaded).value();
  }();
  return list;
}

Result<const IndustryProfile*> find_industry_profile(std::string_view id) {
  // Taken by reference so that the address returned is that of the element in the static list; the
  // address of a copy would dangle once the loop moved on.
  for (const auto& p : industry_profiles())
    if (p.id == id) return &p;
  return AppError::validation("errors.unknownIndustry");
}

// Strict, unlike module_set_from_ids: one unknown name fails the whole call. Requirements are not
// added, so "job_cards" alone gives a set of just that module. An empty list gives an empty set.
Result<std::set<services::modules::Module>> parse_module_ids(const std::vector<std::string>& ids) {
  std::set<services::modules::Module> set;
  for (const auto& id : ids) {
    auto m = services::modules::parse_module(id);
    if (!m) return AppError::validation("errors.unknownModule");
    set.insert(*m);
  }
  return set;
}

}  // namespace qalix::services::industries
