// Figures over the whole catalogue (categories, products, free services).
#pragma once

#include <cstdint>

#include "core/error.h"
#include "core/wire.h"
#include "db/connection.h"

namespace qalix::db::catalog {

// The counts of the shop's catalogue shown on the business-profile screens.
struct CatalogCounts {
  std::int64_t categories = 0;
  std::int64_t products = 0;
  std::int64_t services = 0;
  std::int64_t packages = 0;
  std::int64_t freeServices = 0;
  bool operator==(const CatalogCounts&) const = default;
};
QX_RECORD(CatalogCounts, "src/db/repo/catalog", categories, products, services, packages, freeServices)

// How many live categories, stock products, services and packages, and
// active free services, there are.
Result<CatalogCounts> read_catalog_counts(Connection& conn);

}  // namespace qalix::db::catalog
