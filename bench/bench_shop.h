// The first-run answers the benchmarks set a shop up with: a Pakistani car
// wash with a PIN admin "owner" / "1234".
#pragma once

#include "commands/setup.h"
#include "core/state.h"

namespace qalix::bench {

// Benchmarks open write transactions by hand for their set-up rows (see WriteTxKey).
struct BenchTx {
  static WriteTxKey key() { return {}; }
};

inline commands::setup::SetupInput car_wash_setup_input(bool starting_data) {
  commands::setup::SetupInput in;
  in.shop.shopName = "Bench Wash";
  in.industry = "car_wash";
  in.modules = {"vehicles", "services", "wash_packages", "loyalty"};
  in.adminName = "Owner";
  in.adminUsername = "owner";
  in.adminAuthKind = AuthKind::pin;
  in.adminSecret = "1234";
  in.invoice.invoicePrefix = "INV";
  in.startingData = starting_data;
  in.region = db::settings::RegionalSettings{"PK",  "PKR", "Rs",   false, true,  0,    "indian", "DD-MM-YYYY",
                                             "Asia/Karachi", "GST", "Sales Tax Invoice", "NTN", "STRN", "CNIC",
                                             {5000, 1000, 100}};
  return in;
}

}  // namespace qalix::bench
