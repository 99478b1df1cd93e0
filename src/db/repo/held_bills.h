// Bills parked at the counter and recalled later. The payload is the
// counter's own JSON of the unfinished bill, stored and returned byte for
// byte; held bills are no business records (no date, no audit entry) and are
// removed for good when taken back.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.h"
#include "core/wire.h"
#include "db/connection.h"

namespace qalix::db::held_bills {

struct HeldBill {
  std::int64_t id = 0;
  std::string label;
  std::string payloadJson;
  std::string createdAt;
  std::optional<std::string> createdByName;
  bool operator==(const HeldBill&) const = default;
};
QX_RECORD(HeldBill, "src/db/repo/held_bills", id, label, payloadJson, createdAt, createdByName)

// Every held bill of every user, oldest first. Under the caller's lock.
Result<std::vector<HeldBill>> load_held_bills(Connection& conn);
// Stores a bill; inside the caller's write transaction. Returns its id.
Result<std::int64_t> insert_held_bill(Connection& conn, std::string_view uuid, std::string_view label,
                                      std::string_view payload, std::string_view at, std::int64_t user_id);
// The bill `id`, or none.
Result<std::optional<HeldBill>> find_held_bill(Connection& conn, std::int64_t id);
// Removes the bill `id` for good; inside the caller's write transaction.
Status delete_held_bill(Connection& conn, std::int64_t id);

}  // namespace qalix::db::held_bills
