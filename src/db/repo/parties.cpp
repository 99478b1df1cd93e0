#include "db/repo/parties.h"

#include "core/ulid.h"

namespace qalix::db::parties {
namespace {

#define QX_SELECT_STAFF                                                                                     \
  "SELECT s.id, s.name, s.role, s.phone, s.cnic, s.user_id, s.joining_date, s.is_active, u.name AS user_name " \
  "FROM staff s LEFT JOIN users u ON u.id = s.user_id WHERE s.deleted_at IS NULL"
constexpr std::string_view kListAll = QX_SELECT_STAFF "  ORDER BY s.is_active DESC, s.name COLLATE NOCASE";
constexpr std::string_view kListActive =
    QX_SELECT_STAFF " AND s.is_active = 1 ORDER BY s.is_active DESC, s.name COLLATE NOCASE";
constexpr std::string_view kFindOne = QX_SELECT_STAFF " AND s.id = ?1";
#undef QX_SELECT_STAFF

Result<StaffMember> read_staff_row(const db::Stmt& st) {
  StaffMember m;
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
  for (const auto& [role, name] : qx_enum_values(static_cast<const StaffRole*>(nullptr)))
    if (name == text) return role;
  return StaffRole::service_man;
}

std::string staff_role_text(StaffRole role) { return wire::to_json(role).get<std::string>(); }

Result<std::vector<StaffMember>> load_staff_members(db::Connection& conn, bool include_inactive) {
  auto st = QX_TRY(conn.prepare(include_inactive ? kListAll : kListActive));
  std::vector<StaffMember> out;
  while (QX_TRY(st.step())) out.push_back(QX_TRY(read_staff_row(st)));
  return out;
}

Result<std::optional<StaffMember>> find_staff_member(db::Connection& conn, std::int64_t id) {
  auto st = QX_TRY(conn.prepare(kFindOne));
  st.bind(1, id);
  if (!QX_TRY(st.step())) return std::optional<StaffMember>{};
  return std::optional<StaffMember>(QX_TRY(read_staff_row(st)));
}

wire::json staff_audit_image(const StaffData& d) {
  wire::json j = wire::json::object();
  j["name"] = d.name;
  j["role"] = staff_role_text(d.role);
  j["phone"] = d.phone;
  j["cnic"] = d.cnic;
  j["userId"] = d.userId ? wire::json(*d.userId) : wire::json(nullptr);
  j["joiningDate"] = d.joiningDate ? wire::json(*d.joiningDate) : wire::json(nullptr);
  j["isActive"] = d.isActive;
  return j;
}

Result<std::int64_t> insert_staff(db::Connection& conn, const StaffWrite& w) {
  QX_CHECK(conn.execute(
      "INSERT INTO staff (uuid, name, role, phone, phone_key, cnic, user_id, joining_date, is_active, created_at, "
      "updated_at, created_by, updated_by) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?10, ?11, ?11)",
      new_ulid(), w.data.name, staff_role_text(w.data.role), w.data.phone, w.phone_key, w.data.cnic, w.data.userId,
      w.data.joiningDate, w.data.isActive ? 1 : 0, w.at, w.user_id));
  return conn.last_insert_rowid();
}

Status update_staff(db::Connection& conn, std::int64_t id, const StaffWrite& w) {
  QX_CHECK(conn.execute(
      "UPDATE staff SET name = ?2, role = ?3, phone = ?4, phone_key = ?5, cnic = ?6, user_id = ?7, joining_date = ?8, "
      "is_active = ?9, updated_at = ?10, updated_by = ?11 WHERE id = ?1 AND deleted_at IS NULL",
      id, w.data.name, staff_role_text(w.data.role), w.data.phone, w.phone_key, w.data.cnic, w.data.userId,
      w.data.joiningDate, w.data.isActive ? 1 : 0, w.at, w.user_id));
  if (conn.changes() == 0) return AppError(ErrorKind::NotFound);
  return {};
}

}  // namespace qalix::db::parties
