/*
 * Reads and writes staff and suppliers through SQL on the caller's connection. Reads start from a
 * shared SELECT that already leaves out soft-deleted rows, so a list or a lookup just appends its
 * own conditions, and one row reader per type turns the result into a struct. Writers take a write
 * struct that carries the data, the phone key, the time and the acting user. Inserts return the
 * new row id, while updates report NotFound when no live row matched. Each audit image is built
 * from the same data struct that the writers store.
 */
#include "db/repo/parties.h"

#include "core/phone.h"
#include "core/search.h"
#include "core/ulid.h"

namespace qalix::db::parties {
namespace {

// The column order is a contract with read_staff_row, which reads by position. The LEFT JOIN keeps
// staff who have no linked user, with user_name NULL. The text ends inside the WHERE clause so
// that each query can go on with AND or ORDER BY.
#define QX_SELECT_STAFF                                                                                     \
  "SELECT s.id, s.name, s.role, s.phone, s.cnic, s.user_id, s.joining_date, s.is_active, u.name AS user_name " \
  "FROM staff s LEFT JOIN users u ON u.id = s.user_id WHERE s.deleted_at IS NULL"
constexpr std::string_view kListAll = QX_SELECT_STAFF "  ORDER BY s.is_active DESC, s.name COLLATE NOCASE";
constexpr std::string_view kListActive =
    QX_SELECT_STAFF " AND s.is_active = 1 ORDER BY s.is_active DESC, s.name COLLATE NOCASE";
constexpr std::string_view kFindOne = QX_SELECT_STAFF " AND s.id = ?1";
#undef QX_SELECT_STAFF

// Since s.* brings whatever columns the table has, in table order, rows of this query are read by
// name and not by position. The subquery counts live products only, so a deleted product no longer
// counts towards its supplier.
#define QX_SUPPLIER_QUERY                                                                                       \
  "SELECT s.*, (SELECT COUNT(*) FROM products p WHERE p.preferred_supplier_id = s.id AND p.deleted_at IS NULL) " \
  "AS products\n     FROM suppliers s WHERE s.deleted_at IS NULL"
constexpr std::string_view kSupplierQuery = QX_SUPPLIER_QUERY;
constexpr std::string_view kLoadSupplier = QX_SUPPLIER_QUERY " AND s.id = ?1";
#undef QX_SUPPLIER_QUERY

// Maps a row of kSupplierQuery by column name.
Result<Supplier> read_supplier_row(const db::Stmt& st) {
  Supplier s;
  // Columns that match no name here, such as uuid or phone_key, are skipped, and a field whose
  // column is absent keeps its default. A renamed column would therefore leave its field empty
  // without an error.
  for (int i = 0; i < st.column_count(); ++i) {
    const std::string_view name = st.column_name(i);
    if (name == "id") s.id = QX_TRY(st.int_at(i));
    else if (name == "company_name") s.data.companyName = QX_TRY(st.text_at(i));
    else if (name == "contact_person") s.data.contactPerson = QX_TRY(st.text_at(i));
    else if (name == "phone") s.data.phone = QX_TRY(st.text_at(i));
    else if (name == "phone2") s.data.phone2 = QX_TRY(st.text_at(i));
    else if (name == "email") s.data.email = QX_TRY(st.text_at(i));
    else if (name == "address") s.data.address = QX_TRY(st.text_at(i));
    else if (name == "city") s.data.city = QX_TRY(st.text_at(i));
    else if (name == "ntn") s.data.ntn = QX_TRY(st.text_at(i));
    else if (name == "notes") s.data.notes = QX_TRY(st.text_at(i));
    else if (name == "balance_paisa") s.balancePaisa = QX_TRY(st.int_at(i));
    else if (name == "products") s.products = QX_TRY(st.int_at(i));
    else if (name == "is_active") s.data.isActive = QX_TRY(st.flag_at(i));
  }
  return s;
}

Result<StaffMember> read_staff_row(const db::Stmt& st) {
  StaffMember m;
  // The indexes follow the SELECT list of QX_SELECT_STAFF, so a column added in the middle there
  // shifts the ones here. The linked user, joining date and user name may be NULL; the other
  // columns are read as required values.
  m.id = QX_TRY(st.int_at(0));
  m.data.name = QX_TRY(st.text_at(1));
  m.data.role = parse_staff_role(QX_TRY(st.text_at(2)));
  m.data.phone = QX_TRY(st.text_at(3));
  m.data.cnic = QX_TRY(st.text_at(4));
  m.data.userId = QX_TRY(st.opt_int_at(5));
  m.data.joiningDate = QX_TRY(st.opt_text_at(6));
  m.data.isActive = QX_TRY(st.flag_at(7));
  m.userName = QX_TRY(st.opt_text_at(8));
  return m;
}

}  // namespace

StaffRole parse_staff_role(std::string_view text) {
  return wire::enum_from_text<StaffRole>(text).value_or(StaffRole::service_man);
}

// A value outside the enum has no text and gives an empty string.
std::string staff_role_text(StaffRole role) { return std::string(wire::enum_to_text(role).value_or("")); }

Result<std::vector<StaffMember>> load_staff_members(db::Connection& conn, bool include_inactive) {
  auto st = QX_TRY(conn.prepare(include_inactive ? kListAll : kListActive));
  std::vector<StaffMember> out;
  while (QX_TRY(st.step())) out.push_back(QX_TRY(read_staff_row(st)));
  return out;
}

Result<std::optional<StaffMember>> find_staff_member(db::Connection& conn, std::int64_t id) {
  auto st = QX_TRY(conn.prepare(kFindOne));
  st.bind(1, id);
  // No row is a successful empty result here, unlike load_supplier, which turns it into a NotFound
  // error.
  if (!QX_TRY(st.step())) return std::optional<StaffMember>{};
  return std::optional<StaffMember>(QX_TRY(read_staff_row(st)));
}

wire::json staff_audit_image(const StaffData& d) {
  wire::json j = wire::json::object();
  j["name"] = d.name;
  j["role"] = staff_role_text(d.role);
  j["phone"] = d.phone;
  j["cnic"] = d.cnic;
  // An absent value is written as an explicit null, so an image has the same keys whether or not
  // the field is set.
  j["userId"] = d.userId ? wire::json(*d.userId) : wire::json(nullptr);
  j["joiningDate"] = d.joiningDate ? wire::json(*d.joiningDate) : wire::json(nullptr);
  j["isActive"] = d.isActive;
  return j;
}

Result<std::int64_t> insert_staff(db::Connection& conn, const StaffWrite& w) {
  // The one time ?10 fills both created_at and updated_at, and the one user ?11 both created_by
  // and updated_by, so a new row starts with equal pairs.
  QX_CHECK(conn.execute(
      "INSERT INTO staff (uuid, name, role, phone, phone_key, cnic, user_id, joining_date, is_active, created_at, "
      "updated_at, created_by, updated_by) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?10, ?11, ?11)",
      new_ulid(), w.data.name, staff_role_text(w.data.role), w.data.phone, w.phone_key, w.data.cnic, w.data.userId,
      w.data.joiningDate, w.data.isActive ? 1 : 0, w.at, w.user_id));
  // The id is that of the latest insert on this connection, so no other insert may come between
  // the two calls.
  return conn.last_insert_rowid();
}

Status update_staff(db::Connection& conn, std::int64_t id, const StaffWrite& w) {
  QX_CHECK(conn.execute(
      "UPDATE staff SET name = ?2, role = ?3, phone = ?4, phone_key = ?5, cnic = ?6, user_id = ?7, joining_date = ?8, "
      "is_active = ?9, updated_at = ?10, updated_by = ?11 WHERE id = ?1 AND deleted_at IS NULL",
      id, w.data.name, staff_role_text(w.data.role), w.data.phone, w.phone_key, w.data.cnic, w.data.userId,
      w.data.joiningDate, w.data.isActive ? 1 : 0, w.at, w.user_id));
  // SQLite counts the rows the WHERE clause matched, even if the new values equal the old ones.
  // Saving unchanged data is therefore no NotFound; zero means the id is missing or soft-deleted.
  if (conn.changes() == 0) return AppError(ErrorKind::NotFound);
  return {};
}

Result<std::vector<Supplier>> load_suppliers(db::Connection& conn, std::string_view q, bool include_inactive) {
  std::string sql(kSupplierQuery);
  if (!include_inactive) sql += " AND s.is_active = 1";
  const auto typed = cap_search_text(q);
  // When cap_search_text gives no value the search finds nothing, which differs from blank text,
  // where the name filter is left out and the whole list comes back.
  if (!typed) return std::vector<Supplier>{};
  const std::string t(*typed);
  std::optional<std::string> digits;
  if (!t.empty()) {
    const std::string d = phone::keep_digits(t);
    // Fewer than four digits would match too many phone keys, so the phone test is dropped: "block
    // 12" searches the text columns alone, while a text with the digits 0300 also looks for
    // "%0300%".
    if (d.size() >= 4) digits = "%" + d + "%";
    // The bracket opened here and closed below holds the OR terms together. Without it a match on
    // city or phone would bypass the deleted and inactive conditions before it.
    sql += " AND (s.company_name LIKE ?1 ESCAPE '\\' OR s.contact_person LIKE ?1 ESCAPE '\\' OR s.city LIKE ?1 "
           "ESCAPE '\\'";
    if (digits) sql += " OR s.phone_key LIKE ?2";
    sql += ")";
  }
  sql += " ORDER BY s.company_name COLLATE NOCASE";
  auto st = QX_TRY(conn.prepare(sql));
  // Each bind has the same condition as the clause that introduced its placeholder, so a parameter
  // is bound just when the statement has it. Digits are set only for non-empty text, so ?2 never
  // appears without ?1.
  if (!t.empty()) st.bind(1, make_like_pattern(t));
  if (digits) st.bind(2, *digits);
  std::vector<Supplier> out;
  while (QX_TRY(st.step())) out.push_back(QX_TRY(read_supplier_row(st)));
  return out;
}

Result<Supplier> load_supplier(db::Connection& conn, std::int64_t id) {
  auto st = QX_TRY(conn.prepare(kLoadSupplier));
  st.bind(1, id);
  if (!QX_TRY(st.step())) return AppError(ErrorKind::NotFound);
  return read_supplier_row(st);
}

Result<bool> is_supplier_name_taken(db::Connection& conn, std::string_view company_name,
                                    std::optional<std::int64_t> id) {
  // A new supplier has no id yet, and id <> NULL would match nothing and report every name as
  // free. COALESCE turns the missing id into 0, which ids assigned by SQLite, starting at 1, do
  // not use.
  auto taken = QX_TRY(conn.query_int(
      "SELECT EXISTS(SELECT 1 FROM suppliers WHERE company_name = ?1 COLLATE NOCASE AND deleted_at IS NULL AND "
      "id <> COALESCE(?2, 0))",
      company_name, id));
  return taken.value_or(0) != 0;
}

wire::json supplier_audit_image(const SupplierData& d) { return wire::to_json(d); }

Result<std::int64_t> insert_supplier(db::Connection& conn, const SupplierWrite& w) {
  const auto& d = w.data;
  // balance_paisa is not in the column list, so the new row takes the table's default for it.
  QX_CHECK(conn.execute(
      "INSERT INTO suppliers (uuid, company_name, contact_person, phone, phone_key, phone2, email, address, city, ntn, "
      "notes, is_active, created_at, updated_at, created_by, updated_by) "
      "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?13, ?14, ?14)",
      new_ulid(), d.companyName, d.contactPerson, d.phone, w.phone_key, d.phone2, d.email, d.address, d.city, d.ntn,
      d.notes, d.isActive, w.at, w.user_id));
  return conn.last_insert_rowid();
}

Status update_supplier(db::Connection& conn, std::int64_t id, const SupplierWrite& w) {
  const auto& d = w.data;
  // created_at and created_by are left as the insert set them; updated_at and updated_by alone
  // record this change.
  QX_CHECK(conn.execute(
      "UPDATE suppliers SET company_name = ?2, contact_person = ?3, phone = ?4, phone_key = ?5, phone2 = ?6, email = ?7, "
      "address = ?8, city = ?9, ntn = ?10, notes = ?11, is_active = ?12, updated_at = ?13, updated_by = ?14 "
      "WHERE id = ?1 AND deleted_at IS NULL",
      id, d.companyName, d.contactPerson, d.phone, w.phone_key, d.phone2, d.email, d.address, d.city, d.ntn, d.notes,
      d.isActive, w.at, w.user_id));
  if (conn.changes() == 0) return AppError(ErrorKind::NotFound);
  return {};
}

}  // namespace qalix::db::parties
