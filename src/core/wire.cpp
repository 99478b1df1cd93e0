#include "core/wire.h"
#include "core/wire_text.h"

#include <cstring>
#include <map>
#include <unordered_set>

namespace qalix::wire {
namespace {

struct Fault {
  std::uint8_t kind = 0;
  std::string description;
};

// A well-formed value the library's reader stops at (it is a scalar, but
// cannot be kept): the byte just past the point where reading stopped, and
// what it was.
struct Stop {
  std::size_t position = 0;
  Fault fault;
};

// Builds the document from the reader's events. Unlike the library's own
// builder it notices keys given twice, stops at the depth limit, and keeps
// integers to the int64 range: a larger one becomes a fault in its place.
// Scalars are counted as they come, so that a value the reader stopped at
// can be named on the next pass (`faults`: scalar number -> fault).
class Builder {
 public:
  Builder(json& root, const std::map<std::size_t, Fault>& faults) : root_(root), faults_(faults) {}

  bool null() { return scalar(json(nullptr)); }
  bool boolean(bool v) { return scalar(json(v)); }
  bool number_integer(std::int64_t v) { return scalar(json(v)); }
  bool number_unsigned(std::uint64_t v) {
    if (v > static_cast<std::uint64_t>(INT64_MAX))
      return scalar(detail::make_fault(detail::kNumberFault, "integer `" + std::to_string(v) + "`"));
    return scalar(json(static_cast<std::int64_t>(v)));
  }
  bool number_float(double v, const std::string& text) {
    // An integer literal too large for 64 bits arrives here as a float.
    if (text.find_first_of(".eE") == std::string::npos)
      return scalar(detail::make_fault(detail::kNumberFault, "integer `" + text + "`"));
    return scalar(json(v));
  }
  bool string(std::string& v) { return scalar(json(std::move(v))); }
  bool binary(json::binary_t&) { return refuse("unexpected binary value"); }

  bool start_object(std::size_t) {
    if (!open(json::object())) return false;
    keys_.emplace_back();
    dups_.emplace_back();
    return true;
  }
  bool key(std::string& k) {
    if (!keys_.back().insert(k).second) dups_.back().push_back(k);
    slot_ = &(*stack_.back())[k];
    return true;
  }
  bool end_object() {
    // The value of a repeated key becomes a discarded value: a reader that
    // wants the key refuses it; a reader that ignores the key never sees it.
    for (const auto& k : dups_.back()) (*stack_.back())[k] = json(json::value_t::discarded);
    keys_.pop_back();
    dups_.pop_back();
    stack_.pop_back();
    return true;
  }
  bool start_array(std::size_t) { return open(json::array()); }
  bool end_array() {
    stack_.pop_back();
    return true;
  }
  bool parse_error(std::size_t position, const std::string&, const json::exception& ex) {
    const char* what = ex.what();
    if (error_.empty() && !stop_) {
      // Well-formed, but not a value to keep: a lone surrogate, or a number
      // beyond a double. The caller puts a fault in its place and reads again.
      // Only the library's own words count, not the text it quotes after them.
      std::string_view words(what);
      words = words.substr(0, words.find("; last read"));
      if (words.find("invalid string: surrogate U+") != std::string_view::npos)
        stop_ = Stop{position, {detail::kTextFault, "a string with a lone surrogate"}};
      else if (words.starts_with("[json.exception.out_of_range.406] number overflow"))
        stop_ = Stop{position, {detail::kNumberFault, "a number out of range"}};
    }
    if (error_.empty()) {
      // The library's message quotes the text read; keep only what kind of
      // fault it was, so a secret in a broken body never reaches a log.
      const char* kind = "syntax error";
      if (std::strstr(what, "UTF-8") || std::strstr(what, "surrogate") || std::strstr(what, "control character"))
        kind = "invalid text (bad UTF-8, surrogate or control character)";
      else if (std::strstr(what, "number overflow"))
        kind = "number out of range";
      else if (std::strstr(what, "end of input"))
        kind = "unexpected end of input";
      error_ = std::string(kind) + " at byte " + std::to_string(position);
    }
    return false;
  }

  const std::string& error() const { return error_; }
  const std::optional<Stop>& stop() const { return stop_; }
  // The number of scalars read so far: the stopped value's number.
  std::size_t scalars() const { return scalars_; }

