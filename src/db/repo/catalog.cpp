/*
 * Counts the catalogue with five separate statements on the caller's connection, run through one
 * lambda, and the first failure ends the whole read; stock products, services and packages are
 * rows of the same table, told apart by kind.
 */
#include "db/repo/catalog.h"

namespace qalix::db::catalog {

Result<CatalogCounts> read_catalog_counts(Connection& conn) {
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

}  // namespace qalix::db::catalog
