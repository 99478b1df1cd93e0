// Records and enums that cross the boundary to the front end.
//
// A wire record is a plain struct whose members are named exactly as their
// JSON keys travel (lower camel case), declared once with QX_RECORD; an enum
// of plain values is declared with QX_ENUM, its enumerators named as their
// JSON texts (a trailing underscore is dropped, for C++ keywords). From that
// one declaration come the JSON writer, the JSON reader and the TypeScript
// description of the type (tools/bindgen).
//
//   struct UserPublic { std::int64_t id; std::string name; Role role; };
//   QX_RECORD(UserPublic, "src/db/repo/users", id, name, role)
//
// JSON form: a record is an object with every declared key in declaration
// order (null for an empty std::optional); MayBeAbsent<T> members may be left
// out; an enum is its text; std::vector is an array; std::array<T, N> an
// array of exactly N; std::pair<std::string, std::int64_t> an array of two.
// Types with another form (tagged unions) provide the three customisation
// functions qx_encode, qx_decode and qx_describe found by ADL. A checked
// number (see CheckedNumber) travels as a plain number; one its rule refuses
// is a refusal that carries the rule's message key (refused_key). A kind and
// its number (an amount or a percentage, see KindAndNumber) is one member
// that travels as two keys, named by its type; a text that names a file
// (see NamedText) travels as a plain string, and a counted number
// (core/counted.h) as the plain number it wraps.
#pragma once

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <concepts>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeindex>
#include <typeinfo>
#include <utility>
#include <vector>

#include "core/counted.h"
#include "core/foreach.h"

