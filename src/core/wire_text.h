// Writing a command's answer as JSON text.
#pragma once

#include <charconv>
#include <string>
#include <string_view>

#include "core/wire.h"

namespace qalix::wire {

// ---- writing text ----
// The JSON text of a value: the same bytes as to_json(v).dump() (compact,
// invalid UTF-8 replaced), written straight into a string without building
// the document first. A page of a hundred product rows is answered many
// times a second, and the document would cost more than the rows.

namespace detail {
// `s` as a JSON string.
void write_string(std::string& out, std::string_view s);
// `j` dumped compactly, invalid UTF-8 replaced.
void write_dumped(std::string& out, const json& j);
}  // namespace detail

template <class T>
void write_json(std::string& out, const T& v) {
  if constexpr (std::is_same_v<T, bool>) {
    out += v ? "true" : "false";
  } else if constexpr (std::is_same_v<T, std::int64_t> || std::is_same_v<T, std::int32_t>) {
    char buf[24];
    const auto end = std::to_chars(buf, buf + sizeof buf, v).ptr;
    out.append(buf, end);
  } else if constexpr (CountedNumber<T>) {
    write_json(out, v.value());
  } else if constexpr (std::is_same_v<T, std::string>) {
    detail::write_string(out, v);
  } else if constexpr (std::is_same_v<T, Nothing>) {
    out += "null";
  } else if constexpr (is_optional<T>::value) {
    if (v)
      write_json(out, *v);
    else
      out += "null";
  } else if constexpr (is_vector<T>::value || is_array<T>::value) {
    out.push_back('[');
    bool first = true;
    for (const auto& e : v) {
      if (!first) out.push_back(',');
      first = false;
      write_json(out, e);
    }
    out.push_back(']');
  } else if constexpr (std::is_same_v<T, std::pair<std::string, std::int64_t>>) {
    out.push_back('[');
    write_json(out, v.first);
    out.push_back(',');
    write_json(out, v.second);
    out.push_back(']');
  } else if constexpr (is_page<T>::value) {
    out += "{\"rows\":";
    write_json(out, v.rows);
    out += ",\"total\":";
    write_json(out, v.total);
    out.push_back('}');
  } else if constexpr (CheckedNumber<T>) {
    write_json(out, v.value());
  } else if constexpr (is_pair_kind<T>::value) {
    write_json(out, v.state.pair.kind());
  } else if constexpr (is_pair_value<T>::value) {
    write_json(out, v.state.pair.value());
  } else if constexpr (NamedText<T>) {
    static_assert(!ReadOnlyText<T>, "a file named for reading is never written back: its text is its rule's alone");
    detail::write_string(out, v.wire_text());
  } else if constexpr (Enum<T>) {
    if (const auto text = enum_to_text(v))
      detail::write_string(out, *text);
    else
      out += "null";
  } else if constexpr (Custom<T>) {
    json j;
    qx_encode(j, v);
    detail::write_dumped(out, j);
  } else if constexpr (Record<T>) {
    out.push_back('{');
    bool first = true;
    qx_visit(
        [&](std::string_view key, const auto& member) {
          using M = std::decay_t<decltype(member)>;
          if constexpr (is_may_be_absent<M>::value) {
            if (!member.value) return;
          }
          if (!first) out.push_back(',');
          first = false;
          detail::write_string(out, key);
          out.push_back(':');
          if constexpr (is_may_be_absent<M>::value)
            write_json(out, *member.value);
          else
            write_json(out, member);
        },
        v);
    out.push_back('}');
  } else {
    static_assert(sizeof(T) == 0, "type cannot travel over the command boundary");
  }
}

template <class T>
  requires(!ReadOnlyText<T>)
std::string to_json_text(const T& v) {
  std::string out;
  write_json(out, v);
  return out;
}

}  // namespace qalix::wire
