// The branch-transfer file reader on arbitrary bytes: a file is taken whole
// or refused with one of its two messages. The reader takes only a file
// named for reading, so each input is written to one.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "services/transfer_file.h"

using namespace qalix;

namespace {

std::string scratch_dir() {
  static const std::string dir = [] {
    std::string d = (std::filesystem::temp_directory_path() / "qalix-fuzz-XXXXXX").string();
    if (!mkdtemp(d.data())) std::abort();
    return d;
  }();
  return dir;
}

Result<services::transfer_file::TransferFile> read_bytes(std::string_view bytes, const char* name) {
  const std::string path = scratch_dir() + "/" + name;
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  auto source = ReadSource::file(path, services::transfer_file::kTransferSource);
  if (!source.ok()) return std::move(source).error();
  return services::transfer_file::read_transfer_file(*source);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  auto file = read_bytes(bytes, "in.json");
  if (!file.ok()) {
    const auto& key = file.error().detail();
    if (key != "errors.transferFile" && key != "errors.transferChecksum") std::abort();
    return 0;
  }
  // A file taken writes back to text that reads back to the same file.
  auto again = read_bytes(services::transfer_file::render_transfer_file(*file), "again.json");
  if (!again.ok() || !(*again == *file)) std::abort();
  return 0;
}
