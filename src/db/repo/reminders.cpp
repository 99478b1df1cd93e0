/*
 * Reads what customer reminders are worked out from (visits, rotations, product lines, balances,
 * statement lines) and stores the reminder rules, the schedule and the outcomes of calls. The
 * readers return plain rows and compute no due dates; upsert_reminder writes a worked-out
 * reminder, close_reminder ends it, and query_due_rows lists what is due. Readers that take an
 * optional customer id serve either that customer or the whole shop. The tables reminder_inputs
 * and reminder_dirty carry state between rebuilds of the schedule: read_input_changes reads both,
 * and mark_schedule_rebuilt must come after the rebuild it records.
 */
#include "db/repo/reminders.h"

#include "core/ulid.h"

namespace qalix::db::reminders {

// A stored reminder rule's threshold, read back into the rule that is saved
// again (see StoredKey): defined here alone, so no other file holds it.
struct StoredReminderRules {
  static constexpr StoredKey key() { return {}; }
};

namespace {

// read_rule_row reads these columns by index, so the list and that function change together. The
// trailing space lets the next literal, a WHERE or ORDER BY, follow directly.
#define QX_RULE_COLUMNS \
  "SELECT kind, is_enabled, days_before, interval_days, interval_km, threshold_paisa, min_age_days FROM reminder_rules "

// Fills ReminderRule by position: the order of its fields, of the select list and of these reads
// has to agree. Only the threshold goes through stored_amount, which needs the key defined above.
Result<ReminderRule> read_rule_row(const Stmt& st) {
  return ReminderRule{QX_TRY(st.text_at(0)),    QX_TRY(st.flag_at(1)),    QX_TRY(st.int_at(2)),
                      QX_TRY(st.opt_int_at(3)), QX_TRY(st.opt_int_at(4)),
                      stored_amount<decltype(ReminderRule::thresholdPaisa)::value_type>(
                          StoredReminderRules::key(), QX_TRY(st.opt_int_at(5))),
                      QX_TRY(st.opt_int_at(6))};
}

// The condition that keeps one customer's rows (its id bound as ?1), or
// none for every customer. A separate statement for one customer lets the
// customer's indexes serve it; "?1 IS NULL OR …" would read the whole shop.
std::string one_customer(std::optional<std::int64_t> customer_id, std::string_view column) {
  // The text begins with AND, so it can only follow a condition already in the WHERE clause:
  // "c.id" gives " AND c.id = ?1".
  return customer_id ? " AND " + std::string(column) + " = ?1" : std::string();
}


// The lines of customers' statements with what each adds to the debt, in
// the statement's order (customer, date, time, id): the same lines and signs
// as the statement. `who` completes "customer_id <who>" in each part.
std::string statement_amounts_sql(std::string_view who) {
  // A positive amount raises the debt, a negative one lowers it. An invoice adds its credit plus
  // what was paid on it by store credit: 500 on credit and 200 from store credit add 700. A
  // receipt subtracts and other payment kinds add. A return subtracts when refunded to the account
  // or as store credit, and otherwise still yields a line, of 0. An exchange counts only when
  // settled as store credit, and takes its customer and its deletion from the return it belongs
  // to.
  const std::string w(who);
  // UNION ALL matters: ids of different tables can coincide, and a plain UNION would merge two
  // lines that happen to agree in all five columns. The closing ORDER BY sorts the whole union by
  // column position, so each part must keep the same column order.
  return "SELECT customer_id, as_of_date, created_at, id, amount_paisa FROM customer_opening_balances "
         "WHERE customer_id " + w + " AND deleted_at IS NULL "
         "UNION ALL SELECT i.customer_id, i.business_date, i.created_at, i.id, i.credit_paisa + "
         "COALESCE((SELECT SUM(p.amount_paisa) FROM invoice_payments p JOIN payment_types t ON t.id = "
         "p.payment_type_id WHERE p.invoice_id = i.id AND t.code = 'store_credit'), 0) FROM invoices i "
         "WHERE i.customer_id " + w + " AND i.deleted_at IS NULL "
         "UNION ALL SELECT cp.customer_id, cp.business_date, cp.created_at, cp.id, CASE cp.kind WHEN 'receipt' THEN "
         "-cp.amount_paisa ELSE cp.amount_paisa END FROM customer_payments cp "
         "WHERE cp.customer_id " + w + " AND cp.deleted_at IS NULL "
         "UNION ALL SELECT r.customer_id, r.business_date, r.created_at, r.id, CASE WHEN r.refund_method IN "
         "('account', 'store_credit') THEN -r.total_paisa ELSE 0 END FROM returns r "
         "WHERE r.customer_id " + w + " AND r.deleted_at IS NULL "
         "UNION ALL SELECT r.customer_id, e.business_date, e.created_at, e.id, e.difference_paisa FROM exchanges e "
         "JOIN returns r ON r.id = e.return_id WHERE r.customer_id " + w + " AND r.deleted_at IS NULL "
         "AND e.settlement = 'store_credit' ORDER BY 1, 2, 3, 4";
}

}  // namespace

// The comparison is exact, letter case included.
bool is_reminder_kind(std::string_view kind) {
  for (auto k : kReminderKinds)
    if (k == kind) return true;
  return false;
}

Result<std::vector<ReminderRule>> list_reminder_rules(Connection& conn) {
  auto st = QX_TRY(conn.prepare(QX_RULE_COLUMNS "ORDER BY kind"));
  std::vector<ReminderRule> out;
  while (QX_TRY(st.step())) out.push_back(QX_TRY(read_rule_row(st)));
  return out;
}

// An unknown kind gives an empty optional, not an error; an error means the read itself failed.
Result<std::optional<ReminderRule>> read_reminder_rule(Connection& conn, std::string_view kind) {
  auto st = QX_TRY(conn.prepare(QX_RULE_COLUMNS "WHERE kind = ?1"));
  st.bind(1, kind);
  if (!QX_TRY(st.step())) return std::optional<ReminderRule>{};
  return std::optional<ReminderRule>(QX_TRY(read_rule_row(st)));
}

// Overwrites all the settings of the rule together, so the caller passes a complete rule and not
// just the changed fields. It never inserts: a kind without a row leaves the table as it is.
Status update_reminder_rule(Connection& conn, const ReminderRule& r, std::string_view at) {
  return conn.execute(
      "UPDATE reminder_rules SET is_enabled = ?2, days_before = ?3, interval_days = ?4, interval_km = ?5, "
      "threshold_paisa = ?6, min_age_days = ?7, updated_at = ?8 WHERE kind = ?1",
      r.kind, r.isEnabled, r.daysBefore, r.intervalDays, r.intervalKm, r.thresholdPaisa, r.minAgeDays, at);
}

// Never fails, on purpose: the due list and its counts still show with a
// missing or unreadable rule (a stored value that is not an integer
// included), as if it showed nothing early.
std::int64_t reminder_days_before(Connection& conn, std::string_view kind) {
  auto v = conn.query_int("SELECT days_before FROM reminder_rules WHERE kind = ?1", kind);
  // There are two layers to test: the Result may hold an error, and the optional inside it may
  // hold no value. Only after both tests is the double dereference below allowed.
  if (!v.ok() || !v->has_value()) return 0;
  return **v;
}

// limit_dates runs parallel to kReminderKinds: entry i is the last due date, inclusive, counted
// for kind i. Dismissed and done reminders are not counted.
Result<std::vector<std::int64_t>> count_open_due(Connection& conn, const std::vector<std::string>& limit_dates) {
  // One range of the kind's open reminders per kind, read from the index.
  std::vector<std::int64_t> out(5, 0);
  // The result has five counts in the order of kReminderKinds, which must hold at least five
  // entries. A limit_dates list that is too short is not read past its end; the kinds it does not
  // cover are compared with an empty date.
  for (std::size_t i = 0; i < 5; ++i)
    out[i] = QX_TRY(conn.query_int(
                        "SELECT COUNT(*) FROM reminder_schedule WHERE kind = ?1 AND status = 'open' AND due_date <= ?2",
                        kReminderKinds[i], i < limit_dates.size() ? limit_dates[i] : std::string()))
                 .value_or(0);
  return out;
}

// Vehicles without a recorded visit are left out, while the expected date and the next due reading
// may be missing and come back empty. The vehicle must be active; the customer only has to be not
// deleted.
Result<std::vector<VehicleVisit>> read_service_rows(Connection& conn, std::optional<std::int64_t> customer_id) {
  auto st = QX_TRY(conn.prepare(
      "SELECT v.id, c.id, v.last_visit_date, v.expected_visit_date, v.next_due_km FROM vehicles v "
      "JOIN customers c ON c.id = v.customer_id WHERE v.deleted_at IS NULL AND v.is_active = 1 "
      "AND v.last_visit_date IS NOT NULL AND c.deleted_at IS NULL" + one_customer(customer_id, "c.id") +
      " ORDER BY v.id"));
  // The statement contains ?1 only when one_customer added it, so the binding hangs on the same
  // test. The other readers with an optional customer follow this pattern.
  if (customer_id) st.bind(1, *customer_id);
  std::vector<VehicleVisit> out;
  while (QX_TRY(st.step()))
    out.push_back(VehicleVisit{QX_TRY(st.int_at(0)), QX_TRY(st.int_at(1)), QX_TRY(st.text_at(2)),
                               QX_TRY(st.opt_text_at(3)), QX_TRY(st.opt_int_at(4))});
  return out;
}

// The whole shop's rotation invoices in one pass: every invoice with a
// rotation line, the newest per vehicle picked by a window, instead of a
// search per vehicle. The same rows as the one-customer statement below.
Result<std::vector<RotationRow>> read_all_rotation_rows(Connection& conn) {
  // The inner query filters first and ranks afterwards, so an invoice that does not qualify cannot
  // hide an older one that does. Invoices 7 and 9 on one day and 12 a day later without an
  // odometer reading give 9: 12 is filtered out, and the higher id wins the tie. Moving the
  // filters outside the window would lose that vehicle.
  auto st = QX_TRY(conn.prepare(
      "SELECT v.id, c.id, v.daily_km, r.id, r.business_date, r.odometer_km FROM (SELECT i.id, i.vehicle_id, "
      "i.business_date, i.odometer_km, ROW_NUMBER() OVER (PARTITION BY i.vehicle_id ORDER BY i.business_date DESC, "
      "i.id DESC) AS newest FROM invoices i WHERE i.deleted_at IS NULL AND i.odometer_km IS NOT NULL "
      "AND i.vehicle_id IS NOT NULL AND i.id IN (SELECT it.invoice_id FROM invoice_items it LEFT JOIN products p "
      "ON p.id = it.product_id WHERE it.product_id IN (SELECT ts.product_id FROM tyre_specs ts) "
      "OR lower(COALESCE(p.name, it.description)) LIKE '%rotat%')) r "
      "JOIN vehicles v ON v.id = r.vehicle_id JOIN customers c ON c.id = v.customer_id "
      "WHERE r.newest = 1 AND v.deleted_at IS NULL AND v.is_active = 1 AND c.deleted_at IS NULL ORDER BY v.id"));
  std::vector<RotationRow> out;
  while (QX_TRY(st.step()))
    out.push_back(RotationRow{QX_TRY(st.int_at(0)), QX_TRY(st.int_at(1)), QX_TRY(st.opt_int_at(2)),
                              QX_TRY(st.int_at(3)), QX_TRY(st.text_at(4)), QX_TRY(st.int_at(5))});
  return out;
}

Result<std::vector<RotationRow>> read_rotation_rows(Connection& conn, std::optional<std::int64_t> customer_id) {
  // Past this line a customer id is present.
  if (!customer_id) return read_all_rotation_rows(conn);
  // The correlated subquery picks each vehicle's newest qualifying invoice by date and then id,
  // the same tie-break as the window above. In both statements a line qualifies when its product
  // has a tyre spec, or when the product name, or the line's description if there is no product
  // name, contains "rotat" in any letter case. A change to these conditions belongs in both. This
  // statement has no ORDER BY, so callers cannot rely on the row order.
  auto st = QX_TRY(conn.prepare(
      "SELECT v.id, c.id, v.daily_km, i.id, i.business_date, i.odometer_km FROM vehicles v "
      "JOIN customers c ON c.id = v.customer_id "
      "JOIN invoices i ON i.id = (SELECT i2.id FROM invoices i2 WHERE i2.vehicle_id = v.id AND i2.deleted_at IS NULL "
      "AND i2.odometer_km IS NOT NULL AND EXISTS (SELECT 1 FROM invoice_items it LEFT JOIN products p ON "
      "p.id = it.product_id WHERE it.invoice_id = i2.id AND (EXISTS (SELECT 1 FROM tyre_specs ts WHERE "
      "ts.product_id = it.product_id) OR lower(COALESCE(p.name, it.description)) LIKE '%rotat%')) "
      "ORDER BY i2.business_date DESC, i2.id DESC LIMIT 1) "
      "WHERE v.deleted_at IS NULL AND v.is_active = 1 AND c.deleted_at IS NULL" + one_customer(customer_id, "c.id")));
  if (customer_id) st.bind(1, *customer_id);
  std::vector<RotationRow> out;
  while (QX_TRY(st.step()))
    out.push_back(RotationRow{QX_TRY(st.int_at(0)), QX_TRY(st.int_at(1)), QX_TRY(st.opt_int_at(2)),
                              QX_TRY(st.int_at(3)), QX_TRY(st.text_at(4)), QX_TRY(st.int_at(5))});
  return out;
}

Result<std::vector<ProductLine>> read_product_rows(Connection& conn, std::optional<std::int64_t> customer_id) {
  // The vehicles are compared with IS, not with =, so two sales without a vehicle count as the
  // same case; = would yield NULL there and keep the older line alive. The LEFT JOIN keeps such
  // sales too, with an empty daily distance.
  auto st = QX_TRY(conn.prepare(
      "SELECT it.id, c.id, i.vehicle_id, it.product_id, i.business_date, it.reminder_due_date, it.reminder_due_km, "
      "i.odometer_km, v.daily_km FROM invoice_items it JOIN invoices i ON i.id = it.invoice_id "
      "JOIN customers c ON c.id = i.customer_id LEFT JOIN vehicles v ON v.id = i.vehicle_id "
      "WHERE i.deleted_at IS NULL AND c.deleted_at IS NULL AND it.product_id IS NOT NULL "
      "AND (it.reminder_due_date IS NOT NULL OR it.reminder_due_km IS NOT NULL)" + one_customer(customer_id, "c.id") + " "
      "AND NOT EXISTS (SELECT 1 FROM invoices i2 JOIN invoice_items it2 ON it2.invoice_id = i2.id "
      "WHERE i2.customer_id = i.customer_id AND i2.deleted_at IS NULL AND i2.vehicle_id IS i.vehicle_id "
      "AND it2.product_id = it.product_id AND (i2.business_date > i.business_date OR "
      "(i2.business_date = i.business_date AND it2.id > it.id))) ORDER BY it.id"));
  if (customer_id) st.bind(1, *customer_id);
  std::vector<ProductLine> out;
  while (QX_TRY(st.step())) {
    ProductLine l;
    l.item_id = QX_TRY(st.int_at(0));
    l.customer_id = QX_TRY(st.int_at(1));
    l.vehicle_id = QX_TRY(st.opt_int_at(2));
    l.product_id = QX_TRY(st.int_at(3));
    l.business_date = QX_TRY(st.text_at(4));
    l.reminder_due_date = QX_TRY(st.opt_text_at(5));
    l.reminder_due_km = QX_TRY(st.opt_int_at(6));
    l.odometer_km = QX_TRY(st.opt_int_at(7));
    l.daily_km = QX_TRY(st.opt_int_at(8));
    out.push_back(std::move(l));
  }
  return out;
}

// Returns each live, active customer with a recorded visit, however recent. How long an absence
// counts as dormant is not tested here.
Result<std::vector<CustomerVisit>> read_dormant_rows(Connection& conn, std::optional<std::int64_t> customer_id) {
  auto st = QX_TRY(conn.prepare(
      "SELECT c.id, c.last_visit_date FROM customers c WHERE c.deleted_at IS NULL AND c.is_active = 1 "
      "AND c.last_visit_date IS NOT NULL" + one_customer(customer_id, "c.id") + " ORDER BY c.id"));
  if (customer_id) st.bind(1, *customer_id);
  std::vector<CustomerVisit> out;
  while (QX_TRY(st.step())) out.push_back(CustomerVisit{QX_TRY(st.int_at(0)), QX_TRY(st.text_at(1))});
  return out;
}

// Takes the balance stored on the customer, not a sum of statement lines. Customers at zero or in
// credit are left out, and the rule's threshold is not applied here.
Result<std::vector<CustomerBalance>> read_credit_rows(Connection& conn, std::optional<std::int64_t> customer_id) {
  auto st = QX_TRY(conn.prepare(
      "SELECT c.id, c.balance_paisa FROM customers c WHERE c.deleted_at IS NULL AND c.balance_paisa > 0" +
      one_customer(customer_id, "c.id") + " ORDER BY c.id"));
  if (customer_id) st.bind(1, *customer_id);
  std::vector<CustomerBalance> out;
  while (QX_TRY(st.step())) out.push_back(CustomerBalance{QX_TRY(st.int_at(0)), QX_TRY(st.int_at(1))});
  return out;
}

Result<std::vector<StatementAmount>> read_statement_amounts(Connection& conn, std::int64_t customer_id) {
  // Built once and reused, since only the bound id differs between calls.
  static const std::string sql = statement_amounts_sql("= ?1");
  auto st = QX_TRY(conn.prepare(sql));
  // The one placeholder is used in all parts of the union, so a single binding serves them all.
  // Lines come back oldest first; the sign of each amount is already set by the SQL.
  st.bind(1, customer_id);
  std::vector<StatementAmount> out;
  while (QX_TRY(st.step())) out.push_back(StatementAmount{QX_TRY(st.text_at(1)), QX_TRY(st.int_at(4))});
  return out;
}

// Looks only at live invoices that still show credit. MIN without GROUP BY yields one row even
// when nothing matches, holding NULL, so "no promise" normally arrives as an empty value and not
// as a missing row.
Result<std::optional<std::string>> read_promised_date(Connection& conn, std::int64_t customer_id) {
  auto st = QX_TRY(conn.prepare(
      "SELECT MIN(promissory_date) FROM invoices WHERE customer_id = ?1 AND deleted_at IS NULL "
      "AND promissory_date IS NOT NULL AND credit_paisa > 0"));
  st.bind(1, customer_id);
  if (!QX_TRY(st.step())) return std::optional<std::string>{};
  // Lenient on purpose: a promised date that is not stored text counts as
  // none, as one that does not read as a date does; the reminder stands.
  auto date = st.opt_text_at(0);
  if (!date.ok()) return std::optional<std::string>{};
  return std::move(date).value();
}

// A customer qualifies with a balance above the threshold, or with any positive balance and a
// promised date on a live credit invoice. With a threshold of 50000, a balance of 50001 qualifies
// alone, 50000 needs a promised date, and 0 never qualifies.
Result<std::vector<CustomerStatementAmount>> read_all_statement_amounts(Connection& conn, std::int64_t threshold) {
  // read_statement_amounts for every such customer, in one statement. The
  // customers are picked once; the promised dates come from their index.
  static const std::string sql =
      "WITH chased(id) AS MATERIALIZED (SELECT c.id FROM customers c WHERE c.deleted_at IS NULL "
      "AND c.balance_paisa > 0 AND (c.balance_paisa > ?1 OR EXISTS (SELECT 1 FROM invoices i "
      "WHERE i.customer_id = c.id AND i.promissory_date IS NOT NULL AND i.deleted_at IS NULL "
      "AND i.credit_paisa > 0))) " +
      statement_amounts_sql("IN (SELECT id FROM chased)");
  // MATERIALIZED stores the chosen ids, because the union refers to them in five places and would
  // otherwise be free to work them out again in each.
  auto st = QX_TRY(conn.prepare(sql));
  st.bind(1, threshold);
  std::vector<CustomerStatementAmount> out;
  // The customer id is the first sort key, so the lines of one customer arrive together, oldest
  // first, and can be gathered in one pass.
  while (QX_TRY(st.step()))
    out.push_back(CustomerStatementAmount{QX_TRY(st.int_at(0)), StatementAmount{QX_TRY(st.text_at(1)),
                                                                                QX_TRY(st.int_at(4))}});
  return out;
}

// A customer without a qualifying invoice has no entry at all. A lookup therefore has to treat a
// missing key and an empty value alike, both as no promised date.
Result<std::unordered_map<std::int64_t, std::optional<std::string>>> read_all_promised_dates(Connection& conn) {
  auto st = QX_TRY(conn.prepare(
      "SELECT customer_id, MIN(promissory_date) FROM invoices WHERE promissory_date IS NOT NULL "
      "AND deleted_at IS NULL AND credit_paisa > 0 AND customer_id IS NOT NULL GROUP BY customer_id"));
  std::unordered_map<std::int64_t, std::optional<std::string>> out;
  while (QX_TRY(st.step())) {
    // As lenient as read_promised_date: a value that is not text is none.
    auto date = st.opt_text_at(1);
    out.emplace(QX_TRY(st.int_at(0)), date.ok() ? std::move(date).value() : std::nullopt);
  }
  return out;
}

namespace {
// A database opened without its speed objects (some tests build one from
// the versioned scripts alone) has no counter: it is never up to date.
Result<bool> has_input_counter(Connection& conn) {
  return QX_TRY(conn.query_int("SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name = 'reminder_inputs'"))
             .value_or(0) > 0;
}
}  // namespace

// Returns the change count, the count at the last whole rebuild, and how many customers are
// marked. Without the counter table, or without its row 1, the middle value is empty, which equals
// no count, so the schedule does not look up to date.
Result<InputChanges> read_input_changes(Connection& conn) {
  if (!QX_TRY(has_input_counter(conn))) return InputChanges{0, std::nullopt, 0};
  auto st = QX_TRY(conn.prepare(
      "SELECT changes, rebuilt_at, (SELECT COUNT(*) FROM reminder_dirty) FROM reminder_inputs WHERE id = 1"));
  if (!QX_TRY(st.step())) return InputChanges{0, std::nullopt, 0};
  return InputChanges{QX_TRY(st.int_at(0)), QX_TRY(st.opt_int_at(1)), QX_TRY(st.int_at(2))};
}

// Expects reminder_dirty to exist; unlike its neighbours, it does not look for the counter table
// first.
Result<std::vector<std::int64_t>> read_marked_customers(Connection& conn) {
  auto st = QX_TRY(conn.prepare("SELECT customer_id FROM reminder_dirty ORDER BY customer_id"));
  std::vector<std::int64_t> out;
  while (QX_TRY(st.step())) out.push_back(QX_TRY(st.int_at(0)));
  return out;
}

// A whole rebuild copies the change count into rebuilt_at, so equal numbers mean nothing has
// changed since: with changes at 42 and rebuilt_at at 40, it becomes 42. A partial rebuild leaves
// the 40 and only clears the marks.
Status mark_schedule_rebuilt(Connection& conn, bool whole) {
  if (!QX_TRY(has_input_counter(conn))) return {};
  if (whole) QX_CHECK(conn.exec("UPDATE reminder_inputs SET rebuilt_at = changes WHERE id = 1"));
  // Clears all marks, not just those of customers already handled. Every marked customer must be
  // dealt with before this call, and a mark added between reading the list and this point would be
  // lost unless one transaction covers both.
  return conn.exec("DELETE FROM reminder_dirty");
}

// source_key is the reminder's identity: the first call with a key inserts an open row and later
// calls refresh it. The uuid, kind, product, invoice line and creation time keep their first
// values.
Status upsert_reminder(Connection& conn, const Candidate& c, std::string_view uuid, std::string_view at) {
  // In the update part, status means the stored one. A done reminder that comes up again is
  // reopened, while a dismissed one stays dismissed, so a rebuild does not bring back what the
  // customer declined. The conflict clause needs a unique index on source_key.
  return conn.execute(
      "INSERT INTO reminder_schedule (uuid, kind, customer_id, vehicle_id, invoice_item_id, product_id, due_date, "
      "due_km, amount_paisa, status, source_key, created_at, updated_at) "
      "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, 'open', ?10, ?11, ?11) "
      "ON CONFLICT(source_key) DO UPDATE SET due_date = ?7, due_km = ?8, amount_paisa = ?9, vehicle_id = ?4, "
      "customer_id = ?3, updated_at = ?11, status = CASE WHEN status = 'done' THEN 'open' ELSE status END",
      uuid, c.kind, c.customer_id, c.vehicle_id, c.invoice_item_id, c.product_id, c.due_date, c.due_km,
      c.amount_paisa, c.source_key, at);
}

// Loads rows of every status, so a caller can also tell a dismissed or done reminder from one
// never stored. Column 0 is the map key, which puts each field one index higher than in
// read_schedule_row.
Result<std::unordered_map<std::string, ScheduleRow>> read_schedule_rows(Connection& conn) {
  auto st = QX_TRY(conn.prepare(
      "SELECT source_key, id, status, customer_id, vehicle_id, due_date, due_km, amount_paisa FROM reminder_schedule"));
  std::unordered_map<std::string, ScheduleRow> out;
  while (QX_TRY(st.step()))
    out.emplace(QX_TRY(st.text_at(0)),
                ScheduleRow{QX_TRY(st.int_at(1)), QX_TRY(st.text_at(2)), QX_TRY(st.int_at(3)), QX_TRY(st.opt_int_at(4)),
                            QX_TRY(st.text_at(5)), QX_TRY(st.opt_int_at(6)), QX_TRY(st.opt_int_at(7))});
  return out;
}

// The single-key form of read_schedule_rows; an unknown key gives an empty optional.
Result<std::optional<ScheduleRow>> read_schedule_row(Connection& conn, std::string_view source_key) {
  auto st = QX_TRY(conn.prepare(
      "SELECT id, status, customer_id, vehicle_id, due_date, due_km, amount_paisa FROM reminder_schedule "
      "WHERE source_key = ?1"));
  st.bind(1, source_key);
  if (!QX_TRY(st.step())) return std::optional<ScheduleRow>{};
  return std::optional<ScheduleRow>(ScheduleRow{QX_TRY(st.int_at(0)), QX_TRY(st.text_at(1)), QX_TRY(st.int_at(2)),
                                                QX_TRY(st.opt_int_at(3)), QX_TRY(st.text_at(4)),
                                                QX_TRY(st.opt_int_at(5)), QX_TRY(st.opt_int_at(6))});
}

// Pairs each open reminder's id with its source key, in no promised order.
Result<std::vector<std::pair<std::int64_t, std::string>>> read_open_reminders(
    Connection& conn, std::optional<std::int64_t> customer_id) {
  auto st = QX_TRY(conn.prepare(
      "SELECT id, source_key FROM reminder_schedule WHERE status = 'open'" + one_customer(customer_id, "customer_id")));
  if (customer_id) st.bind(1, *customer_id);
  std::vector<std::pair<std::int64_t, std::string>> out;
  while (QX_TRY(st.step())) out.emplace_back(QX_TRY(st.int_at(0)), QX_TRY(st.text_at(1)));
  return out;
}

// Marks the row done whatever its status was. Since upsert_reminder reopens done rows but not
// dismissed ones, closing a dismissed reminder would let it come back.
Status close_reminder(Connection& conn, std::int64_t id, std::string_view at) {
  return conn.execute("UPDATE reminder_schedule SET status = 'done', updated_at = ?2 WHERE id = ?1", id, at);
}

// Only the outcome 'not_interested' changes the status; any other just moves updated_at. SQLite
// counts a matched row as changed even if its values stay the same, so false means that no
// reminder has this id.
Result<bool> touch_reminder_for_outcome(Connection& conn, std::int64_t schedule_id, std::string_view outcome,
                                        std::string_view at) {
  QX_CHECK(conn.execute(
      "UPDATE reminder_schedule SET status = CASE WHEN ?2 = 'not_interested' THEN 'dismissed' ELSE status END, "
      "updated_at = ?3 WHERE id = ?1",
      schedule_id, outcome, at));
  return conn.changes() > 0;
}

// Each call adds a row and earlier outcomes stay as history; query_due_rows shows the one with the
// highest id. The uuid is made here, whereas upsert_reminder receives its own from the caller.
Status insert_outcome(Connection& conn, std::int64_t schedule_id, std::string_view outcome, std::string_view note,
                      std::string_view at, std::int64_t user_id) {
  return conn.execute(
      "INSERT INTO reminder_outcomes (uuid, schedule_id, outcome, note, at, user_id) VALUES (?1, ?2, ?3, ?4, ?5, ?6)",
      new_ulid(), schedule_id, outcome, note, at, user_id);
}

Result<std::vector<DueRow>> query_due_rows(Connection& conn, const DueQuery& q) {
  // The position in this list is the placeholder number: the kind is ?1 and the last due date ?2.
  // Only placeholder numbers are joined into the SQL; the values themselves are bound.
  std::vector<std::string> params{q.kind, q.date_to};
  std::string where = "s.kind = ?1 AND s.due_date <= ?2";
  where += q.include_dismissed ? " AND s.status IN ('open', 'dismissed')" : " AND s.status = 'open'";
  // Appends first and then returns the new size, which is the 1-based number of the value just
  // added. With a start date and an area both given, they become ?3 and ?4.
  auto add = [&](const std::string& v) {
    params.push_back(v);
    return std::to_string(params.size());
  };
  if (q.date_from) where += " AND s.due_date >= ?" + add(*q.date_from);
  // A reminder without a vehicle has NULL here, so asking for a vehicle type also drops those
  // reminders.
  if (q.vehicle_type) where += " AND v.vehicle_type = ?" + add(*q.vehicle_type);
  if (q.area_pattern) {
    // One value serves both comparisons because its number is repeated. The pattern is used as it
    // comes, so the caller supplies the wildcards and puts a backslash before a literal % or _.
    const auto n = add(*q.area_pattern);
    where += " AND (c.area LIKE ?" + n + " ESCAPE '\\' OR c.city LIKE ?" + n + " ESCAPE '\\')";
  }
  if (q.q_pattern) {
    const auto n = add(*q.q_pattern);
    // The plate key is a second value because it is matched whole, while the name and phone are
    // matched by pattern.
    const auto m = add(q.q_plate_key);
    where += " AND (c.name LIKE ?" + n + " ESCAPE '\\' OR c.phone LIKE ?" + n + " ESCAPE '\\' OR v.vehicle_key = ?" +
             m + ")";
  }
  // Its number depends on the filters before it: ?3 with none, ?4 with one single-value filter.
  const auto today = add(q.today);
  // The inner query chooses at most 1000 reminders, earliest due first, using just the joins the
  // filters need. The product and the latest outcome are then looked up for those rows alone. The
  // sort is repeated outside because a subquery's order is not guaranteed to survive the joins.
  const std::string sql =
      "SELECT s.id, s.kind, s.status, c.id, c.name, c.phone, "
      "TRIM(COALESCE(c.area, '') || CASE WHEN c.city <> '' THEN ', ' || c.city ELSE '' END), "
      "v.id, v.reg_no, NULLIF(TRIM(COALESCE(v.make, '') || ' ' || COALESCE(v.model, '')), ''), v.vehicle_type, "
      "p.name, s.due_date, s.due_km, s.amount_paisa, COALESCE(v.last_visit_date, c.last_visit_date), "
      "CAST(julianday(?" + today + ") - julianday(s.due_date) AS INTEGER), o.outcome, o.note, o.at "
      "FROM (SELECT s.id AS pick_id FROM reminder_schedule s JOIN customers c ON c.id = s.customer_id "
      "LEFT JOIN vehicles v ON v.id = s.vehicle_id WHERE " + where +
      " ORDER BY s.due_date, c.name LIMIT 1000) pick JOIN reminder_schedule s ON s.id = pick.pick_id "
      "JOIN customers c ON c.id = s.customer_id LEFT JOIN vehicles v ON v.id = s.vehicle_id "
      "LEFT JOIN products p ON p.id = s.product_id LEFT JOIN reminder_outcomes o ON o.id = "
      "(SELECT MAX(id) FROM reminder_outcomes WHERE schedule_id = s.id) ORDER BY s.due_date, c.name";
  auto st = QX_TRY(conn.prepare(sql));
  // SQLite numbers parameters from 1, hence the shift from the list index.
  for (std::size_t i = 0; i < params.size(); ++i) st.bind(static_cast<int>(i + 1), params[i]);
  std::vector<DueRow> out;
  while (QX_TRY(st.step())) {
    DueRow r;
    r.id = QX_TRY(st.int_at(0));
    r.kind = QX_TRY(st.text_at(1));
    r.status = QX_TRY(st.text_at(2));
    r.customerId = QX_TRY(st.int_at(3));
    r.customer = QX_TRY(st.text_at(4));
    r.phone = QX_TRY(st.text_at(5));
    // The SQL puts ", " before the city even when the area is empty, so ", City" is cut to "City"
    // here; TRIM removes only the spaces.
    std::string area = QX_TRY(st.text_at(6));
    while (area.rfind(", ", 0) == 0) area.erase(0, 2);
    r.area = std::move(area);
    r.vehicleId = QX_TRY(st.opt_int_at(7));
    r.regNo = QX_TRY(st.opt_text_at(8));
    // Make and model joined; empty when both are blank or the reminder has no vehicle.
    r.vehicle = QX_TRY(st.opt_text_at(9));
    r.vehicleType = QX_TRY(st.opt_text_at(10));
    r.product = QX_TRY(st.opt_text_at(11));
    r.dueDate = QX_TRY(st.text_at(12));
    r.dueKm = QX_TRY(st.opt_int_at(13));
    r.amountPaisa = QX_TRY(st.opt_int_at(14));
    // The vehicle's last visit comes first, and the customer's stands in when there is none.
    r.lastVisit = QX_TRY(st.opt_text_at(15));
    // Whole days from the due date to today: due on the 10th and read on the 13th gives 3, and a
    // reminder not yet due gives a negative number.
    r.daysLate = QX_TRY(st.int_at(16));
    // This and the next two fields are empty until an outcome has been recorded.
    r.lastOutcome = QX_TRY(st.opt_text_at(17));
    r.lastNote = QX_TRY(st.opt_text_at(18));
    r.lastCalledAt = QX_TRY(st.opt_text_at(19));
    out.push_back(std::move(r));
  }
  return out;
}

}  // namespace qalix::db::reminders
