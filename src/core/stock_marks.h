// The marks goods carry into stock: a serial number and a batch number.
// Every door that brings goods in (a purchase order and its receiving, a
// direct stock-in, a stock adjustment, a branch-transfer file) hands the
// stock writers these values rather than texts, and only the checks below
// make them, so no door can store a mark the rule refuses.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "core/error.h"

namespace qalix {

inline constexpr std::size_t kMaxSerialChars = 40;
inline constexpr std::size_t kMaxBatchNoChars = 40;

// One serial number of one unit.
class Serial {
 public:
  // The serial typed as `text`, trimmed of white space: it holds a letter or
  // a digit (its search key is not empty), has at most 40 characters and no
  // control character at all (text::has_control: a serial is one line, so a
  // tab, a line break or U+0085 inside it is refused too; otherwise "SN\n1"
  // and "SN1" would share one search key). Otherwise Validation
  // "errors.serialInvalid".
  static Result<Serial> check(std::string_view text);

  // The trimmed text, letters and inner characters as typed.
  const std::string& text() const { return text_; }
  // Its search key (make_search_key): ASCII letters and digits, upper case.
  const std::string& key() const { return key_; }

 private:
  Serial(std::string text, std::string key) : text_(std::move(text)), key_(std::move(key)) {}
  std::string text_;
  std::string key_;
};

// The batch number goods come under; empty when they come from no batch.
class BatchNo {
 public:
  // `text` through limit_text (core/validate) with 40 characters: trimmed of
  // white space, and, being one line, without any control character
  // (text::has_control: no tab, line break or U+0085 inside it either);
  // otherwise Validation "errors.tooLong".
  static Result<BatchNo> check(std::string_view text);
  // No batch: the empty number.
  BatchNo() = default;

  const std::string& text() const { return text_; }
  bool empty() const { return text_.empty(); }
  bool operator==(const BatchNo&) const = default;

 private:
  explicit BatchNo(std::string text) : text_(std::move(text)) {}
  std::string text_;
};

}  // namespace qalix
