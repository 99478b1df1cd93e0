// The sales history's page and total against the plain reading of its
// conditions (one count, one page ordered by number), over a few hundred bills
// whose dates run out of number order, with deleted bills, customers and
// vehicles that overlap, and walk-in names, for every kind of filter and
// several page windows. The history reads through counters, indexes and the
// trigram index; every answer must be the plain one.
#include <gtest/gtest.h>

#include <algorithm>
#include <tuple>

#include "core/plate.h"
#include "core/search.h"
#include "core/text.h"
#include "counter_fixture.h"
#include "db/repo/query_params.h"
#include "services/phone.h"

namespace qalix::test {
namespace {

// Builds one fixed set of bills and reads it twice, through list_invoices and through a direct
// query, then compares the total and the ordered ids. Both readings come back in the same shape,
// so a difference in count, membership or order fails the test. The bills are made afresh in
// SetUp() for each test, with the later updates applied before anything is read. plain() spells
// out the search rules itself, so a rule changed in the service has to be changed there too. One
// test sweeps the filters as one user, the other repeats a search as a second user.
struct Expected {
  std::int64_t total = 0;
  std::vector<std::int64_t> ids;
};

class InvoiceList : public CounterTest {
 protected:
  void SetUp() override {
    // Customer 6 has % and _ in the name, so a search for "100%_" must take both as plain
    // characters. "1234" is in the phone keys of customers 5 and 7, "4567" only in that of
    // customer 5.
    CounterTest::SetUp();
    h.exec("INSERT INTO customers (id, uuid, kind, name, phone, phone_key, created_at, updated_at) VALUES "
           "(5, 'C5', 'individual', 'Imran Khan', '0300-1234567', '03001234567', 'x', 'x'), "
           "(6, 'C6', 'individual', 'Sana 100%_off', '0321-7654321', '03217654321', 'x', 'x'), "
           "(7, 'C7', 'individual', 'Khalid', '0333-1234000', '03331234000', 'x', 'x')");
    const std::tuple<int, int, const char*> cars[] = {{11, 5, "LEA-1234"}, {12, 7, "KHI-4567"}};
    for (const auto& [id, customer, reg] : cars) {
      std::string sql = "INSERT INTO vehicles (id, uuid, customer_id, reg_no, vehicle_key, created_at, updated_at) ";
      sql.append("VALUES (").append(std::to_string(id)).append(", 'V").append(std::to_string(id)).append("', ");
      sql.append(std::to_string(customer)).append(", '").append(reg).append("', '");
      sql.append(plate::normalize_plate(reg).key).append("', 'x', 'x')");
      h.exec(sql);
    }
    // 400 bills, numbered 3, 6, 9 ...; one in eight backdated by up to a
    // year, one in nine deleted.
    std::uint32_t r = 12345;
    // Seeded with a constant, so every run gets the same bills. The unsigned product wraps at 32
    // bits and the upper half is used. Each call moves the sequence on: an added, dropped or
    // reordered call changes all later bills.
    auto next = [&r](std::uint32_t n) {
      r = r * 1103515245u + 12345u;
      return (r >> 16) % n;
    };
    const char* walkins[] = {"", "", "Bashir Khan", "Ali", "Ümit Khan", "50% off"};
    std::string sql =
        "INSERT INTO invoices (uuid, invoice_no, seq, business_date, customer_id, vehicle_id, walkin_name, "
        "warehouse_id, total_paisa, created_at, updated_at, created_by, deleted_at) VALUES ";
    for (int i = 1; i <= 400; ++i) {
      // Without backdating, bill 1 falls 199 days before 2026-01-01 and bill 400 falls 200 days
      // after it. Backdating takes off 0 to 364 days more, which breaks the match between number
      // order and date order.
      int day = i;
      if (next(8) == 0) day -= static_cast<int>(next(365));
      const std::uint32_t who = next(5);
      const std::string customer = who == 0 ? "5" : who == 1 ? "6" : who == 2 ? "7" : "NULL";
      // The vehicle is drawn apart from the customer, so a bill can hold a car that belongs to
      // somebody else and be found by its plate alone.
      const std::uint32_t car = next(10);
      const std::string vehicle = car == 0 ? "11" : car == 1 ? "12" : "NULL";
      if (i > 1) sql.append(", ");
      sql.append("('U").append(std::to_string(i)).append("', '");
      sql.append(i % 50 == 0 ? "SP-" : "INV-").append(std::to_string(100000 + i)).append("', ");
      sql.append(std::to_string(3 * i)).append(", date('2026-01-01', '").append(std::to_string(day - 200));
      sql.append(" days'), ").append(customer).append(", ").append(vehicle).append(", '");
      sql.append(customer == "NULL" ? walkins[next(6)] : "").append("', 1, 100, 'x', 'x', 1, ");
      sql.append(next(9) == 0 ? "'x')" : "NULL)");
    }
    h.exec(sql);
    // Later changes the counters and the search index must follow.
    h.exec("UPDATE invoices SET business_date = '2025-03-01' WHERE seq IN (30, 600, 1200)");
    h.exec("UPDATE invoices SET deleted_at = 'x' WHERE seq IN (3, 9, 1197)");
    h.exec("UPDATE invoices SET deleted_at = NULL WHERE seq IN (27, 54, 81)");
    h.exec("UPDATE invoices SET walkin_name = 'Renamed Khan' WHERE seq = 12");
    sign_in(1);
  }

