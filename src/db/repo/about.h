// The figures of the about page and SQLite's own integrity check.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/error.h"
#include "db/connection.h"

namespace qalix::db::about {

struct AboutFigures {
  std::int64_t invoices = 0;             // live invoices
  std::optional<std::string> first_date;  // earliest business date of a live invoice
  std::optional<std::string> last_date;   // latest business date of a live invoice
  std::int64_t db_size_bytes = 0;         // page count x page size
  std::int64_t schema_version = 0;        // PRAGMA user_version
  std::int64_t customers = 0;             // live customers
  std::int64_t products = 0;              // live products
};

// Reads the figures, each statement once, in the order invoices, size,
// schema version, customers, products. The caller holds the database lock
// for the whole call so that the figures agree with each other.
Result<AboutFigures> read_about_figures(Connection& conn);

// The first row of the full "PRAGMA integrity_check": "ok" for a sound
// database, else the first problem SQLite reports. The caller holds the
// database lock.
Result<std::string> first_integrity_message(Connection& conn);

}  // namespace qalix::db::about
