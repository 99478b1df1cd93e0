// The branch-transfer file reader on arbitrary bytes: a file is taken whole
// or refused with one of its two messages.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "services/transfer_file.h"

using namespace qalix;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  auto file = services::transfer_file::parse_transfer_text(bytes);
  if (!file.ok()) {
    const auto& key = file.error().detail();
    if (key != "errors.transferFile" && key != "errors.transferChecksum") std::abort();
    return 0;
  }
  // A file taken writes back to text that reads back to the same file.
  auto again = services::transfer_file::parse_transfer_text(services::transfer_file::render_transfer_file(*file));
  if (!again.ok() || !(*again == *file)) std::abort();
  return 0;
}
