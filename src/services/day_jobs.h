// The day jobs without timers of their own, run by the start-up catch-up
// and by the day close: the recurring expenses due are copied, loyalty
// points past their date expire, then the due-for-service list is rebuilt
// for every customer.
#pragma once

#include <string_view>

#include "core/error.h"
#include "core/state.h"
#include "core/time.h"
#include "db/connection.h"

namespace qalix::services::day_jobs {

// expire_loyalty_points as of `business_date` ("YYYY-MM-DD"), then the
// reminder rebuild for all customers, both stamped `at`. Runs inside the
// caller's write transaction.
Status run_retail_day_jobs(db::Connection& conn, std::string_view business_date, std::string_view at);

// The start-up catch-up, inside the caller's write transaction (start-up
// opens it and commits it whole or rolls it back whole): the clock check at
// `t`, the business date of `t`, the recurring expenses up to it and the
// retail day jobs. A clock that needs
// confirmation ends it with the Clock error before any job runs.
Status run_day_catch_up(db::Connection& conn, TimePoint t);

}  // namespace qalix::services::day_jobs
