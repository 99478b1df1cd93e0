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
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "core/arith.h"
#include "core/checked_integer.h"
#include "core/error.h"

namespace qalix {

// An amount from `Least` to `Most` inclusive, refused with `Key`. `Least`
// is 0, or −kMaxAmountPaisa where a sign is allowed; a door with a rule of
// its own for a negative amount (its own key) takes the signed form and
// keeps that rule. `Most` is the money limit, except where a door's own
// range is narrower or wider (a note or coin, a year's sales target).
template <MessageKey Key, std::int64_t Least, std::int64_t Most = kMaxAmountPaisa>
using CheckedAmount = CheckedInteger<PaisaUnit, Key, Least, Most>;

// A nullable amount read back from the database (see from_stored).
template <class A>
constexpr std::optional<A> stored_amount(StoredKey key, std::optional<std::int64_t> paisa) {
  if (!paisa) return std::nullopt;
  return A::from_stored(key, *paisa);
}

// A nullable amount as a nullable number.
template <MessageKey Key, std::int64_t Least, std::int64_t Most>
constexpr std::optional<std::int64_t> paisa_of(const std::optional<CheckedAmount<Key, Least, Most>>& a) {
  if (!a) return std::nullopt;
  return a->value();
}

// ---- an amount or a percentage, by its kind ----
//
// A discount, a discount limit or a commission is a kind ("amount",
// "percent", "none", …) and a number whose range depends on the kind: paisa
// for an amount, basis points for a percentage. The two are one value that
// only the kind's rule makes, so no door can take a percentage of 500% or a
// negative limit. A rule names the two keys the pair travels as (its record
// declares it as one member; see core/wire.h KindAndNumber) and the range
// and refusal key of each kind that has one; a kind not listed takes any
// number (its number carries no meaning, as a discount of kind none).
//
//   struct CommissionRule {
//     using Kind = CommissionKind;
//     static constexpr std::string_view kKindKey = "commissionKind", kValueKey = "commissionValue";
//     static constexpr std::array kRanges = {
//         KindRange<Kind>{Kind::percent, 0, kWholeBasisPoints, "errors.commission"}, …};
//   };
//   struct CategoryInput { …; TaggedAmount<CommissionRule> commission; };
//
// A rule may also declare kUnknownKindKey (a text that names no kind is
// refused with that key, not as a wrong argument) and kKindTravelsAsText (the
// kind is a plain string in the TypeScript description).

// 100% in basis points.
inline constexpr std::int64_t kWholeBasisPoints = 10000;

template <class Kind>
struct KindRange {
  Kind kind;
  std::int64_t least;
  std::int64_t most;
  std::string_view key;
};

template <class Rule>
class TaggedAmount : public Rule {
 public:
  using Kind = typename Rule::Kind;

  // The kind whose value is 0 in the enum, and the number nearest 0 in its
  // range.
  constexpr TaggedAmount() = default;
  // A literal; one out of its kind's range does not compile.
  consteval TaggedAmount(Kind kind, std::int64_t value) : kind_(kind), value_(value) {
    if (!allowed(kind, value)) throw "value out of its kind's range";
  }

  static constexpr const KindRange<Kind>* range_of(Kind kind) {
    for (const auto& r : Rule::kRanges)
      if (r.kind == kind) return &r;
    return nullptr;
  }
  static constexpr bool allowed(Kind kind, std::int64_t value) {
    const auto* r = range_of(kind);
    return !r || (value >= r->least && value <= r->most);
  }
  // The key a number out of `kind`'s range is refused with; empty for a
  // kind that takes any number.
  static constexpr std::string_view refusal_key(Kind kind) {
    const auto* r = range_of(kind);
    return r ? r->key : std::string_view();
  }

  // The pair when `value` is in `kind`'s range; none otherwise.
  static constexpr std::optional<TaggedAmount> from(Kind kind, std::int64_t value) {
    if (!allowed(kind, value)) return std::nullopt;
    return TaggedAmount(kind, value, Trusted{});
  }
  // The pair, or the validation error of the kind's key.
  static Result<TaggedAmount> checked(Kind kind, std::int64_t value) {
    if (auto t = from(kind, value)) return *t;
    return AppError::validation(std::string(refusal_key(kind)));
  }
  // A pair read back from this program's own database into a record that is
  // also sent in (see CheckedAmount::from_stored).
  static constexpr TaggedAmount from_stored(StoredKey, Kind kind, std::int64_t value) {
    return TaggedAmount(kind, value, Trusted{});
  }

  constexpr Kind kind() const { return kind_; }
  constexpr std::int64_t value() const { return value_; }

  friend constexpr bool operator==(const TaggedAmount& a, const TaggedAmount& b) {
    return a.kind_ == b.kind_ && a.value_ == b.value_;
  }

 private:
  struct Trusted {};
  constexpr TaggedAmount(Kind kind, std::int64_t value, Trusted) : kind_(kind), value_(value) {}
  static constexpr std::int64_t nearest_zero(Kind kind) {
    const auto* r = range_of(kind);
    return !r ? 0 : r->least > 0 ? r->least : r->most < 0 ? r->most : 0;
  }
  Kind kind_{};
  std::int64_t value_ = nearest_zero(Kind{});
};

// 0 … kMaxAmountPaisa: a price, a cost, a payment, a limit.
template <MessageKey Key>
using Amount = CheckedAmount<Key, 0>;
// −kMaxAmountPaisa … kMaxAmountPaisa: an adjustment either way, or an amount
// whose negative its door refuses with a key of its own.
template <MessageKey Key>
using SignedAmount = CheckedAmount<Key, -kMaxAmountPaisa>;

}  // namespace qalix
