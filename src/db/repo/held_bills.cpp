/*
 * Stores, lists, looks up and deletes held bills through the connection the caller passes in. The
 * list and the single lookup build on one SELECT text and one row reader, so both return the same
 * record; each adds only its own ending to the statement.
 */
#include "db/repo/held_bills.h"

namespace qalix::db::held_bills {

namespace {

// read_row takes these columns by index, 0 to 4, so the two must change together. The LEFT JOIN
// keeps a bill whose created_by matches no user; u.name is then NULL, hence the optional read.
constexpr std::string_view kSelect =
    "SELECT h.id, h.label, h.payload_json, h.created_at, u.name FROM held_bills h LEFT JOIN users u ON u.id = "
    "h.created_by";

Result<HeldBill> read_row(const Stmt& st) {
  HeldBill b;
  b.id = QX_TRY(st.int_at(0));
  b.label = QX_TRY(st.text_at(1));
  b.payloadJson = QX_TRY(st.text_at(2));
  b.createdAt = QX_TRY(st.text_at(3));
  b.createdByName = QX_TRY(st.opt_text_at(4));
  return b;
}

}  // namespace

Result<std::vector<HeldBill>> load_held_bills(Connection& conn) {
  auto st = QX_TRY(conn.prepare(std::string(kSelect) + " ORDER BY h.id"));
  std::vector<HeldBill> out;
  while (QX_TRY(st.step())) out.push_back(QX_TRY(read_row(st)));
  return out;
}

Result<std::int64_t> insert_held_bill(Connection& conn, std::string_view uuid, std::string_view label,
                                      std::string_view payload, std::string_view at, std::int64_t user_id) {
  // ?4 is used twice, so a new bill starts with equal created_at and updated_at.
  QX_CHECK(conn.execute(
      "INSERT INTO held_bills (uuid, label, payload_json, created_at, updated_at, created_by) VALUES (?1, ?2, ?3, "
      "?4, ?4, ?5)",
      uuid, label, payload, at, user_id));
  return conn.last_insert_rowid();
}

Result<std::optional<HeldBill>> find_held_bill(Connection& conn, std::int64_t id) {
  auto st = QX_TRY(conn.prepare(std::string(kSelect) + " WHERE h.id = ?1"));
  st.bind(1, id);
  if (!QX_TRY(st.step())) return std::optional<HeldBill>{};
  return std::optional<HeldBill>(QX_TRY(read_row(st)));
}

Status delete_held_bill(Connection& conn, std::int64_t id) {
  return conn.execute("DELETE FROM held_bills WHERE id = ?1", id);
}

}  // namespace qalix::db::held_bills