namespace qalix::wire {

using json = nlohmann::ordered_json;

// A member whose key may be left out of the JSON object.
template <class T>
struct MayBeAbsent {
  std::optional<T> value;
  MayBeAbsent() = default;
  MayBeAbsent(T v) : value(std::move(v)) {}
  bool has_value() const { return value.has_value(); }
  const T& operator*() const { return *value; }
  const T* operator->() const { return &*value; }
  bool operator==(const MayBeAbsent&) const = default;
};

// One page of a list result.
template <class T>
struct Page {
  using value_type = T;
  std::vector<T> rows;
  std::int64_t total = 0;
  bool operator==(const Page&) const = default;
};

// The result of a command that has nothing to return (JSON null).
struct Nothing {
  bool operator==(const Nothing&) const = default;
};

template <class T>
struct is_optional : std::false_type {};
template <class T>
struct is_optional<std::optional<T>> : std::true_type {};
template <class T>
struct is_vector : std::false_type {};
template <class T>
struct is_vector<std::vector<T>> : std::true_type {};
template <class T>
struct is_array : std::false_type {};
template <class T, std::size_t N>
struct is_array<std::array<T, N>> : std::true_type {};
template <class T>
struct is_may_be_absent : std::false_type {};
template <class T>
struct is_may_be_absent<MayBeAbsent<T>> : std::true_type {};
template <class T>
struct is_page : std::false_type {};
template <class T>
struct is_page<Page<T>> : std::true_type {};

template <class T>
concept Record = requires(const T* p) { qx_record_name(p); };
template <class T>
concept Enum = requires(const T* p) { qx_enum_values(p); };
template <class T>
concept Custom = requires(const T* p) { qx_custom_name(p); };
// A 64-bit number that only its rule can make (a money amount): `from` gives
// none for a value the rule refuses, and `refusal_key` is the message key a
// command answers such a value with. It travels as a plain number.
template <class T>
concept CheckedNumber = requires(const T& v, std::int64_t n) {
  { T::from(n) } -> std::same_as<std::optional<T>>;
  { T::refusal_key() } -> std::convertible_to<std::string_view>;
  { v.value() } -> std::same_as<std::int64_t>;
};
// A kind and a number whose rule depends on the kind (an amount or a
// percentage), held as one value that only `T::from(kind, n)` makes. It
// travels as two keys of its record, T::kKindKey then T::kValueKey, and its
// record declares it once (QX_RECORD names the member; the keys are T's).
// A number the kind's rule refuses is a refusal that carries
// `T::refusal_key(kind)`; `T::kRanges` lists the kinds that have a range
// (each with `kind`, `least`, `most` and `key`); any other kind takes any
// number. Where T::kUnknownKindKey is declared, a text that names no kind is
// refused with that key rather than as a wrong argument.
template <class T>
concept KindAndNumber = requires(const T& v, const typename T::Kind& k, std::int64_t n) {
  { T::kKindKey } -> std::convertible_to<std::string_view>;
  { T::kValueKey } -> std::convertible_to<std::string_view>;
  { T::from(k, n) } -> std::same_as<std::optional<T>>;
  { T::refusal_key(k) } -> std::convertible_to<std::string_view>;
  { v.kind() } -> std::convertible_to<typename T::Kind>;
  { v.value() } -> std::same_as<std::int64_t>;
  T::kRanges.size();
};
// A text that names something with a rule of its own (a file a person names
// for reading or for writing): it travels as a plain string, and only the
// rule of what it names can use it. `T::kTextKind` says what it names and
// `T::refusal_key()` how its rule refuses, so a walk of the records tells
// such a field from a plain text.
template <class T>
concept NamedText = requires(std::string s) {
  { T::kTextKind } -> std::convertible_to<std::string_view>;
  { T::refusal_key() } -> std::convertible_to<std::string_view>;
  { T::from_wire(std::move(s)) } -> std::same_as<T>;
};
// A named text the wire reads and never writes: one without `wire_text()`,
// whose text nothing but its rule may have (a file named for reading,
// core/read_path.h: whoever had the text could open the file another way).
// Writing one does not compile, so the wire hands its text to no one.
template <class T>
concept ReadOnlyText = NamedText<T> && !requires(const T& v) {
  { v.wire_text() } -> std::same_as<const std::string&>;
};

// The two keys of a KindAndNumber member, as its record's visit shows them
// (QX_RECORD visits the kind, then the number): `P` is the pair's type, const
// where the record is. Reading the kind keeps it aside; reading the number
// applies the kind's rule and makes the pair.
namespace detail {
template <class P>
struct PairState {
  P& pair;
  typename std::remove_const_t<P>::Kind kind;
};
}  // namespace detail
template <class P>
struct PairKindKey {
  using pair_type = std::remove_const_t<P>;
  detail::PairState<P>& state;
};
template <class P>
struct PairValueKey {
  using pair_type = std::remove_const_t<P>;
  detail::PairState<P>& state;
};
template <class T>
struct is_pair_kind : std::false_type {};
template <class P>
struct is_pair_kind<PairKindKey<P>> : std::true_type {};
template <class T>
struct is_pair_value : std::false_type {};
template <class P>
struct is_pair_value<PairValueKey<P>> : std::true_type {};

// One member of a record handed to a visitor: as itself, or a pair as its
// two keys.
template <class V, class M>
void visit_member(V& visit, std::string_view key, M& member) {
  if constexpr (KindAndNumber<std::remove_const_t<M>>) {
    using P = std::remove_const_t<M>;
    detail::PairState<M> state{member, member.kind()};
    PairKindKey<M> kind{state};
    PairValueKey<M> value{state};
    visit(P::kKindKey, kind);
    visit(P::kValueKey, value);
  } else {
    visit(key, member);
  }
}

constexpr std::string_view enum_text(std::string_view ident) {
  if (!ident.empty() && ident.back() == '_') ident.remove_suffix(1);
  return ident;
}

// ---- an enum and its text ----
// The one place where a QX_ENUM value and its text meet: the JSON codecs
// below, and every column or setting that stores the same text, go through
// these. The texts are the declaration's literals, so a view stays valid for
// the whole run (and is NUL-terminated).

// Every value, in declaration order.
template <Enum T>
constexpr auto enum_values() {
  constexpr auto pairs = qx_enum_values(static_cast<const T*>(nullptr));
  std::array<T, pairs.size()> out{};
  for (std::size_t i = 0; i < pairs.size(); ++i) out[i] = pairs[i].first;
  return out;
}

// The text of `v`; none for a value outside the declaration (a cast of a
// number nobody declared). Each caller decides what such a value reads as.
template <Enum T>
constexpr std::optional<std::string_view> enum_to_text(T v) {
  for (const auto& [val, text] : qx_enum_values(static_cast<const T*>(nullptr)))
    if (val == v) return text;
  return std::nullopt;
}

// The value whose text is exactly `text` (case and all); none for any other
// text. Each caller decides what an unknown text reads as.
template <Enum T>
constexpr std::optional<T> enum_from_text(std::string_view text) {
  for (const auto& [val, t] : qx_enum_values(static_cast<const T*>(nullptr)))
    if (t == text) return val;
  return std::nullopt;
}

// The text of `v` as C text, for callers that hand it on as one (the texts
// are the declaration's literals, so NUL-terminated); `fallback` for a value
// outside the declaration.
template <Enum T>
constexpr const char* enum_c_text(T v, const char* fallback) {
  if (const auto text = enum_to_text(v)) return text->data();
  return fallback;
}

// ---- writing ----

namespace detail {
// Appends `key` (not yet in `obj`) with a null value and returns the value.
json& append_key(json::object_t& obj, std::string_view key);
}  // namespace detail

template <class T>
void encode(json& out, const T& v);

template <class T>
  requires(!ReadOnlyText<T>)
json to_json(const T& v) {
  json j;
  encode(j, v);
  return j;
}

template <class T>
void encode(json& out, const T& v) {
  if constexpr (std::is_same_v<T, bool>) {
    out = v;
  } else if constexpr (std::is_same_v<T, std::int64_t> || std::is_same_v<T, std::int32_t>) {
    out = v;
  } else if constexpr (CountedNumber<T>) {
    out = v.value();
  } else if constexpr (std::is_same_v<T, std::string>) {
    out = v;
  } else if constexpr (std::is_same_v<T, Nothing>) {
    out = nullptr;
  } else if constexpr (is_optional<T>::value) {
    if (v)
      encode(out, *v);
    else
      out = nullptr;
  } else if constexpr (is_vector<T>::value || is_array<T>::value) {
    out = json::array();
    for (const auto& e : v) {
      json item;
      encode(item, e);
      out.push_back(std::move(item));
    }
  } else if constexpr (std::is_same_v<T, std::pair<std::string, std::int64_t>>) {
    out = json::array({v.first, v.second});
  } else if constexpr (is_page<T>::value) {
    out = json::object();
    encode(out["rows"], v.rows);
    out["total"] = v.total;
  } else if constexpr (CheckedNumber<T>) {
    out = v.value();
  } else if constexpr (is_pair_kind<T>::value) {
    encode(out, v.state.pair.kind());
  } else if constexpr (is_pair_value<T>::value) {
    out = v.state.pair.value();
  } else if constexpr (NamedText<T>) {
    static_assert(!ReadOnlyText<T>, "a file named for reading is never written back: its text is its rule's alone");
    out = v.wire_text();
  } else if constexpr (Enum<T>) {
    if (const auto text = enum_to_text(v))
      out = std::string(*text);
    else
      out = nullptr;
  } else if constexpr (Custom<T>) {
    qx_encode(out, v);
  } else if constexpr (Record<T>) {
    out = json::object();
    // Keys are unique by declaration: append in order, without a lookup.
    auto& obj = out.get_ref<json::object_t&>();
    qx_visit(
        [&](std::string_view key, const auto& member) {
          using M = std::decay_t<decltype(member)>;
          if constexpr (is_may_be_absent<M>::value) {
            if (!member.value) return;
            encode(detail::append_key(obj, key), *member.value);
          } else {
            encode(detail::append_key(obj, key), member);
          }
        },
        v);
  } else {
    static_assert(sizeof(T) == 0, "type cannot travel over the command boundary");
  }
}

// ---- reading ----
// Each reader fills `out` and returns true, or sets `err` to why it could
// not: what was found and what was wanted, and where, as the keys that lead
// to the value ("data.partNumbers.kind"; a list adds no position, so a fault
// in the third element reads like one in the first). A refusal never repeats
// a text that was sent, except the unknown text of an enum and an integer
// too large to keep.

template <class T>
bool decode(const json& in, T& out, std::string& err, const std::string& path = "");

// A value that parse_json could read but not keep (an integer beyond 64 bits,
// a number beyond the range of a double, a string with a lone surrogate) is
// left in the document as a fault: whichever reader meets it refuses it, so
// the argument it stands in is named; a key that nobody reads is ignored,
// whatever it holds.
namespace detail {
inline constexpr std::uint8_t kNumberFault = 0x51;
inline constexpr std::uint8_t kTextFault = 0x52;
// The fault's description: "integer `18446744073709551616`" and the like.
json make_fault(std::uint8_t kind, std::string_view description);
inline bool is_fault(const json& j) { return j.is_binary() && j.get_binary().has_subtype(); }
inline std::string fault_description(const json& j) {
  const auto& b = j.get_binary();
  return std::string(b.begin(), b.end());
}
}  // namespace detail

namespace detail {
inline std::string type_name(const json& j) {
  if (is_fault(j)) return fault_description(j);
  switch (j.type()) {
    case json::value_t::null: return "null";
    case json::value_t::boolean: return "a boolean";
    case json::value_t::number_integer:
    case json::value_t::number_unsigned: return "an integer";
    case json::value_t::number_float: return "a number with a fraction";
    case json::value_t::string: return "a string";
    case json::value_t::array: return "an array";
    case json::value_t::object: return "an object";
    case json::value_t::discarded: return "a key given more than once";
    default: return "an unsupported value";
  }
}
inline std::string at(const std::string& path) { return path.empty() ? std::string() : " at " + path; }
inline bool fail(std::string& err, const std::string& path, std::string_view expected, const json& got) {
  err = (is_fault(got) ? "invalid value: " : "invalid type: ") + type_name(got) + ", expected " +
        std::string(expected) + at(path);
  return false;
}
inline std::string join(const std::string& path, std::string_view key) {
  return path.empty() ? std::string(key) : path + "." + std::string(key);
}
// The text of a value a checked number's rule refused: "value refused:
// <message key>" and where. Only refuse_value writes it; refused_key reads it.
inline constexpr std::string_view kRefusedValue = "value refused: ";
inline bool refuse_value(std::string& err, const std::string& path, std::string_view key) {
  err = std::string(kRefusedValue) + std::string(key) + at(path);
  return false;
}

// Reads an enum from its text; an unknown text is refused naming it and the
// texts that would do.
template <class T>
bool decode_enum_text(const std::string& s, T& out, std::string& err, const std::string& path) {
  if (const auto v = enum_from_text<T>(s)) {
    out = *v;
    return true;
  }
  const auto values = qx_enum_values(static_cast<const T*>(nullptr));
  err = "unknown variant `" + s + "`, expected ";
  if (values.size() == 2) {
    err += "`" + std::string(values[0].second) + "` or `" + std::string(values[1].second) + "`";
  } else {
    if (values.size() > 2) err += "one of ";
    bool first = true;
    for (const auto& [val, text] : values) {
      err += (first ? "`" : ", `") + std::string(text) + "`";
      first = false;
    }
  }
  err += at(path);
  return false;
}
}  // namespace detail

namespace detail {
template <class T>
bool decode_record_array(const json& in, T& out, std::string& err, const std::string& path);
}

template <class T>
bool decode(const json& in, T& out, std::string& err, const std::string& path) {
  if constexpr (std::is_same_v<T, bool>) {
    if (!in.is_boolean()) return detail::fail(err, path, "a boolean", in);
    out = in.get<bool>();
    return true;
  } else if constexpr (std::is_same_v<T, std::int64_t> || std::is_same_v<T, std::int32_t>) {
    if (in.is_number_integer()) {
      std::int64_t v = in.get<std::int64_t>();
      if (in.is_number_unsigned() && in.get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX))
        return detail::fail(err, path, "a 64-bit integer", in);
      if (v < std::numeric_limits<T>::min() || v > std::numeric_limits<T>::max()) {
        err = "integer out of range" + (path.empty() ? std::string() : " at " + path);
        return false;
      }
      out = static_cast<T>(v);
      return true;
    }
    return detail::fail(err, path, sizeof(T) == 4 ? "a 32-bit integer" : "a 64-bit integer", in);
  } else if constexpr (CountedNumber<T>) {
    typename T::rep n = 0;
    if (!decode(in, n, err, path)) return false;
    out = T(n);
    return true;
  } else if constexpr (std::is_same_v<T, std::string>) {
    if (!in.is_string()) return detail::fail(err, path, "a string", in);
    out = in.get<std::string>();
    return true;
  } else if constexpr (std::is_same_v<T, Nothing>) {
    if (!in.is_null()) return detail::fail(err, path, "null", in);
    return true;
  } else if constexpr (is_optional<T>::value) {
    if (in.is_null()) {
      out.reset();
      return true;
    }
    typename T::value_type v{};
    if (!decode(in, v, err, path)) return false;
    out = std::move(v);
    return true;
  } else if constexpr (is_vector<T>::value) {
    if (!in.is_array()) return detail::fail(err, path, "an array", in);
    out.clear();
    out.reserve(in.size());
    for (const auto& e : in) {
      typename T::value_type v{};
      if (!decode(e, v, err, path)) return false;
      out.push_back(std::move(v));
    }
    return true;
  } else if constexpr (is_array<T>::value) {
    if (!in.is_array()) return detail::fail(err, path, "an array", in);
    if (in.size() != out.size()) {
      err = "invalid length " + std::to_string(in.size()) + ", expected an array of " + std::to_string(out.size()) +
            (path.empty() ? std::string() : " at " + path);
      return false;
    }
    for (std::size_t i = 0; i < out.size(); ++i)
      if (!decode(in[i], out[i], err, path)) return false;
    return true;
  } else if constexpr (std::is_same_v<T, std::pair<std::string, std::int64_t>>) {
    if (!in.is_array() || in.size() != 2) return detail::fail(err, path, "an array of two", in);
    return decode(in[0], out.first, err, path) && decode(in[1], out.second, err, path);
  } else if constexpr (is_page<T>::value) {
    if (!in.is_object()) return detail::fail(err, path, "an object", in);
    for (const char* k : {"rows", "total"})
      if (!in.contains(k)) {
        err = "missing field `" + std::string(k) + "`" + (path.empty() ? std::string() : " at " + path);
        return false;
      }
    return decode(in.at("rows"), out.rows, err, detail::join(path, "rows")) &&
           decode(in.at("total"), out.total, err, detail::join(path, "total"));
  } else if constexpr (Enum<T>) {
    // An enum is its text, or an object whose single key is the text and
    // whose value is null: {"percent": null} reads as "percent".
    if (in.is_object()) {
      if (in.size() != 1) {
        err = "invalid value: map, expected map with a single key" + detail::at(path);
        return false;
      }
      const auto& unit = in.begin().value();
      if (!unit.is_null()) {
        err = (detail::is_fault(unit) ? "invalid value: " : "invalid type: ") + detail::type_name(unit) +
              ", expected unit variant" + detail::at(path);
        return false;
      }
      return detail::decode_enum_text(in.begin().key(), out, err, path);
    }
    if (!in.is_string()) return detail::fail(err, path, "string or map", in);
    return detail::decode_enum_text(in.get_ref<const std::string&>(), out, err, path);
  } else if constexpr (CheckedNumber<T>) {
    std::int64_t n = 0;
    if (!decode(in, n, err, path)) return false;
    const auto checked = T::from(n);
    if (!checked) return detail::refuse_value(err, path, T::refusal_key());
    out = *checked;
    return true;
  } else if constexpr (is_pair_kind<T>::value) {
    using P = typename T::pair_type;
    typename P::Kind kind{};
    if (decode(in, kind, err, path)) {
      out.state.kind = kind;
      return true;
    }
    if constexpr (requires { P::kUnknownKindKey; }) {
      if (in.is_string()) return detail::refuse_value(err, path, P::kUnknownKindKey);
    }
    return false;
  } else if constexpr (is_pair_value<T>::value) {
    using P = typename T::pair_type;
    std::int64_t n = 0;
    if (!decode(in, n, err, path)) return false;
    auto made = P::from(out.state.kind, n);
    if (!made) return detail::refuse_value(err, path, P::refusal_key(out.state.kind));
    out.state.pair = *made;
    return true;
  } else if constexpr (NamedText<T>) {
    std::string text;
    if (!decode(in, text, err, path)) return false;
    out = T::from_wire(std::move(text));
    return true;
  } else if constexpr (Custom<T>) {
    return qx_decode(in, out, err, path);
  } else if constexpr (Record<T>) {
    if (in.is_array()) return detail::decode_record_array(in, out, err, path);
    if (!in.is_object())
      return detail::fail(err, path, "struct " + std::string(qx_record_name(static_cast<const T*>(nullptr))), in);
    bool ok = true;
    const auto& obj = in.get_ref<const json::object_t&>();
    std::size_t hint = 0;  // senders mostly keep declaration order: look there first
    qx_visit(
        [&](std::string_view key, auto& member) {
          if (!ok) return;
          using M = std::decay_t<decltype(member)>;
          auto it = obj.end();
          if (hint < obj.size() && (obj.begin() + static_cast<std::ptrdiff_t>(hint))->first == key) {
            it = obj.begin() + static_cast<std::ptrdiff_t>(hint);
          } else {
            it = std::find_if(obj.begin(), obj.end(), [&](const auto& kv) { return kv.first == key; });
          }
          if (it != obj.end()) hint = static_cast<std::size_t>(it - obj.begin()) + 1;
          if (it != obj.end() && it->second.is_discarded()) {
            err = "duplicate field `" + std::string(key) + "`" + (path.empty() ? std::string() : " at " + path);
            ok = false;
            return;
          }
          if constexpr (is_may_be_absent<M>::value) {
            if (it == obj.end() || it->second.is_null()) {
              member.value.reset();
              return;
            }
            typename decltype(member.value)::value_type v{};
            ok = decode(it->second, v, err, detail::join(path, key));
            if (ok) member.value = std::move(v);
          } else {
            if (it == obj.end()) {
              if constexpr (is_optional<M>::value) {  // a nullable key left out reads as null
                member.reset();
                return;
              }
              err = "missing field `" + std::string(key) + "`" + (path.empty() ? std::string() : " at " + path);
              ok = false;
              return;
            }
            ok = decode(it->second, member, err, detail::join(path, key));
          }
        },
        out);
    return ok;
  } else {
    static_assert(sizeof(T) == 0, "type cannot travel over the command boundary");
  }
}

