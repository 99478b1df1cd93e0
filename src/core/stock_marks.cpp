/*
 * Raw text becomes a serial or batch value only after its checks pass, and the value keeps the
 * trimmed text.
 */
#include "core/stock_marks.h"

#include "core/search.h"
#include "core/text.h"
#include "core/validate.h"

namespace qalix {

Result<Serial> Serial::check(std::string_view text) {
  const std::string_view t = text::trim(text);
  // The key is built first because its emptiness is a test: "--" has no letter or digit and is
  // refused.
  std::string key = make_search_key(t);
  if (key.empty() || text::char_count(t) > kMaxSerialChars || text::has_control(t))
    return AppError::validation("errors.serialInvalid");
  return Serial(std::string(t), std::move(key));
}

Result<BatchNo> BatchNo::check(std::string_view text) {
  std::string t = QX_TRY(limit_text(text, kMaxBatchNoChars));
  if (text::has_control(t)) return AppError::validation("errors.tooLong");
  return BatchNo(std::move(t));
}

}  // namespace qalix
