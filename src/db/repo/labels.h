// What a product label shows of one variant and its product.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/error.h"
#include "db/connection.h"

namespace qalix::db::labels {

struct LabelSource {
  std::string name;
  std::string name2;
  std::string code;
  std::string barcode;  // the variant's own barcode, may be empty
  std::int64_t retail_price_paisa = 0;
  std::optional<std::int64_t> discounted_price_paisa;
  std::string rack_location;
};

// The label fields of variant `variant_id`, deleted or inactive alike;
// not found when no variant has that id. The caller holds the database lock.
Result<LabelSource> read_label_source(Connection& conn, std::int64_t variant_id);

}  // namespace qalix::db::labels
