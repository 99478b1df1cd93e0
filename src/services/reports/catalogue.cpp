#include "services/reports/catalogue.h"

#include <array>

namespace qalix::services::reports {

namespace {

using modules::Module;

using F = ReportFilterField;

// The filter fields a report takes, one bit each.
constexpr unsigned bit(F f) { return 1u << static_cast<unsigned>(f); }
constexpr unsigned kNone = 0;
// The bills' own fields: the customer, the user who made it, the staff on it.
constexpr unsigned kBills = bit(F::customer) | bit(F::user) | bit(F::staff);
// The goods' fields: the product's category (with its sub-categories), brand, preferred supplier.
constexpr unsigned kGoods = bit(F::category) | bit(F::brand) | bit(F::supplier);
constexpr unsigned kAll = kBills | kGoods;

struct CatalogueRow {
  ReportId id;
  std::string_view group;
  std::optional<Module> module;
  unsigned filters;
};

// Each report takes a field only when every figure it shows either concerns
// the rows the field selects or is left empty under it (see the builders);
// a field its rows do not carry is not taken. `daily` and `profit_loss` are
// figures of whole bills and take no goods field.
constexpr std::array<CatalogueRow, 32> kCatalogue = {{
    {ReportId::sales, "sales", std::nullopt, kBills},
    {ReportId::daily, "sales", std::nullopt, kBills},
    {ReportId::categories, "sales", std::nullopt, kAll},
    {ReportId::products, "sales", std::nullopt, kAll},
    {ReportId::brands, "sales", std::nullopt, kAll},
    {ReportId::customers, "sales", std::nullopt, kBills},
    {ReportId::discounts, "sales", std::nullopt, kBills},
    {ReportId::tax, "sales", std::nullopt, kBills},
    {ReportId::returns, "sales", std::nullopt, kBills},
    {ReportId::purchases, "purchasing", std::nullopt, bit(F::supplier)},
    {ReportId::supplier_sales, "purchasing", std::nullopt, kAll},
    {ReportId::supplier_payments, "purchasing", std::nullopt, bit(F::supplier)},
    {ReportId::liabilities, "purchasing", std::nullopt, bit(F::supplier)},
    {ReportId::receivables, "money", std::nullopt, bit(F::customer)},
    {ReportId::recovery, "money", std::nullopt, bit(F::customer) | bit(F::user)},
    {ReportId::expenses, "money", std::nullopt, kNone},
    {ReportId::revenue, "money", std::nullopt, kNone},
    {ReportId::cash, "money", std::nullopt, kNone},
    {ReportId::commission, "staff", Module::commission, bit(F::staff)},
    {ReportId::profit_loss, "money", std::nullopt, kBills},
    {ReportId::stock_value, "purchasing", std::nullopt, kGoods},
    {ReportId::serials, "modules", Module::serials, kNone},
    {ReportId::tyre_sizes, "modules", Module::tyre_specs, kAll},
    {ReportId::parts_by_vehicle, "modules", Module::part_numbers, kAll},
    {ReportId::wash_packages, "modules", Module::wash_packages, kBills},
    {ReportId::memberships, "modules", Module::wash_packages, kBills},
    {ReportId::labour, "modules", Module::job_cards, kBills},
    {ReportId::targets, "staff", Module::targets, bit(F::staff)},
    {ReportId::coupons, "modules", Module::coupons, kBills},
    {ReportId::loyalty, "modules", Module::loyalty, kBills},
    {ReportId::exchanges, "modules", Module::exchanges, bit(F::customer) | bit(F::user)},
    {ReportId::variants, "modules", Module::variants, kAll},
}};

const CatalogueRow& catalogue_row_of(ReportId id) { return kCatalogue[static_cast<std::size_t>(id)]; }

}  // namespace

std::string_view report_group(ReportId id) { return catalogue_row_of(id).group; }
std::optional<Module> report_module(ReportId id) { return catalogue_row_of(id).module; }
bool needs_cost(ReportId id) {
  return id == ReportId::profit_loss || id == ReportId::stock_value || id == ReportId::wash_packages;
}
bool is_undated(ReportId id) {
  return id == ReportId::liabilities || id == ReportId::receivables || id == ReportId::stock_value ||
         id == ReportId::serials;
}
bool takes_whole_bills_only(ReportId id) { return id == ReportId::daily || id == ReportId::profit_loss; }

std::vector<ReportFilterField> report_filter_fields(ReportId id) {
  std::vector<ReportFilterField> out;
  for (const auto f : wire::enum_values<ReportFilterField>())
    if (catalogue_row_of(id).filters & bit(f)) out.push_back(f);
  return out;
}

std::vector<ReportFilterField> fields_set(const ReportFilter& filter) {
  std::vector<ReportFilterField> out;
  const std::pair<ReportFilterField, bool> named[] = {
      {F::customer, filter.customerId.has_value()}, {F::user, filter.userId.has_value()},
      {F::staff, filter.staffId.has_value()},       {F::category, filter.categoryId.has_value()},
      {F::brand, filter.brandId.has_value()},       {F::supplier, filter.supplierId.has_value()}};
  for (const auto& [f, set] : named)
    if (set) out.push_back(f);
  return out;
}

Result<std::vector<ReportInfo>> list_reports(db::Connection& conn, CostView cost_seen) {
  std::vector<ReportInfo> out;
  for (const auto& row : kCatalogue) {
    if (row.module) {
      // A module that cannot be read is a fault of the database, not a
      // switched-off module: the list is refused rather than quietly short.
      const bool on = QX_TRY(modules::read_module_enabled(conn, modules::get_module_name(*row.module)));
      if (!on) continue;
    }
    if (needs_cost(row.id) && !cost_seen.shown()) continue;
    out.push_back({row.id, std::string(row.group), is_undated(row.id), report_filter_fields(row.id)});
  }
  return out;
}

}  // namespace qalix::services::reports
