// Reading one stored product whole: the inverse of the product writer.
#include "core/image.h"
#include "db/repo/products/products.h"

namespace qalix::db::products {

// A stored product's prices, cost, stock, units and packs, read back into the
// form that saves them (see StoredKey): defined here alone, so no other file
// holds it.
struct StoredProducts {
  // The readers below pass this key to from_stored, stored_amount and stored_quantity, which build
  // the typed values from raw database integers.
  static constexpr StoredKey key() { return {}; }
};

namespace {

// Membership counts are read leniently on purpose: one that is not a stored
// integer reads as absent, so a damaged count leaves the rest of the product
// readable.
std::optional<std::int64_t> lenient_int(const db::Stmt& st, int col) {
  // The error is dropped here and not passed on with QX_TRY, so a bad value cannot fail the whole
  // load. NULL and a damaged count look the same to the caller.
  auto v = st.int_at(col);
  if (!v.ok()) return std::nullopt;
  return *v;
}

// "[\"S\",\"M\"]" → {"S","M"}; anything that is not an array of strings → {}.
std::vector<std::string> parse_values_json(const std::string& text) {
  // The false argument turns off exceptions: malformed text gives a discarded value, which the
  // check below catches.
  auto j = wire::json::parse(text, nullptr, false);
  std::vector<std::string> out;
  if (j.is_discarded() || !j.is_array()) return out;
  for (const auto& e : j) {
    // One element of another type empties the whole list, not just its own place: ["S",1] gives no
    // values, not {"S"}.
    if (!e.is_string()) return {};
    out.push_back(e.get<std::string>());
  }
  return out;
}

}  // namespace

// Loads the main row first, together with the default variant's barcode, prices and cost, then
// fills each list from its own table in a separate block. A missing or soft-deleted product ends
// with NotFound before the lists are read. Apart from the fields marked lenient, a failed read
// ends the load with its error, so a caller never gets a half-filled product.
Result<ProductDetail> load_product_detail(db::Connection& conn, std::int64_t id) {
  // The inner join means a product must have a default variant to be found. The stock subquery
  // sums the levels of all the product's variants, deleted and inactive ones included, so levels
  // of 1500 and 500 on two variants give stock_milli 2000. The reads below use column positions 0
  // to 38, so a new column belongs at the end or the later indexes must move.
  auto st = QX_TRY(conn.prepare(
      "SELECT p.id, v.id AS variant_id, p.kind, p.name, p.name_2, p.code, v.barcode, p.brand_id, p.category_id,\n"
      "p.details, p.unit_id, p.sale_unit_id, v.retail_price_paisa, v.discounted_price_paisa, v.cost_paisa,\n"
      "p.reorder_point_milli, p.auto_reorder, p.preferred_supplier_id, p.reminder_days, p.reminder_km,\n"
      "p.commission_kind, p.commission_value, p.parent_product_id, p.is_serialized, p.has_batches,\n"
      "p.warranty_months, p.rack_location, p.oil_grade, p.is_active, p.pack_qty_milli, p.membership_kind,\n"
      "p.membership_washes, p.membership_days, p.quick_sale, p.image, p.image_mime, p.created_at, p.updated_at,\n"
      "(SELECT COALESCE(SUM(s.qty_milli), 0) FROM stock_levels s JOIN product_variants sv ON sv.id = s.variant_id\n"
      "WHERE sv.product_id = p.id) AS stock_milli\n"
      "FROM products p JOIN product_variants v ON v.product_id = p.id AND v.is_default = 1 "
      "WHERE p.id = ?1 AND p.deleted_at IS NULL"));
  st.bind(1, id);
  if (!QX_TRY(st.step())) return AppError(ErrorKind::NotFound);

  ProductDetail out;
  ProductData& d = out.data;
  out.id = QX_TRY(st.int_at(0));
  out.variantId = QX_TRY(st.int_at(1));
  d.kind = parse_product_kind(QX_TRY(st.text_at(2)));
  d.name = QX_TRY(st.text_at(3));
  d.name2 = QX_TRY(st.text_at(4));
  d.code = QX_TRY(st.text_at(5));
  d.barcode = QX_TRY(st.text_at(6));
  d.brandId = QX_TRY(st.opt_int_at(7));
  d.categoryId = QX_TRY(st.opt_int_at(8));
  d.details = QX_TRY(st.text_at(9));
  d.unitId = QX_TRY(st.opt_int_at(10));
  d.saleUnitId = QX_TRY(st.opt_int_at(11));
  // A sale unit equal to the stock unit says nothing extra and is read as none: unit 3 with sale
  // unit 3 leaves saleUnitId empty, while unit 3 with sale unit 5 keeps 5.
  if (d.saleUnitId && d.unitId && *d.saleUnitId == *d.unitId) d.saleUnitId.reset();
  d.retailPricePaisa = decltype(d.retailPricePaisa)::from_stored(StoredProducts::key(), QX_TRY(st.int_at(12)));
  d.discountedPricePaisa = stored_amount<decltype(d.discountedPricePaisa)::value_type>(
      StoredProducts::key(), QX_TRY(st.opt_int_at(13)));
  // Cost, like the prices and the barcode, belongs to the variant row and not to the product row,
  // so these values are the default variant's.
  d.costPaisa = decltype(d.costPaisa)::from_stored(StoredProducts::key(), QX_TRY(st.int_at(14)));
  d.reorderPointMilli = decltype(d.reorderPointMilli)::from_stored(StoredProducts::key(), QX_TRY(st.int_at(15)));
  d.autoReorder = QX_TRY(st.flag_at(16));
  d.preferredSupplierId = QX_TRY(st.opt_int_at(17));
  d.reminderDays = QX_TRY(st.opt_int_at(18));
  d.reminderKm = QX_TRY(st.opt_int_at(19));
  const auto commission_kind = db::categories::parse_commission_kind(QX_TRY(st.text_at(20)));
  d.commission = db::categories::Commission::from_stored(StoredProducts::key(), commission_kind, QX_TRY(st.int_at(21)));
  d.parentProductId = QX_TRY(st.opt_int_at(22));
  d.isSerialized = QX_TRY(st.flag_at(23));
  d.hasBatches = QX_TRY(st.flag_at(24));
  d.warrantyMonths = QX_TRY(st.int_at(25));
  d.rackLocation = QX_TRY(st.text_at(26));
  d.oilGrade = QX_TRY(st.text_at(27));
  d.isActive = QX_TRY(st.flag_at(28));
  d.packQtyMilli =
      stored_quantity<decltype(d.packQtyMilli)::value_type>(StoredProducts::key(), QX_TRY(st.opt_int_at(29)));
  // The kind column alone decides whether there is a membership. A row with a kind but NULL or
  // damaged counts still gets a plan, with those counts absent.
  if (st.type(30) != SQLITE_NULL)
    d.membership = MembershipPlan{QX_TRY(st.text_at(30)), lenient_int(st, 31), lenient_int(st, 32)};
  d.quickSale = QX_TRY(st.flag_at(33));
  // A data URL needs both the bytes and their MIME type, so if either column is NULL the product
  // is returned without an image.
  if (st.type(34) != SQLITE_NULL && st.type(35) != SQLITE_NULL) {
    const std::vector<std::uint8_t> image = QX_TRY(st.blob_at(34));
    out.imageDataUrl = encode_image_data_url(QX_TRY(st.text_at(35)), image);
  }
  out.createdAt = QX_TRY(st.text_at(36));
  out.updatedAt = QX_TRY(st.text_at(37));
  out.stockMilli = QX_TRY(st.int_at(38));

  {
    // Sorting by key gives the attributes the same order on each load, whatever order they were
    // saved in.
    auto c = QX_TRY(conn.prepare("SELECT key, value FROM product_attributes WHERE product_id = ?1 ORDER BY key"));
    c.bind(1, id);
    while (QX_TRY(c.step())) d.attributes.push_back({QX_TRY(c.text_at(0)), QX_TRY(c.text_at(1))});
  }
  {
    auto c = QX_TRY(conn.prepare(
        "SELECT width, profile, rim, load_index, speed_rating, pattern, tyre_type, dot_week, dot_year\n"
        "FROM tyre_specs WHERE product_id = ?1"));
    c.bind(1, id);
    // One step is enough, as a product has a single tyre spec in this form. Without a row d.tyre
    // keeps its default.
    if (QX_TRY(c.step()))
      d.tyre = TyreSpec{QX_TRY(c.opt_int_at(0)), QX_TRY(c.opt_int_at(1)), QX_TRY(c.opt_int_at(2)),
                        QX_TRY(c.text_at(3)),    QX_TRY(c.text_at(4)),    QX_TRY(c.text_at(5)),
                        QX_TRY(c.text_at(6)),    QX_TRY(c.opt_int_at(7)), QX_TRY(c.opt_int_at(8))};
  }
  {
    // Part numbers, and the fitments after them, are sorted by row id, which gives a repeatable
    // order.
    auto c = QX_TRY(conn.prepare("SELECT kind, number FROM part_numbers WHERE product_id = ?1 ORDER BY id"));
    c.bind(1, id);
    while (QX_TRY(c.step()))
      d.partNumbers.push_back({parse_part_number_kind(QX_TRY(c.text_at(0))), QX_TRY(c.text_at(1))});
  }
  {
    auto c = QX_TRY(conn.prepare(
        "SELECT make, model, year_from, year_to FROM part_compatibility WHERE product_id = ?1 ORDER BY id"));
    c.bind(1, id);
    while (QX_TRY(c.step()))
      d.fitments.push_back(
          {QX_TRY(c.text_at(0)), QX_TRY(c.text_at(1)), QX_TRY(c.opt_int_at(2)), QX_TRY(c.opt_int_at(3))});
  }
  {
    // Package prices come lowest first, not in the order of saving.
    auto c = QX_TRY(conn.prepare(
        "SELECT vehicle_type, price_paisa FROM package_prices WHERE product_id = ?1 ORDER BY price_paisa"));
    c.bind(1, id);
    while (QX_TRY(c.step())) d.packagePrices.push_back(
          {QX_TRY(c.text_at(0)), decltype(PackagePrice::pricePaisa)::from_stored(
              StoredProducts::key(), QX_TRY(c.int_at(1)))});
  }
  {
    // Units are sorted by factor, smallest first, with the row id deciding between equal ones:
    // factors 12000, 1000 and 12000 come out as 1000, then the two 12000 rows by id.
    auto c = QX_TRY(conn.prepare(
        "SELECT from_unit_id, factor_milli, sellable, sale_price_paisa FROM unit_conversions WHERE product_id = ?1 "
        "ORDER BY factor_milli, id"));
    c.bind(1, id);
    while (QX_TRY(c.step()))
      d.purchaseUnits.push_back(
          {QX_TRY(c.int_at(0)), PurchaseFactor::from_stored(
              StoredProducts::key(), QX_TRY(c.int_at(1))), QX_TRY(c.flag_at(2)),
           stored_amount<decltype(PurchaseUnit::salePricePaisa)::value_type>(
               StoredProducts::key(), QX_TRY(c.opt_int_at(3)))});
  }
  {
    // A supply is stored as a variant id, so its name is found through that variant's product.
    // Neither join tests deleted_at, so a supply whose product was soft-deleted since still
    // appears with its name.
    auto c = QX_TRY(conn.prepare(
        "SELECT ps.supply_variant_id, ps.qty_milli, p.name FROM package_supplies ps JOIN product_variants v ON v.id = "
        "ps.supply_variant_id\nJOIN products p ON p.id = v.product_id WHERE ps.product_id = ?1 ORDER BY ps.rowid"));
    c.bind(1, id);
    while (QX_TRY(c.step()))
      d.packageSupplies.push_back(
          {QX_TRY(c.int_at(0)), decltype(PackageSupply::qtyMilli)::from_stored(
              StoredProducts::key(), QX_TRY(c.int_at(1))), QX_TRY(c.text_at(2))});
  }
  {
    // The order of options matters, because variants hold their values in numbered columns,
    // option1_value and option2_value, and not by option name.
    auto c = QX_TRY(
        conn.prepare("SELECT name, values_json FROM product_options WHERE product_id = ?1 ORDER BY position"));
    c.bind(1, id);
    while (QX_TRY(c.step())) {
      ProductOption o;
      o.name = QX_TRY(c.text_at(0));
      // Lenient on purpose: a values list that is not stored text, or not a
      // JSON array of texts, reads as no values.
      if (c.type(1) == SQLITE_TEXT) o.values = parse_values_json(QX_TRY(c.text_at(1)));
      d.options.push_back(std::move(o));
    }
  }
  {
    // The default variant is left out because its values are already in the product's own fields.
    // An inactive variant stays listed while any of its stock levels is not zero, so its stock
    // does not vanish from view. The test looks at single levels and not at their sum: levels of
    // 2000 and -2000 keep the variant listed with stock 0. COALESCE turns a variant without stock
    // rows into 0, as SUM over no rows is NULL.
    auto c = QX_TRY(conn.prepare(
        "SELECT v.id, v.option1_value, v.option2_value, v.sku, v.barcode, v.retail_price_paisa, "
        "v.discounted_price_paisa, v.is_active,\n"
        "COALESCE((SELECT SUM(qty_milli) FROM stock_levels s WHERE s.variant_id = v.id), 0)\n"
        "FROM product_variants v WHERE v.product_id = ?1 AND v.is_default = 0 AND v.deleted_at IS NULL AND "
        "(v.is_active = 1 OR EXISTS\n"
        "(SELECT 1 FROM stock_levels s WHERE s.variant_id = v.id AND s.qty_milli <> 0)) ORDER BY v.id"));
    c.bind(1, id);
    while (QX_TRY(c.step())) {
      VariantData v;
      v.id = QX_TRY(c.int_at(0));
      v.option1 = QX_TRY(c.text_at(1));
      v.option2 = QX_TRY(c.text_at(2));
      v.sku = QX_TRY(c.text_at(3));
      v.barcode = QX_TRY(c.text_at(4));
      v.retailPricePaisa = decltype(v.retailPricePaisa)::from_stored(StoredProducts::key(), QX_TRY(c.int_at(5)));
      // The discounted price is read as optional because the column may be NULL, unlike the retail
      // price, which must be a stored integer.
      v.discountedPricePaisa = stored_amount<decltype(v.discountedPricePaisa)::value_type>(
          StoredProducts::key(), QX_TRY(c.opt_int_at(6)));
      v.isActive = QX_TRY(c.flag_at(7));
      v.stockMilli = decltype(v.stockMilli)::from_stored(StoredProducts::key(), QX_TRY(c.int_at(8)));
      d.variants.push_back(std::move(v));
    }
  }
  return out;
}

}  // namespace qalix::db::products
