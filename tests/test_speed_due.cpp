// The due list and its rebuild read through their speed objects and
// set-based statements answer exactly as the plain statements do: a database
// of the last version without the due list's index gets it at start (the
// schema version unchanged); on a random schedule, edited and deleted from
// between rounds, the list gives the rows, order and counts of its plain
// statement read through the schema's own index, over a few hundred random
// filters; and the whole shop's rotation read finds, for every vehicle, the
// invoice the search per vehicle finds. The due list skips its whole-shop
// rebuild, or rebuilds only the customers marked as changed, only when that
// leaves what a whole-shop rebuild would: after every one of a random run
// of edits to everything the rebuild reads, its answer and the schedule it
// leaves (every column) are those of a forced whole-shop rebuild and the
// plain read.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "commands/due.h"
#include "core/plate.h"
#include "core/search.h"
#include "core/text.h"
#include "core/time.h"
#include "db/migrations.h"
#include "db/repo/reminders.h"
#include "schema_test_util.h"
#include "services/due.h"

namespace qalix {
namespace {

using test::count;
using test::opt;

using test::exec;

// Values are spliced into SQL text, so a quote inside one is doubled: O'Neil becomes 'O''Neil'.
// Without this the literal would end early.
std::string q(const std::string& s) {
  std::string out = "'";
  for (char c : s) {
    if (c == '\'') out += '\'';
    out += c;
  }
  return out + "'";
}

// Blank tests and search patterns in the plain statement both go through this one step, so " gul"
// is searched as "gul". The result is dereferenced unchecked, which relies on the short filters
// used here.
std::string trim_copy(const std::string& s) { return std::string(*cap_search_text(s)); }


class SpeedDueTest : public test::OldDatabaseTest {
 protected:
  // The array length is deduced from the argument, so a table can grow without touching its
  // callers. An entry written twice is drawn twice as often.
  template <class T, std::size_t N>
  const T& one_of(const T (&a)[N]) {
    return a[static_cast<std::size_t>(pick(static_cast<int>(N)))];
  }
};

// Repeated names create ties in the list's order, names differing in case test the comparison, and
// the underscore and percent sign test that search text is escaped for LIKE.
const char* const kNames[] = {"Ali Khan", "Ali Khan", "Bilal", "Sana Malik", "ali khan", "Zara_1", "Omar%"};
const char* const kAreas[] = {"", "Gulberg", "DHA", "Model Town"};
const char* const kCities[] = {"", "Lahore", "Karachi"};
const char* const kTypes[] = {"car", "bike", "suv", "van"};
const char* const kKinds[] = {"service_due", "rotation_due", "product_due", "dormant", "credit_due"};
// Open stands three times among five entries, so about three in five reminders stay in the default
// list.
const char* const kStatuses[] = {"open", "open", "open", "done", "dismissed"};
const char* const kOutcomes[] = {"called", "will_come", "not_interested", "no_answer"};

// Expects 0 to 39. For example, 10 gives 2026-09-30, 11 gives 2026-10-01, 19 gives 2026-10-09 and
// 20 gives 2026-10-10. The zero is padded by hand because the dates are compared as text.
std::string day(int d) {
  // 2026-09-20 … 2026-10-29: few dates, so many reminders share a due date.
  return d < 11 ? "2026-09-" + std::to_string(20 + d) : "2026-10-" + (d - 11 < 9 ? std::string("0") : "") +
                                                             std::to_string(d - 10);
}

// The list as its rule writes it: one statement over the schedule, read
// through the schema's own due-date index, and the counts of each kind.
commands::due::DueList plain_due_list(db::Connection& conn, const commands::due::DueFilter& f, const std::string& today,
                                      const std::string& date_to) {
  // The first two values take the fixed places ?1 and ?2; the optional ones follow in the order
  // they are added.
  std::vector<std::string> params{f.kind, date_to};
  std::string where = "s.kind = ?1 AND s.due_date <= ?2";
  where += f.includeDismissed ? " AND s.status IN ('open', 'dismissed')" : " AND s.status = 'open'";
  // Returns the number of the value just stored, which is its placeholder: the first optional
  // filter becomes ?3 whichever filter it is. This keeps text and values in step for any
  // combination.
  auto add = [&](const std::string& v) {
    params.push_back(v);
    return std::to_string(params.size());
  };
  if (f.dateFrom && !f.dateFrom->empty()) where += " AND s.due_date >= ?" + add(*f.dateFrom);
  // A vehicle type that is present but empty still narrows the list, unlike an empty dateFrom,
  // which counts as no filter.
  if (f.vehicleType) where += " AND v.vehicle_type = ?" + add(*f.vehicleType);
  if (!trim_copy(f.area).empty()) {
    // One stored value serves both columns, so its number is used twice in the condition.
    const auto n = add(make_like_pattern(trim_copy(f.area)));
    where += " AND (c.area LIKE ?" + n + " ESCAPE '\\' OR c.city LIKE ?" + n + " ESCAPE '\\')";
  }
  if (!trim_copy(f.q).empty()) {
    const auto n = add(make_like_pattern(trim_copy(f.q)));
    // The plate is compared as a normalized key and for equality, while name and phone are matched
    // by pattern. A plate typed with a space can thus still meet a stored key such as LEA101.
    const auto m = add(plate::normalize_plate(trim_copy(f.q)).key);
    where += " AND (c.name LIKE ?" + n + " ESCAPE '\\' OR c.phone LIKE ?" + n + " ESCAPE '\\' OR v.vehicle_key = ?" +
             m + ")";
  }
  // Today is added last, so its number depends on how many filters came before and has to be
  // written into the statement from here.
  const auto t = add(today);
  // INDEXED BY makes SQLite refuse the statement rather than choose another index, which keeps
  // this reference away from the index under test. The inner join drops reminders without a
  // customer, and the newest outcome is the one with the highest id, not the latest time. Rows
  // equal in date and name come in the order of this plan, and the list has to reproduce that
  // order.
  const std::string sql =
      "SELECT s.id, s.kind, s.status, c.id, c.name, c.phone, "
      "TRIM(COALESCE(c.area, '') || CASE WHEN c.city <> '' THEN ', ' || c.city ELSE '' END), "
      "v.id, v.reg_no, NULLIF(TRIM(COALESCE(v.make, '') || ' ' || COALESCE(v.model, '')), ''), v.vehicle_type, "
      "p.name, s.due_date, s.due_km, s.amount_paisa, COALESCE(v.last_visit_date, c.last_visit_date), "
      "CAST(julianday(?" + t + ") - julianday(s.due_date) AS INTEGER), o.outcome, o.note, o.at "
      "FROM reminder_schedule s INDEXED BY idx_reminder_due JOIN customers c ON c.id = s.customer_id "
      "LEFT JOIN vehicles v ON v.id = s.vehicle_id LEFT JOIN products p ON p.id = s.product_id "
      "LEFT JOIN reminder_outcomes o ON o.id = (SELECT MAX(id) FROM reminder_outcomes WHERE schedule_id = s.id) "
      "WHERE " + where + " ORDER BY s.due_date, c.name LIMIT 1000";
  commands::due::DueList out;
  out.today = today;
  out.dateTo = date_to;
  auto st = conn.prepare(sql);
  EXPECT_TRUE(st.ok()) << sql;
  // A function that returns a value cannot use ASSERT, so the failure is recorded above and the
  // function leaves before using the missing statement.
  if (!st.ok()) return out;
  // SQLite numbers its parameters from 1, the vector from 0.
  for (std::size_t i = 0; i < params.size(); ++i) st->bind(static_cast<int>(i) + 1, params[i]);
  while (*st->step()) {
    db::reminders::DueRow r;
    r.id = *st->int_at(0);
    r.kind = *st->text_at(1);
    r.status = *st->text_at(2);
    r.customerId = *st->int_at(3);
    r.customer = *st->text_at(4);
    r.phone = *st->text_at(5);
    // A customer with a city but no area yields ", Lahore" from the statement; the leading comma
    // and space are removed so that "Lahore" remains.
    std::string area = *st->text_at(6);
    while (area.rfind(", ", 0) == 0) area.erase(0, 2);
    r.area = area;
    // Vehicle and product are left joined, so their columns can be NULL and are read as optional
    // values.
    r.vehicleId = *st->opt_int_at(7);
    r.regNo = *st->opt_text_at(8);
    r.vehicle = *st->opt_text_at(9);
    r.vehicleType = *st->opt_text_at(10);
    r.product = *st->opt_text_at(11);
    r.dueDate = *st->text_at(12);
    r.dueKm = *st->opt_int_at(13);
    r.amountPaisa = *st->opt_int_at(14);
    r.lastVisit = *st->opt_text_at(15);
    // Negative for a reminder that is not due yet: due on 2026-10-12 and read on 2026-10-09, it is
    // -3.
    r.daysLate = *st->int_at(16);
    r.lastOutcome = *st->opt_text_at(17);
    r.lastNote = *st->opt_text_at(18);
    r.lastCalledAt = *st->opt_text_at(19);
    out.rows.push_back(std::move(r));
  }
  for (const char* kind : kKinds) {
    // The counts ignore the list's filter. Each kind uses its own rule's lead time: with 3 days
    // before and today 2026-10-09, open reminders due up to 2026-10-12 count.
    const auto before = count(conn, "SELECT days_before FROM reminder_rules WHERE kind = " + q(kind));
    const auto limit = test::rows(conn, "SELECT date(?1, '+' || ?2 || ' days')", {today, std::to_string(before)});
    // There is no join here, so a reminder without a customer is counted although the list above
    // leaves it out. The two figures may differ for that reason.
    const auto n = test::rows(conn,
                             "SELECT COUNT(*) FROM reminder_schedule INDEXED BY idx_reminder_due WHERE kind = ?1 AND "
                             "status = 'open' AND due_date <= ?2",
                             {kind, limit.at(0)});
    // The pairs are compared as a sequence, so the order of kKinds is part of the expected answer.
    out.counts.emplace_back(kind, std::stoll(n.at(0)));
  }
  return out;
}

TEST_F(SpeedDueTest, DueListAnswersAsItsPlainStatementOverRandomFiltersAndEdits) {
  auto conn = old_database();
  for (int i = 1; i <= 40; ++i)
    exec(conn, "INSERT INTO customers (id, uuid, name, phone, area, city, last_visit_date, created_at, updated_at) "
               "VALUES (" + std::to_string(i) + ", 'C" + std::to_string(i) + "', " + q(one_of(kNames)) + ", " +
                   q(pick(4) ? "0300-" + std::to_string(1000 + pick(20)) : "") + ", " +
                   q(one_of(kAreas)) + ", " + q(one_of(kCities)) + ", " +
                   (pick(3) ? q(day(pick(40))) : "NULL") + ", 'x', 'x')");
  for (int i = 1; i <= 50; ++i) {
    // The same text serves as the shown plate and as its key. Plates run from LEA101 to LEA150.
    const std::string plate = "LEA" + std::to_string(100 + i);
    exec(conn, "INSERT INTO vehicles (id, uuid, customer_id, reg_no, vehicle_key, make, model, vehicle_type, "
               "last_visit_date, created_at, updated_at) VALUES (" + std::to_string(i) + ", 'V" + std::to_string(i) +
                   "', " + std::to_string(1 + pick(40)) + ", " + q(plate) + ", " + q(plate) + ", " +
                   q(pick(2) ? "Honda" : "") + ", " + q(pick(3) ? "City" : "") + ", " +
                   q(one_of(kTypes)) + ", " + (pick(2) ? q(day(pick(40))) : "NULL") +
                   ", 'x', 'x')");
  }
  for (int i = 1; i <= 8; ++i)
    exec(conn, "INSERT INTO products (id, uuid, name, created_at, updated_at) VALUES (" + std::to_string(i) + ", 'P" +
                   std::to_string(i) + "', 'Oil " + std::to_string(i) + "', 'x', 'x')");
  int next = 0;
  // The counter is captured by reference and gives the row its id, uuid and source key. Ids are
  // not reused after deletes, so 1 to next stays the range from which edits pick a row.
  auto add_reminder = [&] {
    ++next;
    // About one reminder in three has no vehicle, and one in thirty has no customer, to reach the
    // outer joins and the inner join of the list.
    const bool vehicle = pick(3) != 0;
    exec(conn, "INSERT INTO reminder_schedule (id, uuid, kind, customer_id, vehicle_id, product_id, due_date, due_km, "
               "amount_paisa, status, source_key, created_at, updated_at) VALUES (" + std::to_string(next) + ", 'R" +
                   std::to_string(next) + "', " + q(one_of(kKinds)) + ", " +
                   (pick(30) ? std::to_string(1 + pick(40)) : "NULL") + ", " +
                   (vehicle ? std::to_string(1 + pick(50)) : "NULL") + ", " +
                   (pick(3) ? "NULL" : std::to_string(1 + pick(8))) + ", " + q(day(pick(40))) + ", " +
                   (pick(2) ? std::to_string(1000 * pick(90)) : "NULL") + ", " +
                   (pick(2) ? std::to_string(100 * pick(900)) : "NULL") + ", " + q(one_of(kStatuses)) + ", 'k" +
                   std::to_string(next) + "', 'x', 'x')");
  };
  for (int i = 0; i < 300; ++i) add_reminder();

  // The schedule was there before the index; starting adds it.
  ASSERT_TRUE(db::migrate_schema(conn).ok());
  EXPECT_EQ(count(conn, "PRAGMA user_version"), db::kSchemaVersion);
  EXPECT_EQ(count(conn, "SELECT COUNT(*) FROM sqlite_master WHERE name = 'idx_reminder_kind_due'"), 1);

  // A fixed moment keeps today and the days late the same however late the test is run.
  const auto now = *parse_instant("2026-10-09T08:15:00.000Z");
  int compared = 0, listed = 0;
  for (int round = 1; round <= 8; ++round) {
    for (int k = 0; k < 40; ++k, ++compared) {
      commands::due::DueFilter f;
      f.kind = one_of(kKinds);
      // Three states are drawn: no date, an empty date and a real one. The first and last of these
      // are not enough, because callers may send the field blank.
      if (pick(3)) f.dateTo = pick(4) ? day(pick(40)) : "";
      if (pick(4) == 0) f.dateFrom = pick(5) ? day(pick(40)) : "";
      if (pick(5) == 0) f.vehicleType = pick(6) ? one_of(kTypes) : "";
      if (pick(5) == 0) f.area = pick(2) ? " gul" : one_of(kAreas);
      switch (pick(7)) {
        case 0: f.q = "ali"; break;
        // The space forces the search through plate normalization. Numbers run from 100 to 154
        // while the plates end at 150, so some searches match nothing.
        case 1: f.q = "LEA " + std::to_string(100 + pick(55)); break;
        case 2: f.q = "0300"; break;
        // These are LIKE wildcards meant as plain text. Unescaped, the percent sign would match
        // every name instead of Omar% alone.
        case 3: f.q = pick(2) ? "%" : "_1"; break;
        default: break;
      }
      f.includeDismissed = pick(3) == 0;
      auto got = commands::due::read_due_list(conn, f, now);
      ASSERT_TRUE(got.ok()) << got.error().text();
      // Today and the end date are taken from the answer, so the plain statement works with
      // whatever the command settled on for an absent or empty date.
      const auto want = plain_due_list(conn, f, got->today, got->dateTo);
      // The comparison covers order as well as content, and the first difference ends the test
      // with the filter that caused it.
      ASSERT_EQ(got->rows, want.rows) << "kind=" << f.kind << " q=" << f.q << " round " << round;
      ASSERT_EQ(got->counts, want.counts) << "round " << round;
      // Counted so that the end of the test can tell real comparisons from agreement on empty
      // lists.
      listed += static_cast<int>(got->rows.size());
    }
    // Rebuilds close, reopen and move rows; calls are recorded; customers
    // and vehicles change; rows go.
    for (int e = 0; e < 40; ++e) {
      // The row may already be gone; the edit then changes nothing, which is a valid case too.
      const std::string id = std::to_string(1 + pick(next));
      switch (pick(6)) {
        case 0:
          exec(conn, "UPDATE reminder_schedule SET status = " + q(one_of(kStatuses)) + " WHERE id = " + id);
          break;
        case 1: exec(conn, "UPDATE reminder_schedule SET due_date = " + q(day(pick(40))) + " WHERE id = " + id); break;
        case 2:
          // Selecting from the schedule adds no outcome when the reminder no longer exists. The
          // uuid stays unique because an edit number is below 40: round 2, edit 5 gives O205.
          exec(conn, "INSERT INTO reminder_outcomes (uuid, schedule_id, outcome, note, at) SELECT 'O' || " +
                         std::to_string(round * 100 + e) + ", id, " + q(one_of(kOutcomes)) + ", 'n" +
                         std::to_string(e) + "', " + q("2026-10-0" + std::to_string(1 + pick(9))) +
                         " FROM reminder_schedule WHERE id = " + id);
          break;
        case 3:
          exec(conn, "UPDATE customers SET name = " + q(one_of(kNames)) + ", city = " + q(one_of(kCities)) +
                         " WHERE id = " + std::to_string(1 + pick(40)));
          break;
        case 4:
          // The outcomes point to the reminder, so they are deleted first; the other order would
          // leave them without the row they refer to.
          exec(conn, "DELETE FROM reminder_outcomes WHERE schedule_id = " + id +
                         "; DELETE FROM reminder_schedule WHERE id = " + id);
          break;
        default: add_reminder(); break;
      }
    }
  }
  // Eight rounds of 40 filters make 320 comparisons.
  EXPECT_GE(compared, 300);
  // Two empty lists are equal as well, so the run must also have compared a good number of rows.
  EXPECT_GT(listed, 1000);
}

// The rotation read as its rule writes it: per vehicle, a search for its
// newest rotation invoice.
std::vector<std::string> plain_rotation(db::Connection& conn, std::optional<std::int64_t> customer) {
  // A bill qualifies if one of its lines is a product with tyre specs or has "rotat" in its name,
  // and the description counts only when there is no product name. Among qualifying bills the
  // latest date wins, then the highest id. With no customer the first half of the last condition
  // lets the whole shop through.
  auto rows = test::rows(
      conn,
      "SELECT v.id, c.id, v.daily_km, i.id, i.business_date, i.odometer_km FROM vehicles v "
      "JOIN customers c ON c.id = v.customer_id "
      "JOIN invoices i ON i.id = (SELECT i2.id FROM invoices i2 WHERE i2.vehicle_id = v.id AND i2.deleted_at IS NULL "
      "AND i2.odometer_km IS NOT NULL AND EXISTS (SELECT 1 FROM invoice_items it LEFT JOIN products p ON "
      "p.id = it.product_id WHERE it.invoice_id = i2.id AND (EXISTS (SELECT 1 FROM tyre_specs ts WHERE "
      "ts.product_id = it.product_id) OR lower(COALESCE(p.name, it.description)) LIKE '%rotat%')) "
      "ORDER BY i2.business_date DESC, i2.id DESC LIMIT 1) "
      "WHERE v.deleted_at IS NULL AND v.is_active = 1 AND c.deleted_at IS NULL AND (?1 = '' OR c.id = ?1) "
      "ORDER BY v.id",
      {customer ? std::to_string(*customer) : std::string()});
  return rows;
}

// Fields are joined in the column order of the plain statement and with the separator of its row
// text, so both sides can be compared as strings. Changing the selected columns there means
// changing this line as well.
std::vector<std::string> rotation_lines(const std::vector<db::reminders::RotationRow>& rows) {
  std::vector<std::string> out;
  for (const auto& r : rows)
    out.push_back(std::to_string(r.vehicle_id) + "|" + std::to_string(r.customer_id) + "|" + opt(r.daily_km) + "|" +
                  std::to_string(r.invoice_id) + "|" + r.business_date + "|" + std::to_string(r.odometer_km));
  return out;
}

TEST_F(SpeedDueTest, WholeShopRotationReadFindsWhatTheSearchPerVehicleFinds) {
  auto conn = old_database();
  ASSERT_TRUE(db::migrate_schema(conn).ok());
  // Two names match "rotat" once lowered, one of them written in capitals. The last name does not
  // match and qualifies through its tyre specs; the other three should not qualify.
  const char* const names[] = {"Tyre Rotation", "ROTATE tyres", "Engine Oil", "Oil Filter", "Wheel Balance",
                               "Tyre 185/65R15"};
  for (int i = 1; i <= 6; ++i)
    exec(conn, "INSERT INTO products (id, uuid, name, created_at, updated_at) VALUES (" + std::to_string(i) + ", 'P" +
                   std::to_string(i) + "', " + q(names[i - 1]) + ", 'x', 'x')");
  // Product 6 is the tyre, the last entry of the names above.
  exec(conn, "INSERT INTO tyre_specs (product_id) VALUES (6)");
  for (int i = 1; i <= 30; ++i)
    exec(conn, "INSERT INTO customers (id, uuid, name, created_at, updated_at) VALUES (" + std::to_string(i) + ", 'C" +
                   std::to_string(i) + "', 'C', 'x', 'x')");
  for (int i = 1; i <= 45; ++i)
    exec(conn, "INSERT INTO vehicles (id, uuid, customer_id, reg_no, vehicle_key, daily_km, created_at, updated_at) "
               "VALUES (" + std::to_string(i) + ", 'V" + std::to_string(i) + "', " + std::to_string(1 + pick(30)) +
                   ", 'X', 'X" + std::to_string(i) + "', " + (pick(2) ? std::to_string(20 + pick(80)) : "NULL") + ", 'x', 'x')");
  // A description decides only for a line whose product gives no name. Two of the four then
  // qualify, one in lower case and one capitalised.
  const char* const descriptions[] = {"line", "tyre rotation by hand", "Rotat", "oil"};
  int invoices = 0, items = 0;
  auto add_invoice = [&] {
    ++invoices;
    const std::string id = std::to_string(invoices);
    // Twelve dates for 150 bills make several bills of one vehicle fall on the same day, so the
    // choice by highest id is needed. Some bills lack a vehicle or an odometer reading and must
    // not be found.
    exec(conn, "INSERT INTO invoices (id, uuid, invoice_no, seq, business_date, customer_id, vehicle_id, odometer_km, "
               "warehouse_id, created_at, updated_at) VALUES (" + id + ", 'I" + id + "', 'N" + id + "', " + id + ", " +
                   q(day(pick(12))) + ", " + std::to_string(1 + pick(30)) + ", " +
                   (pick(10) ? std::to_string(1 + pick(45)) : "NULL") + ", " +
                   (pick(5) ? std::to_string(10000 + pick(9000)) : "NULL") + ", 1, 'x', 'x')");
    // The number of lines, 1 to 3, is drawn once in the loop's first part; drawing it in the
    // condition would change the limit on every pass.
    for (int l = 1, n = 1 + pick(3); l <= n; ++l) {
      const std::string item = std::to_string(++items);
      exec(conn, "INSERT INTO invoice_items (id, uuid, invoice_id, line_no, product_id, description, qty_milli) "
                 "VALUES (" + item + ", 'L" + item + "', " + id + ", " +
                     std::to_string(l) + ", " + (pick(4) ? std::to_string(1 + pick(6)) : "NULL") + ", " +
                     q(one_of(descriptions)) + ", 1000)");
    }
  };
  for (int i = 0; i < 150; ++i) add_invoice();

  for (int round = 1; round <= 10; ++round) {
    auto all = db::reminders::read_rotation_rows(conn, std::nullopt);
    ASSERT_TRUE(all.ok()) << all.error().text();
    const auto want = plain_rotation(conn, std::nullopt);
    EXPECT_EQ(rotation_lines(*all), want) << "round " << round;
    // Without this, both reads could agree by finding nothing.
    EXPECT_FALSE(want.empty());
    // Steps of 7 take customers 1, 8, 15, 22 and 29, a sample of the 30 for the read limited to
    // one customer.
    for (std::int64_t c = 1; c <= 30; c += 7) {
      auto one = db::reminders::read_rotation_rows(conn, c);
      ASSERT_TRUE(one.ok());
      EXPECT_EQ(rotation_lines(*one), plain_rotation(conn, c)) << "customer " << c << " round " << round;
    }
    // Bills are deleted, restored and redated, lines change product,
    // vehicles and customers go inactive or are deleted, tyres gain specs.
    for (int e = 0; e < 15; ++e) {
      const std::string inv = std::to_string(1 + pick(invoices));
      switch (pick(8)) {
        case 0: exec(conn, "UPDATE invoices SET deleted_at = 'x' WHERE id = " + inv); break;
        case 1: exec(conn, "UPDATE invoices SET deleted_at = NULL WHERE id = " + inv); break;
        case 2: exec(conn, "UPDATE invoices SET business_date = " + q(day(pick(12))) + " WHERE id = " + inv); break;
        case 3:
          exec(conn, "UPDATE invoice_items SET product_id = " + (pick(3) ? std::to_string(1 + pick(6)) : "NULL") +
                         " WHERE id = " + std::to_string(1 + pick(items)));
          break;
        case 4:
          // Inactive and deleted are drawn separately, because either one alone must take the
          // vehicle out of the result.
          exec(conn, "UPDATE vehicles SET is_active = " + std::to_string(pick(2)) + ", deleted_at = " +
                         (pick(3) ? "NULL" : "'x'") + " WHERE id = " + std::to_string(1 + pick(45)));
          break;
        case 5:
          exec(conn, "UPDATE customers SET deleted_at = " + std::string(pick(2) ? "NULL" : "'x'") +
                         " WHERE id = " + std::to_string(1 + pick(30)));
          break;
        case 6:
          // Two changes in one step: a product may begin to count as a tyre, and a bill may gain
          // or lose the reading without which it is passed over.
          exec(conn, "INSERT OR IGNORE INTO tyre_specs (product_id) VALUES (" + std::to_string(1 + pick(6)) +
                         "); UPDATE invoices SET odometer_km = " + (pick(3) ? "1000" : "NULL") + " WHERE id = " + inv);
          break;
        default: add_invoice(); break;
      }
    }
  }
}

// Every row of the schedule, every column, by id.
std::vector<std::string> schedule_rows(db::Connection& conn) {
  // The time stamps belong to the comparison. If a forced rebuild rewrites a row that was already
  // right, updated_at changes and the two snapshots differ.
  return test::rows(conn,
                   "SELECT id, uuid, kind, customer_id, vehicle_id, invoice_item_id, product_id, due_date, due_km, "
                   "amount_paisa, status, source_key, created_at, updated_at FROM reminder_schedule ORDER BY id",
                   {});
}

// The remainder goes to the minutes and the quotient to the seconds: 75 gives 08:15:01. Values
// below 3600 give distinct stamps, but not in time order, so they can be compared for equality and
// not for age.
std::string stamp(int n) {
  return "2026-10-09T08:" + std::string(n % 60 < 10 ? "0" : "") + std::to_string(n % 60) + ":" +
         std::string(n / 60 < 10 ? "0" : "") + std::to_string(n / 60 % 60) + ".000Z";
}

TEST_F(SpeedDueTest, DueListSkipsItsRebuildOnlyWhenARebuildWouldChangeNothing) {
  auto conn = old_database();
  const int customers = 30, vehicles = 40, products = 8;
  for (int i = 1; i <= customers; ++i)
    exec(conn, "INSERT INTO customers (id, uuid, name, phone, city, balance_paisa, last_visit_date, created_at, "
               "updated_at) VALUES (" + std::to_string(i) + ", 'C" + std::to_string(i) + "', " + q(one_of(kNames)) +
                   ", '0300-" + std::to_string(1000 + i) + "', " + q(one_of(kCities)) + ", " +
                   std::to_string(pick(3) ? 1000 * pick(120) : 0) + ", " + (pick(3) ? q(day(pick(40))) : "NULL") +
                   ", 'x', 'x')");
  for (int i = 1; i <= vehicles; ++i)
    exec(conn, "INSERT INTO vehicles (id, uuid, customer_id, reg_no, vehicle_key, vehicle_type, daily_km, "
               "last_visit_date, expected_visit_date, next_due_km, created_at, updated_at) VALUES (" +
                   std::to_string(i) + ", 'V" + std::to_string(i) + "', " + std::to_string(1 + pick(customers)) +
                   ", 'LEA-" + std::to_string(100 + i) + "', 'LEA" + std::to_string(100 + i) + "', " +
                   q(one_of(kTypes)) + ", " + (pick(2) ? std::to_string(20 + pick(80)) : "NULL") + ", " +
                   (pick(4) ? q(day(pick(40))) : "NULL") + ", " + (pick(3) ? "NULL" : q(day(pick(40)))) + ", " +
                   (pick(2) ? std::to_string(10000 * pick(9)) : "NULL") + ", 'x', 'x')");
  const char* const product_names[] = {"Tyre Rotation", "Engine Oil", "Oil Filter", "ROTATE tyres", "Coolant"};
  for (int i = 1; i <= products; ++i)
    exec(conn, "INSERT INTO products (id, uuid, name, created_at, updated_at) VALUES (" + std::to_string(i) + ", 'P" +
                   std::to_string(i) + "', " + q(one_of(product_names)) + ", 'x', 'x')");
  exec(conn, "INSERT INTO tyre_specs (product_id) VALUES (5)");
  // All rules are switched on and given a distance where they had none, so that the starting data
  // can produce reminders of each kind.
  exec(conn, "UPDATE reminder_rules SET is_enabled = 1, interval_km = COALESCE(interval_km, 10000)");
  // A module row may exist already, in which case it is switched on instead of inserted again.
  for (const char* m : {"vehicles", "service_due", "tyre_specs"})
    exec(conn, "INSERT INTO business_modules (module, enabled, updated_at) VALUES ('" + std::string(m) +
                   "', 1, 'x') ON CONFLICT(module) DO UPDATE SET enabled = 1");
  // A day that does not exist, a word and an incomplete date: a rebuild and a skipped rebuild must
  // treat unusable dates alike.
  const char* const bad_dates[] = {"2026-02-30", "soon", "2026-1"};
  // Returns a quoted SQL literal, with an unusable date about once in twelve. Callers write NULL
  // themselves where a date may be missing.
  auto some_date = [&] { return pick(12) ? q(day(pick(40))) : q(one_of(bad_dates)); };
  int invoices = 0, items = 0, rows = 0;
  auto add_invoice = [&] {
    const std::string id = std::to_string(++invoices);
    // Creation dates come from three days only, so many bills tie on them and the rebuild needs a
    // stable order beyond the date.
    exec(conn, "INSERT INTO invoices (id, uuid, invoice_no, seq, business_date, customer_id, vehicle_id, odometer_km, "
               "credit_paisa, promissory_date, warehouse_id, created_at, updated_at) VALUES (" + id + ", 'I" + id +
                   "', 'N" + id + "', " + id + ", " + some_date() + ", " +
                   (pick(8) ? std::to_string(1 + pick(customers)) : "NULL") + ", " +
                   (pick(4) ? std::to_string(1 + pick(vehicles)) : "NULL") + ", " +
                   (pick(4) ? std::to_string(10000 + 500 * pick(40)) : "NULL") + ", " +
                   std::to_string(pick(2) ? 1000 * pick(90) : 0) + ", " + (pick(5) ? "NULL" : some_date()) +
                   ", 1, " + q("2026-09-2" + std::to_string(pick(3))) + ", 'x')");
    for (int l = 1, n = 1 + pick(3); l <= n; ++l) {
      const std::string item = std::to_string(++items);
      exec(conn, "INSERT INTO invoice_items (id, uuid, invoice_id, line_no, product_id, description, qty_milli, "
                 "reminder_due_date, reminder_due_km) VALUES (" + item + ", 'L" + item + "', " + id + ", " +
                     std::to_string(l) + ", " + (pick(5) ? std::to_string(1 + pick(products)) : "NULL") + ", " +
                     q(pick(4) ? "line" : "rotation by hand") + ", 1000, " + (pick(3) ? "NULL" : some_date()) + ", " +
                     (pick(3) ? "NULL" : std::to_string(10000 + 500 * pick(60))) + ")");
    }
    // About one bill in four gets a payment. If no payment type has the wanted code, the insert
    // falls back to type 1, which keeps it working after an edit has renamed the store credit
    // code.
    if (pick(4) == 0)
      exec(conn, "INSERT INTO invoice_payments (uuid, invoice_id, payment_type_id, amount_paisa, created_at) VALUES "
                 "('IP" + id + "', " + id + ", COALESCE((SELECT id FROM payment_types WHERE code = " +
                     q(pick(2) ? "store_credit" : "cash") + "), 1), " + std::to_string(1000 + 1000 * pick(50)) + ", 'x')");
  };
  for (int i = 0; i < 90; ++i) add_invoice();
  // Kind 0 adds a receipt or adjustment, 1 an opening balance, 2 a return that may have an
  // exchange, and 3 a return with a store credit exchange. The shared counter keeps their uuids
  // apart.
  auto add_money = [&](int kind) {
    const std::string n = std::to_string(++rows);
    const std::string customer = std::to_string(1 + pick(customers));
    switch (kind) {
      case 0:
        exec(conn, "INSERT INTO customer_payments (uuid, customer_id, business_date, kind, amount_paisa, created_at, "
                   "updated_at) VALUES ('CP" + n + "', " + customer + ", " + q(day(pick(40))) + ", " +
                       q(pick(4) ? "receipt" : "adjustment") + ", " + std::to_string(1000 * (1 + pick(80))) + ", " +
                       q("2026-09-2" + std::to_string(pick(3))) + ", 'x')");
        break;
      case 1:
        // Amounts run from -20,000 to 59,000, so a customer can also start in credit.
        exec(conn, "INSERT INTO customer_opening_balances (uuid, customer_id, amount_paisa, as_of_date, created_at, "
                   "updated_at) VALUES ('OB" + n + "', " + customer + ", " + std::to_string(1000 * (pick(80) - 20)) +
                       ", " + q(day(pick(40))) + ", 'x', 'x')");
        break;
      default: {
        const std::string inv = std::to_string(1 + pick(invoices));
        exec(conn, "INSERT INTO returns (uuid, return_no, seq, invoice_id, customer_id, business_date, refund_method, "
                   "total_paisa, created_at, updated_at) VALUES ('RT" + n + "', 'R" + n + "', " + n + ", " + inv + ", " +
                       customer + ", " + q(day(pick(40))) + ", " + q(pick(2) ? "account" : "exchange") + ", " +
                       std::to_string(1000 * pick(60)) + ", 'x', 'x')");
        // The exchange takes its return from last_insert_rowid(), so no other insert may come
        // between the two statements. For kind 3 the first test already holds and no random number
        // is drawn.
        if (kind == 3 || pick(2))
          exec(conn, "INSERT INTO exchanges (uuid, original_invoice_id, return_id, difference_paisa, settlement, "
                     "business_date, created_at, updated_at) VALUES ('EX" + n + "', " + inv +
                         ", last_insert_rowid(), " + std::to_string(1000 * (pick(40) - 20)) + ", " +
                         q(kind == 3 || pick(2) ? "store_credit" : "collected") + ", " + q(day(pick(40))) +
                         ", 'x', 'x')");
        break;
      }
    }
  };
  // Money goes in after the bills because returns and exchanges pick from the bill numbers used so
  // far.
  for (int i = 0; i < 40; ++i) add_money(pick(4));

  // The database had none of the speed objects; starting adds the counter,
  // which says "never rebuilt", so the first list rebuilds.
  ASSERT_TRUE(db::migrate_schema(conn).ok());
  EXPECT_EQ(count(conn, "PRAGMA user_version"), db::kSchemaVersion);
  EXPECT_EQ(count(conn, "SELECT COUNT(*) FROM reminder_inputs WHERE rebuilt_at IS NULL"), 1);
  EXPECT_EQ(count(conn, "SELECT COUNT(*) FROM sqlite_master WHERE name = 'idx_invoices_promised'"), 1);

  // A failed ASSERT inside the work returns from the work alone, so COMMIT still runs and the
  // connection is not left inside a transaction.
  auto in_tx = [&](auto&& work) {
    exec(conn, "BEGIN IMMEDIATE");
    work();
    exec(conn, "COMMIT");
  };
  // These tallies show at the end that the random edits reached each path: nothing to do, marked
  // customers alone, and the whole shop.
  int step = 0, skipped = 0, rebuilt = 0, marked_only = 0;
  std::set<std::string> open_kinds;
  auto now = *parse_instant("2026-10-09T08:15:00.000Z");
  // The order matters: refresh if needed, read the list, take a snapshot, force a whole rebuild,
  // then compare. Forcing earlier would repair the schedule before it was looked at. An ASSERT
  // here leaves only this lambda, so the loop of edits goes on after a failed step.
  auto check = [&](const std::string& what) {
    ++step;
    commands::due::DueFilter f;
    f.kind = one_of(kKinds);
    f.includeDismissed = pick(3) == 0;
    // Half of the checks use an end date beyond most of the data, so that rows the default end
    // date would hide are compared too.
    if (pick(2)) f.dateTo = "2026-12-31";
    // The command: its rebuild when needed, in a transaction of its own, then its read.
    bool ran = false;
    // The state is read before the refresh, which is what brings it up to date; afterwards the
    // reason for the rebuild could no longer be told.
    const auto before = db::reminders::read_input_changes(conn);
    ASSERT_TRUE(before.ok());
    // The shop-wide counter has not moved since the last rebuild but customers are marked, so this
    // refresh should concern those customers alone.
    if (before->rebuilt_at == before->changes && before->marked > 0) ++marked_only;
    in_tx([&] {
      // This refresh gets an even stamp and the forced one the odd stamp after it: step 3 uses 6
      // and 7. A row written by the forced rebuild therefore cannot pass for one left alone.
      auto r = services::due::refresh_reminder_schedule_if_changed(conn, stamp(2 * step));
      ASSERT_TRUE(r.ok()) << r.error().text();
      ran = *r;
    });
    (ran ? rebuilt : skipped)++;
    // Read before the forced rebuild, so the answer rests on what the conditional refresh left
    // behind.
    auto got = commands::due::read_due_list(conn, f, now);
    ASSERT_TRUE(got.ok()) << got.error().text();
    const auto left = schedule_rows(conn);
    // Kinds are collected over the whole run, since a single step may have no open reminder of
    // some kind.
    for (const auto& k : test::rows(conn, "SELECT DISTINCT kind FROM reminder_schedule WHERE status = 'open'", {}))
      open_kinds.insert(k);
    // A forced whole-shop rebuild, at another time stamp, then the plain read.
    in_tx([&] {
      // Passing no customer asks for the whole shop, whatever the counters and marks say.
      auto r = services::due::refresh_reminder_schedule(conn, std::nullopt, stamp(2 * step + 1));
      ASSERT_TRUE(r.ok()) << r.error().text();
    });
    const auto want = plain_due_list(conn, f, got->today, got->dateTo);
    ASSERT_EQ(got->rows, want.rows) << what << ", step " << step << ", kind " << f.kind;
    ASSERT_EQ(got->counts, want.counts) << what << ", step " << step;
    // The message says whether the refresh had run: a difference after a skip points to a missing
    // mark, one after a rebuild to too narrow a rebuild.
    ASSERT_EQ(left, schedule_rows(conn)) << what << ", step " << step << (ran ? " (rebuilt)" : " (skipped)");
    // The whole-shop reads (the credit step's statements in one pass, for
    // the customers they can matter for) find what the one-customer reads
    // find: rebuilding every customer alone changes no row but its stamp.
    if (step % 3 == 0) {
      // Stamps are left out because the rebuilds one by one may rewrite them. Ids are kept, so a
      // row deleted and inserted again would still be noticed.
      const std::string values =
          "SELECT id, kind, customer_id, vehicle_id, invoice_item_id, product_id, due_date, due_km, amount_paisa, "
          "status, source_key FROM reminder_schedule ORDER BY id";
      const auto whole = test::rows(conn, values, {});
      // The separate rebuilds run inside a transaction that is rolled back, so the next step
      // continues from the state of the whole-shop rebuild.
      exec(conn, "BEGIN IMMEDIATE");
      // The union adds customers who no longer exist but are still named by a reminder; their rows
      // need a rebuild as well.
      for (const auto& c : test::rows(conn, "SELECT id FROM customers UNION SELECT customer_id FROM reminder_schedule "
                                           "WHERE customer_id IS NOT NULL",
                                     {}))
        ASSERT_TRUE(services::due::refresh_reminder_schedule(conn, std::stoll(c), stamp(2 * step + 1)).ok());
      const auto one_by_one = test::rows(conn, values, {});
      exec(conn, "ROLLBACK");
      ASSERT_EQ(whole, one_by_one) << what << ", step " << step;
    }
  };
  // The marks must hold whatever the rows point to.
  exec(conn, "PRAGMA foreign_keys = OFF");
  // The counter says that no rebuild has happened yet, so this call must do one although no
  // customer needs to be marked.
  check("first list");
  EXPECT_EQ(rebuilt, 1);
  // No edit lies between the two calls, and the forced rebuild inside the first check must not
  // count as one. The second refresh is therefore skipped.
  check("nothing changed");
  EXPECT_EQ(skipped, 1);

  // The last entry undoes the two before it, so customers can return after being made inactive or
  // deleted.
  const std::string customer_cols[] = {"balance_paisa = " + std::to_string(0), "last_visit_date = NULL",
                                       "is_active = 0", "deleted_at = 'x'", "deleted_at = NULL, is_active = 1"};
  // A single edit is followed by a full check, so a failure names the edit that caused it.
  for (int e = 0; e < 700; ++e) {
    const std::string c = std::to_string(1 + pick(customers));
    const std::string v = std::to_string(1 + pick(vehicles));
    const std::string inv = std::to_string(1 + pick(invoices));
    const std::string item = std::to_string(1 + pick(items));
    std::string what;
    // Draws from 32 to 37 are sent to case 14, which gets 7 chances in 38. It holds several kinds
    // of change to money rows and would otherwise be reached too rarely for each.
    const int edit = pick(38);
    switch (edit < 32 ? edit : 14) {
      case 0:
        what = "a balance";
        exec(conn, "UPDATE customers SET balance_paisa = " + std::to_string(1000 * pick(120)) + " WHERE id = " + c);
        break;
      case 1:
        what = "a customer's visit";
        exec(conn, "UPDATE customers SET last_visit_date = " + some_date() + " WHERE id = " + c);
        break;
      case 2:
        what = "a customer's state";
        exec(conn, "UPDATE customers SET " + one_of(customer_cols) + " WHERE id = " + c);
        break;
      case 3:
        what = "a vehicle's visit";
        exec(conn, "UPDATE vehicles SET last_visit_date = " + some_date() + ", expected_visit_date = " +
                       (pick(2) ? "NULL" : some_date()) + ", next_due_km = " + std::to_string(1000 * pick(90)) +
                       " WHERE id = " + v);
        break;
      case 4:
        what = "a vehicle's owner or state";
        // Moving a vehicle concerns two customers: the one who loses its reminders and the one who
        // gains them.
        exec(conn, "UPDATE vehicles SET customer_id = " + c + ", is_active = " + std::to_string(pick(4) ? 1 : 0) +
                       ", deleted_at = " + (pick(5) ? "NULL" : "'x'") + " WHERE id = " + v);
        break;
      case 5:
        what = "a vehicle's daily run";
        // Values from -10 to 89 include zero and negative runs, for which no sensible date can be
        // worked out by division.
        exec(conn, "UPDATE vehicles SET daily_km = " + (pick(3) ? std::to_string(pick(100) - 10) : "NULL") +
                       " WHERE id = " + v);
        break;
      case 6: what = "a new bill"; add_invoice(); break;
      case 7:
        what = "a bill deleted or restored";
        exec(conn, "UPDATE invoices SET deleted_at = " + std::string(pick(2) ? "'x'" : "NULL") + " WHERE id = " + inv);
        break;
      case 8:
        what = "a bill's dates and figures";
        // The customer stays the same here while the dates, reading and credit change together, so
        // several of the rebuild's rules are affected by one statement.
        exec(conn, "UPDATE invoices SET business_date = " + some_date() + ", odometer_km = " +
                       (pick(3) ? std::to_string(10000 + 500 * pick(40)) : "NULL") + ", promissory_date = " +
                       (pick(2) ? "NULL" : some_date()) + ", credit_paisa = " + std::to_string(1000 * pick(50)) +
                       " WHERE id = " + inv);
        break;
      case 9:
        what = "a bill's customer or vehicle";
        // As with a vehicle, both the old and the new customer of the bill are concerned, and the
        // bill may lose its vehicle.
        exec(conn, "UPDATE invoices SET customer_id = " + c + ", vehicle_id = " + (pick(3) ? v : "NULL") +
                       " WHERE id = " + inv);
        break;
      case 10:
        what = "a line";
        exec(conn, "UPDATE invoice_items SET product_id = " + (pick(4) ? std::to_string(1 + pick(products)) : "NULL") +
                       ", reminder_due_date = " + (pick(2) ? "NULL" : some_date()) + ", reminder_due_km = " +
                       (pick(2) ? "NULL" : std::to_string(10000 + 500 * pick(60))) + " WHERE id = " + item);
        break;
      case 11:
        what = "a product renamed";
        // The name decides whether lines with this product count as a rotation, so a rename can
        // affect customers whose own rows were not touched.
        exec(conn, "UPDATE products SET name = " + q(one_of(product_names)) + " WHERE id = " +
                       std::to_string(1 + pick(products)));
        break;
      case 12:
        what = "tyre specs";
        // Adding or removing specs changes what counts as a tyre for any bill that has the
        // product.
        if (pick(2))
          exec(conn, "INSERT OR IGNORE INTO tyre_specs (product_id) VALUES (" + std::to_string(1 + pick(products)) + ")");
        else
          exec(conn, "DELETE FROM tyre_specs WHERE product_id = " + std::to_string(1 + pick(products)));
        break;
      case 13: what = "a receipt"; add_money(0); break;
      case 22: what = "an opening balance"; add_money(1); break;
      case 23: what = "a return"; add_money(2); break;
      case 24: what = "an exchange"; add_money(3); break;
      // Writes no command makes today, each through the one table (the
      // marks must not depend on who writes): rows deleted outright, new
      // customers and vehicles, a payment type's code, a product that lines
      // point to appearing or going.
      case 25: {
        what = "a row deleted outright";
        const char* const tables[] = {"customer_payments", "customer_opening_balances", "exchanges", "returns",
                                      "invoice_payments",  "invoice_items",             "vehicles",  "customers",
                                      "reminder_schedule", "business_modules",          "products",  "tyre_specs"};
        const std::string t = one_of(tables);
        // Two tables have no id column: modules are keyed by name and tyre specs by product.
        const std::string key = t == "business_modules" ? "module" : t == "tyre_specs" ? "product_id" : "id";
        // The row is picked by sorting on a scrambled key. With offset 0, id 1 gives 7919 % 1009 =
        // 856 and id 2 gives 703, so id 2 comes first; with offset 200 they give 47 and 903, and
        // id 1 wins. A module name has no number, so its length stands in.
        exec(conn, "DELETE FROM " + t + " WHERE " + key + " = (SELECT " + key + " FROM " + t + " ORDER BY (" +
                       (key == "module" ? "length(module)" : key) + " * 7919 + " + std::to_string(pick(1009)) +
                       ") % 1009 LIMIT 1)");
        break;
      }
      case 26: {
        what = "a new customer and vehicle";
        // Starting at 1000 keeps clear of the 30 customers and 40 vehicles made at the beginning,
        // and the edit number makes each id unique.
        const std::string id = std::to_string(1000 + e);
        exec(conn, "INSERT INTO customers (id, uuid, name, balance_paisa, last_visit_date, created_at, updated_at) "
                   "VALUES (" + id + ", 'CN" + id + "', 'New', " + std::to_string(1000 * pick(120)) + ", " +
                       some_date() + ", 'x', 'x')");
        // The vehicle goes to the new customer or to an existing one, so a brand new vehicle can
        // also concern somebody already in the schedule.
        exec(conn, "INSERT INTO vehicles (id, uuid, customer_id, reg_no, vehicle_key, last_visit_date, created_at, "
                   "updated_at) VALUES (" + id + ", 'VN" + id + "', " + (pick(2) ? id : c) + ", 'N-" + id + "', 'N" +
                       id + "', " + some_date() + ", 'x', 'x')");
        break;
      }
      case 27:
        what = "a bill's payment";
        exec(conn, "UPDATE invoice_payments SET amount_paisa = " + std::to_string(1000 + 1000 * pick(90)) +
                       ", payment_type_id = COALESCE((SELECT id FROM payment_types WHERE code = " +
                       q(pick(2) ? "store_credit" : "cash") + "), 1) WHERE id = (SELECT id FROM invoice_payments ORDER BY "
                       "(id * 7919 + " + std::to_string(pick(1009)) + ") % 1009 LIMIT 1)");
        break;
      case 28:
        what = "the store credit payment type's code";
        // The code is switched back and forth: one run hides the store credit type and the next
        // restores it. No payment row changes, yet the meaning of many does.
        exec(conn, "UPDATE payment_types SET code = CASE code WHEN 'store_credit' THEN 'store_credit_old' ELSE "
                   "'store_credit' END WHERE code IN ('store_credit', 'store_credit_old')");
        break;
      case 29:
        what = "a product lines point to";
        // The insert takes effect only if that product had been deleted outright earlier; it then
        // gives a name back to lines that still point to it.
        if (pick(2))
          exec(conn, "INSERT OR IGNORE INTO products (id, uuid, name, created_at, updated_at) VALUES (" +
                         std::to_string(1 + pick(products)) + ", 'PN" + std::to_string(e) + "', " +
                         q(one_of(product_names)) + ", 'x', 'x')");
        else {
          const std::string to = std::to_string(1 + pick(products));
          // Moves the specs of the lowest product to another one. The NOT EXISTS test leaves the
          // table alone when the target already has specs, because a product can have them once.
          exec(conn, "UPDATE tyre_specs SET product_id = " + to + " WHERE product_id = (SELECT MIN(product_id) FROM "
                     "tyre_specs) AND NOT EXISTS (SELECT 1 FROM tyre_specs WHERE product_id = " + to + ")");
        }
        break;
      case 30:
        what = "a reminder made by hand";
        // The source key belongs to no bill, vehicle or customer rule, so the rebuild meets a row
        // it did not make itself.
        exec(conn, "INSERT INTO reminder_schedule (uuid, kind, customer_id, due_date, status, source_key, created_at, "
                   "updated_at) VALUES ('RH" + std::to_string(e) + "', " + q(one_of(kKinds)) + ", " +
                       c + ", " + q(day(pick(40))) + ", 'open', 'hand:" + std::to_string(e) +
                       "', 'x', 'x')");
        break;
      case 31:
        what = "a rule or module row added back";
        // Has an effect only after the row was deleted by case 25. The two draws give each of the
        // three modules one chance in three.
        exec(conn, "INSERT OR IGNORE INTO business_modules (module, enabled, updated_at) VALUES (" +
                       q(pick(3) == 0 ? "vehicles" : pick(2) ? "service_due" : "tyre_specs") + ", 1, 'x')");
        break;
      case 14: {
        what = "money deleted or changed";
        // One row of the table, picked at random.
        auto one = [&](const char* table) {
          // Returns the condition for a single row, using the same scrambled order as the outright
          // deletes. Deleted ids do no harm, because the choice is made among rows that exist.
          return std::string(" WHERE id = (SELECT id FROM ") + table + " ORDER BY (id * 7919 + " +
                 std::to_string(pick(1009)) + ") % 1009 LIMIT 1)";
        };
        switch (pick(5)) {
          case 0: exec(conn, "UPDATE customer_payments SET deleted_at = 'x'" + one("customer_payments")); break;
          case 1:
            // A return can be deleted or brought back, so its effect on the balance must be
            // removable in both directions.
            exec(conn, "UPDATE returns SET deleted_at = " + std::string(pick(2) ? "'x'" : "NULL") + one("returns"));
            break;
          case 2:
            exec(conn, "UPDATE customer_opening_balances SET amount_paisa = " + std::to_string(1000 * pick(50)) +
                           ", deleted_at = " + (pick(3) ? "NULL" : "'x'") + one("customer_opening_balances"));
            break;
          case 3:
            exec(conn, "UPDATE exchanges SET difference_paisa = " + std::to_string(1000 * (pick(40) - 20)) +
                           one("exchanges"));
            break;
          default:
            // Picks a return that has no exchange yet and gives it one. If no such return is left,
            // the statement inserts nothing.
            exec(conn, "INSERT INTO exchanges (uuid, original_invoice_id, return_id, difference_paisa, settlement, "
                       "business_date, created_at, updated_at) SELECT 'EXX" + std::to_string(e) +
                           "', invoice_id, id, " + std::to_string(1000 * (pick(40) - 20)) + ", 'store_credit', " +
                           q(day(pick(40))) + ", 'x', 'x' FROM returns WHERE id = (SELECT id FROM returns WHERE id "
                           "NOT IN (SELECT return_id FROM exchanges) ORDER BY (id * 7919 + " +
                           std::to_string(pick(1009)) + ") % 1009 LIMIT 1)");
            break;
        }
        break;
      }
      case 15:
        what = "a rule";
        // Columns are set to NULL from time to time so that the rebuild also has to work with
        // incomplete rules. A rule concerns the whole shop, not a marked customer.
        exec(conn, "UPDATE reminder_rules SET is_enabled = " + std::to_string(pick(10) ? 1 : 0) +
                       ", interval_days = " + (pick(4) ? std::to_string(10 * (1 + pick(12))) : "NULL") +
                       ", interval_km = " + std::to_string(1000 * (1 + pick(12))) + ", threshold_paisa = " +
                       (pick(2) ? "NULL" : std::to_string(1000 * pick(60))) + ", min_age_days = " +
                       (pick(2) ? "NULL" : std::to_string(1 + pick(30))) + " WHERE kind = " + q(one_of(kKinds)));
        break;
      case 16:
        what = "a module";
        // A module is switched off about once in six, so the schedule usually has something to
        // compare. If its row was deleted, nothing changes.
        exec(conn, "UPDATE business_modules SET enabled = " + std::to_string(pick(6) ? 1 : 0) + " WHERE module = " +
                       q(pick(3) == 0 ? "vehicles" : pick(2) ? "service_due" : "tyre_specs"));
        break;
      case 17:
        what = "a call";
        // The lower bound of 1 keeps the draw valid when the schedule is empty. The outcome goes
        // to the newest reminder, which need not be the one dismissed.
        exec(conn, "UPDATE reminder_schedule SET status = 'dismissed' WHERE id = " +
                       std::to_string(1 + pick(std::max<int>(1, static_cast<int>(count(conn, "SELECT MAX(id) FROM "
                                                                                           "reminder_schedule"))))) +
                       "; INSERT INTO reminder_outcomes (uuid, schedule_id, outcome, note, at) SELECT 'O' || " +
                       std::to_string(e) + ", MAX(id), 'not_interested', '', 'x' FROM reminder_schedule");
        break;
      case 18:
        what = "a reminder touched by hand";
        // Counts back from the newest id over twenty places and may hit a gap. Changes made by
        // hand must be noticed, because a rebuild could put the date or status back.
        exec(conn, "UPDATE reminder_schedule SET " +
                       std::string(pick(2) ? "due_date = " + q(day(pick(40))) : "status = 'open'") +
                       " WHERE id = (SELECT MAX(id) FROM reminder_schedule) - " + std::to_string(pick(20)));
        break;
      case 19:
        what = "a name and phone";
        // The schedule stores neither name nor phone, so this edit can show only in the list's
        // rows and their order.
        exec(conn, "UPDATE customers SET name = " + q(one_of(kNames)) + ", phone = '0301-" + std::to_string(e) +
                       "' WHERE id = " + c);
        break;
      case 20: {
        what = "a sale's one-customer rebuild";
        add_invoice();
        // The new bill may have no customer; customer 1 is then rebuilt instead, so the call has a
        // number to work with.
        const auto customer = count(conn, "SELECT COALESCE(customer_id, 1) FROM invoices WHERE id = " +
                                                std::to_string(invoices));
        // A rebuild of one customer must not settle changes still open for others, or the check
        // that follows would find a skip where work was left.
        in_tx([&] { ASSERT_TRUE(services::due::refresh_reminder_schedule(conn, customer, stamp(1000 + e)).ok()); });
        break;
      }
      case 21:
        what = "another day";
        // The check holds this variable by reference, so later lists are read as of the new day,
        // which may also be earlier. The stamps passed to the rebuilds keep their own date.
        now = *parse_instant("2026-" + std::string(pick(2) ? "10-" : "11-") + std::to_string(10 + pick(18)) +
                             "T08:15:00.000Z");
        break;
    }
    // Runs even when the edit hit no row, since a needless rebuild and a skipped one must both end
    // in the same schedule.
    check(what);
  }
  // Most edits concern a customer or two, whose reminders alone are rebuilt.
  EXPECT_GT(skipped, 20);
  // The 700 edits and the two lists before them give 702 checks, divided between skipped and
  // rebuilt.
  EXPECT_GT(rebuilt, 150);
  EXPECT_GT(marked_only, 150);
  // What remains after taking off the marked-only refreshes are rebuilds of the whole shop, and
  // the run must have had those as well.
  EXPECT_GT(rebuilt - marked_only, 20);
  EXPECT_GT(count(conn, "SELECT COUNT(*) FROM reminder_schedule"), 100);
  // A kind that was not open at any step would mean that the run said nothing about its open
  // reminders.
  EXPECT_EQ(open_kinds.size(), 5u);
}

}  // namespace
}  // namespace qalix
