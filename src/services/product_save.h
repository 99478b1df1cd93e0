// Saving and deleting a product: every check of its data against the stored
// catalogue (codes, barcodes, parent, references), the write, the price
// history and the audit entry. Runs inside the caller's write transaction;
// the product commands call it, and so will imports.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "core/error.h"
#include "core/image.h"
#include "db/connection.h"
#include "db/repo/products/products.h"
#include "services/guards.h"

namespace qalix::services::product_save {

// What becomes of a product's image.
struct ImageEdit {
  bool remove = false;
  const Image* replace = nullptr;  // a new image, when not null
};

// Creates (no id) or updates the product; answers it as stored.
Result<db::products::ProductDetail> save_product(db::Connection& conn, std::optional<std::int64_t> id,
                                                 const db::products::ProductData& input, ImageEdit image,
                                                 std::string_view at, std::int64_t user_id);

// The checks of a save against the stored catalogue (code, barcodes,
// parent, references) and the write with its price history, without the
// audit entry, for callers that audit differently (imports). `data` already
// passed validate_product. `switches` say which module rows the writer
// touches; `price_source` names the price-history rows ("manual",
// "import"). Gives the product's id and, for an update, the product as it
// was stored. Refusals: "errors.codeTaken", "errors.barcodeTaken",
// "errors.parentProduct", "errors.purchaseUnit", "errors.packageSupplies",
// not found.
// The links of `data` to other stored rows, for product `id` (none: a new
// one): a live parent that is not the product or its descendant, and
// existing brand, category, units, supplier and package supplies. Part of
// store_product; imports run it in their parse so a preview reports it.
// Refusals: "errors.parentProduct", "errors.purchaseUnit",
// "errors.packageSupplies", not found.
Status check_links(db::Connection& conn, std::optional<std::int64_t> id, const db::products::ProductData& data);

struct StoredProduct {
  std::int64_t id = 0;
  std::optional<db::products::ProductDetail> before;
};
Result<StoredProduct> store_product(db::Connection& conn, std::optional<std::int64_t> id,
                                    const db::products::ProductData& data, db::products::ProductModules switches,
                                    std::string_view price_source, std::string_view at, std::int64_t user_id);

// Soft-deletes the live product `id` for `reason` (already checked).
Status delete_product(db::Connection& conn, std::int64_t id, std::string_view reason, std::string_view at,
                      std::int64_t user_id);
// What delete_product would be refused with now: nothing but not found (the
// stock it still holds is said, not refused).
Result<guards::Refusal> product_deletion_refusal(db::Connection& conn, std::int64_t id);

}  // namespace qalix::services::product_save