namespace detail {
// A record may also arrive as an array of its values in declaration order;
// trailing keys that may be absent may be left off.
template <class T>
bool decode_record_array(const json& in, T& out, std::string& err, const std::string& path) {
  std::size_t fields = 0, required = 0;
  qx_visit(
      [&](std::string_view, auto& member) {
        ++fields;
        if constexpr (!is_may_be_absent<std::decay_t<decltype(member)>>::value) required = fields;
      },
      out);
  if (in.size() < required || in.size() > fields) {
    err = "invalid length " + std::to_string(in.size()) + ", expected struct " +
          std::string(qx_record_name(static_cast<const T*>(nullptr))) + " with " + std::to_string(fields) +
          " elements" + (path.empty() ? std::string() : " at " + path);
    return false;
  }
  std::size_t i = 0;
  bool ok = true;
  qx_visit(
      [&](std::string_view key, auto& member) {
        if (!ok) return;
        using M = std::decay_t<decltype(member)>;
        const std::size_t at = i++;
        if constexpr (is_may_be_absent<M>::value) {
          member.value.reset();
          if (at >= in.size() || in[at].is_null()) return;
          typename decltype(member.value)::value_type v{};
          ok = decode(in[at], v, err, join(path, key));
          if (ok) member.value = std::move(v);
        } else {
          ok = decode(in[at], member, err, join(path, key));
        }
      },
      out);
  return ok;
}
}  // namespace detail

