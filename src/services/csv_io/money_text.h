// Reading amounts that people typed into spreadsheet cells ("Rs. 1,250.50",
// "PKR 500/-", "-75") and plain scaled decimals.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace qalix::services::csv_io {

// The amount in paisa, or none when the cell holds no acceptable number.
// Tolerates a currency word before the number, grouping by "," / space /
// no-break space, and trailing decoration; refuses a "," inside the currency
// prefix, a letter inside the number and more than two decimals.
std::optional<std::int64_t> parse_money_text(std::string_view text);

// A plain decimal ("-12.5", ".5", "7.") × 10^decimals, or none: no trimming,
// no grouping, no exponent, at most `decimals` fraction digits, within 64 bits.
std::optional<std::int64_t> parse_scaled_decimal(std::string_view text, int decimals);

// Whether `text` is written as parse_scaled_decimal reads it, whatever its
// size: a text of that shape that does not read is a number beyond 64 bits,
// too large rather than no number.
bool is_scaled_decimal_text(std::string_view text, int decimals);

}  // namespace qalix::services::csv_io
