// Code 128 barcodes in code set B, drawn as SVG for product labels.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qalix::services::barcode {

// The symbol values of `text` in code set B: 104 (start B), each character's
// code minus 32, the check value (104 + sum of position x value, the first
// character at position 1, modulo 103) and 106 (stop). None when `text` is
// empty or holds any byte outside the printable ASCII range 32..126.
std::optional<std::vector<int>> code128b_values(std::string_view text);

// The module widths of one symbol value (0..106): six (bar, space, ...) for
// 0..105, seven for the stop 106. Empty for a value outside 0..106.
std::vector<int> code128_pattern(int value);

// The barcode of `text` as the text of one `svg` element: a quiet zone of 10
// modules on each side, a view box of W x 40 modules (W = 11 x n + 55 for n
// characters), one `rect` per bar inside a black `g`, no whitespace between
// elements. None when code128b_values gives none.
std::optional<std::string> code128_svg(std::string_view text);

}  // namespace qalix::services::barcode
