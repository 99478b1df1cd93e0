// The stored-invoice reads: one statement per list of the view, the per-line
// facts as correlated subqueries, so a view costs the same few statements
// whatever its number of lines.
#include "db/repo/invoice_view.h"

#include <algorithm>
#include <limits>
#include <utility>
#include <vector>

#include "core/arith.h"
#include "core/paging.h"
#include "core/phone.h"
#include "core/plate.h"
#include "core/search.h"
#include "core/text.h"
#include "db/repo/exchanges.h"
#include "db/repo/query_params.h"
#include "db/repo/sold_units.h"

namespace qalix::db::invoice_view {

namespace {

LineKind parse_line_kind(std::string_view text) {
  return wire::enum_from_text<LineKind>(text).value_or(LineKind::product);
}

// A JSON array of texts made by json_group_array: every element whole, so a
// serial or batch number holding "|" or "," still comes back as one.
Result<std::vector<std::string>> text_list(const Stmt& st, int col) {
  const std::string raw = QX_TRY(st.text_at(col));
  wire::json j = wire::json::parse(raw, nullptr, false);
  if (j.is_discarded() || !j.is_array()) return st.bad_column(col);
  std::vector<std::string> out;
  out.reserve(j.size());
  for (const auto& e : j) {
    if (!e.is_string()) return st.bad_column(col);
    out.push_back(e.get<std::string>());
  }
  return out;
}

Result<std::int64_t> sum_lines(const std::vector<StoredItem>& items, std::int64_t StoredItem::*price) {
  std::int64_t sum = 0;
  for (const auto& it : items) {
    const std::int64_t v = QX_TRY(mul_div_round(it.saleQtyMilli, it.*price, 1000));
    if (__builtin_add_overflow(sum, v, &sum)) return AppError::internal("invoice line sum overflow");
  }
  return sum;
}

}  // namespace

Result<StoredInvoice> load_stored_invoice(Connection& conn, std::int64_t id) {
  auto st = QX_TRY(conn.prepare(
      "SELECT i.id, i.uuid, i.invoice_no, i.gst_invoice_no, i.layout, i.business_date, i.created_at, i.created_by,\n"
      " u.name AS created_by_name, i.customer_id, i.walkin_name, i.walkin_phone, i.vehicle_id, i.odometer_km,\n"
      " i.interval_km, i.next_due_km, i.expected_visit_date, i.warehouse_id, i.is_gst_invoice, i.gst_mode,\n"
      " i.gst_rate_bp, i.subtotal_paisa, i.line_discount_paisa, i.invoice_discount_kind, i.invoice_discount_value,\n"
      " i.invoice_discount_paisa, i.coupon_discount_paisa, i.loyalty_discount_paisa, i.service_charges_paisa,\n"
      " i.shipping_paisa, i.tax_paisa, i.round_off_paisa, i.total_paisa, i.paid_paisa, i.credit_paisa,\n"
      " i.cash_tendered_paisa, i.change_paisa, i.previous_balance_paisa, i.promissory_date, i.dock_station,\n"
      " i.additional_text, i.notes, i.edit_count, i.deleted_at, i.delete_reason\n"
      "FROM invoices i LEFT JOIN users u ON u.id = i.created_by WHERE i.id = ?1"));
  st.bind(1, id);
  if (!QX_TRY(st.step())) return AppError(ErrorKind::NotFound);
  StoredInvoice s;
  int c = 0;
  s.id = QX_TRY(st.int_at(c++));
  s.uuid = QX_TRY(st.text_at(c++));
  s.invoiceNo = QX_TRY(st.text_at(c++));
  s.gstInvoiceNo = QX_TRY(st.opt_text_at(c++));
  s.layout = QX_TRY(st.text_at(c++));
  s.businessDate = QX_TRY(st.text_at(c++));
  s.createdAt = QX_TRY(st.text_at(c++));
  s.createdBy = QX_TRY(st.opt_int_at(c++));
  s.createdByName = QX_TRY(st.opt_text_at(c++));
  s.customerId = QX_TRY(st.opt_int_at(c++));
  s.walkinName = QX_TRY(st.text_at(c++));
  s.walkinPhone = QX_TRY(st.text_at(c++));
  s.vehicleId = QX_TRY(st.opt_int_at(c++));
  s.odometerKm = QX_TRY(st.opt_int_at(c++));
  s.intervalKm = QX_TRY(st.opt_int_at(c++));
  s.nextDueKm = QX_TRY(st.opt_int_at(c++));
  s.expectedVisitDate = QX_TRY(st.opt_text_at(c++));
  s.warehouseId = QX_TRY(st.int_at(c++));
  s.isGstInvoice = QX_TRY(st.int_at(c++)) != 0;
  s.gstMode = QX_TRY(st.text_at(c++));
  s.gstRateBp = QX_TRY(st.int_at(c++));
  s.subtotalPaisa = QX_TRY(st.int_at(c++));
  s.lineDiscountPaisa = QX_TRY(st.int_at(c++));
  s.invoiceDiscountKind = QX_TRY(st.text_at(c++));
  s.invoiceDiscountValue = QX_TRY(st.int_at(c++));
  s.invoiceDiscountPaisa = QX_TRY(st.int_at(c++));
  s.couponDiscountPaisa = QX_TRY(st.int_at(c++));
  s.loyaltyDiscountPaisa = QX_TRY(st.int_at(c++));
  s.serviceChargesPaisa = QX_TRY(st.int_at(c++));
  s.shippingPaisa = QX_TRY(st.int_at(c++));
  s.taxPaisa = QX_TRY(st.int_at(c++));
  s.roundOffPaisa = QX_TRY(st.int_at(c++));
  s.totalPaisa = QX_TRY(st.int_at(c++));
  s.paidPaisa = QX_TRY(st.int_at(c++));
  s.creditPaisa = QX_TRY(st.int_at(c++));
  s.cashTenderedPaisa = QX_TRY(st.opt_int_at(c++));
  s.changePaisa = QX_TRY(st.int_at(c++));
  s.previousBalancePaisa = QX_TRY(st.int_at(c++));
  s.promissoryDate = QX_TRY(st.opt_text_at(c++));
  s.dockStation = QX_TRY(st.opt_int_at(c++));
  s.additionalText = QX_TRY(st.text_at(c++));
  s.notes = QX_TRY(st.text_at(c++));
  s.editCount = QX_TRY(st.int_at(c++));
  s.deletedAt = QX_TRY(st.opt_text_at(c++));
  s.deleteReason = QX_TRY(st.opt_text_at(c++));
  return s;
}

Result<std::vector<StoredItem>> load_invoice_items(Connection& conn, std::int64_t invoice_id) {
  auto st = QX_TRY(conn.prepare(
      "SELECT i.id, i.line_no, i.kind, i.product_id, i.variant_id, i.description,\n"
      " COALESCE(p.name_2, '') AS name_2, COALESCE(p.code, '') AS code, u.code AS unit_code,\n"
      " CASE WHEN i.kind IN ('product', 'buyback') THEN COALESCE(u.is_fractional, 0) ELSE 1 END AS is_fractional,\n"
      " i.qty_milli, i.sale_unit_id, COALESCE(su.code, u.code) AS sale_unit_code,\n"
      " COALESCE(i.sale_qty_milli, i.qty_milli) AS sale_qty, i.unit_factor_milli, i.unit_price_paisa,\n"
      " i.charged_price_paisa, i.line_discount_paisa, i.line_total_paisa, i.tax_paisa, i.cost_paisa,\n"
      " i.vehicle_type, i.reminder_due_date, i.reminder_due_km, i.staff_id,\n"
      " COALESCE(p.rack_location, '') AS rack_location,\n"
      " (SELECT COALESCE(group_concat(f.position, ' '), '') FROM vehicle_tyres_fitted f\n"
      "   WHERE f.invoice_item_id = i.id) AS tyre_positions,\n"
      " (SELECT MAX(w.ends_on) FROM warranties w WHERE w.invoice_item_id = i.id AND w.status <> 'void')\n"
      "   AS warranty_ends_on,\n"
      " COALESCE((SELECT SUM(ri.qty_milli) FROM return_items ri JOIN returns r ON r.id = ri.return_id\n"
      "   WHERE ri.invoice_item_id = i.id AND r.deleted_at IS NULL), 0) AS returned_milli,\n"
      " (SELECT json_group_array(s.serial) FROM invoice_item_lots l JOIN serials s ON s.id = l.serial_id\n"
      "   WHERE l.invoice_item_id = i.id) AS serials,\n"
      " (SELECT json_group_array(DISTINCT b.batch_no) FROM invoice_item_lots l JOIN batches b ON b.id = l.batch_id\n"
      "   WHERE l.invoice_item_id = i.id AND b.batch_no <> '') AS batches,\n"
      " (SELECT mu.membership_id FROM membership_usage mu WHERE mu.invoice_item_id = i.id AND mu.reversed_at IS NULL\n"
      "   ORDER BY mu.id LIMIT 1) AS membership_id,\n"
      " (SELECT json_group_array(s.serial) FROM invoice_item_lots l JOIN serials s ON s.id = l.serial_id\n"
      "   WHERE l.invoice_item_id = i.id AND l.qty_milli > 0 AND l.returned_milli >= l.qty_milli) AS returned_serials,\n"
      " (SELECT json_group_array(s.serial) FROM invoice_item_lots l JOIN serials s ON s.id = l.serial_id\n"
      "   WHERE l.invoice_item_id = i.id AND l.qty_milli > l.returned_milli\n"
      "   AND NOT " QX_LOT_HOLDS_ITS_UNIT "\n"
      "   AND (SELECT iv.deleted_at FROM invoices iv WHERE iv.id = i.invoice_id) IS NULL) AS off_bill_serials\n"
      "FROM invoice_items i LEFT JOIN products p ON p.id = i.product_id LEFT JOIN units u ON u.id = i.unit_id\n"
      " LEFT JOIN units su ON su.id = i.sale_unit_id\n"
      "WHERE i.invoice_id = ?1 ORDER BY i.line_no"));
  st.bind(1, invoice_id);
  std::vector<StoredItem> out;
  while (QX_TRY(st.step())) {
    StoredItem it;
    int c = 0;
    it.id = QX_TRY(st.int_at(c++));
    it.lineNo = QX_TRY(st.int_at(c++));
    it.kind = parse_line_kind(QX_TRY(st.text_at(c++)));
    it.productId = QX_TRY(st.opt_int_at(c++));
    it.variantId = QX_TRY(st.opt_int_at(c++));
    it.description = QX_TRY(st.text_at(c++));
    it.name2 = QX_TRY(st.text_at(c++));
    it.code = QX_TRY(st.text_at(c++));
    it.unitCode = QX_TRY(st.opt_text_at(c++));
    it.isFractional = QX_TRY(st.int_at(c++)) != 0;
    it.qtyMilli = QX_TRY(st.int_at(c++));
    it.saleUnitId = QX_TRY(st.opt_int_at(c++));
    it.saleUnitCode = QX_TRY(st.opt_text_at(c++));
    it.saleQtyMilli = QX_TRY(st.int_at(c++));
    it.unitFactorMilli = QX_TRY(st.int_at(c++));
    it.unitPricePaisa = QX_TRY(st.int_at(c++));
    it.chargedPricePaisa = QX_TRY(st.int_at(c++));
    it.lineDiscountPaisa = QX_TRY(st.int_at(c++));
    it.lineTotalPaisa = QX_TRY(st.int_at(c++));
    it.taxPaisa = QX_TRY(st.int_at(c++));
    it.costPaisa = QX_TRY(st.int_at(c++));
    it.vehicleType = QX_TRY(st.opt_text_at(c++));
    it.reminderDueDate = QX_TRY(st.opt_text_at(c++));
    it.reminderDueKm = QX_TRY(st.opt_int_at(c++));
    it.staffId = QX_TRY(st.opt_int_at(c++));
    it.rackLocation = QX_TRY(st.text_at(c++));
    it.tyrePositions = QX_TRY(st.text_at(c++));
    it.warrantyEndsOn = QX_TRY(st.opt_text_at(c++));
    it.returnedMilli = QX_TRY(st.int_at(c++));
    it.serials = QX_TRY(text_list(st, c++));
    it.batches = QX_TRY(text_list(st, c++));
    it.membershipId = QX_TRY(st.opt_int_at(c++));
    it.returnedSerials = QX_TRY(text_list(st, c++));
    it.offBillSerials = QX_TRY(text_list(st, c++));
    out.push_back(std::move(it));
  }
  return out;
}

Result<std::vector<StoredPayment>> load_invoice_payments(Connection& conn, std::int64_t invoice_id) {
  auto st = QX_TRY(conn.prepare(
      "SELECT p.payment_type_id, t.name, t.code, p.amount_paisa, p.reference FROM invoice_payments p\n"
      "JOIN payment_types t ON t.id = p.payment_type_id WHERE p.invoice_id = ?1 ORDER BY p.id"));
  st.bind(1, invoice_id);
  std::vector<StoredPayment> out;
  while (QX_TRY(st.step())) {
    StoredPayment p;
    p.paymentTypeId = QX_TRY(st.int_at(0));
    p.name = QX_TRY(st.text_at(1));
    p.code = QX_TRY(st.text_at(2));
    p.amountPaisa = QX_TRY(st.int_at(3));
    p.reference = QX_TRY(st.text_at(4));
    out.push_back(std::move(p));
  }
  return out;
}

Result<std::vector<InvoiceStaffRow>> load_invoice_staff(Connection& conn, std::int64_t invoice_id) {
  auto st = QX_TRY(conn.prepare(
      "SELECT s.id, s.name, i.role FROM invoice_staff i JOIN staff s ON s.id = i.staff_id WHERE i.invoice_id = ?1 "
      "ORDER BY i.role, s.name"));
  st.bind(1, invoice_id);
  std::vector<InvoiceStaffRow> out;
  while (QX_TRY(st.step()))
    out.push_back({QX_TRY(st.int_at(0)), QX_TRY(st.text_at(1)), QX_TRY(st.text_at(2))});
  return out;
}

std::optional<std::string> find_sales_person(const std::vector<InvoiceStaffRow>& staff) {
  for (const auto& s : staff)
    if (s.role == "sales_person") return s.name;
  return std::nullopt;
}

std::vector<std::string> collect_service_men(const std::vector<InvoiceStaffRow>& staff) {
  std::vector<std::string> out;
  for (const auto& s : staff)
    if (s.role == "service_man") out.push_back(s.name);
  return out;
}

Result<PartySummary> load_party_summary(Connection& conn, std::int64_t customer_id) {
  auto st = QX_TRY(conn.query_row(
      "SELECT id, name, company_name, phone, address, cnic, ntn, gst_number, balance_paisa FROM customers "
      "WHERE id = ?1",
      customer_id));
  PartySummary p;
  p.id = QX_TRY(st.int_at(0));
  p.name = QX_TRY(st.text_at(1));
  p.companyName = QX_TRY(st.text_at(2));
  p.phone = QX_TRY(st.text_at(3));
  p.address = QX_TRY(st.text_at(4));
  p.cnic = QX_TRY(st.text_at(5));
  p.ntn = QX_TRY(st.text_at(6));
  p.gstNumber = QX_TRY(st.text_at(7));
  p.balancePaisa = QX_TRY(st.int_at(8));
  return p;
}

Result<VehicleSummary> load_vehicle_summary(Connection& conn, std::int64_t vehicle_id) {
  auto st = QX_TRY(
      conn.query_row("SELECT id, reg_no, make, model, vehicle_type FROM vehicles WHERE id = ?1", vehicle_id));
  VehicleSummary v;
  v.id = QX_TRY(st.int_at(0));
  v.regNo = QX_TRY(st.text_at(1));
  v.make = QX_TRY(st.text_at(2));
  v.model = QX_TRY(st.text_at(3));
  v.vehicleType = QX_TRY(st.text_at(4));
  return v;
}

Result<std::int64_t> sum_line_gross(const std::vector<StoredItem>& items) {
  return sum_lines(items, &StoredItem::unitPricePaisa);
}
Result<std::int64_t> sum_line_charged(const std::vector<StoredItem>& items) {
  return sum_lines(items, &StoredItem::chargedPricePaisa);
}

Result<std::int64_t> sum_invoice_returns(Connection& conn, std::int64_t invoice_id) {
  auto v = QX_TRY(conn.query_int(
      "SELECT COALESCE(SUM(total_paisa), 0) FROM returns WHERE invoice_id = ?1 AND deleted_at IS NULL", invoice_id));
  return v.value_or(0);
}

Result<std::int64_t> sum_invoice_collections(Connection& conn, std::int64_t invoice_id) {
  auto v = QX_TRY(conn.query_int(
      "SELECT COALESCE(SUM(amount_paisa), 0) FROM customer_payments WHERE invoice_id = ?1 AND deleted_at IS NULL",
      invoice_id));
  return v.value_or(0);
}

Result<InvoiceView> load_unsigned_invoice_view(Connection& conn, std::int64_t id) {
  InvoiceView v;
  v.invoice = QX_TRY(load_stored_invoice(conn, id));
  v.items = QX_TRY(load_invoice_items(conn, id));
  v.payments = QX_TRY(load_invoice_payments(conn, id));
  const auto staff = QX_TRY(load_invoice_staff(conn, id));
  if (v.invoice.customerId) v.customer = QX_TRY(load_party_summary(conn, *v.invoice.customerId));
  if (v.invoice.vehicleId) v.vehicle = QX_TRY(load_vehicle_summary(conn, *v.invoice.vehicleId));
  v.grossPaisa = QX_TRY(sum_line_gross(v.items));
  const std::int64_t charged = QX_TRY(sum_line_charged(v.items));
  v.returnedPaisa = QX_TRY(sum_invoice_returns(conn, id));
  v.collectedPreviousPaisa = QX_TRY(sum_invoice_collections(conn, id));
  v.fromExchange = QX_TRY(exchanges::is_exchange_bill(conn, id));
  v.salesPerson = find_sales_person(staff);
  v.serviceMen = collect_service_men(staff);
  if (__builtin_sub_overflow(v.grossPaisa, charged, &v.itemizedDiscountPaisa))
    return AppError::internal("invoice line sum overflow");
  return v;
}

Result<bool> live_invoice_matches(Connection& conn, std::string_view invoice_no, std::int64_t total_paisa,
                                  std::string_view business_date) {
  auto v = QX_TRY(conn.query_int(
      "SELECT EXISTS(SELECT 1 FROM invoices WHERE invoice_no = ?1 AND total_paisa = ?2 AND business_date = ?3 AND "
      "deleted_at IS NULL)",
      invoice_no, total_paisa, business_date));
  return v.value_or(0) != 0;
}

namespace {

// One value read from a statement with numbered parameters.
Result<std::int64_t> count_of(Connection& conn, const std::string& sql, const QueryParams& params) {
  auto st = QX_TRY(conn.prepare(sql));
  params.bind(st);
  if (!QX_TRY(st.step())) return AppError::database("Query returned no rows");
  return st.int_at(0);
}

// A phrase of the bills' trigram index: the text between double quotes,
// its own double quotes doubled.
std::string fts_phrase(std::string_view t) {
  std::string phrase = "\"";
  for (char ch : t) {
    if (ch == '"') phrase.push_back('"');
    phrase.push_back(ch);
  }
  phrase.push_back('"');
  return phrase;
}

// What the history's search asks of the trigram index for a text of three
// or more characters. A phrase of common trigrams ("walk-in 4") costs a walk
// through each one's long list of bills, even when few bills hold the
// whole text. So up to eight of the text's trigrams are counted, each up to
// kRareTrigram bills, and the rarest one below that is asked alone; its
// bills are a superset of those holding the text, and each is checked with
// the full condition afterwards. When every trigram is common, the whole
// phrase is asked.
constexpr std::int64_t kRareTrigram = 5000;
constexpr std::size_t kTrigramProbes = 8;

Result<std::string> trigram_search(Connection& conn, std::string_view q) {
  std::vector<std::size_t> starts;  // where each character begins
  for (std::size_t i = 0; i < q.size(); ++i)
    if ((static_cast<unsigned char>(q[i]) & 0xC0) != 0x80) starts.push_back(i);
  starts.push_back(q.size());
  std::vector<std::string_view> grams;
  for (std::size_t k = 0; k + 3 < starts.size(); ++k) {
    const auto g = q.substr(starts[k], starts[k + 3] - starts[k]);
    if (std::find(grams.begin(), grams.end(), g) == grams.end()) grams.push_back(g);
  }
  if (grams.size() <= 1) return fts_phrase(q);
  if (grams.size() > kTrigramProbes) {
    std::vector<std::string_view> spread;
    for (std::size_t j = 0; j < kTrigramProbes; ++j)
      spread.push_back(grams[j * (grams.size() - 1) / (kTrigramProbes - 1)]);
    grams = std::move(spread);
  }
  std::string best = fts_phrase(q);
  std::int64_t fewest = kRareTrigram;
  for (const auto g : grams) {
    const std::string phrase = fts_phrase(g);
    const std::string sql = "SELECT COUNT(*) FROM (SELECT rowid FROM invoices_fts WHERE invoices_fts MATCH ?1 LIMIT " +
                            std::to_string(kRareTrigram) + ")";
    const std::int64_t n = QX_TRY(conn.query_int(sql, phrase)).value_or(kRareTrigram);
    if (n < fewest) {
      fewest = n;
      best = phrase;
    }
  }
  return best;
}

// The dates of the range on which some bill (live, or any when deleted ones
// are shown) has the short text in its number or walk-in name.
std::string gram_days(bool show_deleted, const std::string& gram, const std::string& from, const std::string& to) {
  return "SELECT business_date FROM invoice_grams WHERE gram = lower(" + gram + ") AND business_date BETWEEN " + from +
         " AND " + to + (show_deleted ? " AND live + deleted > 0" : " AND live > 0");
}

// The bills of those dates.
std::string gram_days_bills(bool show_deleted, const std::string& gram, const std::string& from,
                            const std::string& to) {
  return std::string("SELECT COALESCE(SUM(") + (show_deleted ? "live + deleted" : "live") +
         "), 0) FROM invoice_days WHERE business_date IN (" + gram_days(show_deleted, gram, from, to) + ")";
}

// The history's conditions and their numbered parameters. A statement built
// from them binds the values its placeholders reach, so each step below adds
// its values in the order the statements after it take them.
struct HistoryQuery {
  QueryParams params;
  std::string from_p;  // the range's placeholders
  std::string to_p;
  // The range, live bills unless deleted ones are shown, and one customer.
  std::string base;
  // A search's four kinds of match; empty without a search.
  bool searching = false;
  std::string by_number;
  std::string by_customer;
  std::string by_vehicle;
  std::string by_walkin;
  std::string fts_p;   // the trigram index's question, for a text of three or more characters
  std::string gram_p;  // a shorter text, outside one customer's bills
};

// The bills dated in the range, read from invoice_days.
struct HistoryRange {
  std::int64_t in_range = 0;  // how many
  std::int64_t top_seq = 0;   // the highest number saved in it
};

// A search's count, with the text matches the trigram index gave: the
// newest (limit + offset) of them as (seq, id), which hold the page's share.
struct HistoryCount {
  std::int64_t total = 0;
  std::vector<std::pair<std::int64_t, std::int64_t>> text_newest;
};

// The two indexes that walk one customer's or one vehicle's bills by number.
constexpr const char* kHistoryCustomerIndex = " FROM invoices i INDEXED BY idx_invoices_customer_seq WHERE ";
constexpr const char* kHistoryVehicleIndex = " FROM invoices i INDEXED BY idx_invoices_vehicle_seq WHERE ";

void add_history_base(HistoryQuery& h, const db::invoices::InvoiceFilter& filter, bool show_deleted) {
  h.from_p = h.params.add(filter.dateFrom);
  h.to_p = h.params.add(filter.dateTo);
  h.base = "i.business_date BETWEEN " + h.from_p + " AND " + h.to_p;
  if (!show_deleted) h.base += " AND i.deleted_at IS NULL";
  if (filter.customerId) h.base += " AND i.customer_id = " + h.params.add(*filter.customerId);
}

// The four kinds of match of the text `q` (not empty), and the index that
// finds the bills whose number or walk-in name holds it.
Status add_history_search(Connection& conn, HistoryQuery& h, const db::invoices::InvoiceFilter& filter,
                          const std::string& q) {
  h.searching = true;
  const std::string like = h.params.add(make_like_pattern(q));
  const std::string plate = h.params.add(plate::normalize_plate(q).key);
  const std::string digits = phone::keep_digits(q);
  std::string phone_test;
  if (digits.size() >= 4) phone_test = " OR phone_key LIKE " + h.params.add("%" + digits + "%");
  h.by_number = "i.invoice_no LIKE " + like + " ESCAPE '\\'";
  h.by_customer = "i.customer_id IN (SELECT id FROM customers WHERE name LIKE " + like + " ESCAPE '\\'";
  h.by_customer += phone_test;
  h.by_customer += ")";
  h.by_vehicle = "i.vehicle_id IN (SELECT id FROM vehicles WHERE vehicle_key = " + plate + ")";
  h.by_walkin = "(i.walkin_name <> '' AND i.walkin_name LIKE " + like + " ESCAPE '\\')";
  // Every bill whose number or walk-in name holds the text has each of its
  // trigrams (the index folds case as LIKE does, and more). Shorter texts
  // have no trigram.
  if (text::char_count(q) >= 3) {
    h.fts_p = h.params.add(QX_TRY(trigram_search(conn, q)));
  } else if (!filter.customerId) {
    h.gram_p = h.params.add(q);
  }
  return {};
}

// The base and, when searching, any of the four kinds of match.
std::string history_condition(const HistoryQuery& h) {
  if (!h.searching) return h.base;
  return h.base + " AND (" + h.by_number + " OR " + h.by_customer + " OR " + h.by_vehicle + " OR " + h.by_walkin +
         ")";
}

// The bills whose number or walk-in name holds the text.
std::string history_text_match(const HistoryQuery& h) { return "(" + h.by_number + " OR " + h.by_walkin + ")"; }

// None when no bill was ever dated in the range.
Result<std::optional<HistoryRange>> read_history_range(Connection& conn, const db::invoices::InvoiceFilter& filter,
                                                       bool show_deleted) {
  auto st = QX_TRY(conn.prepare(show_deleted
                                    ? "SELECT COALESCE(SUM(live + deleted), 0), MAX(max_seq) FROM invoice_days "
                                      "WHERE business_date BETWEEN ?1 AND ?2"
                                    : "SELECT COALESCE(SUM(live), 0), MAX(max_seq) FROM invoice_days "
                                      "WHERE business_date BETWEEN ?1 AND ?2"));
  st.bind(1, filter.dateFrom).bind(2, filter.dateTo);
  if (!QX_TRY(st.step())) return AppError::database("Query returned no rows");
  HistoryRange r;
  r.in_range = QX_TRY(st.int_at(0));
  const auto top = QX_TRY(st.opt_int_at(1));
  if (!top) return std::optional<HistoryRange>{};
  r.top_seq = *top;
  return std::optional<HistoryRange>{r};
}

// One customer's bills, counted in that customer's index.
Result<std::int64_t> count_customer_history(Connection& conn, const HistoryQuery& h) {
  return count_of(conn, std::string("SELECT COUNT(*)") + kHistoryCustomerIndex + h.base, h.params);
}

// A short text: the bills holding it (from the per-day counts), those of the
// matching customers that do not, and those of the matching vehicle that
// hold neither.
Result<std::int64_t> count_short_text_history(Connection& conn, const HistoryQuery& h, bool show_deleted) {
  const std::string not_text = " AND NOT " + history_text_match(h);
  std::string sql = "SELECT (SELECT COALESCE(SUM(";
  sql += show_deleted ? "live + deleted" : "live";
  sql += "), 0) FROM invoice_grams WHERE gram = lower(" + h.gram_p + ") AND business_date BETWEEN " + h.from_p +
         " AND " + h.to_p + ")";
  sql += std::string(" + (SELECT COUNT(*)") + kHistoryCustomerIndex + h.base + " AND " + h.by_customer + not_text + ")";
  sql += std::string(" + (SELECT COUNT(*)") + kHistoryVehicleIndex + h.base + " AND " + h.by_vehicle + " AND (" +
         h.by_customer + ") IS NOT 1" + not_text + ")";
  return count_of(conn, sql, h.params);
}

// The trigram index's candidates that hold the text and are no customer or
// vehicle match, read once: counted into `c`, and the newest `keep` of them
// kept for the page.
Status read_trigram_history(Connection& conn, const HistoryQuery& h, std::size_t keep, HistoryCount& c) {
  auto st = QX_TRY(conn.prepare(
      "SELECT i.id, i.seq FROM invoices_fts f CROSS JOIN invoices i ON i.id = f.rowid WHERE f.invoices_fts MATCH " +
      h.fts_p + " AND " + h.base + " AND " + history_text_match(h) + " AND (" + h.by_customer + ") IS NOT 1 AND (" +
      h.by_vehicle + ") IS NOT 1"));
  h.params.bind(st);
  auto newer = [](const std::pair<std::int64_t, std::int64_t>& a, const std::pair<std::int64_t, std::int64_t>& b) {
    return a.first > b.first;
  };
  auto& kept = c.text_newest;
  while (QX_TRY(st.step())) {
    ++c.total;
    const std::pair<std::int64_t, std::int64_t> hit{QX_TRY(st.int_at(1)), QX_TRY(st.int_at(0))};
    if (kept.size() < keep) {
      kept.push_back(hit);
      std::push_heap(kept.begin(), kept.end(), newer);
    } else if (hit.first > kept.front().first) {
      std::pop_heap(kept.begin(), kept.end(), newer);
      kept.back() = hit;
      std::push_heap(kept.begin(), kept.end(), newer);
    }
  }
  return {};
}

// A longer text (or a short one within one customer's bills): the bills of
// the matching customers, those of the matching vehicle not already counted,
// and the rest that hold the text, from the trigram index when there is a
// question for it.
Result<HistoryCount> count_text_history(Connection& conn, const HistoryQuery& h, std::int64_t limit,
                                        std::int64_t offset) {
  HistoryCount c;
  std::string text_part;
  if (!h.fts_p.empty()) {
    const auto keep =
        static_cast<std::size_t>(std::min(offset, std::numeric_limits<std::int64_t>::max() - limit) + limit);
    QX_CHECK(read_trigram_history(conn, h, keep, c));
  } else {
    text_part = " + (SELECT COUNT(*) FROM invoices i WHERE " + h.base + " AND " + history_text_match(h) + " AND (" +
                h.by_customer + ") IS NOT 1 AND (" + h.by_vehicle + ") IS NOT 1)";
  }
  std::string sql =
      std::string("SELECT (SELECT COUNT(*)") + kHistoryCustomerIndex + h.base + " AND " + h.by_customer + ")";
  sql += std::string(" + (SELECT COUNT(*)") + kHistoryVehicleIndex + h.base + " AND " + h.by_vehicle;
  sql += " AND (" + h.by_customer + ") IS NOT 1)";
  sql += text_part;
  c.total += QX_TRY(count_of(conn, sql, h.params));
  return c;
}

Result<HistoryCount> count_history(Connection& conn, const HistoryQuery& h, const db::invoices::InvoiceFilter& filter,
                                   bool show_deleted, const HistoryRange& range, std::int64_t limit,
                                   std::int64_t offset) {
  if (!h.searching) {
    HistoryCount c;
    c.total = filter.customerId ? QX_TRY(count_customer_history(conn, h)) : range.in_range;
    return c;
  }
  if (!h.gram_p.empty()) {
    HistoryCount c;
    c.total = QX_TRY(count_short_text_history(conn, h, show_deleted));
    return c;
  }
  return count_text_history(conn, h, limit, offset);
}

// Whether the page is found by walking down the numbers, which reads about
// (limit + offset) × scope / total bills, where the scope is what the
// conditions other than the search leave, rather than by collecting each
// kind of match and sorting, which reads about total.
Result<bool> history_walks_down(Connection& conn, const HistoryQuery& h, const db::invoices::InvoiceFilter& filter,
                                bool show_deleted, const HistoryRange& range, std::int64_t total,
                                std::int64_t wanted_rows) {
  if (!h.searching) return true;
  const __int128 wanted = wanted_rows;
  const __int128 matches = total;
  std::int64_t scope = range.in_range;
  if (filter.customerId && wanted * scope > matches * matches) scope = QX_TRY(count_customer_history(conn, h));
  // Collecting a short text's bills reads every bill of the dates that
  // hold it, besides the matches of the other kinds.
  __int128 collect = matches;
  if (!h.gram_p.empty() && wanted * scope > matches * matches)
    collect += QX_TRY(count_of(conn, gram_days_bills(show_deleted, h.gram_p, h.from_p, h.to_p), h.params));
  return wanted * scope <= matches * collect;
}

// The page's ids, walking down the numbers from the highest in the range.
std::string walked_history_ids(HistoryQuery& h, const db::invoices::InvoiceFilter& filter, std::int64_t top_seq,
                               const std::string& window) {
  std::string ids = "SELECT i.id FROM invoices i INDEXED BY ";
  ids += filter.customerId ? "idx_invoices_customer_seq" : "idx_invoices_seq_list";
  ids += " WHERE i.seq <= " + h.params.add(top_seq) + " AND " + history_condition(h) + " ORDER BY i.seq DESC" + window;
  return ids;
}

// The page's ids, from the newest (limit + offset) of each kind of match,
// which hold the page.
std::string collected_history_ids(HistoryQuery& h, bool show_deleted, const HistoryCount& count,
                                  std::int64_t wanted_rows, const std::string& window) {
  const std::string each = " ORDER BY i.seq DESC LIMIT " + h.params.add(wanted_rows) + ")";
  std::string ids = std::string("SELECT id FROM (SELECT id, seq FROM (SELECT i.id, i.seq") + kHistoryCustomerIndex +
                    h.base + " AND " + h.by_customer + each;
  ids += std::string(" UNION SELECT id, seq FROM (SELECT i.id, i.seq") + kHistoryVehicleIndex + h.base + " AND " +
         h.by_vehicle + each;
  ids += " UNION SELECT id, seq FROM (SELECT i.id, i.seq FROM ";
  if (!h.fts_p.empty()) {
    std::string newest = "[";
    for (const auto& [seq, id] : count.text_newest) {
      if (newest.size() > 1) newest += ',';
      newest += std::to_string(id);
    }
    newest += ']';
    ids += "invoices i WHERE i.id IN (SELECT value FROM json_each(" + h.params.add(newest) + ")) AND ";
  } else if (!h.gram_p.empty()) {
    ids += "invoices i INDEXED BY idx_invoices_date WHERE i.business_date IN (" +
           gram_days(show_deleted, h.gram_p, h.from_p, h.to_p) + ") AND ";
  } else {
    ids += "invoices i WHERE ";
  }
  ids += h.base + " AND " + history_text_match(h) + each;
  ids += ") ORDER BY seq DESC" + window;
  return ids;
}

Result<InvoiceRow> read_history_row(const Stmt& st) {
  InvoiceRow r;
  r.id = QX_TRY(st.int_at(0));
  r.invoiceNo = QX_TRY(st.text_at(1));
  r.businessDate = QX_TRY(st.text_at(2));
  r.createdAt = QX_TRY(st.text_at(3));
  r.customerName = QX_TRY(st.opt_text_at(4));
  r.customerPhone = QX_TRY(st.opt_text_at(5));
  r.regNo = QX_TRY(st.opt_text_at(6));
  r.items = QX_TRY(st.int_at(7));
  r.totalPaisa = QX_TRY(st.int_at(8));
  r.paidPaisa = QX_TRY(st.int_at(9));
  r.creditPaisa = QX_TRY(st.int_at(10));
  r.returnedPaisa = QX_TRY(st.int_at(11));
  r.createdByName = QX_TRY(st.opt_text_at(12));
  r.deleted = QX_TRY(st.int_at(13)) != 0;
  return r;
}

// The rows of the bills `ids` selects, newest first.
Result<std::vector<InvoiceRow>> read_history_rows(Connection& conn, const HistoryQuery& h, const std::string& ids) {
  auto st = QX_TRY(conn.prepare(
      "SELECT i.id, i.invoice_no, i.business_date, i.created_at, COALESCE(c.name, NULLIF(i.walkin_name, '')),"
      " COALESCE(c.phone, NULLIF(i.walkin_phone, '')), v.reg_no,"
      " (SELECT COUNT(*) FROM invoice_items it WHERE it.invoice_id = i.id), i.total_paisa, i.paid_paisa,"
      " i.credit_paisa,"
      " COALESCE((SELECT SUM(total_paisa) FROM returns r WHERE r.invoice_id = i.id AND r.deleted_at IS NULL), 0),"
      " u.name, i.deleted_at IS NOT NULL"
      " FROM invoices i LEFT JOIN customers c ON c.id = i.customer_id LEFT JOIN vehicles v ON v.id = i.vehicle_id"
      " LEFT JOIN users u ON u.id = i.created_by WHERE i.id IN (" +
      ids + ") ORDER BY i.seq DESC"));
  h.params.bind(st);
  std::vector<InvoiceRow> rows;
  while (QX_TRY(st.step())) rows.push_back(QX_TRY(read_history_row(st)));
  return rows;
}

}  // namespace

// The history is read without any scan of the whole invoices table:
//  - the bills of a date range are counted from invoice_days, which also
//    gives the highest number saved in the range, where the page's walk
//    down the numbers starts;
//  - one customer's bills are counted and walked in that customer's index;
//  - a search is counted as three parts that do not overlap: the bills of
//    the matching customers, those of the matching vehicle that are not
//    already counted, and the rest whose number or walk-in name holds the
//    text, taken from the trigram index (a superset) and checked exactly;
//  - a text of one or two characters has no trigram: outside one customer's
//    bills it is counted as the bills whose number or walk-in name holds it,
//    from the per-day counts of invoice_grams, plus the bills of the
//    matching customers and vehicle that do not hold it; its bills are found
//    on the dates that have any.
// Every page is the same rows the plain conditions give.
Result<wire::Page<InvoiceRow>> list_invoice_rows(Connection& conn, const db::invoices::InvoiceFilter& filter,
                                                 bool show_deleted) {
  const auto typed = cap_search_text(filter.q);
  if (!typed) return wire::Page<InvoiceRow>{};
  HistoryQuery h;
  add_history_base(h, filter, show_deleted);
  if (!typed->empty()) QX_CHECK(add_history_search(conn, h, filter, std::string(*typed)));

  wire::Page<InvoiceRow> page;
  const auto range = QX_TRY(read_history_range(conn, filter, show_deleted));
  if (!range) return page;
  const std::int64_t limit = page_limit(filter.limit, kInvoicePageBounds);
  const std::int64_t offset = page_offset(filter.offset);
  const HistoryCount count = QX_TRY(count_history(conn, h, filter, show_deleted, *range, limit, offset));
  page.total = count.total;
  if (offset >= page.total) return page;

  const std::string window = " LIMIT " + std::to_string(limit) + " OFFSET " + std::to_string(offset);
  const std::string ids =
      QX_TRY(history_walks_down(conn, h, filter, show_deleted, *range, page.total, limit + offset))
          ? walked_history_ids(h, filter, range->top_seq, window)
          : collected_history_ids(h, show_deleted, count, limit + offset, window);
  page.rows = QX_TRY(read_history_rows(conn, h, ids));
  return page;
}

}  // namespace qalix::db::invoice_view
