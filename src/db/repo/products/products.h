// Products: the product record as the edit form holds it, the product list
// row and its search, the whole-product reader and the writer.
//
// Every function takes the open connection; the caller holds the database
// lock for the whole call and, for the writer, its "BEGIN IMMEDIATE"
// transaction. Nothing here checks sign-in, modules or input rules, opens a
// transaction or audits: the commands do.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/amount.h"
#include "core/cost_view.h"
#include "core/counted.h"
#include "core/error.h"
#include "core/image.h"
#include "core/lenient_record.h"
#include "core/quantity.h"
#include "core/wire.h"
#include "db/connection.h"
#include "db/repo/categories.h"

namespace qalix::db::products {

using db::categories::CommissionKind;

/// What a product is.
enum class ProductKind { stock, service, package, membership };
QX_ENUM(ProductKind, "src/db/repo/products", stock, service, package, membership)

// "service", "package" and "membership" give those kinds; any other text stock.
ProductKind parse_product_kind(std::string_view text);
const char* product_kind_text(ProductKind k);

/// The kind of a part number.
enum class PartNumberKind { part, oem, alternate, superseded_by };
QX_ENUM(PartNumberKind, "src/db/repo/products", part, oem, alternate, superseded_by)

PartNumberKind parse_part_number_kind(std::string_view text);
const char* part_number_kind_text(PartNumberKind k);

/// The vehicle a spare part must fit.
struct Fits {
  std::string make;
  std::string model;
  std::optional<Counted<counts::Year>> year;
};
QX_RECORD(Fits, "src/db/repo/products", make, model, year)
QX_LENIENT_RECORD(Fits, R"({"year": null})")

/// The product search filter.
struct ProductFilter {
  std::string q;
  std::optional<Counted<counts::Id>> categoryId;
  std::optional<ProductKind> kind;
  bool includeInactive = false;
  /// Only products whose stock is at or below the reorder point.
  bool lowStock = false;
  std::optional<Counted<counts::Paging>> limit;
  std::optional<Counted<counts::Paging>> offset;
  /// Only spare parts that fit this vehicle.
  std::optional<Fits> fits;
  /// Only the quick-sale buttons.
  bool quickSale = false;
};
QX_RECORD(ProductFilter, "src/db/repo/products", q, categoryId, kind, includeInactive, lowStock, limit, offset, fits,
          quickSale)
QX_LENIENT_RECORD(ProductFilter,
                  R"({"categoryId": null, "kind": null, "limit": null, "offset": null, "fits": null,
                      "quickSale": false})")

/// One line of the product list: one per sellable variant.
struct ProductRow {
  std::int64_t id = 0;
  std::int64_t variantId = 0;
  ProductKind kind = ProductKind::stock;
  std::string name;
  std::string name2;
  std::string code;
  std::string barcode;
  std::optional<std::int64_t> categoryId;
  std::optional<std::string> categoryName;
  std::optional<std::string> brandName;
  std::optional<std::string> unitCode;
  bool isFractional = false;
  std::optional<std::int64_t> saleUnitId;
  std::optional<std::int64_t> salePricePaisa;
  std::int64_t retailPricePaisa = 0;
  std::optional<std::int64_t> discountedPricePaisa;
  std::optional<std::int64_t> costPaisa;
  std::int64_t stockMilli = 0;
  std::int64_t reorderPointMilli = 0;
  bool isActive = true;
  std::string oilGrade;
  std::optional<std::string> tyreSize;
  std::optional<std::string> partNumber;
  std::string rackLocation;
  std::string variantLabel;
  /// The part of stockMilli that may be sold, and the part held in batches
  /// that expired before today's business date (batch-tracked products while
  /// the batches module is on), which the sale's allocation skips. Worked
  /// out by the counter's search (services::product_search); every other
  /// reader of the rows leaves them stockMilli and 0.
  std::int64_t sellableMilli = 0;
  std::int64_t expiredMilli = 0;
  bool operator==(const ProductRow&) const = default;
};
QX_RECORD(ProductRow, "src/db/repo/products", id, variantId, kind, name, name2, code, barcode, categoryId,
          categoryName, brandName, unitCode, isFractional, saleUnitId, salePricePaisa, retailPricePaisa,
          discountedPricePaisa, costPaisa, stockMilli, reorderPointMilli, isActive, oilGrade, tyreSize, partNumber,
          rackLocation, variantLabel, sellableMilli, expiredMilli)

struct Attribute {
  std::string key;
  std::string value;
  bool operator==(const Attribute&) const = default;
};
QX_RECORD(Attribute, "src/db/repo/products", key, value)