// The message key of a reader's refusal made by a checked number's rule (the
// command answers it as that validation error); none for any other refusal.
inline std::optional<std::string> refused_key(const std::string& err) {
  if (!err.starts_with(detail::kRefusedValue)) return std::nullopt;
  const auto rest = std::string_view(err).substr(detail::kRefusedValue.size());
  return std::string(rest.substr(0, rest.find(' ')));
}

// Where a checked number sits in a value of type T: the keys that lead to it
// as a JSON pointer ("/lines/*/pricePaisa", "*" for every element of a list),
// its rule's message key and the range it keeps. `fill` says how to reach it
// from a value whose lists are empty or whose records are null: for each
// list or nullable record on the way (its pointer, "*" as above), a value
// that holds one empty element or record. `set` gives what must hold for
// the range to apply: the kind of an amount-or-percentage (see
// KindAndNumber), whose number is listed once for each range its kinds
// have.
struct CheckedField {
  std::string pointer;
  std::string_view key;
  std::int64_t least = 0;
  std::int64_t most = 0;
  std::vector<std::pair<std::string, json>> fill;
  std::vector<std::pair<std::string, json>> set = {};
};
template <class T>
void list_checked_fields(std::vector<CheckedField>& out, const std::string& pointer,
                         std::vector<std::pair<std::string, json>> fill = {});

