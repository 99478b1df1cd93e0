// The product writer, the uniqueness look-ups and the product audit image.
#include "core/search.h"
#include "core/text.h"
#include "core/ulid.h"
#include "db/repo/products/products.h"

namespace qalix::db::products {

// Text that names no known kind becomes stock instead of an error, so a caller that must reject
// bad input has to check it before this call.
ProductKind parse_product_kind(std::string_view text) {
  return wire::enum_from_text<ProductKind>(text).value_or(ProductKind::stock);
}

const char* product_kind_text(ProductKind k) { return wire::enum_c_text(k, "stock"); }

// Unknown text falls back to part, in the same way that parse_product_kind falls back to stock.
PartNumberKind parse_part_number_kind(std::string_view text) {
  return wire::enum_from_text<PartNumberKind>(text).value_or(PartNumberKind::part);
}

const char* part_number_kind_text(PartNumberKind k) { return wire::enum_c_text(k, "part"); }

// ---- look-ups ----

Result<bool> is_product_code_taken(db::Connection& conn, std::string_view code, std::optional<std::int64_t> exclude) {
  // An empty code means "no code", so several products may go without one and no query is run.
  if (code.empty()) return false;
  // COALESCE turns a missing exclusion into 0. Without it the test would be id <> NULL, which is
  // never true in SQL, and each code would look free.
  auto v = QX_TRY(conn.query_int(
      "SELECT EXISTS(SELECT 1 FROM products WHERE code = ?1 COLLATE NOCASE AND deleted_at IS NULL AND id <> "
      "COALESCE(?2, 0))",
      code, exclude));
  return v.value_or(0) != 0;
}

// Searches the variants, default ones included, because barcodes live there. The exclusion is by
// product id and not by variant id, so an excluded product's own variants do not clash with the
// product being saved. Both the variant and its product must be undeleted to count.
Result<bool> is_barcode_taken(db::Connection& conn, std::string_view barcode, std::optional<std::int64_t> exclude) {
  if (barcode.empty()) return false;
  // `v.barcode <> ''` only lets the partial barcode index serve the query.
  auto v = QX_TRY(conn.query_int(
      "SELECT EXISTS(SELECT 1 FROM product_variants v JOIN products p ON p.id = v.product_id\n"
      "WHERE v.barcode = ?1 AND v.barcode <> '' AND v.deleted_at IS NULL AND p.deleted_at IS NULL AND p.id <> "
      "COALESCE(?2, 0))",
      barcode, exclude));
  return v.value_or(0) != 0;
}

// Uses the same NOCASE and deleted_at rules as is_product_code_taken, so the two agree on what a
// match is. ORDER BY id makes the lowest id come first if several rows match. An empty code gets
// no special treatment here.
Result<std::optional<std::int64_t>> find_product_by_code(db::Connection& conn, std::string_view code) {
  return conn.query_int("SELECT id FROM products WHERE code = ?1 COLLATE NOCASE AND deleted_at IS NULL ORDER BY id",
                        code);
}

Result<std::optional<std::int64_t>> find_product_by_name(db::Connection& conn, std::string_view name) {
  return conn.query_int("SELECT id FROM products WHERE name = ?1 COLLATE NOCASE AND deleted_at IS NULL", name);
}

Result<bool> product_exists(db::Connection& conn, std::int64_t product_id) {
  auto v = QX_TRY(
      conn.query_int("SELECT EXISTS(SELECT 1 FROM products WHERE id = ?1 AND deleted_at IS NULL)", product_id));
  return v.value_or(0) != 0;
}

// The returned optional has a single empty state, so it does not say whether the product is
// missing or just has no parent. Use product_exists when that difference matters.
Result<std::optional<std::int64_t>> parent_product_of(db::Connection& conn, std::int64_t product_id) {
  return conn.query_int("SELECT parent_product_id FROM products WHERE id = ?1 AND deleted_at IS NULL", product_id);
}

// Does not look at deleted_at or is_active, so a soft-deleted or inactive variant still counts as
// existing. That differs from product_exists, which wants a live row.
Result<bool> variant_exists(db::Connection& conn, std::int64_t variant_id) {
  auto v = QX_TRY(conn.query_int("SELECT EXISTS(SELECT 1 FROM product_variants WHERE id = ?1)", variant_id));
  return v.value_or(0) != 0;
}

// Soft-deleted and inactive suppliers count here too, while load_active_suppliers leaves them out.
// An id can therefore pass this check and still be absent from that list.
Result<bool> supplier_exists(db::Connection& conn, std::int64_t supplier_id) {
  auto v = QX_TRY(
      conn.query_int("SELECT EXISTS(SELECT 1 FROM suppliers WHERE id = ?1)", supplier_id));
  return v.value_or(0) != 0;
}

Result<std::vector<NamedId>> load_active_suppliers(db::Connection& conn) {
  auto st = QX_TRY(conn.prepare(
      "SELECT id, company_name FROM suppliers WHERE deleted_at IS NULL AND is_active = 1 ORDER BY company_name "
      "COLLATE NOCASE"));
  std::vector<NamedId> out;
  while (QX_TRY(st.step())) out.push_back({QX_TRY(st.int_at(0)), QX_TRY(st.text_at(1))});
  return out;
}

// ---- writer ----

std::string make_tyre_size_key(const TyreSpec& tyre) {
  std::string key;
  for (const auto& part : {tyre.width, tyre.profile, tyre.rim})
    if (part) key += std::to_string(*part);
  return key;
}

namespace {

// This and the next two helpers flatten the optional membership into three nullable columns. A
// product without a membership gets NULL in each of them, so an update that drops the membership
// also clears what was stored before.
std::optional<std::string> membership_kind(const ProductData& d) {
  if (!d.membership) return std::nullopt;
  return d.membership->kind;
}
std::optional<std::int64_t> membership_washes(const ProductData& d) {
  return d.membership ? d.membership->washes : std::nullopt;
}
std::optional<std::int64_t> membership_days(const ProductData& d) {
  return d.membership ? d.membership->days : std::nullopt;
}

// Replaces the product's child rows by deleting the old ones and inserting the list from d, so an
// entry absent from d disappears. Module-owned tables are touched only when their flag is on; with
// the flag off, stored rows stay as they are. No transaction is opened here, so the caller needs
// one if a failure halfway must undo the deletes.
Status write_product_children(db::Connection& conn, std::int64_t pid, const ProductData& d, ProductModules modules,
                              std::string_view now) {
  QX_CHECK(conn.execute("DELETE FROM product_attributes WHERE product_id = ?1", pid));
  for (const auto& a : d.attributes)
    QX_CHECK(conn.execute("INSERT INTO product_attributes (product_id, key, value) VALUES (?1, ?2, ?3)", pid, a.key,
                          a.value));

  // Conversions lead from a purchase unit to the product's base unit, so without a base unit the
  // old rows go and none are written. Rows that are written again get a new uuid and a new
  // created_at on each save, so nothing should hold on to a conversion's identity.
  QX_CHECK(conn.execute("DELETE FROM unit_conversions WHERE product_id = ?1", pid));
  if (d.unitId)
    for (const auto& u : d.purchaseUnits)
      QX_CHECK(conn.execute(
          "INSERT INTO unit_conversions (uuid, product_id, from_unit_id, to_unit_id, factor_milli, created_at, "
          "updated_at, sellable, sale_price_paisa) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?6, ?7, ?8)",
          new_ulid(), pid, u.unitId, *d.unitId, u.factorMilli, now, u.sellable, u.salePricePaisa));

  if (modules.tyre_specs) {
    QX_CHECK(conn.execute("DELETE FROM tyre_specs WHERE product_id = ?1", pid));
    // With the module on and no tyre data, the delete above stands and the product ends up without
    // a tyre row.
    if (d.tyre) {
      const auto& t = *d.tyre;
      // size_key is derived from the same width, profile and rim that are stored beside it. Code
      // that changes one of these columns elsewhere must rebuild the key as well.
      QX_CHECK(conn.execute(
          "INSERT INTO tyre_specs (product_id, width, profile, rim, size_key, load_index, speed_rating, pattern, "
          "tyre_type, dot_week, dot_year) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11)",
          pid, t.width, t.profile, t.rim, make_tyre_size_key(t), t.loadIndex, t.speedRating, t.pattern, t.tyreType,
          t.dotWeek, t.dotYear));
    }
  }

  if (modules.part_numbers) {
    QX_CHECK(conn.execute("DELETE FROM part_numbers WHERE product_id = ?1", pid));
    // The number is kept as typed, and number_key holds its form from make_search_key for
    // look-ups. Both come from the same pn.number, so they cannot drift apart on this path.
    for (const auto& pn : d.partNumbers)
      QX_CHECK(conn.execute(
          "INSERT INTO part_numbers (product_id, kind, number, number_key, created_at) VALUES (?1, ?2, ?3, ?4, ?5)", pid,
          part_number_kind_text(pn.kind), pn.number, make_search_key(pn.number), now));
    QX_CHECK(conn.execute("DELETE FROM part_compatibility WHERE product_id = ?1", pid));
    for (const auto& f : d.fitments)
      QX_CHECK(conn.execute(
          "INSERT INTO part_compatibility (product_id, make, model, year_from, year_to, created_at) "
          "VALUES (?1, ?2, ?3, ?4, ?5, ?6)",
          pid, f.make, f.model, f.yearFrom, f.yearTo, now));
  }

  // Needs both the module flag and the package kind. Saving a product of another kind leaves these
  // three tables alone.
  if (modules.wash_packages && d.kind == ProductKind::package) {
    // OR IGNORE keeps a row that is already there, whereas supplies and prices below are deleted
    // and written afresh.
    QX_CHECK(conn.execute("INSERT OR IGNORE INTO wash_packages (product_id) VALUES (?1)", pid));
    QX_CHECK(conn.execute("DELETE FROM package_supplies WHERE product_id = ?1", pid));
    for (const auto& s : d.packageSupplies)
      QX_CHECK(conn.execute("INSERT INTO package_supplies (product_id, supply_variant_id, qty_milli) VALUES (?1, ?2, ?3)",
                            pid, s.variantId, s.qtyMilli));
    QX_CHECK(conn.execute("DELETE FROM package_prices WHERE product_id = ?1", pid));
    for (const auto& p : d.packagePrices)
      QX_CHECK(conn.execute("INSERT INTO package_prices (product_id, vehicle_type, price_paisa) VALUES (?1, ?2, ?3)",
                            pid, p.vehicleType, p.pricePaisa));
  }
  return {};
}

// Brings the non-default variants in line with d while keeping their ids, because purchase lines
// and the inventory log refer to variants by id. A variant is matched by id, then by its option
// values, and is inserted if both fail. Active variants that d no longer lists are switched off,
// not deleted.
Status write_product_variants(db::Connection& conn, std::int64_t pid, const ProductData& d, std::string_view now) {
  QX_CHECK(conn.execute("DELETE FROM product_options WHERE product_id = ?1", pid));
  // The counter is raised before use, so stored positions start at 1: the first option gets 1 and
  // the second gets 2.
  std::int64_t position = 0;
  for (const auto& o : d.options) {
    // Starting from an explicit array makes an option without values come out as [] instead of
    // null.
    wire::json values = wire::json::array();
    for (const auto& v : o.values) values.push_back(v);
    QX_CHECK(conn.execute("INSERT INTO product_options (product_id, position, name, values_json) VALUES (?1, ?2, ?3, ?4)",
                          pid, ++position, std::string(text::trim(o.name)), values.dump()));
  }
  // New variants inherit the cost of the default variant. Both callers write that row before they
  // get here, so a cost just changed to 1500 is the cost a new variant starts with.
  auto cost = QX_TRY(conn.query_int("SELECT cost_paisa FROM product_variants WHERE product_id = ?1 AND is_default = 1",
                                    pid));
  std::vector<std::int64_t> kept;
  for (const auto& v : d.variants) {
    std::optional<std::int64_t> target;
    // An id counts only if it belongs to this product and is not the default variant. A stale or
    // foreign id leaves target empty and falls through to the match by option values, so it cannot
    // alter another product's row.
    if (v.id)
      target = QX_TRY(conn.query_int(
          "SELECT id FROM product_variants WHERE id = ?1 AND product_id = ?2 AND is_default = 0", *v.id, pid));
    // Matching on the option pair reuses an existing undeleted variant when the input carries no
    // usable id, instead of adding a second row for the same combination.
    if (!target)
      target = QX_TRY(conn.query_int(
          "SELECT id FROM product_variants WHERE product_id = ?1 AND is_default = 0 AND deleted_at IS NULL AND "
          "option1_value = ?2 AND option2_value = ?3",
          pid, v.option1, v.option2));
    if (target) {
      // cost_paisa is left out on purpose of the column list: an existing variant keeps its own
      // cost even when the default variant's cost changes.
      QX_CHECK(conn.execute(
          "UPDATE product_variants SET option1_value = ?2, option2_value = ?3, sku = ?4, barcode = ?5, "
          "retail_price_paisa = ?6, discounted_price_paisa = ?7, is_active = ?8, updated_at = ?9 WHERE id = ?1",
          *target, v.option1, v.option2, v.sku, v.barcode, v.retailPricePaisa, v.discountedPricePaisa, v.isActive,
          now));
    } else {
      QX_CHECK(conn.execute(
          "INSERT INTO product_variants (uuid, product_id, is_default, sku, barcode, option1_value, option2_value, "
          "retail_price_paisa, discounted_price_paisa, cost_paisa, is_active, created_at, updated_at) "
          "VALUES (?1, ?2, 0, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?11)",
          new_ulid(), pid, v.sku, v.barcode, v.option1, v.option2, v.retailPricePaisa, v.discountedPricePaisa,
          cost.value_or(0), v.isActive, now));
      // Must be read before another insert runs on this connection, since that would replace the
      // value.
      target = conn.last_insert_rowid();
    }
    kept.push_back(*target);
  }
  // The ids are collected first and the statement goes out of scope before the updates start.
  // Those updates change is_active, the column this query filters on, and SQLite does not define
  // what a running SELECT sees of such changes.
  std::vector<std::int64_t> active;
  {
    auto st = QX_TRY(conn.prepare(
        "SELECT id FROM product_variants WHERE product_id = ?1 AND is_default = 0 AND is_active = 1"));
    st.bind(1, pid);
    while (QX_TRY(st.step())) active.push_back(QX_TRY(st.int_at(0)));
  }
  // For example, with 4, 5 and 6 active and 4 and 6 kept, only 5 is switched off. An empty variant
  // list in d switches off each active non-default variant. The default variant is not in the
  // query, so it is not affected.
  for (std::int64_t id : active)
    if (std::find(kept.begin(), kept.end(), id) == kept.end())
      QX_CHECK(conn.execute("UPDATE product_variants SET is_active = 0, updated_at = ?2 WHERE id = ?1", id, now));
  return {};
}

}  // namespace

// Writes the product, its default variant, the child rows and the other variants, in that order,
// and returns the product id followed by the default variant id. Several statements run without a
// transaction of their own, so the caller has to supply one for an all-or-nothing insert.
Result<std::pair<std::int64_t, std::int64_t>> insert_product(db::Connection& conn, const ProductData& d,
                                                             ProductModules modules, std::string_view now,
                                                             std::int64_t user_id) {
  // Some parameters fill two columns: ?9 is both base and purchase unit, ?25 both timestamps and
  // ?26 both users. The sale unit falls back to the base unit when none is given. A new column
  // needs its place in the list, the placeholders and the arguments alike.
  QX_CHECK(conn.execute(
      "INSERT INTO products (uuid, kind, name, name_2, code, brand_id, category_id, details, unit_id, "
      "purchase_unit_id, sale_unit_id, reorder_point_milli, auto_reorder, preferred_supplier_id, reminder_days, "
      "reminder_km, commission_kind, commission_value, parent_product_id, is_serialized, has_batches, "
      "warranty_months, rack_location, oil_grade, is_active, created_at, updated_at, created_by, updated_by, "
      "pack_qty_milli, membership_kind, membership_washes, membership_days, quick_sale) VALUES "
      "(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17, ?18, ?19, ?20, ?21, ?22, "
      "?23, ?24, ?25, ?25, ?26, ?26, ?27, ?28, ?29, ?30, ?31)",
      new_ulid(), product_kind_text(d.kind), d.name, d.name2, d.code, d.brandId, d.categoryId, d.details, d.unitId,
      d.saleUnitId ? d.saleUnitId : d.unitId, d.reorderPointMilli, d.autoReorder, d.preferredSupplierId, d.reminderDays,
      d.reminderKm, db::categories::commission_kind_text(d.commission.kind()), d.commission.value(), d.parentProductId,
      d.isSerialized, d.hasBatches, d.warrantyMonths, d.rackLocation, d.oilGrade, d.isActive, now, user_id,
      d.packQtyMilli, membership_kind(d), membership_washes(d), membership_days(d), d.quickSale));
  const std::int64_t pid = conn.last_insert_rowid();
  // The default variant mirrors the product: its sku is the product code, and the product's
  // barcode and prices are stored here because the products row does not carry them.
  QX_CHECK(conn.execute(
      "INSERT INTO product_variants (uuid, product_id, is_default, sku, barcode, retail_price_paisa, "
      "discounted_price_paisa, cost_paisa, created_at, updated_at) VALUES (?1, ?2, 1, ?3, ?4, ?5, ?6, ?7, ?8, ?8)",
      new_ulid(), pid, d.code, d.barcode, d.retailPricePaisa, d.discountedPricePaisa, d.costPaisa, now));
  const std::int64_t vid = conn.last_insert_rowid();
  QX_CHECK(write_product_children(conn, pid, d, modules, now));
  QX_CHECK(write_product_variants(conn, pid, d, now));
  return std::pair{pid, vid};
}

// A short form of insert_product for a product with one price: base, purchase and sale unit are
// the same, and columns not named keep their table defaults. It writes no child rows;
// mark_wash_package and set_wash_package_price can add the package ones afterwards. It also runs
// two inserts without a transaction of its own.
Result<std::int64_t> insert_default_product(db::Connection& conn, ProductKind kind, std::string_view name,
                                            std::int64_t category_id, std::int64_t unit_id, std::int64_t price_paisa,
                                            std::string_view at, std::optional<std::int64_t> user) {
  QX_CHECK(conn.execute(
      "INSERT INTO products (uuid, kind, name, category_id, unit_id, purchase_unit_id, sale_unit_id, "
      "created_at, updated_at, created_by, updated_by) VALUES (?1, ?2, ?3, ?4, ?5, ?5, ?5, ?6, ?6, ?7, ?7)",
      new_ulid(), product_kind_text(kind), name, category_id, unit_id, at, user));
  const std::int64_t product_id = conn.last_insert_rowid();
  QX_CHECK(conn.execute(
      "INSERT INTO product_variants (uuid, product_id, is_default, retail_price_paisa, created_at, updated_at) "
      "VALUES (?1, ?2, 1, ?3, ?4, ?4)",
      new_ulid(), product_id, price_paisa, at));
  return product_id;
}

// Repeating the call for a product that is already marked changes nothing and is not an error.
Status mark_wash_package(db::Connection& conn, std::int64_t product_id) {
  return conn.execute("INSERT OR IGNORE INTO wash_packages (product_id) VALUES (?1)", product_id);
}

// Inserts the price or overwrites the one stored for the same product and vehicle type; the
// conflict clause relies on a unique key over that pair. A later save through
// write_product_children replaces the product's whole price list when it handles packages.
Status set_wash_package_price(db::Connection& conn, std::int64_t product_id, std::string_view vehicle_type,
                              std::int64_t price_paisa) {
  return conn.execute(
      "INSERT INTO package_prices (product_id, vehicle_type, price_paisa) VALUES (?1, ?2, ?3) "
      "ON CONFLICT(product_id, vehicle_type) DO UPDATE SET price_paisa = excluded.price_paisa",
      product_id, vehicle_type, price_paisa);
}

Result<std::optional<std::int64_t>> find_unit_id_by_code(db::Connection& conn, std::string_view code) {
  return conn.query_int("SELECT id FROM units WHERE code = ?1", code);
}

// Overwrites the product and its default variant with d, then hands the rest to the same two
// writers that insert_product uses. Fields that are empty in d are written as empty, so d must be
// a complete image and not a patch. created_at and created_by are left alone.
Status update_product(db::Connection& conn, std::int64_t pid, const ProductData& d, ProductModules modules,
                      std::string_view now, std::int64_t user_id) {
  QX_CHECK(conn.execute(
      "UPDATE products SET kind = ?2, name = ?3, name_2 = ?4, code = ?5, brand_id = ?6, category_id = ?7, "
      "details = ?8, unit_id = ?9, purchase_unit_id = ?9, sale_unit_id = ?10, reorder_point_milli = ?11, "
      "auto_reorder = ?12, preferred_supplier_id = ?13, reminder_days = ?14, reminder_km = ?15, "
      "commission_kind = ?16, commission_value = ?17, parent_product_id = ?18, is_serialized = ?19, "
      "has_batches = ?20, warranty_months = ?21, rack_location = ?22, oil_grade = ?23, is_active = ?24, "
      "updated_at = ?25, updated_by = ?26, pack_qty_milli = ?27, membership_kind = ?28, membership_washes = ?29, "
      "membership_days = ?30, quick_sale = ?31 WHERE id = ?1 AND deleted_at IS NULL",
      pid, product_kind_text(d.kind), d.name, d.name2, d.code, d.brandId, d.categoryId, d.details, d.unitId,
      d.saleUnitId ? d.saleUnitId : d.unitId, d.reorderPointMilli, d.autoReorder, d.preferredSupplierId, d.reminderDays,
      d.reminderKm, db::categories::commission_kind_text(d.commission.kind()), d.commission.value(), d.parentProductId,
      d.isSerialized, d.hasBatches, d.warrantyMonths, d.rackLocation, d.oilGrade, d.isActive, now, user_id,
      d.packQtyMilli, membership_kind(d), membership_washes(d), membership_days(d), d.quickSale));
  // Must directly follow the UPDATE, because the next statement resets the count. SQLite counts
  // matched rows even if the values stay the same, so 0 means a missing or deleted product.
  // Returning here keeps child rows from being written for it.
  if (conn.changes() == 0) return AppError(ErrorKind::NotFound);
  // Has to come before write_product_variants, which reads the cost of this row for new variants.
  QX_CHECK(conn.execute(
      "UPDATE product_variants SET sku = ?2, barcode = ?3, retail_price_paisa = ?4, discounted_price_paisa = ?5, "
      "cost_paisa = ?6, updated_at = ?7 WHERE product_id = ?1 AND is_default = 1",
      pid, d.code, d.barcode, d.retailPricePaisa, d.discountedPricePaisa, d.costPaisa, now));
  QX_CHECK(write_product_children(conn, pid, d, modules, now));
  return write_product_variants(conn, pid, d, now);
}

// Writes one history row for each of the three prices that differs between the old and new data.
// The values are those that the writers put on the default variant, so variant_id should be that
// variant, as returned by insert_product. A null old_data means a new product.
Status record_price_changes(db::Connection& conn, std::int64_t variant_id, const ProductData* old_data,
                            const ProductData& new_data, std::string_view source_type, std::string_view at,
                            std::int64_t user_id) {
  using Opt = std::optional<std::int64_t>;
  const struct {
    const char* field;
    Opt before;
    Opt after;
  } fields[] = {
      {"retail", old_data ? Opt(old_data->retailPricePaisa) : Opt(), new_data.retailPricePaisa},
      {"discounted", old_data ? paisa_of(old_data->discountedPricePaisa) : Opt(), paisa_of(new_data.discountedPricePaisa)},
      {"cost", old_data ? Opt(old_data->costPaisa) : Opt(), new_data.costPaisa},
  };
  for (const auto& f : fields) {
    // Two empty values are equal, while empty and 0 differ. A new product therefore logs its
    // retail price even if it is 0. With retail going from 1000 to 1200 and cost staying at 800,
    // the retail change is logged and the cost is skipped.
    if (f.before == f.after) continue;
    QX_CHECK(conn.execute(
        "INSERT INTO product_prices_history (uuid, variant_id, field, old_paisa, new_paisa, source_type, at, user_id) "
        "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)",
        new_ulid(), variant_id, f.field, f.before, f.after, source_type, at, user_id));
  }
  return {};
}

// Image bytes and mime type are set by one statement, so they cannot fall out of step. updated_at
// moves too, though the product's other fields stay as they were.
Status set_product_image(db::Connection& conn, std::int64_t product_id, const Image* image, std::string_view at) {
  auto st = QX_TRY(conn.prepare("UPDATE products SET image = ?2, image_mime = ?3, updated_at = ?4 WHERE id = ?1"));
  st.bind(1, product_id);
  QX_CHECK(st.bind_image(2, 3, image));
  st.bind(4, at);
  return st.run();
}

// The audit record notes through a flag whether an image exists, and the caller must pass that in
// because it is not worked out from data.
wire::json product_audit_image(const ProductData& data, bool has_image) {
  wire::json j = wire::to_json(data);
  j["hasImage"] = has_image;
  return j;
}

// The discounted price stays optional, so "no discount" is kept apart from a price of 0. Read the
// prices before calling the setters below if the old values are needed for the history.
Result<VariantPrices> read_variant_prices(db::Connection& conn, std::int64_t variant_id) {
  auto st = QX_TRY(conn.query_row(
      "SELECT cost_paisa, retail_price_paisa, discounted_price_paisa FROM product_variants WHERE id = ?1",
      variant_id));
  VariantPrices p;
  p.cost_paisa = QX_TRY(st.int_at(0));
  p.retail_price_paisa = QX_TRY(st.int_at(1));
  p.discounted_price_paisa = QX_TRY(st.opt_int_at(2));
  return p;
}

// Changes the price without writing history; the caller logs it through record_po_price_change or
// a similar call.
Status set_variant_retail(db::Connection& conn, std::int64_t variant_id, std::int64_t retail_paisa,
                          std::string_view at) {
  return conn.execute("UPDATE product_variants SET retail_price_paisa = ?2, updated_at = ?3 WHERE id = ?1",
                      variant_id, retail_paisa, at);
}

// An empty value stores NULL and so removes the discounted price.
Status set_variant_discounted(db::Connection& conn, std::int64_t variant_id, std::optional<std::int64_t> paisa,
                              std::string_view at) {
  return conn.execute("UPDATE product_variants SET discounted_price_paisa = ?2, updated_at = ?3 WHERE id = ?1",
                      variant_id, paisa, at);
}

// Links the history row to the purchase order through source_id, which record_price_changes does
// not fill. The old and new values are not compared here, so the caller should skip unchanged
// prices. field should use the same words as record_price_changes, such as "retail" or "cost".
Status record_po_price_change(db::Connection& conn, std::int64_t variant_id, std::string_view field,
                              std::int64_t old_paisa, std::int64_t new_paisa, std::int64_t po_id, std::string_view at,
                              std::int64_t user_id) {
  return conn.execute(
      "INSERT INTO product_prices_history (uuid, variant_id, field, old_paisa, new_paisa, source_type, source_id, at, "
      "user_id) VALUES (?1, ?2, ?3, ?4, ?5, 'purchase_order', ?6, ?7, ?8)",
      new_ulid(), variant_id, field, old_paisa, new_paisa, po_id, at, user_id);
}

// A separate variant of the call above, because a discounted price may be absent on either side:
// empty to 900 records a discount being added, and 900 to empty records its removal.
Status record_po_discounted_change(db::Connection& conn, std::int64_t variant_id, std::optional<std::int64_t> old_paisa,
                                   std::optional<std::int64_t> new_paisa, std::int64_t po_id, std::string_view at,
                                   std::int64_t user_id) {
  return conn.execute(
      "INSERT INTO product_prices_history (uuid, variant_id, field, old_paisa, new_paisa, source_type, source_id, at, "
      "user_id) VALUES (?1, ?2, 'discounted', ?3, ?4, 'purchase_order', ?5, ?6, ?7)",
      new_ulid(), variant_id, old_paisa, new_paisa, po_id, at, user_id);
}

}  // namespace qalix::db::products
