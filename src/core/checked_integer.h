// A number that a person typed or a file carried, made only by its range
// check: the one shape of the checked amount (core/amount.h) and the checked
// quantity (core/quantity.h). The unit keeps the two apart, so an amount can
// never stand where a quantity is wanted, or the other way round.
//
// The message key and the range are part of the type; decoding a number out
// of range refuses the command with that validation key before its handler
// runs (see core/wire.h CheckedNumber), so nothing is written. The value
// reads freely (`value()` or the implicit conversion); making one from a
// number that is not a literal takes `from` or `checked`, and one read back
// from this program's own database `from_stored`, with the StoredKey that
// only the readers of stored rows hold. A literal out of range does not
// compile.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/error.h"

namespace qalix {

namespace db::settings {
struct StoredInvoiceSettings;
struct StoredRegionalSettings;
struct StoredRetailSettings;
}
namespace db::coupons {
struct StoredCoupons;
}
namespace db::customers {
struct StoredCustomers;
}
namespace db::products {
struct StoredProducts;
}
namespace db::users {
struct StoredUsers;
}
namespace db::reminders {
struct StoredReminderRules;
}
namespace services::invoice {
struct ReopenedRows;
}
namespace services::jobcards {
struct StoredJobCardRows;
}
namespace services::cashbook {
struct StoredCountRows;
}
namespace services::transfers {
struct StoredCostRows;
}
namespace test {
struct TestRows;
}

// The right to make a checked number without its check (`from_stored`): a
// number read back from this program's own database into a record that is
// also sent in was checked when it was written. A figure the program
// computes is no such number: it takes `from` or `checked`, or stays a plain
// number. Four figures reckoned from stored rows are read with the key all
// the same, each by its holder below: in the product form, a variant's stock
// (the sum of its levels, which the stock writer keeps in range) and its
// cost (the weighted average the stock writer keeps), both StoredProducts;
// a branch file line's cost, StoredCostRows: the variant's averaged cost
// (spread over a pack's loose units) put on the line unchecked, so a cost
// beyond the range is caught only by the receiving shop's reader of the file
// ("errors.transferFile"); and a note of a day close counted by an older
// version in whole units, its value times 100, StoredCountRows. What holds
// the right: StoredKey can be
// made only by the structs this header names as its friends. Each is
// declared above, so any file can name it, but each is defined, with its
// key(), once: in the one source file that reads such rows, or for tests in
// tests/test_tx.h, which only tests include. No other file sees a key() to
// call; defining a holder a second time elsewhere would break the
// one-definition rule, which no compiler diagnoses here: review holds it. A
// header of the program would hand the key to every file that includes it.
// The only holders, each with its reason:
//  - the repositories reading their own rows back into the records their
//    forms send in again: db::settings::StoredInvoiceSettings,
//    StoredRegionalSettings and StoredRetailSettings (the settings pages),
//    db::coupons::StoredCoupons (the coupon editor),
//    db::customers::StoredCustomers (the customer form's discount and
//    credit limit), db::products::StoredProducts (the product form's
//    prices, cost, stock, units and packs), db::users::StoredUsers (a
//    user's discount limit) and db::reminders::StoredReminderRules (a
//    reminder rule's threshold);
//  - services::invoice::ReopenedRows: a stored bill read back into the
//    draft that reopens it;
//  - services::jobcards::StoredJobCardRows: a stored job card's parts and
//    labour read back into the card that is edited and sent in again;
//  - services::cashbook::StoredCountRows: the counted notes and coins stored
//    with a day's close, read back into the count;
//  - services::transfers::StoredCostRows: a variant's stored cost, put on the
//    line of the branch file it travels in;
//  - test::TestRows: set-up records in tests.
class StoredKey {
  constexpr StoredKey() = default;
  friend struct db::settings::StoredInvoiceSettings;
  friend struct db::settings::StoredRegionalSettings;
  friend struct db::settings::StoredRetailSettings;
  friend struct db::coupons::StoredCoupons;
  friend struct db::customers::StoredCustomers;
  friend struct db::products::StoredProducts;
  friend struct db::users::StoredUsers;
  friend struct db::reminders::StoredReminderRules;
  friend struct services::invoice::ReopenedRows;
  friend struct services::jobcards::StoredJobCardRows;
  friend struct services::cashbook::StoredCountRows;
  friend struct services::transfers::StoredCostRows;
  friend struct test::TestRows;
};

// A message key as a template argument ("errors.price").
template <std::size_t N>
struct MessageKey {
  char text[N]{};
  consteval MessageKey(const char (&s)[N]) { std::copy_n(s, N, text); }
  constexpr std::string_view view() const { return {text, N - 1}; }
};

// What a checked number counts.
struct PaisaUnit {};
struct MilliUnit {};
// Whole rupees (a rate of spending: so many rupees for one loyalty point).
struct RupeeUnit {};

// A number of `Unit` from `Least` to `Most` inclusive, refused with `Key`.
template <class Unit, MessageKey Key, std::int64_t Least, std::int64_t Most>
class CheckedInteger {
 public:
  static constexpr std::int64_t kLeast = Least;
  static constexpr std::int64_t kMost = Most;
  static_assert(kLeast >= -kMost && kLeast <= kMost && kMost > 0);

  static constexpr bool in_range(std::int64_t n) { return n >= kLeast && n <= kMost; }
  static constexpr std::string_view refusal_key() { return Key.view(); }

  // Zero, or the least where zero is out of range (a note's value): a value
  // of the type is always one its rule makes.
  constexpr CheckedInteger() = default;
  // A literal; one out of range does not compile.
  consteval CheckedInteger(std::int64_t n) : n_(n) {
    if (!in_range(n)) throw "number out of its range";
  }

  // A number of another door of the same unit whose range lies within this
  // one's.
  template <MessageKey OtherKey, std::int64_t OtherLeast, std::int64_t OtherMost>
    requires(OtherLeast >= Least && OtherMost <= Most)
  constexpr CheckedInteger(CheckedInteger<Unit, OtherKey, OtherLeast, OtherMost> other) : n_(other.value()) {}

  // The number when `n` is in range; none otherwise.
  static constexpr std::optional<CheckedInteger> from(std::int64_t n) {
    if (!in_range(n)) return std::nullopt;
    return CheckedInteger(n, Trusted{});
  }
  // The number, or the validation error of its key.
  static Result<CheckedInteger> checked(std::int64_t n) {
    if (auto v = from(n)) return *v;
    return AppError::validation(std::string(refusal_key()));
  }
  // A number read back from this program's own database into a record that
  // is also sent in (a stored job card, a saved setting, a held bill): the
  // row was checked when it was written. A row from an older version may
  // still lie outside the range; sent back, it is refused like any other.
  static constexpr CheckedInteger from_stored(StoredKey, std::int64_t n) { return CheckedInteger(n, Trusted{}); }

  constexpr std::int64_t value() const { return n_; }
  constexpr operator std::int64_t() const { return n_; }

 private:
  struct Trusted {};
  constexpr CheckedInteger(std::int64_t n, Trusted) : n_(n) {}
  std::int64_t n_ = kLeast > 0 ? kLeast : 0;
};

// Written into a JSON value (an audit image) as its number.
template <class Json, class Unit, MessageKey Key, std::int64_t Least, std::int64_t Most>
void to_json(Json& j, const CheckedInteger<Unit, Key, Least, Most>& v) {
  j = v.value();
}

}  // namespace qalix
