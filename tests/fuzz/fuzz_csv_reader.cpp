// The CSV import reader on arbitrary bytes: it answers rows or a refusal,
// never a crash. Of the rows it reads: lines rise, column names are
// normalised, and the cells written out again as an export writes text
// (guarded, then the CSV writer) read back as the same cells. The reader
// takes only a file named for reading, so each input is written to one.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "core/csv.h"
#include "services/csv_io/file.h"

using namespace qalix;
namespace csv_io = qalix::services::csv_io;

namespace {

Result<std::vector<csv_io::ImportRow>> read_import_text(std::string_view text) {
  static const std::string path = [] {
    std::string d = (std::filesystem::temp_directory_path() / "qalix-fuzz-XXXXXX").string();
    if (!mkdtemp(d.data())) std::abort();
    return d + "/in.csv";
  }();
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
  }
  auto source = ReadSource::file(path, csv_io::kImportSource);
  if (!source.ok()) return std::move(source).error();
  return csv_io::read_import_file(*source);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto rows = read_import_text(text);
  if (!rows) return 0;
  std::int64_t last_line = 1;
  std::vector<std::string> values;
  for (const auto& row : *rows) {
    if (row.line <= last_line) std::abort();
    last_line = row.line;
    for (const auto& [column, cell] : row.cells) {
      if (csv_io::normalize_header(column) != column) std::abort();
      values.push_back(cell);
    }
  }
  // Two columns: "name" and "note", filled in order with the cells read;
  // a record of two blank cells is not a record, so it is left out.
  std::vector<std::vector<std::string>> out;
  for (std::size_t i = 0; i + 1 < values.size(); i += 2)
    if (!values[i].empty() || !values[i + 1].empty()) out.push_back({values[i], values[i + 1]});
  std::vector<std::vector<std::string>> guarded;
  for (const auto& r : out) guarded.push_back({guard_csv_cell(r[0]), guard_csv_cell(r[1])});
  auto csv = build_csv({"name", "note"}, guarded);
  if (!csv) std::abort();
  auto back = read_import_text(*csv);
  if (!back || back->size() != out.size()) std::abort();
  for (std::size_t i = 0; i < out.size(); ++i) {
    if (csv_io::cell_text((*back)[i], "name") != out[i][0]) std::abort();
    if (csv_io::cell_text((*back)[i], "note") != out[i][1]) std::abort();
  }
  return 0;
}