template <class T>
void list_checked_fields(std::vector<CheckedField>& out, const std::string& pointer,
                         std::vector<std::pair<std::string, json>> fill) {
  if constexpr (CheckedNumber<T>) {
    out.push_back({pointer, T::refusal_key(), T::kLeast, T::kMost, std::move(fill)});
  } else if constexpr (is_optional<T>::value) {
    using V = typename T::value_type;
    if constexpr (Record<V>) fill.emplace_back(pointer, to_json(V{}));
    list_checked_fields<V>(out, pointer, std::move(fill));
  } else if constexpr (is_vector<T>::value) {
    using V = typename T::value_type;
    fill.emplace_back(pointer, json::array({to_json(V{})}));
    list_checked_fields<V>(out, pointer + "/*", std::move(fill));
  } else if constexpr (is_array<T>::value) {
    list_checked_fields<typename T::value_type>(out, pointer + "/*", std::move(fill));
  } else if constexpr (Record<T>) {
    T probe{};
    qx_visit(
        [&](std::string_view key, const auto& member) {
          using M = std::decay_t<decltype(member)>;
          const std::string at = pointer + "/" + std::string(key);
          if constexpr (is_may_be_absent<M>::value) {
            using V = typename decltype(member.value)::value_type;
            auto inner = fill;
            if constexpr (Record<V>) inner.emplace_back(at, to_json(V{}));
            list_checked_fields<V>(out, at, std::move(inner));
          } else if constexpr (is_pair_value<M>::value) {
            using P = typename M::pair_type;
            // One kind for each range (kinds that share one are alike here).
            const std::string kind_at = pointer + "/" + std::string(P::kKindKey);
            for (std::size_t i = 0; i < P::kRanges.size(); ++i) {
              const auto& r = P::kRanges[i];
              bool seen = false;
              for (std::size_t j = 0; j < i; ++j)
                seen = seen || (P::kRanges[j].least == r.least && P::kRanges[j].most == r.most &&
                                P::kRanges[j].key == r.key);
              if (!seen) out.push_back({at, r.key, r.least, r.most, fill, {{kind_at, to_json(r.kind)}}});
            }
          } else if constexpr (!is_pair_kind<M>::value) {
            list_checked_fields<M>(out, at, fill);
          }
        },
        probe);
  }
}

