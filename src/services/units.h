// Units and their conversions: the factor between two units over the
// conversion graph, the units in which one product can be bought or sold,
// and saving units and shop-wide conversions with their audit entries.
//
// A conversion row says: 1 from-unit = factor_milli / 1000 to-units. Rows
// either hold for every product (shop-wide) or for one product (its own pack
// sizes). Factors are chained with exact fractions and rounded once.
//
// Every function that takes a connection runs under the caller's database
// lock (and, for a writing caller, inside its transaction).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.h"
#include "core/session.h"
#include "core/wire.h"
#include "db/connection.h"
#include "db/repo/units.h"
#include "services/guards.h"

namespace qalix::services::units {

using ConversionEdge = db::units::ConversionEdge;
using ProductConversion = db::units::ProductConversion;

/// One unit in which a product can be bought or sold.
struct UnitChoice {
  std::int64_t unitId = 0;
  std::string code;
  std::string name;
  bool isFractional = false;
  /// base milli-units in one of this unit; 1000 for the base unit itself
  std::int64_t factorMilli = 0;
  /// "base", "product" or "shop"
  std::string source;
  bool sellable = false;
  std::int64_t pricePaisa = 0;
  bool operator==(const UnitChoice&) const = default;
};
QX_RECORD(UnitChoice, "src/services/units", unitId, code, name, isFractional, factorMilli, source, sellable,
          pricePaisa)

// Milli-units of `to` in one `from`, found over at most three conversions,
// first route met wins (shorter first, then frontier order, then edge
// order). None when no route exists or the rounded factor falls outside
// 1 … 2^63−1. Same unit: 1000, whatever the edges. Pure.
std::optional<std::int64_t> walk_conversion_graph(const std::vector<ConversionEdge>& edges, std::int64_t from,
                                                  std::int64_t to);

// The rows of `product_id` (first) and the shop-wide rows (after), each
// group by id. Without a product only shop-wide rows come back.
Result<std::vector<ConversionEdge>> load_conversion_edges(db::Connection& conn, std::optional<std::int64_t> product_id);

// Milli-units of `to` in one `from` for the product (its own rows first,
// then shop-wide ones) or, without a product, over shop-wide rows only.
Result<std::optional<std::int64_t>> resolve_unit_factor(db::Connection& conn, std::optional<std::int64_t> product_id,
                                                        std::int64_t from, std::int64_t to);

// A line of goods typed in one of a product's units (a box of its tablets):
// the unit's factor and the line's quantity in the product's own (base)
// milli-units, rounded half away from zero.
struct LineInUnit {
  std::int64_t factor_milli = 1000;
  std::int64_t base_milli = 0;
};

// How the stock doors that take a line in a pack unit (stock-in and orders,
// transfers, branch files) read it: no unit, or the product's own, counts
// 1000 base milli-units to the unit; another unit takes its factor over the
// product's own conversions, then the shop-wide ones (resolve_unit_factor).
// A product without a base unit, a unit without a route to it, or a unit
// row that is gone is refused with `unit_key`; a part of a unit counted in
// whole units with "errors.wholeUnits"; a base quantity beyond 64 bits with
// "errors.quantity". What the base quantity must further be (whole for the
// product, within a level) is the caller's rule.
Result<LineInUnit> line_in_base_units(db::Connection& conn, std::int64_t product_id,
                                      std::optional<std::int64_t> base_unit_id, std::optional<std::int64_t> unit_id,
                                      std::int64_t qty_milli, const char* unit_key);

// The product's own rows (never shop-wide ones) into `to_unit_id`, smallest
// factor first, then by id.
Result<std::vector<ProductConversion>> list_unit_conversions_for(db::Connection& conn, std::int64_t product_id,
                                                                 std::int64_t to_unit_id);

// The product's base unit, its own pack sizes and (with include_shop_units)
// every active unit that shop-wide rows connect to the base unit. Empty when
// the product has no row or no base unit; a unit row that is missing gives
// "errors.saleUnit".
Result<std::vector<UnitChoice>> list_unit_choices(db::Connection& conn, std::int64_t product_id,
                                                  std::int64_t base_price_paisa, bool include_shop_units);

// The JSON array text of a list of choices ("[]" when empty).
std::string serialize_unit_choices(const std::vector<UnitChoice>& choices);

// Creates (no id) or updates a unit from `in` (code and name already
// checked) and answers every unit. Refusals: "errors.unitTaken", not found,
// "errors.unitInUse" (switching off a unit in use), "errors.unitFractionalInUse"
// (making whole a unit whose stock holds fractions).
Result<std::vector<db::units::UnitRow>> save_unit(db::Connection& conn, const UserPublic& user,
                                                  std::optional<std::int64_t> id, const db::units::UnitInput& in,
                                                  std::string_view at);

// Creates (no id) or updates a shop-wide conversion (its units distinct and
// its factor within range, already checked) and answers every shop-wide
// conversion. Refusals: "errors.conversion" (a unit gone),
// "errors.conversionTaken", not found.
Result<std::vector<db::units::ConversionRow>> save_unit_conversion(db::Connection& conn, const UserPublic& user,
                                                                   std::optional<std::int64_t> id,
                                                                   const db::units::ConversionInput& input,
                                                                   std::string_view at);

// Deletes shop-wide conversion `id` for `reason` (already checked) and
// answers the ones left. Refusals: not found.
Result<std::vector<db::units::ConversionRow>> delete_unit_conversion(db::Connection& conn, const UserPublic& user,
                                                                     std::int64_t id, std::string_view reason,
                                                                     std::string_view at);
// What delete_unit_conversion would be refused with now: nothing but not found.
Result<guards::Refusal> unit_conversion_deletion_refusal(db::Connection& conn, std::int64_t id);

}  // namespace qalix::services::units