 private:
  bool scalar(json v) {
    auto f = faults_.find(scalars_++);
    if (f != faults_.end()) v = detail::make_fault(f->second.kind, f->second.description);
    return put(std::move(v));
  }
  bool refuse(const char* why) {
    if (error_.empty()) error_ = why;
    return false;
  }
  json* place(json v) {
    if (stack_.empty()) {
      root_ = std::move(v);
      return &root_;
    }
    json& top = *stack_.back();
    if (top.is_array()) {
      top.push_back(std::move(v));
      return &top.back();
    }
    *slot_ = std::move(v);
    return slot_;
  }
  bool put(json v) {
    place(std::move(v));
    return true;
  }
  bool open(json v) {
    if (static_cast<int>(stack_.size()) >= kMaxDepth)
      return refuse("nesting too deep");
    stack_.push_back(place(std::move(v)));
    return true;
  }

  json& root_;
  // The open containers, innermost last. A parent gains no element while a
  // child is open, so these pointers stay valid.
  std::vector<json*> stack_;
  std::vector<std::unordered_set<std::string>> keys_;
  std::vector<std::vector<std::string>> dups_;
  json* slot_ = nullptr;
  std::string error_;
  const std::map<std::size_t, Fault>& faults_;
  std::size_t scalars_ = 0;
  std::optional<Stop> stop_;
};

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
bool is_structural(char c) { return c == '{' || c == '}' || c == '[' || c == ']' || c == ',' || c == ':'; }

// The scalar token of `text` (a string with its quotes, a number or a word)
// that reading stopped in: the one that begins before `position` and ends at
// or after it, as [begin, end). None when that token is an object's key, or
// there is none.
std::optional<std::pair<std::size_t, std::size_t>> value_token_at(std::string_view text, std::size_t position) {
  std::size_t i = 0;
  const std::size_t n = text.size();
  while (i < n) {
    const char c = text[i];
    if (is_space(c) || is_structural(c)) {
      ++i;
      continue;
    }
    const std::size_t begin = i;
    if (c == '"') {
      ++i;
      while (i < n && text[i] != '"') i += text[i] == '\\' ? 2 : 1;
      i = std::min(i + 1, n);
    } else {
      while (i < n && !is_space(text[i]) && !is_structural(text[i]) && text[i] != '"') ++i;
    }
    if (begin < position && position <= i) {
      std::size_t next = i;
      while (next < n && is_space(text[next])) ++next;
      if (next < n && text[next] == ':') return std::nullopt;
      return std::pair{begin, i};
    }
    if (begin >= position) break;
  }
  return std::nullopt;
}

// At most this many unkeepable values are put in place in one text; past
// that the whole text is refused.
constexpr std::size_t kMaxFaults = 32;

}  // namespace

json detail::make_fault(std::uint8_t kind, std::string_view description) {
  return json::binary(json::binary_t::container_type(description.begin(), description.end()), kind);
}

void detail::write_string(std::string& out, std::string_view s) {
  // Printable ASCII without a quote or a backslash is written as it stands;
  // anything else is escaped (and bad UTF-8 replaced) by the library.
  for (const char c : s) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u >= 0x80 || c == '"' || c == '\\') {
      write_dumped(out, json(std::string(s)));
      return;
    }
  }
  out.push_back('"');
  out.append(s);
  out.push_back('"');
}

void detail::write_dumped(std::string& out, const json& j) {
  out += j.dump(-1, ' ', false, json::error_handler_t::replace);
}

json& detail::append_key(json::object_t& obj, std::string_view key) {
  obj.emplace_back(std::string(key), json());
  return obj.back().second;
}

bool parse_json(std::string_view text, json& out, std::string& err) {
  std::map<std::size_t, Fault> faults;
  std::string patched;  // the text with each stopped value replaced by null
  std::string_view current = text;
  for (;;) {
    json doc;
    Builder b(doc, faults);
    bool ok = false;
    try {
      ok = json::sax_parse(current.begin(), current.end(), &b, json::input_format_t::json, true);
    } catch (const std::exception&) {
      ok = false;
    }
    if (ok) {
      out = std::move(doc);
      return true;
    }
    if (b.stop() && faults.size() < kMaxFaults) {
      if (auto token = value_token_at(current, b.stop()->position)) {
        faults.emplace(b.scalars(), b.stop()->fault);
        patched = std::string(current.substr(0, token->first)) + "null" + std::string(current.substr(token->second));
        current = patched;
        continue;
      }
    }
    err = b.error().empty() ? "invalid JSON" : "invalid JSON: " + b.error();
    return false;
  }
}

}  // namespace qalix::wire
