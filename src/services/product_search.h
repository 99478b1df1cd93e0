// The product search as the counter and the product list ask for it: the
// page of search_product_rows, its batch-tracked rows split into the stock
// that may be sold and the stock in expired batches, by the rule the sale's
// batch allocation follows. Reads only; the caller holds the database lock.
#pragma once

#include "core/error.h"
#include "core/time.h"
#include "db/connection.h"
#include "db/repo/products/products.h"

namespace qalix::services::product_search {

// search_product_rows, then, while the batches module is on, the rows of
// batch-tracked products on the page get expiredMilli: their stock in
// batches that expired before the business date of `now` (batches expiring
// that day still sell), and sellableMilli = stockMilli less it. stockMilli
// stays all stock on hand. A page without such rows reads nothing more.
Result<db::products::SearchResult> search_products(db::Connection& conn, const db::products::ProductFilter& filter,
                                                   CostView cost_seen, TimePoint now);

}  // namespace qalix::services::product_search
