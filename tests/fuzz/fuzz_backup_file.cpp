// The restore preview on damaged database files: any bytes offered as a
// backup are refused with one of the backup messages or previewed, without
// a crash; the engine's own checks stand between the file and the program.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "core/log.h"
#include "db/connection.h"
#include "db/migrations.h"
#include "db/schema_shape.h"
#include "services/backup.h"

using namespace qalix;

namespace {

std::string candidate_path() {
  static const std::string path = [] {
    std::string dir = (std::filesystem::temp_directory_path() / "qalix-fuzz-XXXXXX").string();
    if (!mkdtemp(dir.data())) std::abort();
    return dir + "/candidate.db";
  }();
  return path;
}

}  // namespace

// The preview compares a file with the schema its version should have, which
// the program builds once per version (on an in-memory database) the first
// time a file of that version comes. That is the process's set-up, not work
// an input causes: it is built here, before the first input, so that the
// per-input time limit weighs each input's own work alone. On a loaded
// machine under the sanitizers the first input otherwise ran past it.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  for (int version = 1; version <= db::kSchemaVersion; ++version)
    if (!db::reference_shape(version)) std::abort();
  // The objects kept beside the versioned schema are built on the first
  // comparison; an empty database makes one.
  auto empty = db::Connection::open(":memory:", SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
  if (!empty || !db::schema_differences(*empty, db::kSchemaVersion)) std::abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string path = candidate_path();
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  auto source = ReadSource::file(path, services::backup::kBackupSource);
  if (!source.ok()) std::abort();
  auto preview = services::backup::inspect_backup(*source, std::filesystem::path(path).parent_path() / "data");
  if (!preview.ok()) {
    const auto& e = preview.error();
    // A damaged file is a refusal the person can read, or a database error
    // the engine raised while reading it.
    if (e.kind() != ErrorKind::Validation && e.kind() != ErrorKind::Database) std::abort();
    if (e.kind() == ErrorKind::Validation && !e.detail().starts_with("errors.backup")) std::abort();
  }
  return 0;
}