  // The plain reading: every condition over the invoices table, counted, then
  // ordered by number and cut to the window.
  Expected plain(const json& f, bool show_deleted) {
    db::QueryParams params;
    std::string cond = "i.business_date BETWEEN " + params.add(f["dateFrom"].get<std::string>()) + " AND " +
                       params.add(f["dateTo"].get<std::string>());
    // The caller decides this, not includeDeleted in the filter, so the cashier test can send the
    // flag as true and still ask for live bills.
    if (!show_deleted) cond += " AND i.deleted_at IS NULL";
    if (f.contains("customerId")) cond += " AND i.customer_id = " + params.add(f["customerId"].get<std::int64_t>());
    const std::string q(text::trim(f["q"].get<std::string>()));
    if (!q.empty()) {
      // One placeholder stands in three places of the condition, for the bill number, the customer
      // name and the walk-in name, while its value is added once.
      const std::string like = params.add(make_like_pattern(q));
      const std::string plate = params.add(plate::normalize_plate(q).key);
      const std::string digits = services::phone::keep_digits(q);
      std::string phone;
      // Fewer than four digits never search phones: "50% off" leaves "50" and skips this branch,
      // while "khi-4567" leaves "4567" and also finds customer 5 by phone.
      if (digits.size() >= 4) phone = " OR phone_key LIKE " + params.add("%" + digits + "%");
      cond += " AND (i.invoice_no LIKE " + like + " ESCAPE '\\' OR i.customer_id IN (SELECT id FROM customers ";
      cond += "WHERE name LIKE " + like + " ESCAPE '\\'" + phone + ") OR i.vehicle_id IN (SELECT id FROM vehicles ";
      cond += "WHERE vehicle_key = " + plate + ") OR (i.walkin_name <> '' AND i.walkin_name LIKE " + like;
      cond += " ESCAPE '\\'))";
    }
    const std::int64_t limit = std::clamp<std::int64_t>(f.value("limit", std::int64_t{200}), 1, 1000);
    const std::int64_t offset = std::max<std::int64_t>(f.value("offset", std::int64_t{0}), 0);
    Expected out;
    // The lock covers both queries and is released on return, so listed() does not run with it
    // held.
    auto db = h.state().db.lock();
    auto& conn = db.conn();
    // NOT INDEXED keeps SQLite from using an index on invoices, so the expected answer cannot
    // share a mistake with one.
    auto count = conn.prepare("SELECT COUNT(*) FROM invoices i NOT INDEXED WHERE " + cond);
    EXPECT_TRUE(count.ok());
    params.bind(*count);
    EXPECT_TRUE(count->step().value());
    out.total = count->int_at(0).value();
    auto page = conn.prepare("SELECT i.id FROM invoices i NOT INDEXED WHERE " + cond + " ORDER BY i.seq DESC LIMIT " +
                             std::to_string(limit) + " OFFSET " + std::to_string(offset));
    EXPECT_TRUE(page.ok());
    params.bind(*page);
    while (page->step().value()) out.ids.push_back(page->int_at(0).value());
    return out;
  }

  Expected listed(const json& f) {
    Expected out;
    auto r = h.call("list_invoices", {{"filter", f}});
    EXPECT_TRUE(r.ok()) << r;
    if (!r.ok()) return out;
    out.total = r.body["total"];
    const json rows = r.body["rows"];
    for (const auto& row : rows) out.ids.push_back(row["id"]);
    return out;
  }
};

TEST_F(InvoiceList, EveryFilterAndWindowListsWhatThePlainConditionsGive) {
  // "i" and "%" are shorter than the three characters a trigram lookup needs, and the two blank
  // texts must list the same as no search.
  const std::vector<std::string> texts = {"",          "khan",      "KHAN",    "kha",    "4567", "1234567",
                                          "lea 1234",  "khi-4567",  "100055",  "INV-10", "sp-",  "Bash",
                                          "50% off",   "%",         "100%_",   "i",      "ümit", "Ümit Khan",
                                          " renamed ", "no match",  "0 1",     "  "};
  // The last range runs backwards, so BETWEEN matches nothing and the total must be 0.
  const std::vector<std::pair<std::string, std::string>> ranges = {
      {"2024-01-01", "2026-12-31"}, {"2025-09-01", "2025-10-15"}, {"2025-03-01", "2025-03-01"},
      {"2026-12-01", "2026-01-01"}};
  const std::vector<std::pair<int, int>> windows = {{200, 0}, {3, 0}, {3, 5}, {1, 0}, {50, 10}};
  int nonempty = 0;
  for (const auto& q : texts)
    for (const auto& [from, to] : ranges)
      for (const json& customer : {json(nullptr), json(5), json(7)})
        for (const bool deleted : {false, true})
          for (const auto& [limit, offset] : windows) {
            json f = {{"dateFrom", from}, {"dateTo", to}, {"q", q}, {"includeDeleted", deleted},
                      {"limit", limit},   {"offset", offset}};
            // The key is left out for no customer, because plain() tests only that it is present
            // and would fail to read a null as a number.
            if (!customer.is_null()) f["customerId"] = customer;
            const Expected want = plain(f, deleted);
            const Expected got = listed(f);
            ASSERT_EQ(got.total, want.total) << f;
            ASSERT_EQ(got.ids, want.ids) << f;
            if (!want.ids.empty()) ++nonempty;
          }
  EXPECT_GT(nonempty, 500);  // the cases do reach bills
}

TEST_F(InvoiceList, CashierSeesLiveBillsOnlyWhateverTheFlag) {
  const json f = {{"dateFrom", "2024-01-01"}, {"dateTo", "2026-12-31"}, {"q", "khan"}, {"includeDeleted", true}};
  sign_in(3);
  const Expected got = listed(f);
  const Expected live = plain(f, false);
  EXPECT_EQ(got.total, live.total);
  EXPECT_EQ(got.ids, live.ids);
  // Shows that the search really has deleted matches to hide; without them the two checks above
  // would pass even if the flag were obeyed.
  EXPECT_LT(live.total, plain(f, true).total);
}

}  // namespace
}  // namespace qalix::test