// Every field of a value of type T as its records declare it, lists and
// nullable values looked through: where it sits (a JSON pointer as
// CheckedField's), its key (a list's element goes by the list's key), and
// what it holds. A type with a reader of its own (a tagged union) is one
// field that holds `other`: what it carries inside is not seen.
struct FieldShape {
  enum class Holds { integer, checked_number, counted, text, named_text, boolean, kind, other };
  std::string pointer;
  std::string key;
  Holds holds = Holds::other;
  // The refusal key of a checked number (the first kind's, for a pair) or a
  // named text.
  std::string_view refusal;
  // What a named text names (its kTextKind), or what a counted number
  // counts (its kind's kName).
  std::string_view names = {};
};
template <class T>
void list_fields(std::vector<FieldShape>& out, const std::string& pointer, std::string_view key);

template <class T>
void list_fields(std::vector<FieldShape>& out, const std::string& pointer, std::string_view key) {
  using H = FieldShape::Holds;
  auto add = [&](H holds, std::string_view refusal = {}, std::string_view names = {}) {
    out.push_back({pointer, std::string(key), holds, refusal, names});
  };
  if constexpr (std::is_same_v<T, bool>) {
    add(H::boolean);
  } else if constexpr (std::is_same_v<T, std::int64_t> || std::is_same_v<T, std::int32_t>) {
    add(H::integer);
  } else if constexpr (CountedNumber<T>) {
    add(H::counted, {}, T::count_kind::kName);
  } else if constexpr (std::is_same_v<T, std::string>) {
    add(H::text);
  } else if constexpr (is_optional<T>::value) {
    list_fields<typename T::value_type>(out, pointer, key);
  } else if constexpr (is_may_be_absent<T>::value) {
    list_fields<typename decltype(T::value)::value_type>(out, pointer, key);
  } else if constexpr (is_vector<T>::value || is_array<T>::value || is_page<T>::value) {
    list_fields<typename T::value_type>(out, pointer + (is_page<T>::value ? "/rows/*" : "/*"), key);
  } else if constexpr (std::is_same_v<T, std::pair<std::string, std::int64_t>>) {
    list_fields<std::string>(out, pointer + "/0", key);
    list_fields<std::int64_t>(out, pointer + "/1", key);
  } else if constexpr (CheckedNumber<T>) {
    add(H::checked_number, T::refusal_key());
  } else if constexpr (is_pair_kind<T>::value) {
    add(H::kind);
  } else if constexpr (is_pair_value<T>::value) {
    add(H::checked_number, T::pair_type::kRanges.empty() ? std::string_view() : T::pair_type::kRanges[0].key);
  } else if constexpr (NamedText<T>) {
    add(H::named_text, T::refusal_key(), T::kTextKind);
  } else if constexpr (Enum<T>) {
    add(H::kind);
  } else if constexpr (Record<T>) {
    T probe{};
    qx_visit(
        [&](std::string_view k, const auto& member) {
          list_fields<std::decay_t<decltype(member)>>(out, pointer + "/" + std::string(k), k);
        },
        probe);
  } else {
    add(H::other);
  }
}

