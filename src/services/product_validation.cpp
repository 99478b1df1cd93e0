/*
 * Checks a product's data without the database and returns a cleaned copy for saving.
 * validate_product works through numbered steps and stops at the first failure, so their order
 * decides which error is reported. Some later steps depend on earlier ones, as the sale unit does
 * on the rebuilt purchase units. Input that breaks a rule is refused, while harmless surplus such
 * as blank attributes or a pack quantity without a parent is dropped silently. Variants have their
 * own function, which validate_product calls with the raw input.
 */
#include "services/product_validation.h"

#include <algorithm>

#include "core/arith.h"
#include "core/search.h"
#include "core/text.h"
#include "core/validate.h"
#include "services/unicode_text.h"

namespace qalix::services::product_validation {
namespace {

using namespace qalix::db::products;
using services::modules::Module;

AppError invalid(const char* key) { return AppError::validation(key); }
AppError module_off() { return AppError(ErrorKind::ModuleOff); }

bool in_range(std::int64_t v, std::int64_t lo, std::int64_t hi) { return v >= lo && v <= hi; }
bool opt_in_range(const std::optional<std::int64_t>& v, std::int64_t lo, std::int64_t hi) {
  // An absent value passes, so a field that must be present needs its own test beside this one, as
  // the membership plan does for washes and days.
  return !v || in_range(*v, lo, hi);
}

const char* const kVehicleTypes[] = {"bike", "car", "suv", "van", "pickup", "truck", "rickshaw", "other"};

}  // namespace

Result<std::pair<std::vector<db::products::ProductOption>, std::vector<db::products::VariantData>>> validate_variants(
    const db::products::ProductData& data, const std::set<Module>& modules) {
  std::pair<std::vector<db::products::ProductOption>, std::vector<db::products::VariantData>> out;
  // Comes before the module test, so that products without variants can be saved while the module
  // is off.
  if (data.options.empty() && data.variants.empty()) return out;
  // Options and variants must come together: either list without the other is refused, as are more
  // than two options.
  if (!modules.contains(Module::variants) || data.options.empty() || data.options.size() > 2 ||
      data.kind != db::products::ProductKind::stock || data.variants.empty())
    return invalid("errors.variants");

  for (const auto& opt : data.options) {
    db::products::ProductOption o;
    for (const auto& raw : opt.values) {
      std::string v(text::trim(raw));
      const auto n = text::char_count(v);
      if (n < 1 || n > 30 || text::has_refused_control(v)) return invalid("errors.variants");
      // Values that differ only in ASCII case count as repeats, so "Red" and "red" cannot both be
      // listed.
      for (const auto& earlier : o.values)
        if (text::ascii_iequal(earlier, v)) return invalid("errors.variants");
      o.values.push_back(std::move(v));
    }
    o.name = std::string(text::trim(opt.name));
    const auto n = text::char_count(o.name);
    if (n < 1 || n > 30 || text::has_refused_control(o.name) || o.values.empty() || o.values.size() > 50) return invalid("errors.variants");
    out.first.push_back(std::move(o));
  }

  // `data` is the raw input here, so the barcode is trimmed for the comparison with the cleaned
  // variant barcodes below.
  const std::string own_barcode(text::trim(data.barcode));
  for (const auto& raw : data.variants) {
    db::products::VariantData v = raw;
    // Trimmed like the option values collected above, since the match is exact. Case still counts:
    // "red" does not match a listed "Red".
    v.option1 = std::string(text::trim(raw.option1));
    v.option2 = std::string(text::trim(raw.option2));
    v.barcode = QX_TRY(limit_text(raw.barcode, 40));
    // Index 0 exists because an empty options list was refused at the top.
    const auto& first = out.first[0].values;
    if (std::find(first.begin(), first.end(), v.option1) == first.end()) return invalid("errors.variants");
    if (out.first.size() == 2) {
      const auto& second = out.first[1].values;
      if (std::find(second.begin(), second.end(), v.option2) == second.end()) return invalid("errors.variants");
    } else if (!v.option2.empty()) {
      // With a single option there is no second list that this value could come from.
      return invalid("errors.variants");
    }
    // Each pair of values may occur once, so options with 2 and 3 values allow at most 6 variants.
    // Not every combination has to be present.
    for (const auto& earlier : out.second)
      if (earlier.option1 == v.option1 && earlier.option2 == v.option2) return invalid("errors.variants");
    if (v.retailPricePaisa < 0) return invalid("errors.variants");
    // Bounded by the variant's own retail price, not the product's. A discount equal to retail
    // passes.
    if (v.discountedPricePaisa && !in_range(*v.discountedPricePaisa, 0, v.retailPricePaisa))
      return invalid("errors.variants");
    if (!v.barcode.empty()) {
      // Empty barcodes are left out of the comparison, so several variants may go without one.
      if (v.barcode == own_barcode) return invalid("errors.barcodeTaken");
      for (const auto& earlier : out.second)
        if (earlier.barcode == v.barcode) return invalid("errors.barcodeTaken");
    }
    v.sku = QX_TRY(limit_text(raw.sku, 40));
    out.second.push_back(std::move(v));
  }
  return out;
}

Result<db::products::ProductData> validate_product(const db::products::ProductData& in,
                                                   const std::set<Module>& modules) {
  auto on = [&](Module m) { return modules.contains(m); };
  // Changes go into this copy while `in` stays as received. Steps that rebuild a list read from
  // `in` and then replace the list in the copy.
  db::products::ProductData d = in;

  // 1. Kind.
  if (d.kind == db::products::ProductKind::service && !on(Module::services)) return module_off();
  if ((d.kind == db::products::ProductKind::package || d.kind == db::products::ProductKind::membership) &&
      !on(Module::wash_packages))
    return module_off();
  // 2-4. Prices (the commission's range is its type's).
  if (d.retailPricePaisa < 0 || d.costPaisa < 0 || d.reorderPointMilli < 0) return invalid("errors.priceNegative");
  // Both ends are allowed: at retail 5000, a discounted price of 0 or 5000 passes and 5001 is
  // refused. Retail is already known not to be negative.
  if (d.discountedPricePaisa && !in_range(*d.discountedPricePaisa, 0, d.retailPricePaisa))
    return invalid("errors.discountedPrice");
  // 5. Optional features of switchable modules.
  if (d.isSerialized && !on(Module::serials)) return module_off();
  if (d.hasBatches && !on(Module::batches_expiry)) return module_off();
  if (d.tyre && !on(Module::tyre_specs)) return module_off();
  if ((!d.partNumbers.empty() || !d.fitments.empty()) && !on(Module::part_numbers)) return module_off();
  if (!d.packagePrices.empty() && !on(Module::wash_packages)) return module_off();

  // 6. Tyre.
  if (d.tyre) {
    // A reference, so the cleaned texts land in the returned copy.
    auto& t = *d.tyre;
    // Each dimension is checked only when given, so a partly filled size passes.
    if (!opt_in_range(t.width, 50, 450) || !opt_in_range(t.profile, 20, 100) || !opt_in_range(t.rim, 8, 30))
      return invalid("errors.tyreSize");
    if (!opt_in_range(t.dotWeek, 1, 53) || !opt_in_range(t.dotYear, 1990, 2100)) return invalid("errors.tyreDot");
    t.loadIndex = QX_TRY(limit_text(t.loadIndex, 10));
    t.speedRating = services::unicode_text::to_upper(QX_TRY(limit_text(t.speedRating, 5)));
    t.pattern = QX_TRY(limit_text(t.pattern, 60));
    t.tyreType = QX_TRY(limit_text(t.tyreType, 30));
  }
  // 7. Part numbers: one row per search key, the first one kept.
  {
    std::vector<db::products::PartNumber> kept;
    std::vector<std::string> keys;
    for (const auto& pn : in.partNumbers) {
      auto number = QX_TRY(limit_text(pn.number, 40));
      auto key = make_search_key(number);
      // A number with an empty search key is skipped, and so is one whose key was already seen;
      // neither is an error. The length limit is applied first, so an overlong number fails even
      // if it would have been skipped.
      if (key.empty() || std::find(keys.begin(), keys.end(), key) != keys.end()) continue;
      keys.push_back(std::move(key));
      kept.push_back({pn.kind, std::move(number)});
    }
    d.partNumbers = std::move(kept);
  }
  // 8. Fitments.
  for (auto& f : d.fitments) {
    f.make = QX_TRY(require_text(f.make, 40, "errors.fitmentMake"));
    // Either year may be missing, and the order is compared only when both are given. The same
    // year twice is a range of one year and passes.
    if (!opt_in_range(f.yearFrom, 1950, 2100) || !opt_in_range(f.yearTo, 1950, 2100) ||
        (f.yearFrom && f.yearTo && *f.yearTo < *f.yearFrom))
      return invalid("errors.fitmentYears");
    f.model = QX_TRY(limit_text(f.model, 40));
  }
  // 9. Package prices. One price per vehicle type: the table holds one row
  // per type, so a repeat is refused here rather than failing the write.
  for (std::size_t i = 0; i < d.packagePrices.size(); ++i) {
    // Each price is compared with those before it, which is enough to find a repeat anywhere in
    // the list.
    const auto& p = d.packagePrices[i];
    bool known = false;
    for (const char* vt : kVehicleTypes) known = known || p.vehicleType == vt;
    if (!known) return invalid("errors.packagePrice");
    for (std::size_t j = 0; j < i; ++j)
      if (d.packagePrices[j].vehicleType == p.vehicleType) return invalid("errors.packagePrice");
  }
  // 10. Purchase units.
  if (!d.purchaseUnits.empty()) {
    // The loop below dereferences the base unit, so a product without one cannot have purchase
    // units.
    if (!d.unitId) return invalid("errors.purchaseUnit");
    std::vector<db::products::PurchaseUnit> kept;
    for (const auto& u : in.purchaseUnits) {
      // A purchase unit equal to the base unit is refused, as is a factor outside 1 to 100000000.
      if (u.unitId == *d.unitId || !in_range(u.factorMilli, 1, 100000000)) return invalid("errors.purchaseUnit");
      for (const auto& earlier : kept)
        if (earlier.unitId == u.unitId) return invalid("errors.purchaseUnit");
      if (u.salePricePaisa && *u.salePricePaisa < 0) return invalid("errors.priceNegative");
      db::products::PurchaseUnit r = u;
      // Only a stock product keeps the flag; for other kinds it is cleared without an error, which
      // step 11 then sees.
      r.sellable = u.sellable && d.kind == db::products::ProductKind::stock;
      if (!u.sellable) r.salePricePaisa.reset();
      kept.push_back(r);
    }
    d.purchaseUnits = std::move(kept);
  }
  // 11. Sale unit.
  if (!d.saleUnitId || (d.unitId && *d.saleUnitId == *d.unitId)) {
    // Naming the base unit as sale unit is stored as no sale unit, so the two ways of saying it
    // end up the same.
    d.saleUnitId.reset();
  } else {
    bool sellable = false;
    // Looks in the list rebuilt by step 10, so that step must run first. A unit whose sellable
    // flag was cleared there does not qualify.
    for (const auto& u : d.purchaseUnits) sellable = sellable || (u.unitId == *d.saleUnitId && u.sellable);
    if (!sellable) return invalid("errors.saleUnit");
  }
  // 12. Membership plan and package supplies.
  if (d.membership) {
    auto& m = *d.membership;
    if (d.kind != db::products::ProductKind::membership) return invalid("errors.membershipPlan");
    // A "count" plan needs washes from 1 to 1000 and may add a limit in days. A "period" plan
    // needs days, and any washes sent with it are dropped.
    if (m.kind == "count") {
      if (!m.washes || !in_range(*m.washes, 1, 1000) || !opt_in_range(m.days, 1, 3660))
        return invalid("errors.membershipPlan");
    } else if (m.kind == "period") {
      if (!m.days || !in_range(*m.days, 1, 3660)) return invalid("errors.membershipPlan");
      m.washes.reset();
    } else {
      return invalid("errors.membershipPlan");
    }
    if (!d.packageSupplies.empty()) return invalid("errors.packageSupplies");
  } else if (!d.packageSupplies.empty()) {
    // Supplies belong to packages alone; the branch above already refused them for a membership.
    if (d.kind != db::products::ProductKind::package) return invalid("errors.packageSupplies");
    for (std::size_t i = 0; i < d.packageSupplies.size(); ++i) {
      if (d.packageSupplies[i].qtyMilli < 1) return invalid("errors.packageSupplies");
      // One row per supply variant in the table: refuse a repeat here.
      for (std::size_t j = 0; j < i; ++j)
        if (d.packageSupplies[j].variantId == d.packageSupplies[i].variantId) return invalid("errors.packageSupplies");
    }
  }
  // 13. Options and variants.
  auto [options, variants] = QX_TRY(validate_variants(in, modules));
  // The returned lists replace the raw ones, so the trimmed names, values and barcodes are what
  // gets stored. Both are empty for a product without variants.
  d.options = std::move(options);
  d.variants = std::move(variants);
  // 14. Pack quantity.
  if (d.parentProductId) {
    // With a parent the pack quantity may be missing, but if given it must be at least 1. Without
    // a parent it is cleared below, whatever its value.
    if (d.packQtyMilli && *d.packQtyMilli < 1) return invalid("errors.packQty");
  } else {
    d.packQtyMilli.reset();
  }
  // 15. Attributes: blank rows dropped; one row per key (the table's key).
  {
    std::vector<db::products::Attribute> kept;
    for (const auto& a : in.attributes) {
      auto key = QX_TRY(limit_text(a.key, 40));
      auto value = QX_TRY(limit_text(a.value, 200));
      // Blank rows leave before the repeat check, so several of them are no error. Keys are
      // compared exactly, so "Size" and "size" count as two.
      if (key.empty() || value.empty()) continue;
      for (const auto& earlier : kept)
        if (earlier.key == key) return invalid("errors.attributeRepeated");
      kept.push_back({std::move(key), std::move(value)});
    }
    d.attributes = std::move(kept);
  }
  // 16. Texts.
  d.name = QX_TRY(require_text(in.name, 200, "errors.nameRequired"));
  // The texts are cleaned late, so a product with both a negative price and an overlong code
  // reports the price.
  d.name2 = QX_TRY(limit_text(in.name2, 200));
  d.code = QX_TRY(limit_text(in.code, 40));
  d.barcode = QX_TRY(limit_text(in.barcode, 40));
  d.details = QX_TRY(limit_text(in.details, 2000));
  // 17-19.
  if (!opt_in_range(d.reminderDays, 1, 3650) || !opt_in_range(d.reminderKm, 100, 100000))
    return invalid("errors.reminder");
  // Not optional like the reminders above: the value is always tested, and 0 is allowed.
  if (!in_range(d.warrantyMonths, 0, 120)) return invalid("errors.warranty");
  d.rackLocation = QX_TRY(limit_text(in.rackLocation, 40));
  // Kept in upper case, so "5w-30" is stored as "5W-30".
  d.oilGrade = services::unicode_text::to_upper(QX_TRY(limit_text(in.oilGrade, 20)));
  // 20.
  if (d.commission.kind() == CommissionKind::inherit || d.commission.kind() == CommissionKind::none)
    d.commission = *db::categories::Commission::from(d.commission.kind(), 0);  // every kind takes 0
  return d;
}

}  // namespace qalix::services::product_validation
