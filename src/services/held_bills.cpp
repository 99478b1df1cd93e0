#include "services/held_bills.h"

#include <utility>

#include "core/ulid.h"

namespace qalix::services::held_bills {

Result<std::vector<db::held_bills::HeldBill>> hold_bill(db::Connection& conn, const UserPublic& user,
                                                        std::string_view label, std::string_view payload,
                                                        TimePoint now, std::string_view at) {
  QX_CHECK(db::held_bills::insert_held_bill(conn, new_ulid(now), label, payload, at, user.id));
  return db::held_bills::load_held_bills(conn);
}

Result<db::held_bills::HeldBill> take_held(db::Connection& conn, std::int64_t id) {
  auto bill = QX_TRY(db::held_bills::find_held_bill(conn, id));
  if (!bill) return AppError(ErrorKind::NotFound);
  QX_CHECK(db::held_bills::delete_held_bill(conn, id));
  return std::move(*bill);
}

}  // namespace qalix::services::held_bills