struct TyreSpec {
  std::optional<Counted<counts::TyreSize>> width;
  std::optional<Counted<counts::TyreSize>> profile;
  std::optional<Counted<counts::TyreSize>> rim;
  std::string loadIndex;
  std::string speedRating;
  std::string pattern;
  std::string tyreType;
  std::optional<Counted<counts::Week>> dotWeek;
  std::optional<Counted<counts::Year>> dotYear;
  bool operator==(const TyreSpec&) const = default;
};
QX_RECORD(TyreSpec, "src/db/repo/products", width, profile, rim, loadIndex, speedRating, pattern, tyreType, dotWeek,
          dotYear)
QX_LENIENT_RECORD(TyreSpec, R"({"width": null, "profile": null, "rim": null, "dotWeek": null, "dotYear": null})")

struct PartNumber {
  PartNumberKind kind = PartNumberKind::part;
  std::string number;
  bool operator==(const PartNumber&) const = default;
};
QX_RECORD(PartNumber, "src/db/repo/products", kind, number)
QX_LENIENT_RECORD(PartNumber, "{}")

struct Fitment {
  std::string make;
  std::string model;
  std::optional<Counted<counts::Year>> yearFrom;
  std::optional<Counted<counts::Year>> yearTo;
  bool operator==(const Fitment&) const = default;
};
QX_RECORD(Fitment, "src/db/repo/products", make, model, yearFrom, yearTo)
QX_LENIENT_RECORD(Fitment, R"({"yearFrom": null, "yearTo": null})")

struct PackagePrice {
  std::string vehicleType;
  Amount<"errors.packagePrice"> pricePaisa;
  bool operator==(const PackagePrice&) const = default;
};
QX_RECORD(PackagePrice, "src/db/repo/products", vehicleType, pricePaisa)

/// Base milli-units in one of a product's other units: a ratio, 1 to 10^8.
using PurchaseFactor = CheckedQuantity<"errors.purchaseUnit", 1, 100'000'000>;

/// Another unit of the product: one unitId holds factorMilli base milli-units.
struct PurchaseUnit {
  Counted<counts::Id> unitId = 0;
  PurchaseFactor factorMilli;
  bool sellable = false;
  std::optional<SignedAmount<"errors.price">> salePricePaisa;
  bool operator==(const PurchaseUnit&) const = default;
};
QX_RECORD(PurchaseUnit, "src/db/repo/products", unitId, factorMilli, sellable, salePricePaisa)
QX_LENIENT_RECORD(PurchaseUnit, R"({"sellable": false, "salePricePaisa": null})")

struct MembershipPlan {
  /// "count" or "period"
  std::string kind;
  std::optional<Counted<counts::HowMany>> washes;
  std::optional<Counted<counts::Days>> days;
  bool operator==(const MembershipPlan&) const = default;
};
QX_RECORD(MembershipPlan, "src/db/repo/products", kind, washes, days)
QX_LENIENT_RECORD(MembershipPlan, R"({"washes": null, "days": null})")

struct PackageSupply {
  Counted<counts::Id> variantId = 0;
  Quantity<"errors.packageSupplies"> qtyMilli;
  std::string name;
  bool operator==(const PackageSupply&) const = default;
};
QX_RECORD(PackageSupply, "src/db/repo/products", variantId, qtyMilli, name)
QX_LENIENT_RECORD(PackageSupply, R"({"name": ""})")

struct ProductOption {
  std::string name;
  std::vector<std::string> values;
  bool operator==(const ProductOption&) const = default;
};
QX_RECORD(ProductOption, "src/db/repo/products", name, values)

struct VariantData {
  std::optional<Counted<counts::Id>> id;
  std::string option1;
  std::string option2;
  std::string sku;
  std::string barcode;
  SignedAmount<"errors.price"> retailPricePaisa;
  std::optional<SignedAmount<"errors.variants">> discountedPricePaisa;
  bool isActive = true;
  // The variant's stock as read; a save does not read it.
  SignedLevel<"errors.variants"> stockMilli;
  bool operator==(const VariantData&) const = default;
};
QX_RECORD(VariantData, "src/db/repo/products", id, option1, option2, sku, barcode, retailPricePaisa,
          discountedPricePaisa, isActive, stockMilli)
QX_LENIENT_RECORD(VariantData, R"({"id": null, "discountedPricePaisa": null, "stockMilli": 0})")

