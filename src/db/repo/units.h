// Units of measure and shop-wide conversions: the management records and
// their SQL. The caller holds the database lock (and, for a writer, its
// transaction); nothing here audits.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/counted.h"
#include "core/error.h"
#include "core/quantity.h"
#include "core/wire.h"
#include "db/connection.h"

namespace qalix::db::units {

// One edge of the graph: 1 from = factor_milli / 1000 to.
struct ConversionEdge {
  std::int64_t from_unit_id = 0;
  std::int64_t to_unit_id = 0;
  std::int64_t factor_milli = 0;
};

// One of a product's own conversion rows into a given unit.
struct ProductConversion {
  std::int64_t from_unit_id = 0;
  std::int64_t factor_milli = 0;
  bool sellable = false;
  std::optional<std::int64_t> sale_price_paisa;
};

// The conversions that apply to a product (its own first, then the shop's,
// each group by id); without a product, the shop's alone.
Result<std::vector<ConversionEdge>> read_conversion_edges(Connection& conn, std::optional<std::int64_t> product_id);
// A product's own conversion rows into `to_unit_id`, smallest factor first.
Result<std::vector<ProductConversion>> read_product_conversions(Connection& conn, std::int64_t product_id,
                                                                std::int64_t to_unit_id);
// A unit's code, name and whether it counts in fractions.
struct UnitFacts {
  std::string code;
  std::string name;
  bool fractional = false;
};
Result<std::optional<UnitFacts>> read_unit_facts(Connection& conn, std::int64_t unit_id);
// The base unit of a product: none when the product is missing or has none.
Result<std::optional<std::int64_t>> read_product_base_unit(Connection& conn, std::int64_t product_id);
// The ids of the active units, in id order.
Result<std::vector<std::int64_t>> load_active_unit_ids(Connection& conn);

/// One line of the unit management list.
struct UnitRow {
  std::int64_t id = 0;
  std::string code;
  std::string name;
  bool isFractional = false;
  bool isActive = true;
  /// live products stocked in this unit
  std::int64_t products = 0;
  bool operator==(const UnitRow&) const = default;
};
QX_RECORD(UnitRow, "src/commands/units", id, code, name, isFractional, isActive, products)

/// The editable fields of a unit.
struct UnitInput {
  std::string code;
  std::string name;
  bool isFractional = false;
  bool isActive = true;
};
QX_RECORD(UnitInput, "src/commands/units", code, name, isFractional, isActive)

/// One shop-wide conversion: one from-unit = factorMilli / 1000 to-units.
struct ConversionRow {
  std::int64_t id = 0;
  std::int64_t fromUnitId = 0;
  std::string fromCode;
  std::int64_t toUnitId = 0;
  std::string toCode;
  std::int64_t factorMilli = 0;
  bool operator==(const ConversionRow&) const = default;
};
QX_RECORD(ConversionRow, "src/commands/units", id, fromUnitId, fromCode, toUnitId, toCode, factorMilli)

/// Milli-units of the to-unit in one from-unit of a shop-wide conversion:
/// a ratio, 1 to 10^12 (a tonne in grams and more).
using ShopFactor = CheckedQuantity<"errors.conversion", 1, 1'000'000'000'000>;

/// A shop-wide conversion as the user saves it.
struct ConversionInput {
  Counted<counts::Id> fromUnitId = 0;
  Counted<counts::Id> toUnitId = 0;
  ShopFactor factorMilli;
};
QX_RECORD(ConversionInput, "src/commands/units", fromUnitId, toUnitId, factorMilli)

// Every unit, active ones first, each group by id, with its live products.
Result<std::vector<UnitRow>> load_unit_rows(db::Connection& conn);
// The id of the unit whose code equals `code` (ASCII case folded).
Result<std::optional<std::int64_t>> find_unit_by_code(db::Connection& conn, std::string_view code);
// Live products stock or sell in the unit, or own conversions of live
// products name it.
Result<bool> is_unit_in_use(db::Connection& conn, std::int64_t unit_id);
// Some stock level of a product stocked in the unit is not whole.
Result<bool> has_fractional_stock(db::Connection& conn, std::int64_t unit_id);
Result<std::int64_t> insert_unit(db::Connection& conn, const UnitInput& in, std::string_view at);
Status update_unit(db::Connection& conn, std::int64_t id, const UnitInput& in, std::string_view at);

// Every shop-wide conversion, by from-code then to-code (case folded).
Result<std::vector<ConversionRow>> load_shop_conversions(db::Connection& conn);
// How many of the two ids name a unit row.
Result<std::int64_t> count_units(db::Connection& conn, std::int64_t a, std::int64_t b);
// Whether a shop-wide row other than `except_id` links the two units,
// either way round.
Result<bool> is_conversion_pair_taken(db::Connection& conn, std::int64_t from, std::int64_t to,
                                      std::int64_t except_id);
Result<std::int64_t> insert_shop_conversion(db::Connection& conn, const ConversionInput& in, std::string_view at);
Status update_shop_conversion(db::Connection& conn, std::int64_t id, const ConversionInput& in, std::string_view at);
Status delete_shop_conversion(db::Connection& conn, std::int64_t id);

// The retail price of a live product's default variant; none when there is
// no live product with a default variant.
Result<std::optional<std::int64_t>> default_retail_price(db::Connection& conn, std::int64_t product_id);

}  // namespace qalix::db::units
