#include "services/reports/catalogue.h"

#include <array>

namespace qalix::services::reports {

namespace {

using modules::Module;

struct CatalogueRow {
  ReportId id;
  std::string_view group;
  std::optional<Module> module;
};

constexpr std::array<CatalogueRow, 32> kCatalogue = {{
    {ReportId::sales, "sales", std::nullopt},
    {ReportId::daily, "sales", std::nullopt},
    {ReportId::categories, "sales", std::nullopt},
    {ReportId::products, "sales", std::nullopt},
    {ReportId::brands, "sales", std::nullopt},
    {ReportId::customers, "sales", std::nullopt},
    {ReportId::discounts, "sales", std::nullopt},
    {ReportId::tax, "sales", std::nullopt},
    {ReportId::returns, "sales", std::nullopt},
    {ReportId::purchases, "purchasing", std::nullopt},
    {ReportId::supplier_sales, "purchasing", std::nullopt},
    {ReportId::supplier_payments, "purchasing", std::nullopt},
    {ReportId::liabilities, "purchasing", std::nullopt},
    {ReportId::receivables, "money", std::nullopt},
    {ReportId::recovery, "money", std::nullopt},
    {ReportId::expenses, "money", std::nullopt},
    {ReportId::revenue, "money", std::nullopt},
    {ReportId::cash, "money", std::nullopt},
    {ReportId::commission, "staff", Module::commission},
    {ReportId::profit_loss, "money", std::nullopt},
    {ReportId::stock_value, "purchasing", std::nullopt},
    {ReportId::serials, "modules", Module::serials},
    {ReportId::tyre_sizes, "modules", Module::tyre_specs},
    {ReportId::parts_by_vehicle, "modules", Module::part_numbers},
    {ReportId::wash_packages, "modules", Module::wash_packages},
    {ReportId::memberships, "modules", Module::wash_packages},
    {ReportId::labour, "modules", Module::job_cards},
    {ReportId::targets, "staff", Module::targets},
    {ReportId::coupons, "modules", Module::coupons},
    {ReportId::loyalty, "modules", Module::loyalty},
    {ReportId::exchanges, "modules", Module::exchanges},
    {ReportId::variants, "modules", Module::variants},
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
    out.push_back({row.id, std::string(row.group), is_undated(row.id)});
  }
  return out;
}

}  // namespace qalix::services::reports
