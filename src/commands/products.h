// The product commands: search, detail, the form's pick lists, save and
// delete. Reading needs a session (costs only for admins and holders of
// canAddInventory); writing needs canAddInventory, passes the write gate and
// appends one audit entry in the same transaction.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/counted.h"
#include "core/error.h"
#include "core/state.h"
#include "core/time.h"
#include "db/repo/products/products.h"

namespace qalix::commands::products {

using qalix::db::products::ProductDetail;
using qalix::db::products::ProductFilter;
using qalix::db::products::ProductRow;

/// The argument of save_product: the product as edited and its image change.
struct ProductInput {
  db::products::ProductData data;
  ImageChange image;
};
QX_RECORD(ProductInput, "src/commands/products", data, image)

/// The lists the product form needs, in one call.
struct ProductLookups {
  std::vector<db::categories::Category> categories;
  std::vector<db::categories::Brand> brands;
  std::vector<db::categories::Unit> units;
  std::vector<db::products::NamedId> suppliers;
};
QX_RECORD(ProductLookups, "src/commands/products", categories, brands, units, suppliers)

// One page of sellable variants matching the filter, with the total; the
// rows of batch-tracked products tell their expired stock apart.
Result<wire::Page<ProductRow>> search_products(AppState& state, ProductFilter filter);
// One live product whole; the cost reads 0 for users who may not see it.
Result<ProductDetail> get_product(AppState& state, Counted<counts::Id> id);
// Categories, brands, active units and active suppliers, read together.
Result<ProductLookups> product_lookups(AppState& state);
// Creates (no id) or rewrites a product with its image, in one audited
// transaction; answers with the product as stored.
Result<ProductDetail> save_product(AppState& state, std::optional<Counted<counts::Id>> id, ProductInput input);
// Marks a product deleted, with the reason and its full audit image.
Result<void> delete_product(AppState& state, Counted<counts::Id> id, std::string reason);

}  // namespace qalix::commands::products
