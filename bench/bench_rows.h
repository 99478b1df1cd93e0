// The bare transaction a write is measured against: the rows one real write
// made, seen through SQLite's update hook and read back as stored, written
// again with plain INSERT and UPDATE statements and nothing else (no reads,
// no rules).
//
//   bench::RowWatch watch(conn);          // before the command's write
//   ... the command writes and commits ...
//   auto plan = bench::BareWrite::from(conn, watch.take(), "invoices", invoice_id);
//   plan.write(conn, n);                  // inside its own transaction
//
// Each row the write inserted is inserted again (new id, new uuid, new bill
// number and sequence, references to rows of the same write pointing at their
// copies); each row it changed is set again to the values it was left with;
// rows only the schema's triggers write (search indexes, kept totals) are left
// to those triggers, which fire for the copies as they did for the original.
// `same_rows` tells whether two writes touched the same rows: as many inserts
// per table and the same changed rows, search-index shadow tables aside.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "core/ulid.h"
#include "db/connection.h"

namespace qalix::bench {

// What the update hook saw, in order.
struct RowEvent {
  int op = 0;  // SQLITE_INSERT, SQLITE_UPDATE, SQLITE_DELETE
  std::string table;
  std::int64_t rowid = 0;
};

// Installs an update hook on `conn` for its lifetime.
class RowWatch {
 public:
  explicit RowWatch(db::Connection& conn) : db_(conn.raw()) { sqlite3_update_hook(db_, &RowWatch::seen, this); }
  ~RowWatch() { sqlite3_update_hook(db_, nullptr, nullptr); }
  RowWatch(const RowWatch&) = delete;
  RowWatch& operator=(const RowWatch&) = delete;
  std::vector<RowEvent> take() { return std::move(events_); }

 private:
  static void seen(void* self, int op, const char*, const char* table, sqlite3_int64 rowid) {
    static_cast<RowWatch*>(self)->events_.push_back({op, table, rowid});
  }
  sqlite3* db_;
  std::vector<RowEvent> events_;
};

// Per table: the number of rows inserted, and the rows changed or deleted
// that were there before the write.
struct Touched {
  std::map<std::string, std::size_t> inserted;
  std::map<std::string, std::set<std::int64_t>> updated, deleted;
  bool operator==(const Touched&) const = default;
};

// A search index's own tables (an FTS5 table's "_data", "_idx", …) hold
// segments whose layout depends on how often a row was indexed, not on the
// rows; they are left out of the comparison.
inline bool is_search_shadow(const std::string& table) { return table.find("_fts") != std::string::npos; }

inline Touched touched_of(const std::vector<RowEvent>& events) {
  Touched t;
  std::map<std::string, std::set<std::int64_t>> fresh;
  for (const auto& e : events) {
    if (is_search_shadow(e.table)) continue;
    if (e.op == SQLITE_INSERT) {
      if (fresh[e.table].insert(e.rowid).second) ++t.inserted[e.table];
    } else if (!fresh[e.table].count(e.rowid)) {
      (e.op == SQLITE_UPDATE ? t.updated : t.deleted)[e.table].insert(e.rowid);
    }
  }
  return t;
}

inline std::string describe(const Touched& t) {
  std::string s;
  for (const auto& [table, n] : t.inserted) s += " +" + std::to_string(n) + " " + table;
  for (const auto& [table, ids] : t.updated) s += " ~" + std::to_string(ids.size()) + " " + table;
  for (const auto& [table, ids] : t.deleted) s += " -" + std::to_string(ids.size()) + " " + table;
  return s;
}

using Cell = std::variant<std::nullptr_t, std::int64_t, std::string>;

inline void fail(const std::string& what) {
  std::fprintf(stderr, "bare write: %s\n", what.c_str());
  std::abort();
}

template <class T>
T ok_or_abort(Result<T> r, const char* what) {
  if (!r.ok()) fail(std::string(what) + ": " + r.error().text());
  return std::move(r).value();
}

inline void ok_or_abort(const Status& s, const char* what) {
  if (!s.ok()) fail(std::string(what) + ": " + s.error().text());
}

class BareWrite {
 public:
  // The plan of a write whose events are `events`, read on `conn` after it
  // committed. `bill_table`/`bill_id` name the row the write made (a bill);
  // columns elsewhere naming it without a declared reference ("source_id",
  // "entity_id") follow it to its copy.
  static BareWrite from(db::Connection& conn, const std::vector<RowEvent>& events, const std::string& bill_table,
                        std::int64_t bill_id) {
    BareWrite w;
    w.bill_table_ = bill_table;
    w.bill_id_ = bill_id;
    const std::set<std::string> kept = trigger_kept_tables(conn);
    std::map<std::string, std::set<std::int64_t>> fresh, changed;
    for (const auto& e : events) {
      if (is_search_shadow(e.table) || kept.count(e.table)) continue;
      if (e.op == SQLITE_DELETE && !fresh[e.table].count(e.rowid))
        fail("the write deletes a row of " + e.table + ", which a repeated copy cannot");
      if (e.op == SQLITE_INSERT && fresh[e.table].insert(e.rowid).second) {
        w.steps_.push_back(w.read_step(conn, e.table, e.rowid, true));
      } else if (e.op == SQLITE_UPDATE && !fresh[e.table].count(e.rowid) && changed[e.table].insert(e.rowid).second) {
        w.steps_.push_back(w.read_step(conn, e.table, e.rowid, false));
      }
    }
    return w;
  }

