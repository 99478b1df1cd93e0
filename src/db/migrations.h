// Schema versioning. The schema is built by the ordered migration scripts in
// schema/migrations (compiled into the program); "PRAGMA user_version" holds
// the number of scripts a database has run.
#pragma once

#include <string_view>
#include <vector>

#include "core/error.h"
#include "db/connection.h"

namespace qalix::db {

inline constexpr int kSchemaVersion = 9;

// The script texts, version 1 first.
const std::vector<std::string_view>& schema_migrations();

// Brings the database to kSchemaVersion in one transaction, or fails with a
// Migration error leaving the file as it was. A newer database is refused.
// The default form then adds the speed objects (below). `scripts` replaces
// the built-in list and adds nothing else (tests).
Status migrate_schema(Connection& conn);
Status migrate_schema(Connection& conn, const std::vector<std::string_view>& scripts);

// Speed objects: indexes and derived tables kept by triggers, which change
// no stored record and so leave the version (and with it every backup's
// compatibility) alone. Each script of schema/speed runs once, in its own
// transaction, when its marker object is missing; a database that has them
// all is not written to.
struct SpeedScript {
  std::string_view marker;  // the object whose presence means the script has run
  std::string_view text;
};
const std::vector<SpeedScript>& speed_scripts();
Status add_speed_objects(Connection& conn);

}  // namespace qalix::db
