// The catalogue records the product form picks from: categories with their
// commission and loyalty settings, brands and units of measure, and the SQL
// over their tables.
//
// Every function takes the open connection; the caller holds the database
// lock and, for a writer, its transaction. None of them audits.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/amount.h"
#include "core/counted.h"
#include "core/error.h"
#include "core/lenient_record.h"
#include "core/wire.h"
#include "db/connection.h"

namespace qalix::db::categories {

/// How staff commission on a sale is counted.
enum class CommissionKind { inherit, none, fixed, percent };
QX_ENUM(CommissionKind, "src/db/repo/categories", inherit, none, fixed, percent)

// "inherit", "fixed", "percent" give those kinds; any other text none.
CommissionKind parse_commission_kind(std::string_view text);
// The stored and JSON text of a kind.
const char* commission_kind_text(CommissionKind k);

// Staff commission: a percentage in basis points (0 to 10000 = 100%), or an
// amount of money for the other kinds (0 to the money limit; inherit and none
// keep none of it). Beyond these "errors.commission". Travels as
// commissionKind and commissionValue.
struct CommissionRule {
  using Kind = CommissionKind;
  static constexpr std::string_view kKindKey = "commissionKind";
  static constexpr std::string_view kValueKey = "commissionValue";
  static constexpr std::array kRanges = {
      KindRange<Kind>{Kind::fixed, 0, kMaxAmountPaisa, "errors.commission"},
      KindRange<Kind>{Kind::percent, 0, kWholeBasisPoints, "errors.commission"},
      KindRange<Kind>{Kind::inherit, 0, kMaxAmountPaisa, "errors.commission"},
      KindRange<Kind>{Kind::none, 0, kMaxAmountPaisa, "errors.commission"}};
};
using Commission = TaggedAmount<CommissionRule>;

/// A live category with its count of live products.
struct Category {
  std::int64_t id = 0;
  std::optional<std::int64_t> parentId;
  std::string code;
  std::string name;
  std::string name2;
  std::string color;
  bool allowPurchase = false;
  CommissionKind commissionKind = CommissionKind::none;
  std::int64_t commissionValue = 0;
  std::int64_t loyaltyPointsPer100Rupees = 0;
  std::int64_t sortOrder = 0;
  bool isActive = true;
  std::int64_t products = 0;
  bool operator==(const Category&) const = default;
};
QX_RECORD(Category, "src/db/repo/categories", id, parentId, code, name, name2, color, allowPurchase, commissionKind,
          commissionValue, loyaltyPointsPer100Rupees, sortOrder, isActive, products)

/// The editable data of one category.
struct CategoryInput {
  std::optional<Counted<counts::Id>> parentId;
  std::string code;
  std::string name;
  std::string name2;
  std::string color;
  bool allowPurchase = false;
  Commission commission = Commission(CommissionKind::none, 0);
  Counted<counts::Points> loyaltyPointsPer100Rupees = 0;
  bool isActive = true;
};
QX_RECORD(CategoryInput, "src/db/repo/categories", parentId, code, name, name2, color, allowPurchase, commission,
          loyaltyPointsPer100Rupees, isActive)
QX_LENIENT_RECORD(CategoryInput, R"({"parentId": null})")

/// A live brand with its count of live products.
struct Brand {
  std::int64_t id = 0;
  std::string name;
  bool isActive = true;
  std::int64_t products = 0;
  bool operator==(const Brand&) const = default;
};
QX_RECORD(Brand, "src/db/repo/categories", id, name, isActive, products)

/// An active unit of measure.
struct Unit {
  std::int64_t id = 0;
  std::string code;
  std::string name;
  bool isFractional = false;
  bool operator==(const Unit&) const = default;
};
QX_RECORD(Unit, "src/db/repo/categories", id, code, name, isFractional)

// ---- categories ----

// Every live category, by sort order then name (ASCII case folded).
Result<std::vector<Category>> load_categories(db::Connection& conn);
// One live category; "not_found" when there is none.
Result<Category> load_category(db::Connection& conn, std::int64_t id);
// Whether a live category has `id` as its parent (inactive children count).
Result<bool> has_sub_categories(db::Connection& conn, std::int64_t id);
// The first live category with that name (ASCII case folded), any parent.
Result<std::optional<std::int64_t>> find_category_by_name(db::Connection& conn, std::string_view name);
// Whether another live category under the same parent has the name.
Result<bool> is_category_name_taken(db::Connection& conn, std::string_view name, std::optional<std::int64_t> parent_id,
                                    std::optional<std::int64_t> id);
// Inserts the input as given (no checks), at the next sort order over all
// rows; returns the new id.
// The one writer of new categories (a null user: made by the system).
Result<std::int64_t> insert_category(db::Connection& conn, const CategoryInput& input, std::string_view at,
                                     std::optional<std::int64_t> user_id);
// Rewrites the live row's data; the sort order and creation stamps stay.
Status update_category(db::Connection& conn, std::int64_t id, const CategoryInput& input, std::string_view at,
                       std::int64_t user_id);
// The audit image of a category: the 13 keys of the list form.
wire::json category_json_value(const Category& c);

// ---- brands ----

// Every live brand by name (ASCII case folded), with its live product count.
Result<std::vector<Brand>> load_brands(db::Connection& conn);
// The live brand with that name (ASCII case folded), if any.
Result<std::optional<std::int64_t>> find_brand_by_name(db::Connection& conn, std::string_view name);
// Inserts an active brand; a name a live brand holds fails on the index.
Result<std::int64_t> insert_brand(db::Connection& conn, std::string_view name, std::string_view at);
// Renames and switches a live brand; returns the number of rows changed.
Result<std::int64_t> update_brand(db::Connection& conn, std::int64_t id, std::string_view name, bool is_active,
                                  std::string_view at);
// Whether a brand row has the id (live or deleted).
Result<bool> brand_exists(db::Connection& conn, std::int64_t id);
// Whether a category row has the id (live or deleted).
Result<bool> category_exists(db::Connection& conn, std::int64_t id);

// ---- units ----

// The active units by id.
Result<std::vector<Unit>> load_active_units(db::Connection& conn);
// Whether a unit row has the id (active or not).
Result<bool> unit_exists(db::Connection& conn, std::int64_t id);

}  // namespace qalix::db::categories
