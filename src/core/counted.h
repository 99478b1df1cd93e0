// A whole number that a command or a file carries and that is neither money
// nor stock: an id, a number of days, a year, basis points, loyalty points,
// the paging of a list. Its kind is part of its type, so every integer of
// every record a command or a file is read into says what it counts: a
// money amount is a checked amount (core/amount.h), a quantity a checked
// quantity (core/quantity.h), and anything else one of these. A walk of the
// records (wire::list_fields) tells the three apart by type, and a plain
// `std::int64_t` field fails the test that walks them.
//
//   struct VehicleData { Counted<counts::Id> customerId; std::optional<Counted<counts::Km>> intervalKm; };
//
// It travels as a plain number, takes any 64-bit integer (the commands keep
// their own rules for what an id or a number of days may be) and reads and
// is made freely. Two kinds do not mix: a number of days is no id.
#pragma once

#include <cstdint>
#include <string_view>
#include <type_traits>

namespace qalix {

// What a counted number counts; `kName` is how a walk of the records names
// it.
namespace counts {
// The id of a stored row (a customer, a product, a staff member, …).
struct Id {
  static constexpr std::string_view kName = "id";
};
// A span or an age in days.
struct Days {
  static constexpr std::string_view kName = "days";
};
struct Minutes {
  static constexpr std::string_view kName = "minutes";
};
struct Months {
  static constexpr std::string_view kName = "months";
};
// A calendar year (a model year, a target's year, a tyre's DOT year).
struct Year {
  static constexpr std::string_view kName = "year";
};
// A week of a year (a tyre's DOT week).
struct Week {
  static constexpr std::string_view kName = "week";
};
// A distance in kilometres (an odometer, a service interval).
struct Km {
  static constexpr std::string_view kName = "km";
};
// A rate in basis points (a tax rate, a commission).
struct BasisPoints {
  static constexpr std::string_view kName = "basis points";
};
// A share in percent of a whole (the page's font scale).
struct Percent {
  static constexpr std::string_view kName = "percent";
};
// Loyalty points.
struct Points {
  static constexpr std::string_view kName = "points";
};
// A number of digits or decimal places.
struct Digits {
  static constexpr std::string_view kName = "digits";
};
// The size or start of a page of a list.
struct Paging {
  static constexpr std::string_view kName = "paging";
};
// A tyre's size figure: its width in millimetres, its profile (height as a
// share of the width) or its rim in inches.
struct TyreSize {
  static constexpr std::string_view kName = "tyre size";
};
// How many times or things (labels to print, washes, a coupon's uses, dock
// stations).
struct HowMany {
  static constexpr std::string_view kName = "how many";
};
// The number of a place in a row (a bay, a dock station, a list position).
struct Position {
  static constexpr std::string_view kName = "position";
};
}  // namespace counts

// `Rep` is the width the number is kept in (a year is an int32); a number
// beyond it is refused on the way in, as a plain integer of that width is.
template <class Kind, class Rep = std::int64_t>
class Counted {
 public:
  using count_kind = Kind;
  using rep = Rep;
  constexpr Counted() = default;
  constexpr Counted(Rep n) : n_(n) {}
  constexpr operator Rep() const { return n_; }
  constexpr Rep value() const { return n_; }

 private:
  Rep n_ = 0;
};

template <class T>
concept CountedNumber = requires {
  typename T::count_kind;
  typename T::rep;
} && std::is_same_v<T, Counted<typename T::count_kind, typename T::rep>>;

// The number as JSON wherever nlohmann's own conversion is asked for one
// (an audit entry's fields).
template <class J, class Kind, class Rep>
void to_json(J& j, const Counted<Kind, Rep>& n) {
  j = n.value();
}

}  // namespace qalix
