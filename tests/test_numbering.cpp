#include <gtest/gtest.h>

#include "core_fixture.h"
#include "db/repo/settings.h"
#include "services/numbering.h"

namespace qalix::test {
namespace {

using services::numbering::Series;

TEST(DocumentNumber, Placeholders) {
  const date::year_month_day d{date::year{2026}, date::month{3}, date::day{5}};
  struct Case {
    const char* pattern;
    const char* prefix;
    std::int64_t seq;
    const char* expected;
  };
  // The width pads with zeros and never cuts: 123456 stays whole at width 5. Padding stops at 12
  // digits, for 20 and for a width too large to read as a number. An empty, zero or non-numeric
  // width means no padding. Unknown, lower-case or unclosed placeholders stay as typed, and a
  // placeholder inside the prefix is not expanded.
  const Case cases[] = {
      {"PO-{YY}{MM}-{SEQ:5}", "", 42, "PO-2603-00042"},
      {"{PREFIX}-{YY}{MM}-{SEQ:5}", "INV", 7, "INV-2603-00007"},
      {"{PREFIX}-GST-{SEQ:5}", "INV", 123456, "INV-GST-123456"},
      {"{YYYY}/{DD}/{SEQ}", "", 9, "2026/05/9"},
      {"{SEQ:20}", "", 42, "000000000042"},
      {"{SEQ:x}", "", 42, "42"},
      {"{SEQ:}", "", 42, "42"},
      {"{SEQ:+3}", "", 4, "004"},
      {"{SEQ:0}", "", 42, "42"},
      {"{SEQ:99999999999999999999999}", "", 1, "000000000001"},
      {"A{X}B{SEQ", "", 1, "A{X}B{SEQ"},
      {"{seq}-{PREFIX}", "A{SEQ}", 1, "{seq}-A{SEQ}"},
      {"no placeholders", "", 5, "no placeholders"},
      {"{{SEQ}}", "", 5, "{{SEQ}}"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(services::numbering::format_document_number(c.pattern, c.prefix, d, c.seq), c.expected) << c.pattern;
  // Year 987 is padded to 0987 for the long form and gives 87 for the short one, joined as 098787.
  EXPECT_EQ(services::numbering::format_document_number("{YYYY}{YY}", "", {date::year{987}, date::month{1}, date::day{1}}, 1),
            "098787");
}

class NumberingTest : public CoreDbTest {
 protected:
  // Returns -1 after recording a failure, so a loop over several series can carry on.
  std::int64_t next(Series s) {
    auto db = state().db.lock();
    auto r = services::numbering::next_sequence(*db, s);
    EXPECT_TRUE(r.ok()) << r.error().text();
    return r.ok() ? *r : -1;
  }
  void set_counter(Series s, const std::string& v) {
    auto db = state().db.lock();
    ASSERT_TRUE(db::settings::set_app_meta(*db, services::numbering::series_key(s), v).ok());
  }
  // The marker text tells a missing counter from one that is stored but empty.
  std::string counter(Series s) {
    auto db = state().db.lock();
    return db::settings::get_app_meta(*db, services::numbering::series_key(s)).value().value_or("<absent>");
  }
  // Stands in for the series table with just its seq column: a temporary
  // table of the same name shadows the real one for this connection.
  void shadow_table_with_max_seq(Series s, std::int64_t max_seq) {
    auto db = state().db.lock();
    ASSERT_TRUE(
        db->exec("CREATE TEMP TABLE " + std::string(services::numbering::series_table(s)) + " (seq INTEGER)").ok());
    ASSERT_TRUE(
        db->execute("INSERT INTO temp." + std::string(services::numbering::series_table(s)) + " (seq) VALUES (?1)",
                    max_seq)
            .ok());
  }
};

TEST_F(NumberingTest, EverySeriesStartsAtOneOnTheRealSchema) {
  for (Series s : {Series::invoice, Series::customer_return, Series::supplier_return, Series::purchase_order,
                   Series::job_card, Series::transfer}) {
    // Each series has to start at 1 although the ones before it have already moved on. The second
    // call gives 2 with no document saved, so the counter alone carries the number forward.
    EXPECT_EQ(next(s), 1) << services::numbering::series_key(s);
    EXPECT_EQ(next(s), 2) << services::numbering::series_key(s);
  }
  EXPECT_EQ(counter(Series::purchase_order), "2");
}

TEST_F(NumberingTest, LargerOfCounterAndTable) {
  struct Case {
    const char* counter;
    std::int64_t max_seq;
    std::int64_t expected;
  };
  // "50" against 12 gives 51, while "10" against 12 gives 13. Text that is no number, such as
  // "abc" or "+-4", leaves the table to decide, and "-4" loses to 0 and gives 1.
  const Case cases[] = {{"10", 12, 13}, {"50", 12, 51}, {"abc", 12, 13}, {"+20", 3, 21}, {"-4", 0, 1}, {"+-4", 2, 3}};
  for (const auto& c : cases) {
    set_counter(Series::transfer, c.counter);
    {
      auto db = state().db.lock();
      ASSERT_TRUE(db->exec("DROP TABLE IF EXISTS temp.stock_transfers").ok());
    }
    shadow_table_with_max_seq(Series::transfer, c.max_seq);
    EXPECT_EQ(next(Series::transfer), c.expected) << c.counter;
    EXPECT_EQ(counter(Series::transfer), std::to_string(c.expected)) << c.counter;
  }
}

TEST_F(NumberingTest, RolledBackTransactionKeepsTheCounter) {
  set_counter(Series::invoice, "7");
  {
    auto db = state().db.lock();
    // The transaction is never committed, so leaving the block rolls it back, and it ends before
    // the lock is released. Number 8 was handed out inside, yet the counter is 7 again afterwards.
    auto tx = WriteTx::begin(*db, test::TestTx::key());
    ASSERT_TRUE(tx.ok());
    EXPECT_EQ(services::numbering::next_sequence(*db, Series::invoice).value(), 8);
  }
  EXPECT_EQ(counter(Series::invoice), "7");
}

}  // namespace
}  // namespace qalix::test
