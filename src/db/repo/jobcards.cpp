/*
 * Reads and writes workshop job cards in SQL over the connection the caller passes in. The reads
 * copy columns by position, so a select list and the numbered reads below it must change together.
 * A failing step returns its error at once, which leaves undoing earlier writes to the caller's
 * transaction. Where the caller must learn whether a card was in a fitting state, the test sits in
 * the UPDATE itself and the count of changed rows gives the answer; the other updates succeed even
 * when no row matches. The stamp put in updated_at doubles as the card's version.
 */
#include "db/repo/jobcards.h"

#include "core/arith.h"

namespace qalix::db::jobcards {

namespace {

// The header columns the view and the board share, over the aliases j
// (job_cards), c (customers), v (vehicles), s (staff) and i (invoices).
constexpr std::string_view kVehicleText = "TRIM(COALESCE(v.make, '') || ' ' || COALESCE(v.model, ''))";

// Adds into `sum` in place. On overflow the builtin leaves a wrapped value there, so the caller
// must drop the total, as load_job_card_view does by returning the error instead of the view.
Status add_checked(std::int64_t& sum, std::int64_t value) {
  if (__builtin_add_overflow(sum, value, &sum)) return AppError::internal("job card sum beyond 64 bits");
  return {};
}

}  // namespace

std::vector<CheckItem> parse_checklist(std::string_view text) {
  // With exceptions switched off, malformed text comes back as a discarded value, which the next
  // line turns into an empty list.
  const auto j = wire::json::parse(text, nullptr, false);
  if (j.is_discarded() || !j.is_array()) return {};
  std::vector<CheckItem> out;
  out.reserve(j.size());
  for (const auto& e : j) {
    // One bad entry empties the whole list, not just its own place:
    // [{"name":"Horn","state":"ok"},{"name":"Lights"}] gives no items. Other keys in an entry are
    // ignored, and the state text is taken as it stands.
    if (!e.is_object()) return {};
    const auto name = e.find("name");
    const auto state = e.find("state");
    if (name == e.end() || state == e.end() || !name->is_string() || !state->is_string()) return {};
    out.push_back({name->get<std::string>(), state->get<std::string>()});
  }
  return out;
}

std::string checklist_json(const std::vector<CheckItem>& items) {
  // Starting from an explicit array makes an empty list come out as "[]"; a default json value
  // would be written as "null".
  auto arr = wire::json::array();
  for (const auto& c : items) arr.push_back(wire::json{{"name", c.name}, {"state", c.state}});
  return arr.dump();
}

// Runs three queries: parts, labour, then the header. The lines are read and summed before the
// card is known to exist, so a missing card is noticed at the header, and an overflowing sum is
// reported ahead of NotFound.
Result<JobCardView> load_job_card_view(Connection& conn, std::int64_t id) {
  JobCardView view;

  // The inner joins drop a part line whose variant or product row is gone, and its amount then
  // misses the total too. Stock is summed over the variant's stock rows, with 0 when there are
  // none.
  auto parts = QX_TRY(conn.prepare(
      "SELECT it.variant_id, p.name, p.code, p.rack_location, it.qty_milli, it.price_paisa, it.notes,\n"
      " COALESCE((SELECT SUM(sl.qty_milli) FROM stock_levels sl WHERE sl.variant_id = it.variant_id), 0)\n"
      "FROM job_card_items it JOIN product_variants pv ON pv.id = it.variant_id JOIN products p ON p.id = "
      "pv.product_id\n"
      "WHERE it.job_card_id = ?1 ORDER BY it.id"));
  parts.bind(1, id);
  while (QX_TRY(parts.step())) {
    JobPartView p;
    p.variantId = QX_TRY(parts.int_at(0));
    p.name = QX_TRY(parts.text_at(1));
    p.code = QX_TRY(parts.text_at(2));
    p.rackLocation = QX_TRY(parts.text_at(3));
    p.qtyMilli = QX_TRY(parts.int_at(4));
    p.pricePaisa = QX_TRY(parts.int_at(5));
    p.notes = QX_TRY(parts.text_at(6));
    p.stockMilli = QX_TRY(parts.int_at(7));
    // Quantity is in thousandths, so 1500 at 25000 paisa gives 37500. Each line is rounded before
    // it is added, so partsPaisa equals the sum of the line totals shown: two lines of 333 at 50
    // are 17 each and 34 together, not 33.
    p.totalPaisa = QX_TRY(mul_div_round(p.qtyMilli, p.pricePaisa, 1000));
    QX_CHECK(add_checked(view.partsPaisa, p.totalPaisa));
    view.parts.push_back(std::move(p));
  }

  // The left join keeps a labour line that has no mechanic or whose staff row is gone; the name is
  // then none.
  auto labour = QX_TRY(conn.prepare(
      "SELECT l.description, l.mechanic_staff_id, s.name, l.hours_milli, l.amount_paisa\n"
      "FROM job_card_labour l LEFT JOIN staff s ON s.id = l.mechanic_staff_id WHERE l.job_card_id = ?1 ORDER BY "
      "l.id"));
  labour.bind(1, id);
  while (QX_TRY(labour.step())) {
    JobLabourView l;
    l.description = QX_TRY(labour.text_at(0));
    l.mechanicStaffId = QX_TRY(labour.opt_int_at(1));
    l.mechanic = QX_TRY(labour.opt_text_at(2));
    l.hoursMilli = QX_TRY(labour.int_at(3));
    l.amountPaisa = QX_TRY(labour.int_at(4));
    // The amount is summed as stored; the hours play no part in it.
    QX_CHECK(add_checked(view.labourPaisa, l.amountPaisa));
    view.labour.push_back(std::move(l));
  }

  // Customer and vehicle are inner joined, so the card needs both rows to be found, while mechanic
  // and invoice may be absent. The vehicle text treats a null make or model as empty, and the trim
  // removes the blank left over: no make and model "Civic" gives "Civic".
  auto head = QX_TRY(conn.prepare(
      "SELECT j.id, j.job_no, j.status, j.estimate_status, j.business_date, c.id, c.name, c.phone, v.id, v.reg_no, " +
      std::string(kVehicleText) +
      ",\n j.odometer_km, j.fuel_level, j.complaints, j.checklist_json, j.estimate_paisa, j.mechanic_staff_id, "
      "s.name, j.bay,\n j.promised_at, j.invoice_id, i.invoice_no, j.notes, j.created_at, j.updated_at\n"
      "FROM job_cards j JOIN customers c ON c.id = j.customer_id JOIN vehicles v ON v.id = j.vehicle_id\n"
      "LEFT JOIN staff s ON s.id = j.mechanic_staff_id LEFT JOIN invoices i ON i.id = j.invoice_id\n"
      "WHERE j.id = ?1 AND j.deleted_at IS NULL"));
  head.bind(1, id);
  if (!QX_TRY(head.step())) return AppError(ErrorKind::NotFound);
  view.id = QX_TRY(head.int_at(0));
  view.jobNo = QX_TRY(head.text_at(1));
  view.status = QX_TRY(head.text_at(2));
  view.estimateStatus = QX_TRY(head.text_at(3));
  view.businessDate = QX_TRY(head.text_at(4));
  view.customerId = QX_TRY(head.int_at(5));
  view.customer = QX_TRY(head.text_at(6));
  view.phone = QX_TRY(head.text_at(7));
  view.vehicleId = QX_TRY(head.int_at(8));
  view.regNo = QX_TRY(head.text_at(9));
  view.vehicle = QX_TRY(head.text_at(10));
  view.odometerKm = QX_TRY(head.opt_int_at(11));
  view.fuelLevel = QX_TRY(head.text_at(12));
  view.complaints = QX_TRY(head.text_at(13));
  view.checklist = parse_checklist(QX_TRY(head.text_at(14)));
  // Taken from the card row, not from the sums above, so it can differ from partsPaisa plus
  // labourPaisa.
  view.estimatePaisa = QX_TRY(head.int_at(15));
  view.mechanicStaffId = QX_TRY(head.opt_int_at(16));
  view.mechanic = QX_TRY(head.opt_text_at(17));
  view.bay = QX_TRY(head.opt_int_at(18));
  view.promisedAt = QX_TRY(head.opt_text_at(19));
  view.invoiceId = QX_TRY(head.opt_int_at(20));
  view.invoiceNo = QX_TRY(head.opt_text_at(21));
  view.notes = QX_TRY(head.text_at(22));
  view.createdAt = QX_TRY(head.text_at(23));
  view.version = QX_TRY(head.text_at(24));
  return view;
}

Result<std::vector<JobRow>> load_board(Connection& conn, const BoardQuery& q) {
  // The board's cards come from three index lookups (working status, changed
  // since the day began, opened today), never from a walk over every card;
  // the search then narrows that small set.
  auto st = QX_TRY(conn.prepare(
      "SELECT j.id, j.job_no, j.status, j.estimate_status, v.reg_no, " + std::string(kVehicleText) +
      ", c.name, s.name, j.bay,\n j.promised_at, j.estimate_paisa, j.business_date, i.invoice_no\n"
      "FROM job_cards j JOIN vehicles v ON v.id = j.vehicle_id JOIN customers c ON c.id = j.customer_id\n"
      "LEFT JOIN staff s ON s.id = j.mechanic_staff_id LEFT JOIN invoices i ON i.id = j.invoice_id\n"
      "WHERE j.id IN (SELECT id FROM job_cards WHERE status IN ('open', 'in_progress', 'ready')\n"
      "  UNION SELECT id FROM job_cards WHERE updated_at >= ?2\n"
      "  UNION SELECT id FROM job_cards WHERE business_date = ?1)\n"
      " AND j.deleted_at IS NULL\n"
      " AND (?3 = '' OR j.job_no LIKE ?3 ESCAPE '\\' OR c.name LIKE ?3 ESCAPE '\\' OR (?4 <> '' AND "
      "v.vehicle_key = ?4))\n"
      "ORDER BY j.promised_at IS NULL, j.promised_at, j.id"));
  st.bind(1, q.today).bind(2, q.day_start).bind(3, q.pattern).bind(4, q.plate_key);
  std::vector<JobRow> out;
  while (QX_TRY(st.step())) {
    JobRow r;
    r.id = QX_TRY(st.int_at(0));
    r.jobNo = QX_TRY(st.text_at(1));
    r.status = QX_TRY(st.text_at(2));
    r.estimateStatus = QX_TRY(st.text_at(3));
    r.regNo = QX_TRY(st.text_at(4));
    r.vehicle = QX_TRY(st.text_at(5));
    r.customer = QX_TRY(st.text_at(6));
    r.mechanic = QX_TRY(st.opt_text_at(7));
    r.bay = QX_TRY(st.opt_int_at(8));
    r.promisedAt = QX_TRY(st.opt_text_at(9));
    r.estimatePaisa = QX_TRY(st.int_at(10));
    r.businessDate = QX_TRY(st.text_at(11));
    r.invoiceNo = QX_TRY(st.opt_text_at(12));
    out.push_back(std::move(r));
  }
  return out;
}

Result<std::optional<std::int64_t>> live_vehicle_owner(Connection& conn, std::int64_t vehicle_id) {
  return conn.query_int("SELECT customer_id FROM vehicles WHERE id = ?1 AND deleted_at IS NULL", vehicle_id);
}

// Selects the constant 1, so the presence of a row is the answer, not a column's value.
Result<bool> staff_is_active(Connection& conn, std::int64_t staff_id) {
  return QX_TRY(conn.query_int("SELECT 1 FROM staff WHERE id = ?1 AND is_active = 1", staff_id)).has_value();
}

// Kind and deletion are judged on the product row; of the variant it asks just that the row
// exists.
Result<bool> is_stock_part(Connection& conn, std::int64_t variant_id) {
  return QX_TRY(conn.query_int("SELECT 1 FROM product_variants pv JOIN products p ON p.id = pv.product_id WHERE "
                               "pv.id = ?1 AND p.kind = 'stock' AND p.deleted_at IS NULL",
                               variant_id))
      .has_value();
}

Result<std::optional<std::string>> live_card_status(Connection& conn, std::int64_t id) {
  return conn.query_text("SELECT status FROM job_cards WHERE id = ?1 AND deleted_at IS NULL", id);
}

// Unlike live_card_status, this also answers for a deleted card.
Result<std::optional<std::string>> card_version(Connection& conn, std::int64_t id) {
  return conn.query_text("SELECT updated_at FROM job_cards WHERE id = ?1", id);
}

Result<std::int64_t> insert_card(Connection& conn, std::string_view uuid, std::string_view job_no, std::int64_t seq,
                                 std::string_view business_date, const CardContent& c, std::string_view at,
                                 std::int64_t user_id) {
  // Status, estimate status and invoice are not listed, so they take the column defaults. The
  // instant and the user are each bound once and used twice, so a new card's created and updated
  // values are equal.
  QX_CHECK(conn.execute(
      "INSERT INTO job_cards (uuid, job_no, seq, customer_id, vehicle_id, business_date, odometer_km, fuel_level, "
      "complaints, checklist_json, estimate_paisa, mechanic_staff_id, bay, promised_at, notes, created_at, "
      "updated_at, created_by, updated_by) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, "
      "?15, ?16, ?16, ?17, ?17)",
      uuid, job_no, seq, c.customer_id, c.vehicle_id, business_date, c.odometer_km, c.fuel_level, c.complaints,
      c.checklist_json, c.estimate_paisa, c.mechanic_staff_id, c.bay, c.promised_at, c.notes, at, user_id));
  // Must directly follow the insert: another insert on this connection would replace the id.
  return conn.last_insert_rowid();
}

// Job number, sequence and business date stay as first stored. The statement tests neither
// deletion nor status, so the caller has to settle both beforehand.
Status update_card(Connection& conn, std::int64_t id, const CardContent& c, std::string_view at,
                   std::int64_t user_id) {
  // SQLite evaluates the right-hand sides against the old row, so the CASE compares the stored
  // estimate with the new one even though the same statement overwrites it. An approved 500000
  // saved as 520000 becomes "pending"; saved again as 500000 it stays approved.
  return conn.execute(
      "UPDATE job_cards SET customer_id = ?2, vehicle_id = ?3, odometer_km = ?4, fuel_level = ?5, complaints = ?6, "
      "checklist_json = ?7, estimate_status = CASE WHEN estimate_status = 'approved' AND estimate_paisa <> ?8 THEN "
      "'pending' ELSE estimate_status END, estimate_paisa = ?8, mechanic_staff_id = ?9, bay = ?10, promised_at = "
      "?11, notes = ?12, updated_at = ?13, updated_by = ?14 WHERE id = ?1",
      id, c.customer_id, c.vehicle_id, c.odometer_km, c.fuel_level, c.complaints, c.checklist_json, c.estimate_paisa,
      c.mechanic_staff_id, c.bay, c.promised_at, c.notes, at, user_id);
}

// Leaves updated_at alone, as do the two line inserts below, so a change of lines gets a new
// version only through update_card or another stamped update.
Status delete_card_lines(Connection& conn, std::int64_t id) {
  QX_CHECK(conn.execute("DELETE FROM job_card_items WHERE job_card_id = ?1", id));
  return conn.execute("DELETE FROM job_card_labour WHERE job_card_id = ?1", id);
}

// The view lists lines by row id, so the order of these calls is the order shown.
Status insert_part_line(Connection& conn, std::int64_t card_id, std::int64_t variant_id, std::int64_t qty_milli,
                        std::int64_t price_paisa, std::string_view notes) {
  return conn.execute(
      "INSERT INTO job_card_items (job_card_id, variant_id, qty_milli, price_paisa, notes) VALUES (?1, ?2, ?3, ?4, "
      "?5)",
      card_id, variant_id, qty_milli, price_paisa, notes);
}

Status insert_labour_line(Connection& conn, std::int64_t card_id, std::string_view description,
                          std::optional<std::int64_t> mechanic_staff_id, std::int64_t hours_milli,
                          std::int64_t amount_paisa) {
  return conn.execute(
      "INSERT INTO job_card_labour (job_card_id, description, mechanic_staff_id, hours_milli, amount_paisa) VALUES "
      "(?1, ?2, ?3, ?4, ?5)",
      card_id, description, mechanic_staff_id, hours_milli, amount_paisa);
}

// Delivered and cancelled cards are final here. `status` is written as given, without a check of
// its value.
Result<bool> set_work_status(Connection& conn, std::int64_t id, std::string_view status, std::string_view at,
                             std::int64_t user_id) {
  QX_CHECK(conn.execute(
      "UPDATE job_cards SET status = ?2, updated_at = ?3, updated_by = ?4 WHERE id = ?1 AND deleted_at IS NULL AND "
      "status NOT IN ('delivered', 'cancelled')",
      id, status, at, user_id));
  // The count is that of the latest statement, so nothing may run in between. SQLite counts
  // matched rows, so setting "ready" on a card already "ready" answers true.
  return conn.changes() > 0;
}

Status set_estimate_status(Connection& conn, std::int64_t id, std::string_view status, std::string_view at,
                           std::int64_t user_id) {
  return conn.execute(
      "UPDATE job_cards SET estimate_status = ?2, updated_at = ?3, updated_by = ?4 WHERE id = ?1 AND deleted_at IS "
      "NULL",
      id, status, at, user_id);
}

// The trim covers empty notes: "" with "no parts" gives "no parts", and "call first" gives "call
// first no parts". There is no test of the present status, so the caller must decide beforehand
// whether the card may be cancelled.
Status cancel_card(Connection& conn, std::int64_t id, std::string_view reason, std::string_view at,
                   std::int64_t user_id) {
  return conn.execute(
      "UPDATE job_cards SET status = 'cancelled', notes = TRIM(notes || ' ' || ?2), updated_at = ?3, updated_by = ?4 "
      "WHERE id = ?1",
      id, reason, at, user_id);
}

// Repeating the call with the same bill is allowed: a card tied to invoice 7 answers true for 7
// again and false for 8. An "open" card may go straight to "delivered". No user is passed, so
// updated_by keeps its earlier value.
Result<bool> deliver_with_invoice(Connection& conn, std::int64_t card_id, std::int64_t invoice_id,
                                  std::string_view at) {
  QX_CHECK(conn.execute(
      "UPDATE job_cards SET invoice_id = ?2, status = 'delivered', updated_at = ?3 WHERE id = ?1 AND deleted_at IS "
      "NULL AND status <> 'cancelled' AND (invoice_id IS NULL OR invoice_id = ?2)",
      card_id, invoice_id, at));
  return conn.changes() > 0;
}

// Finds the card through its invoice, so a bill without a card changes nothing and still succeeds.
// Leaving "delivered" also lets set_work_status move the card again, and the cleared invoice_id
// lets deliver_with_invoice tie it to another bill.
Status release_invoice(Connection& conn, std::int64_t invoice_id, std::string_view at) {
  return conn.execute("UPDATE job_cards SET invoice_id = NULL, status = 'ready', updated_at = ?2 WHERE invoice_id = ?1",
                      invoice_id, at);
}

}  // namespace qalix::db::jobcards