/// Everything about one product as the edit form shows it.
struct ProductData {
  ProductKind kind = ProductKind::stock;
  std::string name;
  std::string name2;
  std::string code;
  std::string barcode;
  std::optional<Counted<counts::Id>> brandId;
  std::optional<Counted<counts::Id>> categoryId;
  std::string details;
  std::optional<Counted<counts::Id>> unitId;
  std::optional<Counted<counts::Id>> saleUnitId;
  SignedAmount<"errors.price"> retailPricePaisa;
  std::optional<SignedAmount<"errors.discountedPrice">> discountedPricePaisa;
  SignedAmount<"errors.price"> costPaisa;
  // As large as the stock level it watches; one past that range is too
  // large, and a negative one is refused with "errors.priceNegative".
  SignedLevel<"errors.quantityTooLarge"> reorderPointMilli;
  bool autoReorder = false;
  std::optional<Counted<counts::Id>> preferredSupplierId;
  std::optional<Counted<counts::Days>> reminderDays;
  std::optional<Counted<counts::Km>> reminderKm;
  // Travels as commissionKind and commissionValue.
  db::categories::Commission commission = db::categories::Commission(CommissionKind::inherit, 0);
  std::optional<Counted<counts::Id>> parentProductId;
  bool isSerialized = false;
  bool hasBatches = false;
  Counted<counts::Months> warrantyMonths = 0;
  std::string rackLocation;
  std::string oilGrade;
  bool isActive = true;
  std::vector<Attribute> attributes;
  std::optional<TyreSpec> tyre;
  std::vector<PartNumber> partNumbers;
  std::vector<Fitment> fitments;
  std::vector<PackagePrice> packagePrices;
  std::optional<Quantity<"errors.packQty">> packQtyMilli;
  std::vector<PurchaseUnit> purchaseUnits;
  std::optional<MembershipPlan> membership;
  std::vector<PackageSupply> packageSupplies;
  bool quickSale = false;
  std::vector<ProductOption> options;
  std::vector<VariantData> variants;
  bool operator==(const ProductData&) const = default;
};
QX_RECORD(ProductData, "src/db/repo/products", kind, name, name2, code, barcode, brandId, categoryId, details, unitId,
          saleUnitId, retailPricePaisa, discountedPricePaisa, costPaisa, reorderPointMilli, autoReorder,
          preferredSupplierId, reminderDays, reminderKm, commission, parentProductId,
          isSerialized, hasBatches, warrantyMonths, rackLocation, oilGrade, isActive, attributes, tyre, partNumbers,
          fitments, packagePrices, packQtyMilli, purchaseUnits, membership, packageSupplies, quickSale, options,
          variants)
QX_LENIENT_RECORD(ProductData,
                  R"({"brandId": null, "categoryId": null, "unitId": null, "saleUnitId": null,
                      "discountedPricePaisa": null, "preferredSupplierId": null, "reminderDays": null,
                      "reminderKm": null, "parentProductId": null, "tyre": null, "packQtyMilli": null,
                      "purchaseUnits": [], "membership": null, "packageSupplies": [], "quickSale": false,
                      "options": [], "variants": []})")

/// A stored product with its ids, image, stock and time stamps.
struct ProductDetail {
  std::int64_t id = 0;
  std::int64_t variantId = 0;
  ProductData data;
  std::optional<std::string> imageDataUrl;
  std::int64_t stockMilli = 0;
  std::string createdAt;
  std::string updatedAt;
  bool operator==(const ProductDetail&) const = default;
};
QX_RECORD(ProductDetail, "src/db/repo/products", id, variantId, data, imageDataUrl, stockMilli, createdAt, updatedAt)

/// An id with a display name.
struct NamedId {
  std::int64_t id = 0;
  std::string name;
  bool operator==(const NamedId&) const = default;
};
QX_RECORD(NamedId, "src/commands/products", id, name)

// Which product modules are on, for the writer: rows of a module that is off
// are neither removed nor written.
struct ProductModules {
  bool tyre_specs = false;
  bool part_numbers = false;
  bool wash_packages = false;
};

// ---- search ----

struct SearchResult {
  std::vector<ProductRow> rows;
  std::int64_t total = 0;
  // The variant ids of the page's rows whose product is held by batch
  // (has_batches), in page order.
  std::vector<std::int64_t> batched_variant_ids;
};

// One page of sellable variants matching the filter, best hits first, and
// the count of all matching rows. costPaisa is null unless `cost_seen` shows it;
// sellableMilli is stockMilli and expiredMilli 0.
Result<SearchResult> search_product_rows(db::Connection& conn, const ProductFilter& filter, CostView cost_seen);

// Every sellable variant of every live product (active or not, of every
// kind), as the list shows them without a search: by name (ASCII case
// folded), then variant id. One statement, so the caller's one hold of the
// lock reads one picture. costPaisa is null unless `cost_seen` shows it. Stock and
// the sale unit's price are not read (zero and none).
Result<std::vector<ProductRow>> list_all_product_rows(db::Connection& conn, CostView cost_seen);

// ---- detail ----

// A live product read whole; "not_found" when there is no live product with
// a default variant under that id.
Result<ProductDetail> load_product_detail(db::Connection& conn, std::int64_t product_id);

// ---- look-ups ----