// Reads JSON text as the command layer accepts it: one value, nested at most
// kMaxDepth deep, texts in valid UTF-8. A key given twice in one object is
// kept as a discarded value, which the readers above refuse ("duplicate
// field") wherever the key is one they read; keys they do not read are
// ignored either way. A well-formed value that cannot be kept (an integer
// beyond int64, a number beyond a double, a string with a lone surrogate) is
// kept as a fault (see make_fault) in the same way. On failure, text that is
// not JSON, `err` names the fault and its byte offset, never the text itself.
inline constexpr int kMaxDepth = 64;
bool parse_json(std::string_view text, json& out, std::string& err);

// ---- TypeScript description ----

// Collects the named types reached from command signatures, each once, in the
// order they are first met (depth first, as the registry enters them).
class TypeCollection {
 public:
  // Returns the TypeScript expression for T, entering named types on the way.
  template <class T>
  std::string describe();

  struct Named {
    std::string name;
    std::string module;
    std::string definition;  // "export type X = …;"
  };
  const std::vector<Named>& types() const { return types_; }

  // For custom types: enter a complete definition under `name` once.
  bool begin(const std::string& name) { return seen_.insert(name).second; }
  void add(Named n) { types_.push_back(std::move(n)); }

  // Names that two different C++ types claimed: the second would silently
  // read as the first on the TypeScript side, so a test keeps this empty.
  const std::vector<std::string>& conflicts() const { return conflicts_; }

 private:
  template <class T>
  void note_owner(const std::string& name) {
    auto [it, fresh] = owners_.emplace(name, std::type_index(typeid(T)));
    if (!fresh && it->second != std::type_index(typeid(T))) conflicts_.push_back(name);
  }

  std::set<std::string> seen_;
  std::vector<Named> types_;
  std::map<std::string, std::type_index> owners_;
  std::vector<std::string> conflicts_;
};

