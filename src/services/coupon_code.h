// The one form in which coupon codes are compared, when a coupon is saved and
// when a code typed on a bill is looked up.
#pragma once

#include <string>
#include <string_view>

namespace qalix::services::coupon_code {

// Every Unicode white-space character removed (anywhere in the text), then
// the full Unicode upper-case mapping ("ß" becomes "SS").
std::string make_coupon_code_key(std::string_view code);

}  // namespace qalix::services::coupon_code
