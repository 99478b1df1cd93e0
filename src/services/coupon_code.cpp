/*
 * Joins a code's words and upper-cases the result, so "save 10" and "SAVE10" share one key.
 */
#include "services/coupon_code.h"

#include "core/text.h"
#include "services/unicode_text.h"

namespace qalix::services::coupon_code {

std::string make_coupon_code_key(std::string_view code) {
  std::string kept;
  for (std::string_view word : text::split_words(code)) kept.append(word);
  return services::unicode_text::to_upper(kept);
}

}  // namespace qalix::services::coupon_code