  // Writes the copy; `n` makes its bill number and sequence unique (n ≥ 1).
  void write(db::Connection& conn, std::int64_t n) const {
    std::map<std::pair<std::string, std::int64_t>, std::int64_t> copies;
    for (const auto& s : steps_) {
      auto st = ok_or_abort(conn.prepare(s.sql), "prepare");
      int at = 0;
      for (std::size_t i = 0; i < s.cols.size(); ++i) {
        const Column& c = s.cols[i];
        Cell v = s.cells[i];
        if (s.insert) {
          if (c.name == "uuid") v = new_ulid();
          if (s.table == bill_table_ && c.name == "invoice_no") v = "BARE-" + std::to_string(n);
          if (s.table == bill_table_ && c.name == "seq") v = -n;
          if (!c.refers.empty())
            if (const auto* old = std::get_if<std::int64_t>(&v))
              if (auto it = copies.find({c.refers, *old}); it != copies.end()) v = it->second;
          if (c.name == "source_id" || c.name == "entity_id") {
            const auto bill = copies.find({bill_table_, bill_id_});
            if (bill != copies.end()) {
              if (const auto* old = std::get_if<std::int64_t>(&v); old && *old == bill_id_) v = bill->second;
              if (const auto* old = std::get_if<std::string>(&v); old && *old == std::to_string(bill_id_))
                v = std::to_string(bill->second);
            }
          }
        }
        bind(st, ++at, v);
      }
      if (!s.insert) st.bind(++at, s.rowid);
      if (auto r = st.run(); !r.ok()) {
        std::string vals;
        for (const auto& v : s.cells)
          vals += std::holds_alternative<std::int64_t>(v)   ? " " + std::to_string(std::get<std::int64_t>(v))
                  : std::holds_alternative<std::string>(v) ? " '" + std::get<std::string>(v) + "'"
                                                            : std::string(" NULL");
        fail(s.sql + " [" + vals + " ]: " + r.error().text());
      }
      if (s.insert) copies[{s.table, s.rowid}] = conn.last_insert_rowid();
    }
  }

  std::size_t statements() const { return steps_.size(); }

 private:
  struct Column {
    std::string name;
    std::string refers;  // the table a declared reference points at
  };
  struct Step {
    std::string table;
    bool insert = true;
    std::int64_t rowid = 0;
    std::vector<Column> cols;
    std::vector<Cell> cells;
    std::string sql;
  };

  static void bind(db::Stmt& st, int i, const Cell& v) {
    if (std::holds_alternative<std::nullptr_t>(v)) st.bind(i, nullptr);
    if (const auto* x = std::get_if<std::int64_t>(&v)) st.bind(i, *x);
    if (const auto* x = std::get_if<std::string>(&v)) st.bind(i, std::string_view(*x));
  }

  // Tables written by a trigger of the schema (kept totals, search indexes):
  // their rows follow the copies' own.
  static std::set<std::string> trigger_kept_tables(db::Connection& conn) {
    std::set<std::string> out;
    auto st = ok_or_abort(conn.prepare("SELECT sql FROM sqlite_master WHERE type = 'trigger'"), "triggers");
    auto tables = ok_or_abort(conn.prepare("SELECT name FROM sqlite_master WHERE type = 'table'"), "tables");
    std::vector<std::string> names;
    while (ok_or_abort(tables.step(), "tables")) names.push_back(ok_or_abort(tables.text_at(0), "table"));
    while (ok_or_abort(st.step(), "triggers")) {
      const std::string sql = ok_or_abort(st.text_at(0), "trigger");
      const auto body = sql.find("BEGIN");
      if (body == std::string::npos) continue;
      for (const auto& t : names)
        for (const char* verb : {"INSERT INTO ", "UPDATE "})
          if (sql.find(verb + t + " ", body) != std::string::npos) out.insert(t);
    }
    return out;
  }

  Step read_step(db::Connection& conn, const std::string& table, std::int64_t rowid, bool insert) const {
    Step s;
    s.table = table;
    s.insert = insert;
    s.rowid = rowid;
    std::map<std::string, std::string> refers;
    auto fk = ok_or_abort(conn.prepare("SELECT \"from\", \"table\" FROM pragma_foreign_key_list(?1)"), "references");
    fk.bind(1, std::string_view(table));
    while (ok_or_abort(fk.step(), "references"))
      refers[ok_or_abort(fk.text_at(0), "from")] = ok_or_abort(fk.text_at(1), "to");
    auto row = ok_or_abort(conn.prepare("SELECT * FROM \"" + table + "\" WHERE rowid = ?1"), "row");
    row.bind(1, rowid);
    if (!ok_or_abort(row.step(), "row")) fail("no row " + std::to_string(rowid) + " in " + table);
    std::string names, marks;
    for (int i = 0; i < row.column_count(); ++i) {
      const std::string name(row.column_name(i));
      if (name == "id") continue;
      Cell v;
      switch (row.type(i)) {
        case SQLITE_INTEGER: v = ok_or_abort(row.int_at(i), "int"); break;
        case SQLITE_TEXT: v = ok_or_abort(row.text_at(i), "text"); break;
        case SQLITE_NULL: v = nullptr; break;
        default: fail("a real number or blob in " + table + "." + name);
      }
      s.cols.push_back({name, refers.count(name) ? refers[name] : std::string()});
      s.cells.push_back(std::move(v));
      if (insert) {
        names += (names.empty() ? "" : ", ") + name;
        marks += marks.empty() ? "?" : ", ?";
      } else {
        names += (names.empty() ? "" : ", ") + name + " = ?";
      }
    }
    s.sql = insert ? "INSERT INTO " + table + " (" + names + ") VALUES (" + marks + ")"
                   : "UPDATE " + table + " SET " + names + " WHERE rowid = ?";
    return s;
  }

  std::string bill_table_;
  std::int64_t bill_id_ = 0;
  std::vector<Step> steps_;
};

}  // namespace qalix::bench
