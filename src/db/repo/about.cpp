/*
 * Collects the counts, dates and size that describe a database, and runs SQLite's integrity check.
 * Everything here only reads, and the first statement to fail ends the call with its error, so no
 * partly filled figures are returned.
 */
#include "db/repo/about.h"

namespace qalix::db::about {
namespace {

// For statements that must yield a number: an empty result becomes an error, not 0.
Result<std::int64_t> count(Connection& conn, std::string_view sql) {
  auto v = QX_TRY(conn.query_int(sql));
  if (!v) return AppError::database("Query returned no rows");
  return *v;
}

}  // namespace

Result<AboutFigures> read_about_figures(Connection& conn) {
  AboutFigures f;
  {
    auto st = QX_TRY(conn.prepare(
        "SELECT COUNT(*), MIN(business_date), MAX(business_date) FROM invoices WHERE deleted_at IS NULL"));
    // An aggregate without GROUP BY yields one row even with no live invoices: the count is 0 and
    // both dates are NULL, which leaves them empty.
    if (!QX_TRY(st.step())) return AppError::database("Query returned no rows");
    f.invoices = QX_TRY(st.int_at(0));
    f.first_date = QX_TRY(st.opt_text_at(1));
    f.last_date = QX_TRY(st.opt_text_at(2));
  }
  f.db_size_bytes =
      QX_TRY(count(conn, "SELECT page_count * page_size FROM pragma_page_count(), pragma_page_size()"));
  f.schema_version = QX_TRY(count(conn, "PRAGMA user_version"));
  f.customers = QX_TRY(count(conn, "SELECT COUNT(*) FROM customers WHERE deleted_at IS NULL"));
  f.products = QX_TRY(count(conn, "SELECT COUNT(*) FROM products WHERE deleted_at IS NULL"));
  return f;
}

Result<std::string> first_integrity_message(Connection& conn) {
  auto v = QX_TRY(conn.query_text("PRAGMA integrity_check"));
  if (!v) return AppError::database("Query returned no rows");
  return *v;
}

}  // namespace qalix::db::about
