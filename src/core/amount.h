// An amount of money that a person typed or a file carried: a value only the
// range check can make. Every money field of a command's input and of a file
// that is read is one of these, so a door that skips the check does not
// compile.
//
//   struct JobPart { …; Amount<"errors.jobCard"> pricePaisa; };
//
// The message key is part of the type: the field declares the key its
// refusal answers with. Decoding a number out of range refuses the command
// with that validation key before its handler runs (see core/wire.h
// CheckedNumber); nothing is written.
//
// The value reads freely (`value()` or the implicit conversion), so code that
// computes with it is unchanged; making one from a number that is not a
// literal takes `from` or `checked`, which apply the rule. A literal out of
// range does not compile: `Amount<"errors.price"> p = kMaxAmountPaisa + 1;`
// fails, `{.pricePaisa = 1500}` works.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "core/arith.h"
#include "core/error.h"

namespace qalix {

// A message key as a template argument ("errors.price").
template <std::size_t N>
struct MessageKey {
  char text[N]{};
  consteval MessageKey(const char (&s)[N]) { std::copy_n(s, N, text); }
  constexpr std::string_view view() const { return {text, N - 1}; }
};

// An amount from `Least` to `Most` inclusive, refused with `Key`. `Least`
// is 0, or −kMaxAmountPaisa where a sign is allowed; a door with a rule of
// its own for a negative amount (its own key) takes the signed form and
// keeps that rule. `Most` is the money limit, except where a door's own
// range is narrower or wider (a note or coin, a year's sales target).
template <MessageKey Key, std::int64_t Least, std::int64_t Most = kMaxAmountPaisa>
class CheckedAmount {
 public:
  static constexpr std::int64_t kLeast = Least;
  static constexpr std::int64_t kMost = Most;
  static_assert(kLeast >= -kMost && kLeast <= kMost && kMost > 0);

  static constexpr bool in_range(std::int64_t paisa) { return paisa >= kLeast && paisa <= kMost; }
  static constexpr std::string_view refusal_key() { return Key.view(); }

  // Zero.
  constexpr CheckedAmount() = default;
  // A literal; one out of range does not compile.
  consteval CheckedAmount(std::int64_t paisa) : paisa_(paisa) {
    if (!in_range(paisa)) throw "amount out of range";
  }

  // An amount of another door whose range lies within this one's.
  template <MessageKey OtherKey, std::int64_t OtherLeast, std::int64_t OtherMost>
    requires(OtherLeast >= Least && OtherMost <= Most)
  constexpr CheckedAmount(CheckedAmount<OtherKey, OtherLeast, OtherMost> other) : paisa_(other.value()) {}

  // The amount when `paisa` is in range; none otherwise.
  static constexpr std::optional<CheckedAmount> from(std::int64_t paisa) {
    if (!in_range(paisa)) return std::nullopt;
    return CheckedAmount(paisa, Trusted{});
  }
  // The amount, or the validation error of its key.
  static Result<CheckedAmount> checked(std::int64_t paisa) {
    if (auto a = from(paisa)) return *a;
    return AppError::validation(std::string(refusal_key()));
  }
  // An amount read back from this program's own database into a record that
  // is also sent in (a stored job card, a saved setting, a held bill): the
  // row was checked when it was written. A row from an older version may
  // still lie outside the range; sent back, it is refused like any other.
  static constexpr CheckedAmount from_stored(std::int64_t paisa) { return CheckedAmount(paisa, Trusted{}); }

  constexpr std::int64_t value() const { return paisa_; }
  constexpr operator std::int64_t() const { return paisa_; }

 private:
  struct Trusted {};
  constexpr CheckedAmount(std::int64_t paisa, Trusted) : paisa_(paisa) {}
  std::int64_t paisa_ = 0;
};

// A nullable amount read back from the database (see from_stored).
template <class A>
constexpr std::optional<A> stored_amount(std::optional<std::int64_t> paisa) {
  if (!paisa) return std::nullopt;
  return A::from_stored(*paisa);
}

// A nullable amount as a nullable number.
template <MessageKey Key, std::int64_t Least, std::int64_t Most>
constexpr std::optional<std::int64_t> paisa_of(const std::optional<CheckedAmount<Key, Least, Most>>& a) {
  if (!a) return std::nullopt;
  return a->value();
}

// Written into a JSON value (an audit image) as its number.
template <class Json, MessageKey Key, std::int64_t Least, std::int64_t Most>
void to_json(Json& j, const CheckedAmount<Key, Least, Most>& a) {
  j = a.value();
}

// 0 … kMaxAmountPaisa: a price, a cost, a payment, a limit.
template <MessageKey Key>
using Amount = CheckedAmount<Key, 0>;
// −kMaxAmountPaisa … kMaxAmountPaisa: an adjustment either way, or an amount
// whose negative its door refuses with a key of its own.
template <MessageKey Key>
using SignedAmount = CheckedAmount<Key, -kMaxAmountPaisa>;

}  // namespace qalix
