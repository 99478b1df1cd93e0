// What the counter shows about a customer's visits: the last bill, the oil
// last put into the vehicle, memberships still usable and the tyres fitted
// now. Reads only, under the caller's database lock.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.h"
#include "core/wire.h"
#include "db/connection.h"
#include "db/repo/customers/customers.h"
#include "db/repo/invoice_view.h"

namespace qalix::db::visits {

using invoice_view::PartySummary;

// A car-wash membership that can still be used.
struct MembershipRow {
  std::int64_t id = 0;
  std::string plan;
  std::string kind;
  // Count plans: washes left.
  std::optional<std::int64_t> washesLeft;
  std::optional<std::string> endsOn;
  std::optional<std::string> regNo;
  bool operator==(const MembershipRow&) const = default;
};
QX_RECORD(MembershipRow, "src/commands/sales", id, plan, kind, washesLeft, endsOn, regNo)

// A tyre on the vehicle now.
struct FittedTyre {
  std::string position;
  std::string name;
  std::string fittedOn;
  std::optional<std::int64_t> odometerKm;
  bool operator==(const FittedTyre&) const = default;
};
QX_RECORD(FittedTyre, "src/commands/sales", position, name, fittedOn, odometerKm)

// The customer the counter picked, with their vehicles and last visit.
struct VisitSummary {
  PartySummary customer;
  std::optional<db::customers::Vehicle> vehicle;
  std::vector<db::customers::Vehicle> vehicles;
  std::optional<std::string> lastInvoiceNo;
  std::optional<std::string> lastVisitDate;
  std::optional<std::int64_t> lastTotalPaisa;
  std::optional<std::string> lastOil;
  // Car wash: the customer's memberships that can still be used.
  std::vector<MembershipRow> memberships;
  // Tyres: what is fitted on the chosen vehicle now.
  std::vector<FittedTyre> tyres;
  bool operator==(const VisitSummary&) const = default;
};
QX_RECORD(VisitSummary, "src/commands/sales", customer, vehicle, vehicles, lastInvoiceNo, lastVisitDate,
          lastTotalPaisa, lastOil, memberships, tyres)


// The newest live invoice (by number sequence) of the vehicle when one is
// given, else of the customer; none when there is none.
Result<std::optional<std::int64_t>> find_last_invoice_id(Connection& conn, std::optional<std::int64_t> vehicle_id,
                                                         std::optional<std::int64_t> customer_id);
// The product name of the vehicle's last oil; none without a vehicle row or
// a recorded oil.
Result<std::optional<std::string>> last_oil_name(Connection& conn, std::int64_t vehicle_id);
// The customer's active memberships not ended before `today` ("YYYY-MM-DD").
Result<std::vector<MembershipRow>> load_active_memberships(Connection& conn,
                                                                           std::int64_t customer_id,
                                                                           std::string_view today);
// The tyres on the vehicle now, FL, FR, RL, RR, F, R, then the rest.
Result<std::vector<FittedTyre>> load_fitted_tyres(Connection& conn, std::int64_t vehicle_id);

}  // namespace qalix::db::visits