// A live product other than `exclude` has the code (ASCII case folded); an
// empty code is never taken.
Result<bool> is_product_code_taken(db::Connection& conn, std::string_view code, std::optional<std::int64_t> exclude);
// A live variant of a live product other than `exclude` has the barcode
// (exact); an empty barcode is never taken.
Result<bool> is_barcode_taken(db::Connection& conn, std::string_view barcode, std::optional<std::int64_t> exclude);
// The first live product with the code (ASCII case folded); none when there
// is none.
Result<std::optional<std::int64_t>> find_product_by_code(db::Connection& conn, std::string_view code);
// The first live product with the name (ASCII case folded).
Result<std::optional<std::int64_t>> find_product_by_name(db::Connection& conn, std::string_view name);
// A live product has the id.
Result<bool> product_exists(db::Connection& conn, std::int64_t product_id);
// The parent of a live product, none when it has none or is not live.
Result<std::optional<std::int64_t>> parent_product_of(db::Connection& conn, std::int64_t product_id);
// A variant row has the id (in any state).
Result<bool> variant_exists(db::Connection& conn, std::int64_t variant_id);
// A supplier row has the id (live or deleted: products keep naming a
// supplier after it is deleted).
Result<bool> supplier_exists(db::Connection& conn, std::int64_t supplier_id);
// The active live suppliers by company name (ASCII case folded).
Result<std::vector<NamedId>> load_active_suppliers(db::Connection& conn);

// ---- writer ----

// Creates the product row, its default variant and its child rows; returns
// (product id, default variant id).
Result<std::pair<std::int64_t, std::int64_t>> insert_product(db::Connection& conn, const ProductData& data,
                                                             ProductModules modules, std::string_view now,
                                                             std::int64_t user_id);
// Rewrites a live product in place; "not_found" when there is none.
// A product of the industry defaults: only kind, name, category, unit and
// price; every other column keeps its default. Gives the product id.
Result<std::int64_t> insert_default_product(db::Connection& conn, ProductKind kind, std::string_view name,
                                            std::int64_t category_id, std::int64_t unit_id, std::int64_t price_paisa,
                                            std::string_view at, std::optional<std::int64_t> user);
// Marks a package as a wash package.
Status mark_wash_package(db::Connection& conn, std::int64_t product_id);
// Sets a wash package's price for one vehicle type.
Status set_wash_package_price(db::Connection& conn, std::int64_t product_id, std::string_view vehicle_type,
                              std::int64_t price_paisa);
// The id of the unit with that code, if any.
Result<std::optional<std::int64_t>> find_unit_id_by_code(db::Connection& conn, std::string_view code);

Status update_product(db::Connection& conn, std::int64_t product_id, const ProductData& data, ProductModules modules,
                      std::string_view now, std::int64_t user_id);
// Logs the default variant's retail, discounted and cost changes.
Status record_price_changes(db::Connection& conn, std::int64_t variant_id, const ProductData* old_data,
                            const ProductData& new_data, std::string_view source_type, std::string_view at,
                            std::int64_t user_id);
// Stores or clears the image and stamps updated_at.
Status set_product_image(db::Connection& conn, std::int64_t product_id, const Image* image, std::string_view at);
// The digits of width, profile and rim, each when present.
std::string make_tyre_size_key(const TyreSpec& tyre);

// ---- audit ----

// The audit image of a product: every ProductData key plus hasImage.
wire::json product_audit_image(const ProductData& data, bool has_image);

// ---- prices changed by a purchase order's receipt ----

struct VariantPrices {
  std::int64_t cost_paisa = 0;
  std::int64_t retail_price_paisa = 0;
  std::optional<std::int64_t> discounted_price_paisa;
};
// The variant's cost and selling prices; a database error without a row.
Result<VariantPrices> read_variant_prices(db::Connection& conn, std::int64_t variant_id);
Status set_variant_retail(db::Connection& conn, std::int64_t variant_id, std::int64_t retail_paisa,
                          std::string_view at);
Status set_variant_discounted(db::Connection& conn, std::int64_t variant_id, std::optional<std::int64_t> paisa,
                              std::string_view at);
// One history row of the "cost" or "retail" field, sourced to the order.
Status record_po_price_change(db::Connection& conn, std::int64_t variant_id, std::string_view field,
                              std::int64_t old_paisa, std::int64_t new_paisa, std::int64_t po_id, std::string_view at,
                              std::int64_t user_id);
// The "discounted" history row, whose prices may be null.
Status record_po_discounted_change(db::Connection& conn, std::int64_t variant_id, std::optional<std::int64_t> old_paisa,
                                   std::optional<std::int64_t> new_paisa, std::int64_t po_id, std::string_view at,
                                   std::int64_t user_id);

}  // namespace qalix::db::products
