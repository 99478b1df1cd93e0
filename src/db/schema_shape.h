// The shape of a database's schema (its tables, columns, indexes, triggers
// and views) and the comparison of a file from outside with the shape this
// program's own scripts give a database of the same version.
//
// A file offered for restore becomes the shop's database: an object the
// scripts never made (a trigger on the audit log, a view, a table) would run
// on the shop's later writes, and a table of other columns would lock the
// shop out. So a restore takes only a file whose versioned objects are
// exactly those of its version. The speed objects (schema/speed) may be
// present or absent, and are dropped before a restored file goes live
// (opening it makes them again), so nothing can hide under their names; so
// are the statistics tables "sqlite_stat1" to "sqlite_stat4".
#pragma once

#include <map>
#include <string>
#include <vector>

#include "core/error.h"
#include "db/connection.h"

namespace qalix::db {

// One row of sqlite_master: its SQL with every run of white space outside
// quotes made one space (empty for an index SQLite made for a constraint).
struct SchemaObject {
  std::string type;
  std::string name;
  std::string table;
  std::string sql;
  bool operator==(const SchemaObject&) const = default;
};

struct SchemaShape {
  std::map<std::string, SchemaObject> objects;  // by name
  // Each ordinary table's columns as "PRAGMA table_xinfo" lists them, one
  // text per column.
  std::map<std::string, std::vector<std::string>> columns;
};

// `sql` with runs of white space outside quotes made one space, trimmed.
std::string normalise_schema_sql(std::string_view sql);

// The shape of `conn`'s main database. Database error when it cannot be read.
Result<SchemaShape> read_schema_shape(Connection& conn);

// The shape the first `version` migration scripts give a new database
// (1 to kSchemaVersion), built once per version on an in-memory database.
Result<SchemaShape> reference_shape(int version);

// What keeps `conn`'s schema from being the one of `version`, in words (for
// the log); empty when it is that schema: every versioned object exactly,
// speed objects by name, kind and table, nothing else. A schema that cannot
// be read is a difference; the error is only that of building the
// reference.
Result<std::vector<std::string>> schema_differences(Connection& conn, int version);

// Drops every speed object and statistics table of `conn` in one
// transaction; opening the database makes the speed objects again. The
// connection is the caller's own, on a file not yet in use.
Status drop_rebuilt_objects(Connection& conn);

}  // namespace qalix::db
