#include "db/repo/memberships.h"

namespace qalix::db::memberships {

Status recount_membership_usage(Connection& conn, std::int64_t membership_id, std::string_view at) {
  return conn.execute(
      "UPDATE memberships SET washes_used = (SELECT COALESCE(SUM(count), 0) FROM membership_usage "
      "WHERE membership_id = ?1 AND reversed_at IS NULL), "
      "status = CASE WHEN status IN ('cancelled', 'expired') THEN status "
      "WHEN kind = 'count' AND (SELECT COALESCE(SUM(count), 0) FROM membership_usage WHERE membership_id = ?1 "
      "AND reversed_at IS NULL) >= COALESCE(washes_total, 0) THEN 'used_up' ELSE 'active' END, "
      "updated_at = ?2 WHERE id = ?1",
      membership_id, at);
}

}  // namespace qalix::db::memberships
