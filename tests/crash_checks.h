// The checks the crash tests run on a shop's data directory after every
// restart: the file is sound, every document is whole and numbered once,
// stock levels equal the movement log, batches and serial numbers are where
// the documents put them, stored balances equal the statements, closed days
// keep the whole summary they were closed with, shifts and tips agree with
// their entries, every backup under its final name is a sound database and
// the audit chain verifies.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <utility>

#include "db/connection.h"

namespace qalix::test::crash {

// What the checks carry from one restart to the next.
struct Seen {
  // Closed days: their close time and their stored close row with the
  // summary the entries give.
  std::map<std::string, std::pair<std::string, std::string>> closed_days;
  // Backup files verified, by name and size, and how many.
  std::set<std::string> verified_backups;
  std::int64_t backups_verified = 0;
  // Closed shifts whose expected cash was found equal to their entries.
  std::set<std::int64_t> shifts_recomputed;
};

// Checks the books of the saving shop (tests/shop) open on `c`, whose data
// directory is `data`, as above. Failures are reported through GoogleTest.
void check_books(db::Connection& c, const std::filesystem::path& data, Seen& seen);

}  // namespace qalix::test::crash
