// The maintenance commands of the settings screen: the about figures and the
// integrity check. Both only read.
#pragma once

#include "commands/admin.h"
#include "core/error.h"
#include "core/state.h"

namespace qalix::commands::admin {

// The program's version, data folder, schema version, database size and how
// much the shop holds (live invoices with their first and last business
// date, customers, products), read under one hold of the database lock. Any
// signed-in user.
Result<AboutInfo> about(AppState& state);

// SQLite's full integrity check (its first message) and a re-check of the
// audit log's hash chain. A damaged database or a broken chain is reported
// in the result, not as a failure. Admins only.
Result<IntegrityReport> check_integrity(AppState& state);

}  // namespace qalix::commands::admin
