// Purchasing's statements: orders, lines, receiving, returns to suppliers.
#include "db/repo/purchases.h"

#include "core/arith.h"
#include "core/ulid.h"

namespace qalix::db::purchases {

namespace {

// A line value of qty × price / 1000, rounded half away from zero; the
// callers keep qty × price within 64 bits.
std::int64_t line_value(std::int64_t qty_milli, std::int64_t price_paisa) {
  // For example 2500 × 1200 / 1000 gives 3000, and 1500 × 333 / 1000 is 499.5, which becomes 500.
  return mul_div_half_up_clamped(qty_milli, price_paisa, 1000);
}

// Turns the JSON text built by load_items into a list of serials. An empty array gives an empty
// list, while malformed text is reported as a database error, since the text comes from a query
// and not from user input.
Result<std::vector<std::string>> parse_serial_list(const std::string& text) {
  std::vector<std::string> out;
  // The last argument turns exceptions off, so bad text yields a discarded value that the next
  // line has to test.
  auto arr = wire::json::parse(text, nullptr, false);
  if (arr.is_discarded() || !arr.is_array()) return AppError::database("serials: not a JSON array");
  for (const auto& v : arr) {
    // Checked first because get would throw on a number or a null.
    if (!v.is_string()) return AppError::database("serials: not a text");
    out.push_back(v.get<std::string>());
  }
  return out;
}

// Loads the order's lines with their product, units and serials in line order. The reads below go
// by column index, so a change to the SELECT list must shift the indexes after it.
Result<std::vector<PoItemView>> load_items(Connection& conn, std::int64_t po_id) {
  // The code shown is the variant's sku, or the product code if the sku is empty or NULL. Units
  // use LEFT JOIN, so a line without a unit still appears. The serials come from an ordered inner
  // query so that the JSON array follows their id order.
  auto st = QX_TRY(conn.prepare(
      "SELECT i.id, i.line_no, i.variant_id, p.id, p.name, CASE WHEN v.sku <> '' THEN v.sku ELSE p.code END,\n"
      " i.unit_id, pu.code, bu.code, i.unit_factor_milli, i.qty_ordered_milli, i.qty_received_milli,\n"
      " i.purchase_price_paisa, i.retail_price_paisa, i.discounted_price_paisa, i.old_cost_paisa,\n"
      " i.old_retail_paisa, i.update_prices, i.batch_no, i.mfg_date, i.expiry_date, p.has_batches,\n"
      " p.is_serialized,\n"
      " (SELECT json_group_array(serial) FROM (SELECT s.serial FROM serials s\n"
      "   WHERE s.purchase_order_item_id = i.id ORDER BY s.id))\n"
      "FROM purchase_order_items i JOIN product_variants v ON v.id = i.variant_id\n"
      "JOIN products p ON p.id = v.product_id\n"
      "LEFT JOIN units pu ON pu.id = i.unit_id LEFT JOIN units bu ON bu.id = p.unit_id\n"
      "WHERE i.po_id = ?1 ORDER BY i.line_no, i.id"));
  st.bind(1, po_id);
  std::vector<PoItemView> out;
  while (QX_TRY(st.step())) {
    PoItemView v;
    v.id = QX_TRY(st.int_at(0));
    v.lineNo = QX_TRY(st.int_at(1));
    v.variantId = QX_TRY(st.int_at(2));
    v.productId = QX_TRY(st.int_at(3));
    v.name = QX_TRY(st.text_at(4));
    v.code = QX_TRY(st.text_at(5));
    v.unitId = QX_TRY(st.opt_int_at(6));
    v.unitCode = QX_TRY(st.opt_text_at(7));
    v.baseUnitCode = QX_TRY(st.opt_text_at(8));
    v.factorMilli = QX_TRY(st.int_at(9));
    v.qtyOrderedMilli = QX_TRY(st.int_at(10));
    v.qtyReceivedMilli = QX_TRY(st.int_at(11));
    v.pricePaisa = QX_TRY(st.int_at(12));
    v.retailPricePaisa = QX_TRY(st.opt_int_at(13));
    v.discountedPricePaisa = QX_TRY(st.opt_int_at(14));
    v.oldCostPaisa = QX_TRY(st.opt_int_at(15));
    v.oldRetailPaisa = QX_TRY(st.opt_int_at(16));
    v.updatePrices = QX_TRY(st.flag_at(17));
    v.batchNo = QX_TRY(st.text_at(18));
    v.mfgDate = QX_TRY(st.opt_text_at(19));
    v.expiryDate = QX_TRY(st.opt_text_at(20));
    v.hasBatches = QX_TRY(st.flag_at(21));
    v.isSerialized = QX_TRY(st.flag_at(22));
    // Worked out from the ordered quantity, not the received one, so the line total does not
    // change as goods arrive. It is computed on reading and is not a stored column.
    v.lineTotalPaisa = line_value(v.qtyOrderedMilli, v.pricePaisa);
    v.serials = QX_TRY(parse_serial_list(QX_TRY(st.text_at(23))));
    out.push_back(std::move(v));
  }
  return out;
}

}  // namespace

// Builds the full view of one order: header, then lines, then payments. Deleted orders are
// returned too, with deletedAt and the reason filled in, so a caller that wants live orders must
// check for that.
Result<PoView> load_po_view(Connection& conn, std::int64_t id) {
  // Built once, on the first call. kPayableSql is spliced in as an expression over the alias po,
  // so the alias must keep that name. The supplier may be absent and is left-joined, but the
  // warehouse is inner-joined, so an order without a matching warehouse row is reported as
  // NotFound.
  static const std::string sql =
      "SELECT po.id, po.po_no, po.status, po.supplier_id, s.company_name, po.warehouse_id, w.name,\n"
      " po.supplier_invoice_no, po.order_date, po.received_date, po.subtotal_paisa, po.discount_paisa,\n"
      " po.other_charges_paisa, po.total_paisa, " +
      std::string(kPayableSql) +
      ", po.paid_paisa, po.notes, po.bill_image, po.bill_image_mime,\n"
      " u.name, po.deleted_at, po.delete_reason, po.updated_at\n"
      "FROM purchase_orders po LEFT JOIN suppliers s ON s.id = po.supplier_id\n"
      "JOIN warehouses w ON w.id = po.warehouse_id LEFT JOIN users u ON u.id = po.created_by\n"
      "WHERE po.id = ?1";
  PoView v;
  {
    // The inner block ends this statement before the queries for lines and payments run.
    auto st = QX_TRY(conn.prepare(sql));
    st.bind(1, id);
    if (!QX_TRY(st.step())) return AppError(ErrorKind::NotFound);
    v.id = QX_TRY(st.int_at(0));
    v.poNo = QX_TRY(st.text_at(1));
    v.status = QX_TRY(st.text_at(2));
    v.supplierId = QX_TRY(st.opt_int_at(3));
    v.supplierName = QX_TRY(st.opt_text_at(4));
    v.warehouseId = QX_TRY(st.int_at(5));
    v.warehouseName = QX_TRY(st.text_at(6));
    v.supplierInvoiceNo = QX_TRY(st.text_at(7));
    v.orderDate = QX_TRY(st.text_at(8));
    v.receivedDate = QX_TRY(st.opt_text_at(9));
    v.subtotalPaisa = QX_TRY(st.int_at(10));
    v.discountPaisa = QX_TRY(st.int_at(11));
    v.otherChargesPaisa = QX_TRY(st.int_at(12));
    v.totalPaisa = QX_TRY(st.int_at(13));
    v.payablePaisa = QX_TRY(st.int_at(14));
    v.paidPaisa = QX_TRY(st.int_at(15));
    v.notes = QX_TRY(st.text_at(16));
    auto bytes = QX_TRY(st.opt_blob_at(17));
    auto mime = QX_TRY(st.opt_text_at(18));
    // Both the bytes and the mime type are needed to build the data URL; if one is missing, the
    // view simply has no image.
    if (bytes && mime) v.billImageDataUrl = encode_image_data_url(*mime, *bytes);
    v.createdByName = QX_TRY(st.opt_text_at(19));
    v.deletedAt = QX_TRY(st.opt_text_at(20));
    v.deleteReason = QX_TRY(st.opt_text_at(21));
    // The version is the updated_at text. read_edit_state returns the same column, so an editor's
    // version can be compared with the current one to notice a change made in between.
    v.version = QX_TRY(st.text_at(22));
  }
  v.items = QX_TRY(load_items(conn, id));
  v.payments = QX_TRY(supplier_payments::load_payment_rows(conn, supplier_payments::PaymentScope::order, id));
  return v;
}

// Nets the inventory log entries of this purchase per variant, warehouse and batch, and sets the
// present stock level beside each sum. If the order brought in 10000 and the level is now 4000,
// both figures are returned, so the caller can see that the stock is no longer there in full.
Result<std::vector<HeldStock>> stock_held_by_order(Connection& conn, std::int64_t po_id) {
  // Batch ids are compared through COALESCE(…, 0) because NULL = NULL is not true in SQL and stock
  // without a batch would otherwise find no level. HAVING drops groups that cancel out, such as
  // 5000 in and 5000 back out. The unit cost is that of the latest entry for the variant on this
  // order, whatever its warehouse or batch.
  auto st = QX_TRY(conn.prepare(
      "SELECT l.variant_id, p.name, COALESCE(NULLIF(v.sku, ''), p.code), w.name, b.batch_no, b.expiry_date,\n"
      "SUM(l.qty_milli), COALESCE((SELECT sl.qty_milli FROM stock_levels sl WHERE sl.variant_id = l.variant_id\n"
      "AND sl.warehouse_id = l.warehouse_id AND COALESCE(sl.batch_id, 0) = COALESCE(l.batch_id, 0)), 0),\n"
      "(SELECT l2.unit_cost_paisa FROM inventory_log l2 WHERE l2.source_type = 'purchase' AND l2.source_id = ?1\n"
      "AND l2.variant_id = l.variant_id ORDER BY l2.id DESC LIMIT 1), u.code\n"
      "FROM inventory_log l JOIN product_variants v ON v.id = l.variant_id JOIN products p ON p.id = v.product_id\n"
      "JOIN warehouses w ON w.id = l.warehouse_id LEFT JOIN batches b ON b.id = l.batch_id\n"
      "LEFT JOIN units u ON u.id = p.unit_id\n"
      "WHERE l.source_type = 'purchase' AND l.source_id = ?1\n"
      "GROUP BY l.variant_id, l.warehouse_id, l.batch_id HAVING SUM(l.qty_milli) <> 0 ORDER BY MIN(l.id)"));
  st.bind(1, po_id);
  std::vector<HeldStock> out;
  // The braces fill the struct by position, so the SELECT list and the member order of HeldStock
  // have to change together. Braced initialisers are evaluated from left to right.
  while (QX_TRY(st.step()))
    out.push_back(HeldStock{QX_TRY(st.int_at(0)), QX_TRY(st.text_at(1)), QX_TRY(st.text_at(2)), QX_TRY(st.text_at(3)),
                            QX_TRY(st.opt_text_at(4)), QX_TRY(st.opt_text_at(5)), QX_TRY(st.int_at(6)),
                            QX_TRY(st.int_at(7)), QX_TRY(st.int_at(8)), QX_TRY(st.opt_text_at(9))});
  return out;
}

// Collects the filters as SQL fragments plus a matching parameter list, then uses both twice: once
// to count the matches and once to fetch the page. Sharing them keeps the total consistent with
// the rows.
Result<wire::Page<PoRow>> list_orders(Connection& conn, const PoListQuery& query) {
  // A condition that is always true keeps the WHERE clause valid when deleted orders are included
  // and no filter is set.
  std::vector<std::string> conditions{"1 = 1"};
  // Each parameter is an integer or a text, bound in the order added.
  struct Param {
    bool is_int;
    std::int64_t i;
    std::string s;
  };
  std::vector<Param> params;
  // Gives the placeholder of the parameter added last, so it must be called after the push. The
  // first parameter becomes ?1, the second ?2.
  auto pos = [&] { return "?" + std::to_string(params.size()); };
  if (!query.include_deleted) conditions.push_back("po.deleted_at IS NULL");
  if (query.supplier_id) {
    params.push_back({true, *query.supplier_id, {}});
    conditions.push_back("po.supplier_id = " + pos());
  }
  if (query.status) {
    params.push_back({false, 0, *query.status});
    conditions.push_back("po.status = " + pos());
  }
  // Both date filters use the received date, or the order date while nothing has been received,
  // and include the boundary day. The comparison is on text, so it relies on a date format that
  // sorts in calendar order.
  if (query.date_from) {
    params.push_back({false, 0, *query.date_from});
    conditions.push_back("COALESCE(po.received_date, po.order_date) >= " + pos());
  }
  if (query.date_to) {
    params.push_back({false, 0, *query.date_to});
    conditions.push_back("COALESCE(po.received_date, po.order_date) <= " + pos());
  }
  if (!query.q.empty()) {
    params.push_back({false, 0, query.q});
    // The placeholder is kept so that one bound value serves the three LIKE tests. The text is
    // used as the pattern as it stands: the caller adds the wildcards and escapes literal % and _
    // with a backslash.
    const std::string p = pos();
    conditions.push_back("(po.po_no LIKE " + p + " ESCAPE '\\' OR po.supplier_invoice_no LIKE " + p +
                         " ESCAPE '\\' OR s.company_name LIKE " + p + " ESCAPE '\\')");
  }
  // Fixed fragments and placeholders are joined here; the filter values themselves arrive later
  // through bind_params.
  std::string clause = "FROM purchase_orders po LEFT JOIN suppliers s ON s.id = po.supplier_id WHERE ";
  for (std::size_t i = 0; i < conditions.size(); ++i) clause += (i ? " AND " : "") + conditions[i];
  // Binds the filters in the order they were added and returns how many there were, which tells
  // the page query where its own parameters start.
  auto bind_params = [&](Stmt& st) {
    int n = 0;
    for (const auto& p : params) {
      if (p.is_int)
        st.bind(++n, p.i);
      else
        st.bind(++n, p.s);
    }
    return n;
  };

  wire::Page<PoRow> page;
  {
    // Counts without LIMIT, so total covers the matches on other pages as well.
    auto st = QX_TRY(conn.prepare("SELECT COUNT(*) " + clause));
    bind_params(st);
    if (!QX_TRY(st.step())) return AppError::database("count returned no row");
    page.total = QX_TRY(st.int_at(0));
  }
  // Limit and offset take the two positions after the filters: with two filters they are ?3 and
  // ?4.
  const std::string limit_pos = "?" + std::to_string(params.size() + 1);
  const std::string offset_pos = "?" + std::to_string(params.size() + 2);
  // Sorting by id, newest first, gives a fixed order, so pages do not overlap as long as no orders
  // are added or removed in between.
  auto st = QX_TRY(conn.prepare(
      "SELECT po.id, po.po_no, po.status, s.company_name, po.supplier_invoice_no, po.order_date, po.received_date,\n"
      " (SELECT COUNT(*) FROM purchase_order_items i WHERE i.po_id = po.id), po.total_paisa, " +
      std::string(kPayableSql) + ", po.paid_paisa, po.deleted_at IS NOT NULL " + clause + " ORDER BY po.id DESC LIMIT " +
      limit_pos + " OFFSET " + offset_pos));
  const int n = bind_params(st);
  st.bind(n + 1, query.limit).bind(n + 2, query.offset);
  while (QX_TRY(st.step())) {
    PoRow r;
    r.id = QX_TRY(st.int_at(0));
    r.poNo = QX_TRY(st.text_at(1));
    r.status = QX_TRY(st.text_at(2));
    r.supplierName = QX_TRY(st.opt_text_at(3));
    r.supplierInvoiceNo = QX_TRY(st.text_at(4));
    r.orderDate = QX_TRY(st.text_at(5));
    r.receivedDate = QX_TRY(st.opt_text_at(6));
    r.items = QX_TRY(st.int_at(7));
    r.totalPaisa = QX_TRY(st.int_at(8));
    r.payablePaisa = QX_TRY(st.int_at(9));
    r.paidPaisa = QX_TRY(st.int_at(10));
    r.deleted = QX_TRY(st.flag_at(11));
    page.rows.push_back(std::move(r));
  }
  return page;
}

// The uuid, number, sequence and order date are separate parameters because they are set once:
// OrderWrite holds the fields that update_order may write again. Returns the new order id, which
// the lines need.
Result<std::int64_t> insert_order(Connection& conn, std::string_view uuid, std::string_view po_no, std::int64_t seq,
                                  std::string_view order_date, const OrderWrite& w) {
  QX_CHECK(conn.execute(
      "INSERT INTO purchase_orders (uuid, po_no, seq, supplier_id, warehouse_id, supplier_invoice_no, status, "
      "order_date, subtotal_paisa, discount_paisa, other_charges_paisa, total_paisa, notes, created_at, updated_at, "
      "created_by, updated_by) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?14, ?15, ?15)",
      uuid, po_no, seq, w.supplier_id, w.warehouse_id, w.supplier_invoice_no, w.status, order_date, w.subtotal_paisa,
      w.discount_paisa, w.other_charges_paisa, w.total_paisa, w.notes, w.at, w.user_id));
  return conn.last_insert_rowid();
}

// Does not check that the order exists or is live, and matching no row is not reported. Call
// read_edit_state first; it yields nothing for a missing or deleted order.
Status update_order(Connection& conn, std::int64_t id, const OrderWrite& w) {
  return conn.execute(
      "UPDATE purchase_orders SET supplier_id = ?2, warehouse_id = ?3, supplier_invoice_no = ?4, status = ?5, "
      "subtotal_paisa = ?6, discount_paisa = ?7, other_charges_paisa = ?8, total_paisa = ?9, notes = ?10, "
      "updated_at = ?11, updated_by = ?12 WHERE id = ?1",
      id, w.supplier_id, w.warehouse_id, w.supplier_invoice_no, w.status, w.subtotal_paisa, w.discount_paisa,
      w.other_charges_paisa, w.total_paisa, w.notes, w.at, w.user_id);
}

// Gathers what a caller needs to decide whether an order may be edited. The received quantities
// are summed over the lines, and COALESCE turns the NULL sum of an order without lines into 0.
Result<std::optional<EditState>> read_edit_state(Connection& conn, std::int64_t id) {
  auto st = QX_TRY(conn.prepare(
      "SELECT po.status, COALESCE((SELECT SUM(qty_received_milli) FROM purchase_order_items WHERE po_id = po.id), 0), "
      "po.supplier_id, po.updated_at FROM purchase_orders po WHERE po.id = ?1 AND po.deleted_at IS NULL"));
  st.bind(1, id);
  if (!QX_TRY(st.step())) return std::optional<EditState>{};
  EditState e;
  e.status = QX_TRY(st.text_at(0));
  e.received_sum_milli = QX_TRY(st.int_at(1));
  e.supplier_id = QX_TRY(st.opt_int_at(2));
  e.updated_at = QX_TRY(st.text_at(3));
  return std::optional<EditState>(std::move(e));
}

// Removes the lines along with what is stored on them, including received quantities and the old
// prices from snapshot_old_prices. insert_item does not restore those, so replacing the lines
// suits orders whose received_sum_milli is 0.
Status delete_items(Connection& conn, std::int64_t po_id) {
  return conn.execute("DELETE FROM purchase_order_items WHERE po_id = ?1", po_id);
}

// Writes a line as ordered. The received quantity and the old prices are not set here;
// add_received and snapshot_old_prices fill them in during receiving.
Status insert_item(Connection& conn, const ItemInsert& it) {
  return conn.execute(
      "INSERT INTO purchase_order_items (uuid, po_id, variant_id, unit_id, qty_ordered_milli, purchase_price_paisa, "
      "retail_price_paisa, discounted_price_paisa, update_prices, batch_no, mfg_date, expiry_date, unit_factor_milli, "
      "line_no) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14)",
      it.uuid, it.po_id, it.variant_id, it.unit_id, it.qty_ordered_milli, it.purchase_price_paisa,
      it.retail_price_paisa, it.discounted_price_paisa, it.update_prices, it.batch_no.text(), it.mfg_date, it.expiry_date,
      it.unit_factor_milli, it.line_no);
}

// Returns the ids in line order, so a caller that has just inserted the lines in sequence can pair
// each id with its line.
Result<std::vector<std::int64_t>> item_ids(Connection& conn, std::int64_t po_id) {
  auto st = QX_TRY(conn.prepare("SELECT id FROM purchase_order_items WHERE po_id = ?1 ORDER BY line_no"));
  st.bind(1, po_id);
  std::vector<std::int64_t> out;
  while (QX_TRY(st.step())) out.push_back(QX_TRY(st.int_at(0)));
  return out;
}

// Leaves updated_at alone, so changing the bill image does not alter the version that load_po_view
// reports.
Status set_bill_image(Connection& conn, std::int64_t po_id, const Image* image) {
  auto st = QX_TRY(conn.prepare("UPDATE purchase_orders SET bill_image = ?2, bill_image_mime = ?3 WHERE id = ?1"));
  st.bind(1, po_id);
  QX_CHECK(st.bind_image(2, 3, image));
  return st.run();
}

// Empty for a missing or deleted order. The status is returned and not judged, so the caller must
// refuse orders in a state that cannot be received.
Result<std::optional<ReceiveTarget>> read_receive_target(Connection& conn, std::int64_t id) {
  auto st = QX_TRY(conn.prepare(
      "SELECT status, warehouse_id, supplier_id FROM purchase_orders WHERE id = ?1 AND deleted_at IS NULL"));
  st.bind(1, id);
  if (!QX_TRY(st.step())) return std::optional<ReceiveTarget>{};
  ReceiveTarget t;
  t.status = QX_TRY(st.text_at(0));
  t.warehouse_id = QX_TRY(st.int_at(1));
  t.supplier_id = QX_TRY(st.opt_int_at(2));
  return std::optional<ReceiveTarget>(std::move(t));
}

// The order id is part of the condition, so a line id from another order reads as not found
// instead of being received against the wrong order.
Result<std::optional<ReceiveItem>> read_receive_item(Connection& conn, std::int64_t item_id, std::int64_t po_id) {
  auto st = QX_TRY(conn.prepare(
      "SELECT variant_id, qty_ordered_milli, qty_received_milli, purchase_price_paisa, unit_factor_milli, "
      "retail_price_paisa, discounted_price_paisa, update_prices, old_cost_paisa, batch_no "
      "FROM purchase_order_items WHERE id = ?1 AND po_id = ?2"));
  st.bind(1, item_id).bind(2, po_id);
  if (!QX_TRY(st.step())) return std::optional<ReceiveItem>{};
  ReceiveItem r;
  r.variant_id = QX_TRY(st.int_at(0));
  r.qty_ordered_milli = QX_TRY(st.int_at(1));
  r.qty_received_milli = QX_TRY(st.int_at(2));
  r.purchase_price_paisa = QX_TRY(st.int_at(3));
  r.unit_factor_milli = QX_TRY(st.int_at(4));
  r.retail_price_paisa = QX_TRY(st.opt_int_at(5));
  r.discounted_price_paisa = QX_TRY(st.opt_int_at(6));
  r.update_prices = QX_TRY(st.flag_at(7));
  r.old_cost_paisa = QX_TRY(st.opt_int_at(8));
  r.batch_no = QX_TRY(st.text_at(9));
  return std::optional<ReceiveItem>(std::move(r));
}

// Looks for another line of the same order and variant with this batch number. The line being
// received is excluded, otherwise it would clash with its own stored batch number.
Result<bool> batch_no_taken(Connection& conn, std::int64_t po_id, std::int64_t variant_id, const BatchNo& batch_no,
                            std::int64_t except_item_id) {
  auto v = QX_TRY(conn.query_int(
      "SELECT EXISTS(SELECT 1 FROM purchase_order_items WHERE po_id = ?1 AND variant_id = ?2 AND batch_no = ?3 "
      "AND id <> ?4)",
      po_id, variant_id, batch_no.text(), except_item_id));
  return v.value_or(0) != 0;
}

// Keeps the variant's prices from before receiving, so it has to be given values read before the
// prices are changed. A second call overwrites the first snapshot; read_receive_item returns
// old_cost_paisa, which shows whether one was already taken.
Status snapshot_old_prices(Connection& conn, std::int64_t item_id, std::int64_t old_cost, std::int64_t old_retail) {
  return conn.execute("UPDATE purchase_order_items SET old_cost_paisa = ?2, old_retail_paisa = ?3 WHERE id = ?1",
                      item_id, old_cost, old_retail);
}

// Adds to the received quantity, so partial deliveries accumulate: 4000 followed by 6000 gives
// 10000. Calling it twice for one delivery counts it twice, and the ordered quantity is not used
// as a limit. An empty batch number or a missing date keeps the stored value, so this call cannot
// clear them.
Status add_received(Connection& conn, std::int64_t item_id, std::int64_t qty_milli, const BatchNo& batch_no,
                    std::optional<std::string_view> expiry, std::optional<std::string_view> mfg) {
  return conn.execute(
      "UPDATE purchase_order_items SET qty_received_milli = qty_received_milli + ?2, "
      "batch_no = CASE WHEN ?3 <> '' THEN ?3 ELSE batch_no END, "
      "expiry_date = COALESCE(?4, expiry_date), mfg_date = COALESCE(?5, mfg_date) WHERE id = ?1",
      item_id, qty_milli, batch_no.text(), expiry, mfg);
}

// Returns the number of lines still short, then the number with something received. For three
// lines of 5000 each with 5000, 2000 and 0 received, the result is {2, 1}. No short lines means
// fully received, and no touched lines means nothing has arrived. Both values have the same type,
// so their order matters.
Result<std::pair<std::int64_t, std::int64_t>> count_short_and_touched(Connection& conn, std::int64_t po_id) {
  auto short_lines = QX_TRY(conn.query_int(
      "SELECT COUNT(*) FROM purchase_order_items WHERE po_id = ?1 AND qty_received_milli < qty_ordered_milli",
      po_id));
  auto touched = QX_TRY(
      conn.query_int("SELECT COUNT(*) FROM purchase_order_items WHERE po_id = ?1 AND qty_received_milli > 0", po_id));
  return std::pair{short_lines.value_or(0), touched.value_or(0)};
}

Status set_received_status(Connection& conn, std::int64_t po_id, std::string_view status,
                           std::string_view received_date, std::string_view at, std::int64_t user_id) {
  return conn.execute(
      "UPDATE purchase_orders SET status = ?2, received_date = ?3, updated_at = ?4, updated_by = ?5 WHERE id = ?1",
      po_id, status, received_date, at, user_id);
}

// The two levels of optional answer two questions: an empty outer value means there is no such
// order, and an empty inner value means the order has no supplier. Deleted orders are found as
// well.
Result<std::optional<std::optional<std::int64_t>>> read_order_supplier(Connection& conn, std::int64_t id) {
  auto st = QX_TRY(conn.prepare("SELECT supplier_id FROM purchase_orders WHERE id = ?1"));
  st.bind(1, id);
  if (!QX_TRY(st.step())) return std::optional<std::optional<std::int64_t>>{};
  // The outer type is spelled out so that an order without a supplier stays a filled outer value
  // around an empty inner one.
  return std::optional<std::optional<std::int64_t>>(QX_TRY(st.opt_int_at(0)));
}

Result<std::int64_t> read_payable(Connection& conn, std::int64_t id) {
  // Uses the same payable expression as the order view and list, so the figures agree. It needs
  // the table alias po.
  static const std::string sql = "SELECT " + std::string(kPayableSql) + " FROM purchase_orders po WHERE po.id = ?1";
  auto st = QX_TRY(conn.query_row(sql, id));
  return st.int_at(0);
}

// Stores the new total paid and does not add to the old one, so the caller must pass the full sum.
// updated_at stays as it is, and with it the order's version.
Status set_paid(Connection& conn, std::int64_t id, std::int64_t paid_paisa) {
  return conn.execute("UPDATE purchase_orders SET paid_paisa = ?2 WHERE id = ?1", id, paid_paisa);
}

// An order without a supplier does not match, because NULL equals no id. Deleted orders do not
// match either.
Result<bool> live_order_of_supplier(Connection& conn, std::int64_t po_id, std::int64_t supplier_id) {
  auto v = QX_TRY(conn.query_int(
      "SELECT EXISTS(SELECT 1 FROM purchase_orders WHERE id = ?1 AND supplier_id = ?2 AND deleted_at IS NULL)", po_id,
      supplier_id));
  return v.value_or(0) != 0;
}

// Changes the status alone: the order stays visible in lists, and its lines, stock and payments
// are not touched here.
Status set_cancelled(Connection& conn, std::int64_t id, std::string_view at, std::int64_t user_id) {
  return conn.execute("UPDATE purchase_orders SET status = 'cancelled', updated_at = ?2, updated_by = ?3 WHERE id = ?1",
                      id, at, user_id);
}

// A soft delete: the row and its lines remain, load_po_view can still show them, and list_orders
// hides the order unless deleted ones are asked for. updated_at gets the same time as deleted_at,
// so the version changes too.
Status mark_order_deleted(Connection& conn, std::int64_t id, std::string_view at, std::int64_t user_id,
                          std::string_view reason) {
  return conn.execute(
      "UPDATE purchase_orders SET deleted_at = ?2, deleted_by = ?3, delete_reason = ?4, updated_at = ?2 WHERE id = ?1",
      id, at, user_id, reason);
}

// Starts a return with a total of 0, because its lines need the id first. The caller then adds
// them with insert_return_item and stores the sum with set_return_total; until that last call the
// header shows 0.
Result<std::int64_t> insert_return(Connection& conn, std::string_view uuid, std::string_view return_no,
                                   std::int64_t seq, std::int64_t supplier_id, std::int64_t warehouse_id,
                                   std::string_view business_date, std::string_view reason, std::string_view at,
                                   std::int64_t user_id) {
  QX_CHECK(conn.execute(
      "INSERT INTO supplier_returns (uuid, return_no, seq, supplier_id, warehouse_id, business_date, total_paisa, "
      "reason, created_at, updated_at, created_by) VALUES (?1, ?2, ?3, ?4, ?5, ?6, 0, ?7, ?8, ?8, ?9)",
      uuid, return_no, seq, supplier_id, warehouse_id, business_date, reason, at, user_id));
  return conn.last_insert_rowid();
}

// Batch and serial are optional and stored as NULL when absent. The return's total is not updated
// by adding a line.
Status insert_return_item(Connection& conn, std::int64_t return_id, std::int64_t variant_id,
                          std::optional<std::int64_t> batch_id, std::optional<std::int64_t> serial_id,
                          std::int64_t qty_milli, std::int64_t unit_cost_paisa) {
  return conn.execute(
      "INSERT INTO supplier_return_items (return_id, variant_id, batch_id, serial_id, qty_milli, unit_cost_paisa) "
      "VALUES (?1, ?2, ?3, ?4, ?5, ?6)",
      return_id, variant_id, batch_id, serial_id, qty_milli, unit_cost_paisa);
}

Status set_return_total(Connection& conn, std::int64_t return_id, std::int64_t total_paisa) {
  return conn.execute("UPDATE supplier_returns SET total_paisa = ?2 WHERE id = ?1", return_id, total_paisa);
}

// Reads the header and then the lines in the order they were added. The overall total is the
// stored one and not a sum of the lines, so it is right only after set_return_total has run.
Result<SupplierReturnView> load_return_view(Connection& conn, std::int64_t return_id) {
  SupplierReturnView v;
  {
    auto st = QX_TRY(conn.query_row(
        "SELECT r.id, r.return_no, s.company_name, r.business_date, r.total_paisa, r.reason FROM supplier_returns r "
        "JOIN suppliers s ON s.id = r.supplier_id WHERE r.id = ?1",
        return_id));
    v.id = QX_TRY(st.int_at(0));
    v.returnNo = QX_TRY(st.text_at(1));
    v.supplier = QX_TRY(st.text_at(2));
    v.businessDate = QX_TRY(st.text_at(3));
    v.totalPaisa = QX_TRY(st.int_at(4));
    v.reason = QX_TRY(st.text_at(5));
  }
  // Batches and serials are left-joined, so lines that have neither are still listed.
  auto st = QX_TRY(conn.prepare(
      "SELECT p.name, ri.qty_milli, ri.unit_cost_paisa, b.batch_no, s.serial FROM supplier_return_items ri\n"
      "JOIN product_variants v ON v.id = ri.variant_id JOIN products p ON p.id = v.product_id\n"
      "LEFT JOIN batches b ON b.id = ri.batch_id LEFT JOIN serials s ON s.id = ri.serial_id\n"
      "WHERE ri.return_id = ?1 ORDER BY ri.id"));
  st.bind(1, return_id);
  while (QX_TRY(st.step())) {
    SupplierReturnItem it;
    it.name = QX_TRY(st.text_at(0));
    it.qtyMilli = QX_TRY(st.int_at(1));
    it.unitCostPaisa = QX_TRY(st.int_at(2));
    // Rounded per line by the same rule as order lines: 500 × 2501 / 1000 is 1250.5 and becomes
    // 1251. A stored total should be summed from values rounded this way, or it may differ
    // slightly from the lines shown.
    it.totalPaisa = line_value(it.qtyMilli, it.unitCostPaisa);
    it.batchNo = QX_TRY(st.opt_text_at(3));
    it.serial = QX_TRY(st.opt_text_at(4));
    v.items.push_back(std::move(it));
  }
  return v;
}

}  // namespace qalix::db::purchases
