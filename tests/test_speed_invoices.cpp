// The sales history answers exactly as its plain count and page statements:
// a database of the last version without the history's speed objects gets
// them at start (the schema version unchanged), and on a random book of bills,
// customers and vehicles, edited, moved, renamed, deleted and restored between
// rounds, every random filter (above all texts of one or two characters, in
// any case, with wildcards and letters outside A-Z) gives the same rows, order
// and total. The per-day character counts are also held against a count made
// afresh from the bills.
#include <gtest/gtest.h>

#include <cctype>
#include <random>
#include <string>
#include <variant>
#include <vector>

#include "db/migrations.h"
#include "db/repo/invoice_view.h"
#include "invoice_list_plain.h"
#include "schema_test_util.h"

namespace qalix::speed_invoices {
namespace {

using test::count;
using test::opt;
using test::exec;


// Joins a row's fields with bars, in the column order of the plain page statement, so that both
// answers can be compared as lists of strings. The deleted flag becomes 1 or 0, as that statement
// returns it.
std::vector<std::string> row_lines(const std::vector<db::invoice_view::InvoiceRow>& rows) {
  std::vector<std::string> out;
  for (const auto& r : rows)
    out.push_back(std::to_string(r.id) + "|" + r.invoiceNo + "|" + r.businessDate + "|" + r.createdAt + "|" +
                  opt(r.customerName) + "|" + opt(r.customerPhone) + "|" + opt(r.regNo) + "|" +
                  std::to_string(r.items) + "|" + std::to_string(r.totalPaisa) + "|" + std::to_string(r.paidPaisa) +
                  "|" + std::to_string(r.creditPaisa) + "|" + std::to_string(r.returnedPaisa) + "|" +
                  opt(r.createdByName) + "|" + (r.deleted ? "1" : "0"));
  return out;
}

// The per-day counts of one- and two-character pieces, made afresh from the
// bills, in the kept table's shape (rows of zero left out).
const char* const kFreshGrams =
    "SELECT g.gram, g.business_date, SUM(g.deleted_at IS NULL), SUM(g.deleted_at IS NOT NULL) FROM ("
    " SELECT DISTINCT s.id, s.business_date, s.deleted_at, substr(s.t, p.n, w.n) AS gram FROM ("
    "  SELECT id, business_date, deleted_at, lower(invoice_no) AS t FROM invoices UNION ALL"
    "  SELECT id, business_date, deleted_at, lower(walkin_name) FROM invoices WHERE walkin_name <> '') s,"
    " (WITH RECURSIVE k(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM k WHERE n < 40) SELECT n FROM k) p,"
    " (SELECT 1 AS n UNION ALL SELECT 2) w WHERE p.n + w.n - 1 <= length(s.t)) g"
    " GROUP BY g.gram, g.business_date ORDER BY 1, 2";
// A day's row may stay behind with both counts at zero after its last bill moves away. The fresh
// query cannot produce such a group, so these rows are skipped here. Both queries sort by piece
// and then date, because the results are compared row by row.
const char* const kKeptGrams =
    "SELECT gram, business_date, live, deleted FROM invoice_grams WHERE live + deleted > 0 ORDER BY 1, 2";

class SpeedInvoicesTest : public test::OldDatabaseTest {
 protected:
  // The list must not be empty. The result refers into the list, so a caller passing a temporary
  // must copy the string within the same expression, as random_text does.
  template <class T>
  const T& one_of(const std::vector<T>& v) {
    return v[static_cast<std::size_t>(pick(static_cast<int>(v.size())))];
  }
  std::string digits(int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s.push_back(static_cast<char>('0' + pick(10)));
    return s;
  }
  // Gives 2026-01-10 to 2026-03-19, thirty possible days, so many bills share a day and the
  // per-day counts rise above one.
  std::string date() { return "2026-0" + std::to_string(1 + pick(3)) + "-1" + std::to_string(pick(10)); }
};

const std::vector<std::string> kNames = {"Imran Khan", "Sana 100%_off", "Ümit Öz", "ali", "Bashir", "Zed"};
// The empty string is listed twice so that about two in nine draws leave a bill with no name,
// which must add no pieces.
const std::vector<std::string> kWalkins = {"", "", "Bashir Khan", "Ali", "ümit khan", "50% off", "a_b", "Walk-in 42",
                                           "ZZ top"};
const std::vector<std::string> kPlates = {"LEA-1234", "KHI-4567", "ISB-42", "LE-9"};

TEST_F(SpeedInvoicesTest, HistoryAnswersAsItsPlainStatementsOverRandomFiltersAndEdits) {
  auto conn = old_database();
  for (std::size_t i = 0; i < kNames.size(); ++i) {
    const std::string key = "03" + digits(9);
    auto st = conn.prepare(
        "INSERT INTO customers (uuid, name, phone, phone_key, created_at, updated_at) VALUES (?1, ?2, ?3, ?4, 'x', "
        "'x')");
    ASSERT_TRUE(st.ok());
    // The dash is only in the shown phone: key 03001234567 is stored with phone 0300-1234567.
    st->bind_all("C" + std::to_string(i), kNames[i], key.substr(0, 4) + "-" + key.substr(4), key);
    ASSERT_TRUE(st->run().ok());
  }
  for (std::size_t i = 0; i < kPlates.size(); ++i) {
    auto st = conn.prepare(
        "INSERT INTO vehicles (uuid, customer_id, reg_no, vehicle_key, created_at, updated_at) "
        "VALUES (?1, ?2, ?3, ?4, 'x', 'x')");
    // Relies on the customers above having ids from 1 in insertion order, so the four plates go to
    // customers 1 to 4.
    st->bind_all("V" + std::to_string(i), static_cast<std::int64_t>(1 + i), kPlates[i],
                 plate::normalize_plate(kPlates[i]).key);
    ASSERT_TRUE(st->run().ok());
  }
  int next_seq = 0;
  // Raises next_seq for each bill. Bills are only marked deleted, never removed, so next_seq is
  // also the highest id the edits below may draw.
  auto add_bill = [&] {
    ++next_seq;
    const int who = pick(10);
    // 0: none.
    const std::int64_t customer = who < 4 ? 1 + pick(static_cast<int>(kNames.size())) : 0;
    // Drawn independently of the customer, so a bill may carry a vehicle without a customer, or
    // one belonging to somebody else.
    const std::int64_t vehicle = pick(4) == 0 ? 1 + pick(static_cast<int>(kPlates.size())) : 0;
    const std::string no = (pick(9) == 0 ? "Sp-" : "INV-") + std::to_string(1000 + next_seq);
    // NULLIF turns the 0 and empty string bound for "none" into real NULLs.
    auto st = conn.prepare(
        "INSERT INTO invoices (uuid, invoice_no, seq, business_date, customer_id, vehicle_id, walkin_name, "
        "warehouse_id, total_paisa, created_at, updated_at, deleted_at) VALUES (?1, ?2, ?3, ?4, NULLIF(?5, 0), "
        "NULLIF(?6, 0), ?7, 1, ?8, 'x', 'x', NULLIF(?9, ''))");
    ASSERT_TRUE(st.ok()) << st.error().text();
    st->bind_all("B" + std::to_string(next_seq), no, static_cast<std::int64_t>(next_seq), date(), customer, vehicle,
                 customer ? std::string() : one_of(kWalkins), static_cast<std::int64_t>(100 + pick(900)),
                 std::string(pick(8) == 0 ? "x" : ""));
    ASSERT_TRUE(st->run().ok());
  };
  for (int i = 0; i < 250; ++i) add_bill();

  // The bills were there before the speed objects; starting adds them.
  ASSERT_TRUE(db::migrate_schema(conn).ok());
  EXPECT_EQ(count(conn, "PRAGMA user_version"), db::kSchemaVersion);
  // Checked before any edit, so a difference here comes from filling the table at start, while one
  // at the end of a round comes from keeping it up to date.
  EXPECT_EQ(test::rows(conn, kKeptGrams), test::rows(conn, kFreshGrams));

  // Texts: pieces of what bills and customers hold, in any case.
  auto random_text = [&]() -> std::string {
    switch (pick(10)) {
      case 0: return digits(1 + pick(2));
      case 1: return one_of(std::vector<std::string>{"%", "_", "%_", "\\", "Ü", "ü", "k ", " -", "-"});
      case 2: return one_of(kPlates);
      case 3: return digits(4 + pick(3));
      case 4: return "";
      default: {
        const int src = pick(3);
        std::string s = src == 0 ? one_of(kNames) : src == 1 ? one_of(kWalkins) : "INV-" + digits(4);
        // An empty walk-in name would leave no position to draw, so a fixed word takes its place.
        if (s.empty()) s = "Khan";
        const auto from = static_cast<std::size_t>(pick(static_cast<int>(s.size())));
        // Two times in three the piece is one or two bytes long, otherwise one to five, and substr
        // stops at the end of the text. The cut counts bytes, so it can fall inside a letter such
        // as Ü.
        s = s.substr(from, static_cast<std::size_t>(1 + pick(pick(3) ? 2 : 5)));
        // The cast to unsigned char is needed because toupper is undefined for negative values,
        // which bytes of letters outside ASCII can be.
        if (pick(2))
          for (auto& ch : s) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        return s;
      }
    }
  };

  int compared = 0, short_texts = 0;
  for (int round = 1; round <= 8; ++round) {
    for (int k = 0; k < 45; ++k, ++compared) {
      db::invoices::InvoiceFilter f;
      // Both ends are drawn separately, so the range can be a single day or run backwards.
      f.dateFrom = pick(4) ? "2026-01-01" : date();
      f.dateTo = pick(4) ? "2026-12-31" : date();
      f.q = random_text();
      if (pick(5) == 0) f.customerId = 1 + pick(static_cast<int>(kNames.size()));
      if (pick(3)) f.limit = 1 + pick(20);
      if (pick(3) == 0) f.offset = pick(30);
      const bool show_deleted = pick(3) == 0;
      f.includeDeleted = show_deleted;
      // Counted after trimming and in characters, not bytes: "k " counts as one and so does "Ü".
      const std::string q(text::trim(f.q));
      if (!q.empty() && text::char_count(q) <= 2) ++short_texts;
      auto got = db::invoice_view::list_invoice_rows(conn, f, show_deleted);
      ASSERT_TRUE(got.ok()) << got.error().text();
      const auto plain = test::plain_invoice_list(f, show_deleted);
      const auto total = test::rows(conn, plain.count, plain.args);
      ASSERT_EQ(total.size(), 1u);
      // The total covers the whole filter, not just the page, so it is compared with the separate
      // count statement.
      ASSERT_EQ(std::to_string(got->total), total[0]) << "q=" << f.q << " round " << round;
      ASSERT_EQ(row_lines(got->rows), test::rows(conn, plain.page, plain.args))
          << "q=" << f.q << " round " << round;
    }
    // Renamed walk-ins, renumbered bills, moved dates, deletions and
    // restorations, customers renamed, new bills.
    for (int k = 0; k < 25; ++k) {
      const std::string id = std::to_string(1 + pick(next_seq));
      switch (pick(7)) {
        case 0: {
          // Bills with a customer are left alone, so the update may touch no row. The new name may
          // also equal the old one or be empty.
          auto st = conn.prepare("UPDATE invoices SET walkin_name = ?1 WHERE id = ?2 AND customer_id IS NULL");
          st->bind_all(one_of(kWalkins), static_cast<std::int64_t>(std::stoll(id)));
          ASSERT_TRUE(st->run().ok());
          break;
        }
        // The id keeps the new number unique, and drawing the same bill again writes the same
        // value.
        case 1: exec(conn, "UPDATE invoices SET invoice_no = 'Re-" + id + "x' WHERE id = " + id); break;
        case 2: exec(conn, "UPDATE invoices SET business_date = '" + date() + "' WHERE id = " + id); break;
        // The bill may already be deleted, and must then not be counted a second time. The restore
        // below has the same edge case.
        case 3: exec(conn, "UPDATE invoices SET deleted_at = 'x' WHERE id = " + id); break;
        case 4: exec(conn, "UPDATE invoices SET deleted_at = NULL WHERE id = " + id); break;
        case 5:
          // Customer names are not part of the per-day counts, so this must change search results
          // but leave those counts alone.
          exec(conn, "UPDATE customers SET name = name || 'q' WHERE id = " + std::to_string(1 + pick(6)));
          break;
        default: add_bill(); break;
      }
    }
    ASSERT_EQ(test::rows(conn, kKeptGrams), test::rows(conn, kFreshGrams)) << "round " << round;
  }
  // The loops make 8 times 45, or 360, comparisons. These floors make the test fail if later
  // changes leave it with too few comparisons or too few short texts.
  EXPECT_GE(compared, 300);
  EXPECT_GE(short_texts, 60);
}

}  // namespace
}  // namespace qalix::speed_invoices
