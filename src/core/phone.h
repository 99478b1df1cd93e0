// Phone numbers and identity-card numbers as staff type them, reduced to one
// stored display form and one search key, so that the same person is found
// again however the number was typed. The Pakistani rules (mobiles rewritten
// to 03XXXXXXXXX, CNIC dashes) apply only when the caller says the shop is in
// Pakistan (db::settings::is_pk_shop).
#pragma once

#include <string>
#include <string_view>

#include "core/error.h"

namespace qalix::phone {

struct NormalizedPhone {
  std::string phone;  // display form, stored in the phone columns
  std::string key;    // ASCII digits only, stored in phone_key
  bool operator==(const NormalizedPhone&) const = default;
};

// The ASCII digits 0-9 of the text, in order.
std::string keep_digits(std::string_view text);

// The display form and key of a phone. With the PK flag, the four ways of
// typing a mobile (03…, 3…, 923…, 00923…) all give 03 + nine digits;
// anything else keeps its words joined by single blanks, with all its digits
// as key. Never fails.
NormalizedPhone normalize_phone(std::string_view text, bool pk);

// limit_text 40 ("errors.tooLong"), then the display form.
Result<std::string> clean_phone_field(std::string_view text, bool pk);

// With the PK flag and exactly 13 digits: 12345-1234567-1; otherwise the
// text trimmed and otherwise unchanged.
std::string normalize_cnic(std::string_view text, bool pk);

}  // namespace qalix::phone
