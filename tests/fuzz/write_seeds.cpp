// Writes the generated seeds of the fuzz targets into <dir>/<target>/:
// each command's argument object of empty values, a branch-transfer file
// with its checksum, and an empty database of the current schema.
// Usage: write_seeds <dir>
#include <sqlite3.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "commands/registry/command.h"
#include "db/connection.h"
#include "db/migrations.h"
#include "services/transfer_file.h"

using namespace qalix;
namespace fs = std::filesystem;

namespace {

bool write_file(const fs::path& p, const std::string& bytes) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  const fs::path dir = argv[1];
  for (const char* t : {"fuzz_command_args", "fuzz_transfer_file", "fuzz_backup_file"})
    fs::create_directories(dir / t);

  const auto& list = commands::registry::command_list();
  for (std::size_t i = 0; i < list.size(); ++i) {
    std::string bytes;
    bytes += static_cast<char>(i & 0xff);
    bytes += static_cast<char>((i >> 8) & 0xff);
    bytes += list[i].sample_args(list[i]).dump();
    if (!write_file(dir / "fuzz_command_args" / (std::string(list[i].name) + ".seed"), bytes)) return 3;
  }

  services::transfer_file::TransferFile f;
  f.format = std::string(services::transfer_file::kFormatTag);
  f.fileId = "01JTRANSFERSEED000000000000";
  f.fromShop = "Main";
  f.toBranch = "Second";
  f.transferNo = "TR-1";
  f.businessDate = "2026-12-13";
  services::transfer_file::FileLine a{"C1", "123", "Filter", 2000, 1500, "", std::nullopt, std::nullopt, {}};
  services::transfer_file::FileLine b{"C2", "", "Phone", 1000, 90000, "B7", "2026-01-01", "2027-01-01", {"SN1"}};
  f.lines = {a, b};
  f.checksum = services::transfer_file::transfer_file_checksum(f);
  if (!write_file(dir / "fuzz_transfer_file" / "two_lines.seed", services::transfer_file::render_transfer_file(f)))
    return 3;

  // The whole schema in small pages, as a backup file holds it.
  const fs::path db = dir / "fuzz_backup_file" / "schema.db";
  fs::remove(db);
  {
    auto conn = db::Connection::open(db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    if (!conn.ok() || !conn->exec("PRAGMA page_size = 512").ok()) return 4;
    auto migrated = db::migrate_schema(*conn);
    if (!migrated.ok()) {
      std::fprintf(stderr, "%s\n", migrated.error().text().c_str());
      return 4;
    }
    if (!conn->exec("PRAGMA journal_mode = DELETE; VACUUM").ok()) return 4;
  }
  return 0;
}
