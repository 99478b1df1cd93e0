// Strict column readers for the settings records: a value of another storage
// class (NULL included) is a database error, never a silent default.
#pragma once

#include <cstdint>
#include <string>

#include "core/error.h"
#include "db/connection.h"

namespace qalix::db::settings_row {

inline AppError bad_type(int col, const char* name) {
  return AppError::database("Invalid column type at index: " + std::to_string(col) + ", name: " + name);
}

inline Result<std::int64_t> get_int(const Stmt& st, int col, const char* name) {
  if (st.type(col) != SQLITE_INTEGER) return bad_type(col, name);
  return st.get_int(col);
}

inline Result<bool> get_flag(const Stmt& st, int col, const char* name) {
  if (st.type(col) != SQLITE_INTEGER) return bad_type(col, name);
  return st.get_int(col) != 0;
}

inline Result<std::string> get_text(const Stmt& st, int col, const char* name) {
  if (st.type(col) != SQLITE_TEXT) return bad_type(col, name);
  return st.get_text(col);
}

// The settings row, stepped; a missing row is a database error.
inline Result<Stmt> select_row(Connection& conn, const std::string& sql) {
  auto st = QX_TRY(conn.prepare(sql));
  if (!QX_TRY(st.step())) return AppError::database("Query returned no rows");
  return st;
}

}  // namespace qalix::db::settings_row
