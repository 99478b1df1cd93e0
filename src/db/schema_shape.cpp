/*
 * Reads a database's schema into maps that can be compared, and holds them against references made
 * by running the program's own scripts on in-memory databases. The references live in one
 * process-wide cache behind a mutex; each is built when first asked for and then kept.
 * schema_differences sorts the objects it finds into versioned, speed and unknown ones, then looks
 * for what is missing. drop_rebuilt_objects picks its objects from the same speed set, so the
 * comparison and the removal agree on what can be made again.
 */
#include "db/schema_shape.h"

#include <mutex>
#include <optional>

#include "core/text.h"
#include "db/migrations.h"
#include "db/repo/maintenance.h"

namespace qalix::db {
namespace {

bool is_statistics_table(const std::string& name) { return name.starts_with("sqlite_stat"); }

// Works on SQL as sqlite_master holds it: SQLite stores these leading keywords in upper case
// however they were typed.
bool is_virtual_table(const SchemaObject& o) { return o.type == "table" && o.sql.starts_with("CREATE VIRTUAL TABLE"); }

// A name cannot be bound as a parameter in a DROP, so it is quoted, with inner quotes doubled: a"b
// becomes "a""b".
std::string quoted_name(const std::string& name) {
  std::string out = "\"";
  for (char c : name) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

Result<std::vector<std::string>> read_columns(Connection& conn, const std::string& table) {
  auto st = QX_TRY(conn.prepare(
      "SELECT cid, name, type, \"notnull\", dflt_value, pk, hidden FROM pragma_table_xinfo(?1, 'main')"));
  st.bind(1, table);
  std::vector<std::string> out;
  while (QX_TRY(st.step())) {
    // Each value is read on its own line: a failed read returns from inside
    // an expression that holds temporaries, which clang then leaves undestroyed.
    const auto cid = QX_TRY(st.int_at(0));
    const auto name = QX_TRY(st.text_at(1));
    const auto type = QX_TRY(st.text_at(2));
    const auto not_null = QX_TRY(st.int_at(3));
    const auto dflt = QX_TRY(st.opt_text_at(4));
    const auto pk = QX_TRY(st.int_at(5));
    const auto hidden = QX_TRY(st.int_at(6));
    // The "=" tells a default written as NULL ("=NULL") from no default at all ("NULL"). An
    // integer primary key in first place may read "0|id|INTEGER|0|NULL|1|0".
    out.push_back(std::to_string(cid) + "|" + name + "|" + type + "|" + std::to_string(not_null) + "|" +
                  (dflt ? "=" + *dflt : std::string("NULL")) + "|" + std::to_string(pk) + "|" + std::to_string(hidden));
  }
  return out;
}

// Built once each: the versioned shapes, and the objects the speed scripts
// add to a database of the current version.
struct References {
  // Guards both caches below. It is not recursive, so code that holds it must call
  // reference_locked and not reference_shape.
  std::mutex mu;
  std::map<int, SchemaShape> versions;
  std::optional<std::map<std::string, SchemaObject>> speed;
};
References& references() {
  static References r;
  return r;
}

// `version` must not exceed the number of scripts, since the iterator arithmetic below does not
// check it. The database disappears with its connection.
Result<Connection> scratch_database(int version) {
  auto conn = QX_TRY(Connection::open(":memory:", SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX));
  QX_CHECK(maintenance::apply_connection_settings(conn));
  const auto& all = schema_migrations();
  const std::vector<std::string_view> first(all.begin(), all.begin() + version);
  QX_CHECK(migrate_schema(conn, first));
  return conn;
}

// Under references().mu.
Result<SchemaShape> reference_locked(int version) {
  auto& refs = references();
  if (auto it = refs.versions.find(version); it != refs.versions.end()) return it->second;
  auto conn = QX_TRY(scratch_database(version));
  auto shape = QX_TRY(read_schema_shape(conn));
  // A failed build returns before this line, so nothing half made is cached and the next call
  // tries again. Callers get copies, which they can use after the lock is released.
  refs.versions.emplace(version, shape);
  return shape;
}

Result<std::map<std::string, SchemaObject>> speed_objects() {
  auto& refs = references();
  std::lock_guard l(refs.mu);
  if (refs.speed) return *refs.speed;
  const SchemaShape versioned = QX_TRY(reference_locked(kSchemaVersion));
  auto conn = QX_TRY(scratch_database(kSchemaVersion));
  QX_CHECK(add_speed_objects(conn));
  const SchemaShape full = QX_TRY(read_schema_shape(conn));
  std::map<std::string, SchemaObject> speed;
  // The speed set is whatever the speed scripts added by name, including tables that a virtual
  // table creates for itself, so no list has to be kept by hand.
  for (const auto& [name, o] : full.objects)
    if (!versioned.objects.contains(name)) speed.emplace(name, o);
  refs.speed = speed;
  return speed;
}

}  // namespace

// Outside quotes, runs of white space shrink to one space; inside them each character is kept: "a
// TEXT  DEFAULT 'x  y'" becomes "a TEXT DEFAULT 'x  y'". A doubled quote closes and reopens at
// once, so it passes unchanged.
std::string normalise_schema_sql(std::string_view sql) {
  std::string out;
  char quote = 0;
  bool space = false;
  for (char c : sql) {
    if (quote) {
      out += c;
      if (c == quote) quote = 0;
      continue;
    }
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v') {
      space = true;
      continue;
    }
    // The space is written only when another character follows, which trims both ends.
    if (space && !out.empty()) out += ' ';
    space = false;
    out += c;
    if (c == '\'' || c == '"' || c == '`') quote = c;
    if (c == '[') quote = ']';
  }
  return out;
}

Result<SchemaShape> read_schema_shape(Connection& conn) {
  SchemaShape shape;
  {
    auto st = QX_TRY(conn.prepare("SELECT type, name, tbl_name, sql FROM sqlite_master"));
    while (QX_TRY(st.step())) {
      // One read a line, as in read_columns.
      SchemaObject o;
      o.type = QX_TRY(st.text_at(0));
      o.name = QX_TRY(st.text_at(1));
      o.table = QX_TRY(st.text_at(2));
      o.sql = normalise_schema_sql(QX_TRY(st.opt_text_at(3)).value_or(""));
      // Two rows of one name: no database SQLite made.
      if (!shape.objects.emplace(o.name, o).second) return AppError::database("schema object listed twice: " + o.name);
    }
  }
  // Virtual tables are left out: their columns are declared by their module, which would have to
  // be started on this file to tell them.
  for (const auto& [name, o] : shape.objects)
    if (o.type == "table" && !is_virtual_table(o)) shape.columns[name] = QX_TRY(read_columns(conn, name));
  return shape;
}

Result<SchemaShape> reference_shape(int version) {
  if (version < 1 || version > kSchemaVersion)
    return AppError::internal("no schema of version " + std::to_string(version));
  auto& refs = references();
  std::lock_guard l(refs.mu);
  return reference_locked(version);
}

Result<std::vector<std::string>> schema_differences(Connection& conn, int version) {
  const SchemaShape want = QX_TRY(reference_shape(version));
  const auto speed = QX_TRY(speed_objects());
  std::vector<std::string> out;
  // Not passed on with QX_TRY, because a file whose schema cannot be read is an answer about that
  // file and not a failure of the comparison.
  auto read = read_schema_shape(conn);
  if (!read) {
    out.push_back("the schema cannot be read: " + read.error().text());
    return out;
  }
  const SchemaShape& have = *read;
  for (const auto& [name, o] : have.objects) {
    // Only a table is passed over here; a view or trigger with such a name goes on to the checks
    // below.
    if (is_statistics_table(name) && o.type == "table") continue;
    if (auto w = want.objects.find(name); w != want.objects.end()) {
      if (!(w->second == o)) out.push_back(o.type + " " + name + " differs");
      continue;
    }
    // A speed object is dropped before the file goes live, whatever it
    // holds; it must still be of its kind and on its table, so that the
    // drop takes it (a virtual table only of the module that made it).
    if (auto s = speed.find(name); s != speed.end()) {
      const SchemaObject& ref = s->second;
      bool same = ref.type == o.type && ref.table == o.table && is_virtual_table(ref) == is_virtual_table(o);
      // Lower case, because the module name may be typed in any case. The normalised text must
      // have the bracket directly after the name: "USING fts5 (" counts as a difference.
      if (same && is_virtual_table(ref)) same = text::ascii_lower(o.sql).find(" using fts5(") != std::string::npos;
      if (!same) out.push_back(o.type + " " + name + " is not the speed object of that name");
      continue;
    }
    out.push_back("unknown " + o.type + " " + name);
  }
  for (const auto& [name, o] : want.objects)
    if (!have.objects.contains(name)) out.push_back(o.type + " " + name + " is missing");
  for (const auto& [table, cols] : want.columns) {
    auto h = have.columns.find(table);
    // A table without an entry in have.columns was already reported above, as missing or as
    // differing, so it is not reported twice.
    if (h != have.columns.end() && h->second != cols) out.push_back("the columns of " + table + " differ");
  }
  return out;
}

Status drop_rebuilt_objects(Connection& conn) {
  // Fetched before BEGIN, so a failure here leaves no transaction open.
  const auto speed = QX_TRY(speed_objects());
  auto rebuilt = [&](const std::string& name) { return is_statistics_table(name) || speed.contains(name); };
  QX_CHECK(conn.exec("BEGIN IMMEDIATE"));
  auto work = [&]() -> Status {
    // Triggers first, then virtual tables (which take their own tables with
    // them), then what is left; an index SQLite made for a constraint goes
    // with its table.
    for (int pass = 0; pass < 3; ++pass) {
      // Read again for each pass, since a drop takes dependent objects with it. Within a pass the
      // list can be out of date, and IF EXISTS covers that: an index whose table was dropped just
      // before is simply skipped.
      const SchemaShape shape = QX_TRY(read_schema_shape(conn));
      for (const auto& [name, o] : shape.objects) {
        if (!rebuilt(name) || name.starts_with("sqlite_autoindex_")) continue;
        std::string sql;
        if (pass == 0 && o.type == "trigger") sql = "DROP TRIGGER IF EXISTS ";
        if (pass == 1 && is_virtual_table(o)) sql = "DROP TABLE IF EXISTS ";
        if (pass == 2 && o.type == "view") sql = "DROP VIEW IF EXISTS ";
        if (pass == 2 && o.type == "index") sql = "DROP INDEX IF EXISTS ";
        if (pass == 2 && o.type == "table") sql = "DROP TABLE IF EXISTS ";
        if (!sql.empty()) QX_CHECK(conn.exec(sql + quoted_name(name)));
      }
    }
    // Inside the lambda, so that a failed COMMIT also reaches the ROLLBACK below.
    return conn.exec("COMMIT");
  };
  if (Status done = work(); !done) {
    (void)conn.exec("ROLLBACK");
    return done;
  }
  return {};
}

}  // namespace qalix::db