template <class T>
std::string TypeCollection::describe() {
  if constexpr (std::is_same_v<T, bool>) {
    return "boolean";
  } else if constexpr (std::is_same_v<T, std::int64_t> || std::is_same_v<T, std::int32_t> || CountedNumber<T>) {
    return "number";
  } else if constexpr (std::is_same_v<T, std::string>) {
    return "string";
  } else if constexpr (std::is_same_v<T, Nothing>) {
    return "null";
  } else if constexpr (is_optional<T>::value) {
    return describe<typename T::value_type>() + " | null";
  } else if constexpr (is_vector<T>::value) {
    auto inner = describe<typename T::value_type>();
    return inner.find(' ') == std::string::npos ? inner + "[]" : "(" + inner + ")[]";
  } else if constexpr (is_array<T>::value) {
    auto inner = describe<typename T::value_type>();
    std::string s = "[";
    for (std::size_t i = 0; i < std::tuple_size_v<T>; ++i) s += (i ? ", " : "") + inner;
    return s + "]";
  } else if constexpr (std::is_same_v<T, std::pair<std::string, std::int64_t>>) {
    return "[string, number]";
  } else if constexpr (is_page<T>::value) {
    if (begin("Page"))
      add({"Page", "src/commands/common",
           "/** a page of a list */\nexport type Page<T> = { rows: T[]; total: number };"});
    return "Page<" + describe<typename T::value_type>() + ">";
  } else if constexpr (CheckedNumber<T>) {
    return "number";
  } else if constexpr (is_pair_kind<T>::value) {
    using P = typename T::pair_type;
    if constexpr (requires { P::kKindTravelsAsText; }) return "string";
    else return describe<typename P::Kind>();
  } else if constexpr (is_pair_value<T>::value) {
    return "number";
  } else if constexpr (NamedText<T>) {
    return "string";
  } else if constexpr (Enum<T>) {
    std::string name(qx_enum_name(static_cast<const T*>(nullptr)));
    note_owner<T>(name);
    if (begin(name)) {
      std::string def = "export type " + name + " =";
      bool first = true;
      for (const auto& [val, text] : qx_enum_values(static_cast<const T*>(nullptr))) {
        def += (first ? " \"" : " | \"") + std::string(text) + "\"";
        first = false;
      }
      add({name, std::string(qx_enum_module(static_cast<const T*>(nullptr))), def + ";"});
    }
    return name;
  } else if constexpr (Custom<T>) {
    std::string name(qx_custom_name(static_cast<const T*>(nullptr)));
    note_owner<T>(name);
    qx_describe(*this, static_cast<const T*>(nullptr));
    return name;
  } else if constexpr (Record<T>) {
    std::string name(qx_record_name(static_cast<const T*>(nullptr)));
    note_owner<T>(name);
    if (!begin(name)) return name;
    std::string body;
    T probe{};
    qx_visit(
        [&](std::string_view key, const auto& member) {
          using M = std::decay_t<decltype(member)>;
          if constexpr (is_may_be_absent<M>::value) {
            body += "  " + std::string(key) + "?: " + describe<typename decltype(member.value)::value_type>() + ";\n";
          } else {
            body += "  " + std::string(key) + ": " + describe<M>() + ";\n";
          }
        },
        probe);
    add({name, std::string(qx_record_module(static_cast<const T*>(nullptr))),
         "export type " + name + " = {\n" + body + "};"});
    return name;
  } else {
    static_assert(sizeof(T) == 0, "type cannot travel over the command boundary");
  }
}

}  // namespace qalix::wire

// Declares a wire record. Use in the namespace of the struct, after it.
#define QX_RECORD(Type, Module, ...)                                                          \
  [[maybe_unused]] inline constexpr std::string_view qx_record_name(const Type*) { return #Type; } \
  [[maybe_unused]] inline constexpr std::string_view qx_record_module(const Type*) { return Module; } \
  template <class V, class R>                                                                 \
    requires std::is_same_v<std::remove_const_t<R>, Type>                                     \
  void qx_visit(V&& qx_v, R& qx_r) {                                                          \
    QX_FOR_EACH(QX_RECORD_FIELD_, __VA_ARGS__)                                                \
  }
#define QX_RECORD_FIELD_(f) ::qalix::wire::visit_member(qx_v, #f, qx_r.f);

// Declares a wire enum of plain values. Use in the namespace of the enum.
#define QX_ENUM(Type, Module, ...)                                                            \
  [[maybe_unused]] inline constexpr std::string_view qx_enum_name(const Type*) { return #Type; }   \
  [[maybe_unused]] inline constexpr std::string_view qx_enum_module(const Type*) { return Module; } \
  [[maybe_unused]] inline constexpr auto qx_enum_values(const Type*) {                              \
    using qx_E = Type;                                                                        \
    return std::array{QX_FOR_EACH(QX_ENUM_VALUE_, __VA_ARGS__)};                              \
  }
#define QX_ENUM_VALUE_(v) std::pair<qx_E, std::string_view>{qx_E::v, ::qalix::wire::enum_text(#v)},
