// The small text readers on arbitrary text: money typed or imported
// ("Rs 1,234.50"), plain decimals scaled to paisa and milli-units (the
// quantity form), and the stored cash denominations list. The first byte
// picks the reader.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/csv.h"
#include "db/repo/settings_regional.h"
#include "services/csv_io/money_text.h"

using namespace qalix;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  switch (data[0] % 4) {
    case 0: {
      (void)services::csv_io::parse_money_text(text);
      break;
    }
    case 1:
    case 2: {
      // Paisa (two decimals) and quantities (three): a value read writes
      // back as the same number.
      const int decimals = data[0] % 4 == 1 ? 2 : 3;
      auto v = services::csv_io::parse_scaled_decimal(text, decimals);
      if (v) {
        const std::string plain = decimals == 2 ? format_money_plain(*v) : format_qty_plain(*v);
        if (services::csv_io::parse_scaled_decimal(plain, decimals) != v) std::abort();
      }
      break;
    }
    default: {
      const auto list = db::settings::parse_denominations(text);
      // What was read is stored again as text that reads the same.
      if (db::settings::parse_denominations(db::settings::denominations_json(list)) != list) std::abort();
      break;
    }
  }
  return 0;
}
