#include "core/wire.h"

#include <cstring>
#include <unordered_set>

namespace qalix::wire {
namespace {

// Builds the document from the reader's events. Unlike the library's own
// builder it notices keys given twice, stops at the depth limit, and keeps
// integers to the int64 range.
class Builder {
 public:
  explicit Builder(json& root) : root_(root) {}

  bool null() { return put(json(nullptr)); }
  bool boolean(bool v) { return put(json(v)); }
  bool number_integer(std::int64_t v) { return put(json(v)); }
  bool number_unsigned(std::uint64_t v) {
    if (v > static_cast<std::uint64_t>(INT64_MAX)) return refuse("number out of range");
    return put(json(static_cast<std::int64_t>(v)));
  }
  bool number_float(double v, const std::string& text) {
    // An integer literal too large for 64 bits arrives here as a float.
    if (text.find_first_of(".eE") == std::string::npos) return refuse("number out of range");
    return put(json(v));
  }
  bool string(std::string& v) { return put(json(std::move(v))); }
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
    if (error_.empty()) {
      // The library's message quotes the text read; keep only what kind of
      // fault it was, so a secret in a broken body never reaches a log.
      const char* what = ex.what();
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

 private:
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
};

}  // namespace

json& detail::append_key(json::object_t& obj, std::string_view key) {
  obj.emplace_back(std::string(key), json());
  return obj.back().second;
}

bool parse_json(std::string_view text, json& out, std::string& err) {
  json doc;
  Builder b(doc);
  bool ok = false;
  try {
    ok = json::sax_parse(text.begin(), text.end(), &b, json::input_format_t::json, true);
  } catch (const std::exception&) {
    ok = false;
  }
  if (!ok) {
    err = b.error().empty() ? "invalid JSON" : "invalid JSON: " + b.error();
    return false;
  }
  out = std::move(doc);
  return true;
}

}  // namespace qalix::wire
