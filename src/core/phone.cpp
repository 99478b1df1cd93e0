/*
 * Rewrites typed phone and identity-card numbers by extracting their digits and rebuilding the
 * text when digit count and prefix fit a Pakistani pattern, otherwise keeping the typed words.
 */
#include "core/phone.h"

#include "core/text.h"
#include "core/validate.h"

namespace qalix::phone {

std::string keep_digits(std::string_view text) {
  std::string out;
  for (char c : text)
    if (c >= '0' && c <= '9') out.push_back(c);
  return out;
}

NormalizedPhone normalize_phone(std::string_view text, bool pk) {
  const std::string_view t = text::trim(text);
  const std::string d = keep_digits(t);
  if (pk) {
    std::string c;
    // 00923001234567, 923001234567 and 3001234567 all become 03001234567 here. The 0092 branch
    // checks no length; the test after the chain does.
    if (d.size() >= 4 && d.compare(0, 4, "0092") == 0)
      c = "0" + d.substr(4);
    else if (d.size() == 12 && d.compare(0, 2, "92") == 0 && d[2] == '3')
      c = "0" + d.substr(2);
    else if (d.size() == 10 && d[0] == '3')
      c = "0" + d;
    else
      c = d;
    // A landline typed 0092 42 1234567 fails this test, so its key keeps the 0092 rather than the
    // rebuilt 0.
    if (c.size() == 11 && c.compare(0, 2, "03") == 0) return {c, c};
  }
  std::string phone;
  for (auto w : text::split_words(t)) {
    if (!phone.empty()) phone.push_back(' ');
    phone.append(w);
  }
  return {phone, d};
}

Result<std::string> clean_phone_field(std::string_view text, bool pk) {
  auto t = QX_TRY(limit_text(text, 40));
  return normalize_phone(t, pk).phone;
}

std::string normalize_cnic(std::string_view text, bool pk) {
  const std::string d = keep_digits(text);
  if (pk && d.size() == 13) return d.substr(0, 5) + "-" + d.substr(5, 7) + "-" + d.substr(12);
  return std::string(text::trim(text));
}

}  // namespace qalix::phone
