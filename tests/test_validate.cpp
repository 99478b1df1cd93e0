/*
 * Checks the text helpers, the validators built on them, and the two guards that read the
 * database. Text is trimmed of Unicode white space first, then measured in characters, not bytes,
 * and searched for control characters. The validators differ in whether they accept a blank text
 * and in the key they report. The guards run on a real database: one refuses a closed business
 * day, the other marks a row as deleted once.
 */
#include <gtest/gtest.h>

#include "core/text.h"
#include "core/validate.h"
#include "core_fixture.h"
#include "services/guards.h"
#include "services/time.h"

namespace qalix::test {
namespace {

using db::records::SoftDeleteTable;
using services::guards::require_open_day;
using services::guards::soft_delete_row;

std::string repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

TEST(Text, TrimsUnicodeWhiteSpaceOnly) {
  // no-break space, ideographic space, line separator, tab and line feed
  EXPECT_EQ(text::trim("\xC2\xA0\xE3\x80\x80 caf\xC3\xA9\t\n\xE2\x80\xA8"), "caf\xC3\xA9");
  // zero-width space (U+200B) is not white space
  EXPECT_EQ(text::trim("\xE2\x80\x8B" "a"), "\xE2\x80\x8B" "a");
  // Five bytes but four characters, since the last letter takes two bytes in UTF-8.
  EXPECT_EQ(text::char_count("Caf\xC3\xA9"), 4u);
  // Tab, no-break space and line feed each separate words: oil, filter, x, 10w.
  EXPECT_EQ(text::split_words("oil\tfilter\xC2\xA0x\n10w").size(), 4u);
}

// Runs both functions on the same input. They part on blank text: limit_text accepts it as empty,
// require_text refuses it.
TEST(Validators, LimitRequireAndReason) {
  struct Case {
    std::string input;
    std::size_t max;
    bool limit_ok;
    bool require_ok;
    std::string out;
  };
  // "  hello  " has nine characters but five after trimming, so it fits; "hello!" is one too long.
  // The last row is ten bytes and five characters, and fits as well.
  const Case cases[] = {
      {"", 5, true, false, ""},
      {"  hello  ", 5, true, true, "hello"},
      {" hello! ", 5, false, false, ""},
      {"\xC2\xA0\xC2\xA0", 500, true, false, ""},
      {repeat("\xC3\xA9", 5), 5, true, true, repeat("\xC3\xA9", 5)},
  };
  for (const auto& c : cases) {
    auto l = limit_text(c.input, c.max);
    ASSERT_EQ(l.ok(), c.limit_ok) << c.input;
    if (l.ok()) {
      EXPECT_EQ(*l, text::trim(c.input));
    } else {
      EXPECT_EQ(l.error(), AppError::validation("errors.tooLong"));
    }
    auto r = require_text(c.input, c.max, "errors.nameRequired");
    ASSERT_EQ(r.ok(), c.require_ok) << c.input;
    if (r.ok()) {
      EXPECT_EQ(*r, c.out);
    } else {
      // require_text reports the caller's key even when the text is too long, where limit_text
      // says errors.tooLong.
      EXPECT_EQ(r.error(), AppError::validation("errors.nameRequired"));
    }
  }

  // Six characters as typed but two after trimming; three is the least that passes.
  EXPECT_FALSE(require_reason("  ab  ").ok());
  EXPECT_EQ(require_reason("  abc  ").value(), "abc");
  // 200 characters in 400 bytes: the upper limit counts characters too, and 201 is refused.
  EXPECT_TRUE(require_reason(repeat("\xC3\xA9", 200)).ok());
  auto too_long = require_reason(repeat("\xC3\xA9", 201));
  ASSERT_FALSE(too_long.ok());
  EXPECT_EQ(too_long.error(), AppError::validation("errors.reasonRequired"));
}

TEST(Validators, RefuseControlCharactersWithTheirKey) {
  using namespace std::string_literals;
  // The s suffix keeps the NUL bytes, since a plain literal would end at the first one. The last
  // text holds U+009F, a control character of two bytes.
  for (const std::string& bad : {"Ali\0"s, "A\0li"s, "Ali\x07 bell"s, "Ali\x1B"s, "Ali\x7F"s, "Ali\xC2\x9F"s}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(limit_text(bad, 500).error(), AppError::validation("errors.tooLong"));
    EXPECT_EQ(require_text(bad, 500, "errors.shopNameRequired").error(), AppError::validation("errors.shopNameRequired"));
    // The added word makes the text long enough, so only the control character can cause the
    // refusal.
    EXPECT_EQ(require_reason(bad + " reason").error(), AppError::validation("errors.reasonRequired"));
  }
  // A NUL at an end is no white space: trimming never drops it.
  EXPECT_FALSE(limit_text("\0"s, 5).ok());
  // Tab and line breaks inside a text are kept.
  EXPECT_EQ(limit_text(" line one\r\nline\ttwo ", 500).value(), "line one\r\nline\ttwo");
  EXPECT_EQ(require_reason("two\nlines").value(), "two\nlines");
}

TEST(Validators, StoredDate) {
  EXPECT_TRUE(require_stored_date(services::time::parse_date("2026-03-05")).ok());
  // February 2026 has 28 days, so the date does not parse. For a stored date that is an internal
  // error, not a validation message.
  auto bad = require_stored_date(services::time::parse_date("2026-02-30"));
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error(), AppError::internal("bad date"));
}

class DbValidatorsTest : public CoreDbTest {};

TEST_F(DbValidatorsTest, ClosedDayRefusesReopenedDayPasses) {
  auto db = state().db.lock();
  // One closed and one reopened day; 2026-03-05 gets no row at all, and a day without a row counts
  // as open.
  ASSERT_TRUE(db->execute("INSERT INTO day_closes (uuid, business_date, status, expected_cash_paisa, "
                          "counted_cash_paisa, difference_paisa, summary_json, closed_at) VALUES "
                          "('a', '2026-03-04', 'closed', 0, 0, 0, '{}', 'x'), "
                          "('b', '2026-03-03', 'reopened', 0, 0, 0, '{}', 'x')")
                  .ok());
  auto closed = require_open_day(*db, "2026-03-04");
  ASSERT_FALSE(closed.ok());
  EXPECT_EQ(closed.error(), AppError::validation("errors.dayClosed"));
  EXPECT_TRUE(require_open_day(*db, "2026-03-03").ok());
  EXPECT_TRUE(require_open_day(*db, "2026-03-05").ok());
}

TEST_F(DbValidatorsTest, SoftDeleteStampsOnce) {
  const auto user = add_user("boss", "admin");
  auto db = state().db.lock();
  ASSERT_TRUE(db->execute("INSERT INTO brands (uuid, name, created_at, updated_at) VALUES ('u1', 'Shell', 'x', 'x')")
                  .ok());
  const auto id = db->last_insert_rowid();
  ASSERT_TRUE(soft_delete_row(*db, SoftDeleteTable::brands, id, "2026-03-05T10:00:00.000Z", user, "duplicate").ok());
  // A later time and another reason, so that a second stamp would show in the columns read below.
  auto again = soft_delete_row(*db, SoftDeleteTable::brands, id, "2026-03-06T10:00:00.000Z", user, "again");
  ASSERT_FALSE(again.ok());
  EXPECT_EQ(again.error().kind(), ErrorKind::NotFound);
  EXPECT_EQ(db->query_text("SELECT deleted_at || '|' || deleted_by || '|' || delete_reason FROM brands WHERE id = ?1",
                           id)
                .value(),
            "2026-03-05T10:00:00.000Z|" + std::to_string(user) + "|duplicate");
  // An id that never existed gets the same error as a row already deleted.
  EXPECT_EQ(soft_delete_row(*db, SoftDeleteTable::brands, 999, "x", user, "gone").error().kind(),
            ErrorKind::NotFound);
}

}  // namespace
}  // namespace qalix::test
