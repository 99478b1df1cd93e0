/*
 * Converts quantities between units and keeps the units and shop-wide conversions themselves.
 * Conversion rows are loaded as edges of a graph, which is walked breadth first with exact
 * fractions; the result is rounded to milli-units only when the target is reached. Goods lines and
 * the list of choices both rest on that walk, the first to turn a typed quantity into base units
 * and the second to find the shop units that lead to a product's base unit. The saving functions
 * check for refusals first, then write, append an audit entry and answer the list read afresh.
 */
#include "services/units.h"

#include "core/arith.h"
#include "services/audit.h"

#include <algorithm>
#include <limits>
#include <numeric>

namespace qalix::services::units {
namespace {

using i128 = __int128;

// An exact positive fraction in lowest terms. `overflow` marks a value that
// left the 128-bit range; with the factor limits of the product editor
// (10^8) and of shop-wide rows (10^12) that happens only for routes whose
// exact factor lies far beyond the 64-bit range, so such a route gives no
// answer.
struct Fraction {
  // The default is 1/1, the value the walk starts from: one unit is one of itself.
  i128 num = 1;
  i128 den = 1;
  bool overflow = false;
};

// Euclid's algorithm; with the positive values used here the result is at least 1, so dividing by
// it is always defined.
i128 gcd128(i128 a, i128 b) {
  while (b != 0) {
    i128 t = a % b;
    a = b;
    b = t;
  }
  return a;
}

// v × a / b, reduced crosswise first so that a result whose lowest terms fit
// is always computed.
Fraction times(const Fraction& v, i128 a, i128 b) {
  if (v.overflow) return v;
  // For 10/1 × 1000/12000, g1 is 10 and g2 is 1, which leaves 1000/1200. The last gcd below is
  // still needed because a and b may share a factor of their own: here 200, giving 5/6.
  i128 g1 = gcd128(v.num, b);
  i128 g2 = gcd128(a, v.den);
  Fraction r;
  if (__builtin_mul_overflow(v.num / g1, a / g2, &r.num) || __builtin_mul_overflow(v.den / g2, b / g1, &r.den)) {
    r.overflow = true;
    return r;
  }
  i128 g = gcd128(r.num, r.den);
  r.num /= g;
  r.den /= g;
  return r;
}

// n/d in milli-units, rounded half up; none outside 1 … 2^63−1.
std::optional<std::int64_t> to_milli(const Fraction& f) {
  if (f.overflow) return std::nullopt;
  i128 scaled;
  if (__builtin_mul_overflow(f.num, static_cast<i128>(1000), &scaled)) return std::nullopt;
  i128 q = scaled / f.den;
  i128 r = scaled % f.den;
  // Doubling the remainder compares it with half the divisor without fractions: 2/3 gives 666
  // remainder 2, and 4 ≥ 3 rounds up to 667; 1/12 gives 83 remainder 4, and 8 < 12 stays at 83.
  if (2 * r >= f.den) q += 1;
  // A factor that rounds to 0, such as 1/3000, counts as no answer, so no caller gets a factor
  // that would turn every quantity into nothing.
  if (q < 1 || q > static_cast<i128>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
  return static_cast<std::int64_t>(q);
}

// Turns a missing unit row into a refusal for list_unit_choices; line_in_base_units reads the
// facts itself because it must answer with its caller's key.
Result<db::units::UnitFacts> read_unit(db::Connection& conn, std::int64_t id) {
  auto unit = QX_TRY(db::units::read_unit_facts(conn, id));
  if (!unit) return AppError::validation("errors.saleUnit");
  return *unit;
}

}  // namespace

std::optional<std::int64_t> walk_conversion_graph(const std::vector<ConversionEdge>& edges, std::int64_t from,
                                                  std::int64_t to) {
  if (from == to) return 1000;
  if (edges.empty()) return std::nullopt;
  struct Entry {
    std::int64_t unit;
    Fraction value;
  };
  // Units already reached are not entered again, so cycles end and the first route to a unit is
  // the one kept.
  std::vector<std::int64_t> visited{from};
  std::vector<Entry> frontier{{from, Fraction{}}};
  // Each pass adds one conversion to the routes, so the pass limit is the route length limit.
  for (int pass = 1; pass <= 3; ++pass) {
    std::vector<Entry> next;
    for (const auto& [unit, value] : frontier) {
      for (const auto& e : edges) {
        if (e.factor_milli <= 0) continue;  // the table refuses these; a caller's list might not
        std::int64_t other;
        Fraction f;
        if (e.from_unit_id == unit) {
          other = e.to_unit_id;
          // Along the edge the factor multiplies, against it it divides. With a box of 100 tablets
          // (factor 100000), box to tablet gives 100/1 and so 100000 milli-units, while tablet to
          // box gives 1/100 and so 10.
          f = times(value, e.factor_milli, 1000);
        } else if (e.to_unit_id == unit) {
          other = e.from_unit_id;
          f = times(value, 1000, e.factor_milli);
        } else {
          continue;
        }
        // The first edge to touch the target settles the answer, even when to_milli gives none for
        // it; no later or longer route is tried.
        if (other == to) return to_milli(f);
        if (std::find(visited.begin(), visited.end(), other) != visited.end()) continue;
        visited.push_back(other);
        next.push_back({other, f});
      }
    }
    if (next.empty()) return std::nullopt;
    // The frontier is replaced only after the whole pass, which keeps shorter routes ahead of
    // longer ones.
    frontier = std::move(next);
  }
  return std::nullopt;
}

Result<std::vector<ConversionEdge>> load_conversion_edges(db::Connection& conn,
                                                          std::optional<std::int64_t> product_id) {
  return db::units::read_conversion_edges(conn, product_id);
}

Result<std::optional<std::int64_t>> resolve_unit_factor(db::Connection& conn, std::optional<std::int64_t> product_id,
                                                        std::int64_t from, std::int64_t to) {
  // The product's own rows come first in the list, so its direct pack size wins over a direct
  // shop-wide row between the same units.
  auto edges = QX_TRY(load_conversion_edges(conn, product_id));
  return walk_conversion_graph(edges, from, to);
}

Result<std::vector<ProductConversion>> list_unit_conversions_for(db::Connection& conn, std::int64_t product_id,
                                                                 std::int64_t to_unit_id) {
  return db::units::read_product_conversions(conn, product_id, to_unit_id);
}

Result<LineInUnit> line_in_base_units(db::Connection& conn, std::int64_t product_id,
                                      std::optional<std::int64_t> base_unit_id, std::optional<std::int64_t> unit_id,
                                      std::int64_t qty_milli, const char* unit_key) {
  // The factor starts at 1000, so without a unit the quantity passes through unchanged.
  LineInUnit out;
  if (unit_id) {
    if (!base_unit_id) return AppError::validation(unit_key);
    auto factor = QX_TRY(resolve_unit_factor(conn, product_id, *unit_id, *base_unit_id));
    if (!factor) return AppError::validation(unit_key);
    out.factor_milli = *factor;
    if (*unit_id != *base_unit_id) {
      // The product's own unit is held whole or not by the caller's rule for the base quantity.
      auto unit = QX_TRY(db::units::read_unit_facts(conn, *unit_id));
      if (!unit) return AppError::validation(unit_key);
      // Quantities are milli-units of the typed unit: 2500 boxes' worth of milli-units is 2.5
      // boxes, accepted only when the box is a fractional unit.
      if (qty_milli % 1000 != 0 && !unit->fractional) return AppError::validation("errors.wholeUnits");
    }
  }
  // Three boxes of 100 tablets: 3000 × 100000 / 1000 = 300000, which is 300 tablets.
  auto base = mul_div_half_up(qty_milli, out.factor_milli, 1000);
  if (!base) return AppError::validation("errors.quantity");
  out.base_milli = *base;
  return out;
}

Result<std::vector<UnitChoice>> list_unit_choices(db::Connection& conn, std::int64_t product_id,
                                                  std::int64_t base_price_paisa, bool include_shop_units) {
  const std::optional<std::int64_t> base = QX_TRY(db::units::read_product_base_unit(conn, product_id));
  if (!base) return std::vector<UnitChoice>{};

  std::vector<UnitChoice> out;
  auto base_unit = QX_TRY(read_unit(conn, *base));
  // The base unit leads the list, is always sellable and carries the caller's price as it stands.
  out.push_back({*base, base_unit.code, base_unit.name, base_unit.fractional, 1000, "base", true, base_price_paisa});

  auto own = QX_TRY(list_unit_conversions_for(conn, product_id, *base));
  for (const auto& row : own) {
    auto u = QX_TRY(read_unit(conn, row.from_unit_id));
    // Derived prices: base price × factor ÷ 1000, half away from zero; a price
    // beyond 64 bits cannot be shown and fails the list as an internal error.
    std::int64_t price = row.sale_price_paisa ? *row.sale_price_paisa
                                              : QX_TRY(mul_div_round(base_price_paisa, row.factor_milli, 1000));
    // A price set on the row wins over the derived one. Without it, a base price of 250 paisa and
    // a factor of 100000 give 25000.
    out.push_back({row.from_unit_id, u.code, u.name, u.fractional, row.factor_milli, "product", row.sellable, price});
  }
  if (!include_shop_units) return out;

  // Only shop-wide edges are walked here, so a product's own pack sizes never serve as a step
  // towards a "shop" choice.
  auto shop_edges = QX_TRY(load_conversion_edges(conn, std::nullopt));
  const std::vector<std::int64_t> active = QX_TRY(db::units::load_active_unit_ids(conn));
  for (std::int64_t id : active) {
    bool listed = false;
    // A unit already listed as the base or as a pack size keeps that entry with its factor and
    // price, and is not offered a second time.
    for (const auto& c : out) listed = listed || c.unitId == id;
    if (listed) continue;
    auto factor = walk_conversion_graph(shop_edges, id, *base);
    // An active unit with no usable route to the base unit is left out rather than failing the
    // list.
    if (!factor) continue;
    auto u = QX_TRY(read_unit(conn, id));
    // Shop units are marked not sellable, and their price is always derived from the factor.
    out.push_back({id, u.code, u.name, u.fractional, *factor, "shop", false,
                   QX_TRY(mul_div_round(base_price_paisa, *factor, 1000))});
  }
  return out;
}

std::string serialize_unit_choices(const std::vector<UnitChoice>& choices) { return wire::to_json(choices).dump(); }

namespace {

wire::json unit_image(const db::units::UnitInput& in) {
  return {{"code", in.code}, {"name", in.name}, {"isFractional", in.isFractional}, {"isActive", in.isActive}};
}

// The shop-wide conversion `id` as the list shows it; NotFound without one.
Result<db::units::ConversionRow> load_shop_conversion(db::Connection& conn, std::int64_t id) {
  for (auto& r : QX_TRY(db::units::load_shop_conversions(conn)))
    if (r.id == id) return std::move(r);
  return AppError(ErrorKind::NotFound);
}

}  // namespace

Result<std::vector<db::units::UnitRow>> save_unit(db::Connection& conn, const UserPublic& user,
                                                  std::optional<std::int64_t> id, const db::units::UnitInput& in,
                                                  std::string_view at) {
  using namespace qalix::db::units;
  auto holder = QX_TRY(find_unit_by_code(conn, in.code));
  // On an update the code may be held by the unit being saved itself; for a new unit any holder is
  // a refusal.
  if (holder && (!id || *holder != *id)) return AppError::validation("errors.unitTaken");
  if (!id) {
    auto new_id = QX_TRY(insert_unit(conn, in, at));
    QX_CHECK(audit::append_audit_entry(
        conn, at, user.id, audit::AuditEntry{"create", "unit", new_id, std::nullopt, unit_image(in), std::nullopt}));
  } else {
    auto rows = QX_TRY(load_unit_rows(conn));
    // Points into `rows`, so `rows` must stay alive and unchanged until the audit entry below has
    // been built from it.
    const UnitRow* before = nullptr;
    for (const auto& r : rows)
      if (r.id == *id) before = &r;
    if (!before) return AppError(ErrorKind::NotFound);
    // Only the change from active to inactive is checked, so a unit that is already off can still
    // be renamed while in use. The fractional check below works the same way.
    if (before->isActive && !in.isActive && QX_TRY(is_unit_in_use(conn, *id)))
      return AppError::validation("errors.unitInUse");
    if (before->isFractional && !in.isFractional && QX_TRY(has_fractional_stock(conn, *id)))
      return AppError::validation("errors.unitFractionalInUse");
    QX_CHECK(update_unit(conn, *id, in, at));
    QX_CHECK(audit::append_audit_entry(
        conn, at, user.id,
        audit::AuditEntry{"update", "unit", *id, wire::to_json(*before), unit_image(in), std::nullopt}));
  }
  return load_unit_rows(conn);
}

Result<std::vector<db::units::ConversionRow>> save_unit_conversion(db::Connection& conn, const UserPublic& user,
                                                                   std::optional<std::int64_t> id,
                                                                   const db::units::ConversionInput& input,
                                                                   std::string_view at) {
  using namespace qalix::db::units;
  // Both units must be found before a row may join them.
  if (QX_TRY(count_units(conn, input.fromUnitId, input.toUnitId)) != 2) return AppError::validation("errors.conversion");
  if (QX_TRY(is_conversion_pair_taken(conn, input.fromUnitId, input.toUnitId, id.value_or(0))))
    return AppError::validation("errors.conversionTaken");
  // Built once from the input, since both the create and the update entry record the same state
  // after the write.
  const wire::json after = {
      {"fromUnitId", input.fromUnitId}, {"toUnitId", input.toUnitId}, {"factorMilli", input.factorMilli}};
  if (id) {
    auto rows = QX_TRY(load_shop_conversions(conn));
    const ConversionRow* before = nullptr;
    for (const auto& r : rows)
      if (r.id == *id) before = &r;
    if (!before) return AppError(ErrorKind::NotFound);
    QX_CHECK(update_shop_conversion(conn, *id, input, at));
    QX_CHECK(audit::append_audit_entry(
        conn, at, user.id,
        audit::AuditEntry{"update", "unit_conversion", *id, wire::to_json(*before), after, std::nullopt}));
  } else {
    auto new_id = QX_TRY(insert_shop_conversion(conn, input, at));
    QX_CHECK(audit::append_audit_entry(
        conn, at, user.id, audit::AuditEntry{"create", "unit_conversion", new_id, std::nullopt, after, std::nullopt}));
  }
  return load_shop_conversions(conn);
}

Result<std::vector<db::units::ConversionRow>> delete_unit_conversion(db::Connection& conn, const UserPublic& user,
                                                                     std::int64_t id, std::string_view reason,
                                                                     std::string_view at) {
  using namespace qalix::db::units;
  // Read before the delete: the audit entry needs the row's last state, and an unknown id ends
  // here with nothing deleted.
  const ConversionRow before = QX_TRY(load_shop_conversion(conn, id));
  QX_CHECK(delete_shop_conversion(conn, id));
  QX_CHECK(audit::append_audit_entry(
      conn, at, user.id,
      audit::AuditEntry{"delete", "unit_conversion", id, wire::to_json(before), std::nullopt, std::string(reason)}));
  return load_shop_conversions(conn);
}

Result<guards::Refusal> unit_conversion_deletion_refusal(db::Connection& conn, std::int64_t id) {
  // Only the lookup's error matters and the row is dropped; an existing conversion gets the empty
  // refusal.
  QX_CHECK(load_shop_conversion(conn, id));
  return guards::Refusal{};
}

}  // namespace qalix::services::units
