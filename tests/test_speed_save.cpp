// What a saved bill reads through its speed objects answers as the plain
// statements do. A database of the last version without them gets them at
// start (the schema version unchanged); then, through random bills, payments,
// deletions and moves between customers and bills, every customer's balance
// equals the statement's plain sum, and the reminder lines of the
// one-customer and whole-shop reminder reads are the lines the same read
// finds without the reminder-line index.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <random>
#include <string>
#include <type_traits>
#include <vector>

#include "db/migrations.h"
#include "db/repo/ledger.h"
#include "db/repo/reminders.h"
#include "schema_test_util.h"

namespace qalix {
namespace {

using test::count;
using test::exec;

// Adds id drawing to the old-database fixture, whose random generator the tests here share for
// their data and their changes.
class SpeedSaveTest : public test::OldDatabaseTest {
 protected:
  // Gives an id from 1 to n as SQL text. It suits tables whose ids were handed out in sequence
  // from 1, and n must be at least 1, so the table needs a row before it is drawn from.
  std::string some(int n) { return std::to_string(1 + pick(n)); }
};

// The customer's balance as the statement sums it, every bill and payment
// read from its own table (the fixture has no openings, returns or
// exchanges; their parts of the sum read their own tables as before).
std::int64_t plain_statement_balance(db::Connection& conn, int customer) {
  const std::string c = std::to_string(customer);
  // Openings, bill credit and store-credit payments raise the balance, receipts lower it and
  // refunds raise it again: credit 50000, store credit 2000, receipt 30000 and refund 1000 give
  // 23000. Each part has its own COALESCE because SUM over no rows is NULL, and one NULL would
  // make the whole sum NULL. Payments follow their bill's customer and its deletion, not a column
  // of their own.
  return count(conn,
               "SELECT COALESCE((SELECT SUM(amount_paisa) FROM customer_opening_balances WHERE customer_id = " + c +
                   " AND deleted_at IS NULL), 0) + COALESCE((SELECT SUM(credit_paisa) FROM invoices WHERE "
                   "customer_id = " + c + " AND deleted_at IS NULL), 0) + COALESCE((SELECT SUM(p.amount_paisa) "
                   "FROM invoice_payments p JOIN invoices i ON i.id = p.invoice_id JOIN payment_types t ON t.id = "
                   "p.payment_type_id WHERE i.customer_id = " + c + " AND i.deleted_at IS NULL AND t.code = "
                   "'store_credit'), 0) - COALESCE((SELECT SUM(CASE kind WHEN 'receipt' THEN amount_paisa ELSE "
                   "-amount_paisa END) FROM customer_payments WHERE customer_id = " + c +
                   " AND deleted_at IS NULL), 0)");
}

// Bills, payments and receipts exist before the migration, so the first round checks the totals
// built from old rows and the later rounds check how they follow changes.
TEST_F(SpeedSaveTest, BalancesAnswerAsTheStatementSumThroughRandomBillsAndPayments) {
  auto conn = old_database();
  constexpr int kCustomers = 9;
  for (int i = 1; i <= kCustomers; ++i)
    exec(conn, "INSERT INTO customers (id, uuid, name, created_at, updated_at) VALUES (" + std::to_string(i) +
                   ", 'C" + std::to_string(i) + "', 'c', 'x', 'x')");
  // The highest id is the range for some(types), which takes the type ids to run from 1 without
  // gaps.
  const int types = static_cast<int>(count(conn, "SELECT MAX(id) FROM payment_types"));
  const std::int64_t store_credit = count(conn, "SELECT id FROM payment_types WHERE code = 'store_credit'");
  // Half of the payments below use this id directly, so the test stops here if the type is absent.
  ASSERT_GT(store_credit, 0);
  // These are the last ids handed out, not row counts. They do not fall when a payment is deleted,
  // so a later draw may name a row that is gone, and its statement then changes nothing.
  int invoices = 0, payments = 0;
  // One bill in six has no customer and must add to nobody's balance, along with its store-credit
  // payments.
  auto customer_or_none = [&] { return pick(6) ? some(kCustomers) : std::string("NULL"); };
  // About a third of the bills carry no credit and one in eight is already deleted, so the first
  // build of the totals has to leave deleted bills out.
  auto add_invoice = [&] {
    const std::string id = std::to_string(++invoices);
    exec(conn, "INSERT INTO invoices (id, uuid, invoice_no, seq, business_date, customer_id, warehouse_id, "
               "credit_paisa, deleted_at, created_at, updated_at) VALUES (" + id + ", 'I" + id + "', 'N" + id +
                   "', " + id + ", '2026-10-01', " + customer_or_none() + ", 1, " +
                   std::to_string(pick(3) ? pick(90000) : 0) + ", " + (pick(8) ? "NULL" : "'x'") + ", 'x', 'x')");
  };
  // Needs at least one bill, since the payment is attached to a random one. That bill may be
  // deleted or without a customer, in which case the payment counts for nobody until the bill is
  // restored or assigned.
  auto add_payment = [&] {
    // Half of them store credit, so the kept totals move often.
    const std::string type = pick(2) ? std::to_string(store_credit) : some(types);
    const std::string id = std::to_string(++payments);
    exec(conn, "INSERT INTO invoice_payments (id, uuid, invoice_id, payment_type_id, amount_paisa, created_at) "
               "VALUES (" + id + ", 'P" + id + "', " + some(invoices) +
                   ", " + type + ", " + std::to_string(1 + pick(50000)) + ", 'x')");
  };
  // One in four is a refund, which raises the balance where a receipt lowers it. The uuid comes
  // from the generator because these rows have no counter.
  auto add_receipt = [&] {
    exec(conn, "INSERT INTO customer_payments (uuid, customer_id, kind, amount_paisa, payment_type_id, "
               "business_date, created_at, updated_at) VALUES ('R" + std::to_string(rng_()) + "', " +
                   some(kCustomers) + ", " + (pick(4) ? "'receipt'" : "'refund'") + ", " +
                   std::to_string(1 + pick(20000)) + ", 1, '2026-10-01', 'x', 'x')");
  };
  // Bills go first because add_payment draws from the bills made so far.
  for (int i = 0; i < 80; ++i) add_invoice();
  for (int i = 0; i < 120; ++i) add_payment();
  for (int i = 0; i < 15; ++i) add_receipt();

  // The kept totals come at start, without a new version.
  ASSERT_TRUE(db::migrate_schema(conn).ok());
  EXPECT_EQ(count(conn, "PRAGMA user_version"), db::kSchemaVersion);
  // Both names must be in the schema. Without this check, equal balances alone would not show that
  // the objects had been created.
  EXPECT_EQ(count(conn, "SELECT count(*) FROM sqlite_master WHERE name IN ('customer_bill_credit', "
                        "'invoice_store_credit')"),
            2);

  int compared = 0;
  for (int round = 0; round < 12; ++round) {
    for (int c = 1; c <= kCustomers; ++c, ++compared) {
      // Customers are all compared in each round, not just those touched, so a change that leaks
      // into another customer's total is seen too.
      auto got = db::ledger::compute_customer_balance(conn, c);
      ASSERT_TRUE(got.ok()) << got.error().text();
      EXPECT_EQ(*got, plain_statement_balance(conn, c)) << "customer " << c << " round " << round;
    }
    for (int e = 0; e < 25; ++e) {
      const std::string inv = some(invoices), pay = some(payments);
      switch (pick(12)) {
        case 0: add_invoice(); break;
        case 1: add_payment(); break;
        // The bill is only marked, and its payments stay in their table. Its credit and its store
        // credit must both leave the balance, and both return when the next case clears the mark.
        case 2: exec(conn, "UPDATE invoices SET deleted_at = 'x' WHERE id = " + inv); break;
        case 3: exec(conn, "UPDATE invoices SET deleted_at = NULL WHERE id = " + inv); break;
        // A move carries the bill's store-credit payments along, so the old customer loses them
        // and the new one gains them although no payment row is touched. Either side can be NULL.
        case 4: exec(conn, "UPDATE invoices SET customer_id = " + customer_or_none() + " WHERE id = " + inv); break;
        case 5:
          exec(conn, "UPDATE invoices SET credit_paisa = " + std::to_string(pick(70000)) + " WHERE id = " + inv);
          break;
        case 6: exec(conn, "DELETE FROM invoice_payments WHERE id = " + pay); break;
        case 7:
          // The new amount may go to a payment of another type or on a deleted bill, and then the
          // balance must not move.
          exec(conn, "UPDATE invoice_payments SET amount_paisa = " + std::to_string(1 + pick(40000)) +
                         " WHERE id = " + pay);
          break;
        case 8:
          // Switching to or from store credit decides whether the payment counts at all, with its
          // amount unchanged.
          exec(conn, "UPDATE invoice_payments SET payment_type_id = " +
                         (pick(2) ? std::to_string(store_credit) : some(types)) + " WHERE id = " + pay);
          break;
        // The payment may pass to a bill of another customer, or to or from a deleted bill, so the
        // effect depends on both bills.
        case 9: exec(conn, "UPDATE invoice_payments SET invoice_id = " + inv + " WHERE id = " + pay); break;
        // Between the two statements the bill already has its new customer but still its old
        // payments, so the totals must come right through that middle state: the payments move
        // with the header and are then taken off the new customer.
        case 10:
          // An edit's shape: the header first, then the payments replaced.
          exec(conn, "UPDATE invoices SET credit_paisa = " + std::to_string(pick(5000)) + ", customer_id = " +
                         some(kCustomers) + " WHERE id = " + inv + "; DELETE FROM invoice_payments WHERE invoice_id = " +
                         inv);
          add_payment();
          break;
        default: add_receipt(); break;
      }
    }
  }
  EXPECT_EQ(compared, 12 * kCustomers);
}

// The read's rows as "item|customer|vehicle|product|date|due date|due km".
std::vector<std::string> reminder_lines_of(const std::vector<db::reminders::ProductLine>& rows) {
  std::vector<std::string> out;
  // An absent value is written as NULL, so it stays distinct from 0 and from empty text when lines
  // are compared.
  auto opt = [](const auto& v) {
    if (!v) return std::string("NULL");
    // std::to_string takes no std::string, so the choice is made at compile time and the unused
    // branch is not instantiated for that type.
    if constexpr (std::is_same_v<std::decay_t<decltype(*v)>, std::string>)
      return *v;
    else
      return std::to_string(*v);
  };
  // The item id comes first because the sorting below reads it back from the text before the first
  // bar. Odometer and daily km close the line.
  for (const auto& r : rows)
    out.push_back(std::to_string(r.item_id) + "|" + std::to_string(r.customer_id) + "|" + opt(r.vehicle_id) + "|" +
                  std::to_string(r.product_id) + "|" + r.business_date + "|" + opt(r.reminder_due_date) + "|" +
                  opt(r.reminder_due_km) + "|" + opt(r.odometer_km) + "|" + opt(r.daily_km));
  return out;
}

// The schema is migrated while there are no bills yet, so the index is filled by the inserts and
// kept by the later changes, unlike the balance test, which migrates over existing rows.
TEST_F(SpeedSaveTest, ReminderLinesReadThroughTheirIndexAnswerAsWithout) {
  auto conn = old_database();
  ASSERT_TRUE(db::migrate_schema(conn).ok());
  EXPECT_EQ(count(conn, "SELECT count(*) FROM sqlite_master WHERE name = 'idx_invoice_items_reminder_lines'"), 1);
  constexpr int kCustomers = 12, kVehicles = 16, kProducts = 5;
  for (int i = 1; i <= kProducts; ++i)
    exec(conn, "INSERT INTO products (id, uuid, name, created_at, updated_at) VALUES (" + std::to_string(i) + ", 'P" +
                   std::to_string(i) + "', 'p', 'x', 'x')");
  for (int i = 1; i <= kCustomers; ++i)
    exec(conn, "INSERT INTO customers (id, uuid, name, created_at, updated_at) VALUES (" + std::to_string(i) + ", 'C" +
                   std::to_string(i) + "', 'c', 'x', 'x')");
  // Half of the vehicles have no daily km. Bills draw their vehicle apart from their customer, so
  // a bill may name another customer's vehicle, and the lines must follow the bill's customer.
  for (int i = 1; i <= kVehicles; ++i)
    exec(conn, "INSERT INTO vehicles (id, uuid, customer_id, reg_no, vehicle_key, daily_km, created_at, updated_at) "
               "VALUES (" + std::to_string(i) + ", 'V" + std::to_string(i) + "', " + some(kCustomers) + ", 'X', 'X" +
                   std::to_string(i) + "', " + (pick(2) ? std::to_string(20 + pick(80)) : "NULL") + ", 'x', 'x')");
  int invoices = 0, items = 0;
  // Dates run from 2026-10-10 to 2026-10-18, so 120 bills share nine days and ties on the date are
  // common. Those ties bring the item id into play as the second measure of which line is later.
  auto add_invoice = [&] {
    const std::string id = std::to_string(++invoices);
    exec(conn, "INSERT INTO invoices (id, uuid, invoice_no, seq, business_date, customer_id, vehicle_id, odometer_km, "
               "warehouse_id, created_at, updated_at) VALUES (" + id + ", 'I" + id + "', 'N" + id + "', " + id +
                   ", '2026-10-" + std::to_string(10 + pick(9)) + "', " + some(kCustomers) + ", " +
                   (pick(3) ? some(kVehicles) : "NULL") + ", " + (pick(4) ? std::to_string(10000 + pick(9000)) : "NULL") +
                   ", 1, 'x', 'x')");
    // The number of lines, 1 to 4, is drawn once when the loop starts. Each due value is NULL two
    // times in three, independently, so some lines have a date, some a km, some both, and many
    // have no reminder at all.
    for (int l = 1, n = 1 + pick(4); l <= n; ++l) {
      const std::string item = std::to_string(++items);
      exec(conn, "INSERT INTO invoice_items (id, uuid, invoice_id, line_no, product_id, description, qty_milli, "
                 "reminder_due_date, reminder_due_km) VALUES (" + item + ", 'L" + item + "', " + id + ", " +
                     std::to_string(l) + ", " + (pick(5) ? some(kProducts) : "NULL") + ", 'line', 1000, " +
                     (pick(3) ? "NULL" : "'2027-01-0" + std::to_string(1 + pick(9)) + "'") + ", " +
                     (pick(3) ? "NULL" : std::to_string(15000 + pick(5000))) + ")");
    }
  };
  for (int i = 0; i < 120; ++i) add_invoice();

  // The same read with the bill lines taken without any index of theirs.
  auto plain = [&](std::optional<int> customer) {
    // A line stands only while no later line exists for the same customer, vehicle and product. Of
    // items 7 and 9 on the same day, 9 stands; item 3 from the 12th outlasts item 8 from the 11th.
    // The later line hides the earlier one even if it has no reminder itself. IS compares the
    // vehicles so that two bills without a vehicle match, which = would not allow.
    auto st = conn.prepare(
        "SELECT it.id, c.id, i.vehicle_id, it.product_id, i.business_date, it.reminder_due_date, it.reminder_due_km, "
        "i.odometer_km, v.daily_km FROM invoice_items AS it NOT INDEXED JOIN invoices i ON i.id = it.invoice_id "
        "JOIN customers c ON c.id = i.customer_id LEFT JOIN vehicles v ON v.id = i.vehicle_id "
        "WHERE i.deleted_at IS NULL AND c.deleted_at IS NULL AND it.product_id IS NOT NULL "
        "AND (it.reminder_due_date IS NOT NULL OR it.reminder_due_km IS NOT NULL)" +
        std::string(customer ? " AND c.id = " + std::to_string(*customer) : "") +
        " AND NOT EXISTS (SELECT 1 FROM invoices i2 JOIN invoice_items it2 ON it2.invoice_id = i2.id "
        "WHERE i2.customer_id = i.customer_id AND i2.deleted_at IS NULL AND i2.vehicle_id IS i.vehicle_id "
        "AND it2.product_id = it.product_id AND (i2.business_date > i.business_date OR "
        "(i2.business_date = i.business_date AND it2.id > it.id))) ORDER BY it.id");
    // ASSERT_TRUE returns without a value, which this lambda cannot do. The loop tests st.ok()
    // again, so a failed prepare yields an empty list instead of a read from a missing statement.
    EXPECT_TRUE(st.ok());
    std::vector<db::reminders::ProductLine> out;
    while (st.ok() && *st->step()) {
      db::reminders::ProductLine l;
      l.item_id = *st->int_at(0);
      l.customer_id = *st->int_at(1);
      // The star takes the value out of the result and leaves an optional, so a NULL column stays
      // empty in the line.
      l.vehicle_id = *st->opt_int_at(2);
      l.product_id = *st->int_at(3);
      l.business_date = *st->text_at(4);
      l.reminder_due_date = *st->opt_text_at(5);
      l.reminder_due_km = *st->opt_int_at(6);
      l.odometer_km = *st->opt_int_at(7);
      l.daily_km = *st->opt_int_at(8);
      out.push_back(std::move(l));
    }
    return reminder_lines_of(out);
  };
  // Puts the read's rows into the order the plain query asks for, so only their content is
  // compared. The ids are compared as numbers, since as text 10 would come before 9.
  auto sorted = [](std::vector<std::string> v) {
    std::sort(v.begin(), v.end(), [](const std::string& a, const std::string& b) {
      return std::stoll(a.substr(0, a.find('|'))) < std::stoll(b.substr(0, b.find('|')));
    });
    return v;
  };

  for (int round = 0; round < 8; ++round) {
    auto all = db::reminders::read_product_rows(conn, std::nullopt);
    ASSERT_TRUE(all.ok()) << all.error().text();
    EXPECT_EQ(sorted(reminder_lines_of(*all)), plain(std::nullopt)) << "round " << round;
    for (int c = 1; c <= kCustomers; ++c) {
      // The one-customer read must give exactly that customer's share of the lines, including an
      // empty list when there are none.
      auto one = db::reminders::read_product_rows(conn, c);
      ASSERT_TRUE(one.ok());
      EXPECT_EQ(sorted(reminder_lines_of(*one)), plain(c)) << "customer " << c << " round " << round;
    }
    // Two empty lists would also be equal, so each round must have at least one line to compare.
    EXPECT_FALSE(plain(std::nullopt).empty());
    // Bills come, go and come back; lines gain and lose their reminder and
    // product, or are replaced as an edit replaces them.
    for (int e = 0; e < 20; ++e) {
      const std::string inv = some(invoices), item = some(items);
      switch (pick(7)) {
        case 0: add_invoice(); break;
        // Deleting a bill can bring lines back as well as remove them: an older line it was hiding
        // becomes the latest again. Restoring the bill hides that line once more.
        case 1: exec(conn, "UPDATE invoices SET deleted_at = 'x' WHERE id = " + inv); break;
        case 2: exec(conn, "UPDATE invoices SET deleted_at = NULL WHERE id = " + inv); break;
        // The line stops being a reminder but still hides older lines of its product, so clearing
        // it must not bring those back.
        case 3: exec(conn, "UPDATE invoice_items SET reminder_due_date = NULL, reminder_due_km = NULL WHERE id = " + item); break;
        // Depending on the draw, this gives a line its first reminder or changes one it had.
        case 4: exec(conn, "UPDATE invoice_items SET reminder_due_km = 16000 WHERE id = " + item); break;
        case 5:
          // A new product changes which lines hide each other under both the old and the new
          // product. With NULL the line drops out and hides nothing.
          exec(conn, "UPDATE invoice_items SET product_id = " + (pick(3) ? some(kProducts) : "NULL") + " WHERE id = " + item);
          break;
        default: {
          // The lines are removed and one new line takes a fresh, higher id, so it wins ties on
          // the bill's date against every line present. Item ids are not used again, and a later
          // draw may name a removed one.
          exec(conn, "DELETE FROM invoice_items WHERE invoice_id = " + inv);
          const std::string line = std::to_string(++items);
          exec(conn, "INSERT INTO invoice_items (id, uuid, invoice_id, line_no, product_id, description, qty_milli, "
                     "reminder_due_km) VALUES (" + line + ", 'L" + line + "', " + inv + ", 1, " + some(kProducts) +
                         ", 'line', 1000, 17000)");
          break;
        }
      }
    }
  }
}

// An existing database gets the indexes that find what an edited or deleted
// bill clears, and those statements are served by them.
TEST_F(SpeedSaveTest, BillChildrenAreFoundThroughTheirIndexes) {
  // No rows are needed: only the schema and the query plans are looked at, so bill 1 does not have
  // to exist.
  auto conn = old_database();
  ASSERT_TRUE(db::migrate_schema(conn).ok());
  // Each index is paired with a statement that has to find rows by the column the index is for.
  const struct {
    const char* index;
    const char* statement;
  } cases[] = {
      {"idx_commissions_item",
       "UPDATE staff_commissions SET invoice_item_id = NULL WHERE invoice_item_id IN "
       "(SELECT id FROM invoice_items WHERE invoice_id = 1)"},
      {"idx_reminder_item",
       "UPDATE reminder_schedule SET invoice_item_id = NULL WHERE invoice_item_id IN "
       "(SELECT id FROM invoice_items WHERE invoice_id = 1)"},
      {"idx_customer_payments_invoice",
       "UPDATE customer_payments SET deleted_at = 'x' WHERE invoice_id = 1 AND deleted_at IS NULL"},
  };
  for (const auto& c : cases) {
    // Checked apart from the plan, so a failure tells an index that is absent from one that is
    // present but not chosen.
    EXPECT_EQ(count(conn, std::string("SELECT count(*) FROM sqlite_master WHERE name = '") + c.index + "'"), 1)
        << c.index;
    // EXPLAIN QUERY PLAN describes the statement without running it, so the updates change
    // nothing. One plan line naming the index is enough, since the subquery adds lines of its own.
    const auto plan = test::rows(conn, std::string("EXPLAIN QUERY PLAN ") + c.statement);
    EXPECT_TRUE(std::any_of(plan.begin(), plan.end(),
                            [&](const std::string& line) { return line.find(c.index) != std::string::npos; }))
        << c.statement;
  }
}

}  // namespace
}  // namespace qalix
