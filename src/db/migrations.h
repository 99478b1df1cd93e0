// Schema versioning. The schema is built by the ordered migration scripts in
// schema/migrations (compiled into the program); "PRAGMA user_version" holds
// the number of scripts a database has run.
#pragma once

#include <string_view>
#include <vector>

#include "core/error.h"
#include "db/connection.h"

namespace qalix::db {

inline constexpr int kSchemaVersion = 10;

// The script texts, version 1 first.
const std::vector<std::string_view>& schema_migrations();

// Brings the database to kSchemaVersion in one transaction, or fails with a
// Migration error leaving the file as it was. A newer database is refused.
// `scripts` replaces the built-in list (tests).
Status migrate_schema(Connection& conn);
Status migrate_schema(Connection& conn, const std::vector<std::string_view>& scripts);

}  // namespace qalix::db
