// The rules a product must pass before it is written: fixed limits and the
// business modules the shop has on. Validation reads nothing and returns a
// normalised copy (texts trimmed, empty or repeated rows dropped, fields that
// do not apply cleared); only that copy is ever stored.
#pragma once

#include <set>

#include "core/error.h"
#include "db/repo/products/products.h"
#include "services/modules.h"

namespace qalix::services::product_validation {

// The normalised product, or the first rule it breaks: "module_off" for
// data of a module that is off, else a validation error with one key. Every
// price and cost is limited to kMaxAmountPaisa: "errors.price" for the
// product's, a variant's and a sale unit's prices and its cost,
// "errors.packagePrice" and "errors.commission" for those fields.
Result<db::products::ProductData> validate_product(const db::products::ProductData& data,
                                                   const std::set<services::modules::Module>& modules);

// The normalised options and variants (part of validate_product).
Result<std::pair<std::vector<db::products::ProductOption>, std::vector<db::products::VariantData>>> validate_variants(
    const db::products::ProductData& data, const std::set<services::modules::Module>& modules);

}  // namespace qalix::services::product_validation
