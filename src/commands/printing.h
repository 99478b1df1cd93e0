// The records and enums of `src/commands/printing` that cross the command boundary.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/wire.h"

namespace qalix::commands::printing {

struct Label {
  std::string name;
  std::string name2;
  std::string code;
  // What the barcode encodes: the barcode, else the item code.
  std::string barcodeText;
  std::optional<std::string> barcodeSvg;
  std::int64_t retailPricePaisa = 0;
  std::optional<std::int64_t> discountedPricePaisa;
  std::string rackLocation;
  bool operator==(const Label&) const = default;
};
QX_RECORD(Label, "src/commands/printing", name, name2, code, barcodeText, barcodeSvg, retailPricePaisa, discountedPricePaisa, rackLocation)

}  // namespace qalix::commands::printing
