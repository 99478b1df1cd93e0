// What the counter shows about a customer's visits: the last bill, the oil
// last put into the vehicle, memberships still usable and the tyres fitted
// now. Reads only, under the caller's database lock.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "commands/sales.h"
#include "core/error.h"
#include "db/connection.h"

namespace qalix::db::visits {

// The newest live invoice (by number sequence) of the vehicle when one is
// given, else of the customer; none when there is none.
Result<std::optional<std::int64_t>> find_last_invoice_id(Connection& conn, std::optional<std::int64_t> vehicle_id,
                                                         std::optional<std::int64_t> customer_id);
// The product name of the vehicle's last oil; none without a vehicle row or
// a recorded oil.
Result<std::optional<std::string>> last_oil_name(Connection& conn, std::int64_t vehicle_id);
// The customer's active memberships not ended before `today` ("YYYY-MM-DD").
Result<std::vector<commands::sales::MembershipRow>> load_active_memberships(Connection& conn,
                                                                           std::int64_t customer_id,
                                                                           std::string_view today);
// The tyres on the vehicle now, FL, FR, RL, RR, F, R, then the rest.
Result<std::vector<commands::sales::FittedTyre>> load_fitted_tyres(Connection& conn, std::int64_t vehicle_id);

}  // namespace qalix::db::visits
