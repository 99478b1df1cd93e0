// A generated catalogue for search tests and benchmarks: realistic product
// names, item codes and 13-digit barcodes, made by the shop builder's product
// writer (with their default variants) in one transaction.
#pragma once

#include <cstdio>

#include <vector>

#include "db/connection.h"
#include "shop/shop_builder.h"

namespace qalix::test {

// Adds `n` stock products with default variants, made by the shop's first
// user; deterministic for a seed. Empty when a write fails.
inline std::vector<GeneratedProduct> insert_generated_products(db::Connection& conn, int n, unsigned seed = 7) {
  const auto user = first_user_id(conn);
  auto made = user.ok() ? add_generated_products(conn, n, seed, *user) : Result<std::vector<GeneratedProduct>>(user.error());
  if (!made.ok()) {
    std::fprintf(stderr, "generated products not made: %s\n", made.error().text().c_str());
    return {};
  }
  return std::move(made).value();
}

}  // namespace qalix::test
