// Vehicle registration plates: one dashed display form (LEA-1234) and a key
// of its letters and digits (LEA1234), the same in every country.
#pragma once

#include <string>
#include <string_view>

namespace qalix::plate {

struct NormalizedPlate {
  std::string reg_no;  // stored in vehicles.reg_no
  std::string key;     // stored in vehicles.vehicle_key
  bool operator==(const NormalizedPlate&) const = default;
};

// ASCII letters upper-cased and digits kept; blank, "-", ".", "/" and "_"
// separate pieces; everything else is dropped. A single piece of letters
// followed by digits is split in two. Never fails.
NormalizedPlate normalize_plate(std::string_view text);

}  // namespace qalix::plate
