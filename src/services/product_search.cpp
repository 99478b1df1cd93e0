/*
 * Adds expired and sellable quantities to a page of search results. The expired stock of the whole
 * page is fetched in one call and matched to rows by variant id, and the page is returned as found
 * when it has no batch-tracked variants or the batches module is off.
 */
#include "services/product_search.h"

#include <unordered_map>

#include "db/repo/stock.h"
#include "services/modules.h"
#include "services/time.h"

namespace qalix::services::product_search {

Result<db::products::SearchResult> search_products(db::Connection& conn, const db::products::ProductFilter& filter,
                                                   CostView cost_seen, TimePoint now) {
  auto found = QX_TRY(db::products::search_product_rows(conn, filter, cost_seen));
  if (found.batched_variant_ids.empty()) return found;
  if (!QX_TRY(modules::read_module_enabled(conn, modules::get_module_name(modules::Module::batches_expiry))))
    return found;
  const std::string today = QX_TRY(time::business_date_text(conn, now));
  std::unordered_map<std::int64_t, std::int64_t> expired;
  const auto sums = QX_TRY(db::stock::expired_stock_of_variants(conn, found.batched_variant_ids, today));
  for (const auto& [variant, qty] : sums) expired.emplace(variant, qty);
  for (auto& row : found.rows) {
    const auto it = expired.find(row.variantId);
    // A variant missing from the sums has no expired stock to subtract, so its row keeps the
    // values the search gave it.
    if (it == expired.end()) continue;
    row.expiredMilli = it->second;
    // Stock of 10000 with 2500 expired leaves 7500 to sell. A difference outside 64 bits fails the
    // search instead of wrapping.
    if (__builtin_sub_overflow(row.stockMilli, it->second, &row.sellableMilli))
      return AppError::validation("errors.quantity");
  }
  return found;
}

}  // namespace qalix::services::product_search
