// The rules a customer's and a vehicle's data must pass before they are
// written. Pure: they read nothing and return a cleaned copy (texts trimmed,
// phones in display form, the plate in its dashed form); only that copy is
// stored. The first rule broken is reported with its one message key.
#pragma once

#include "core/error.h"
#include "db/repo/customers/customers.h"

namespace qalix::services::customer_rules {

// In this order: email ("errors.tooLong", "errors.emailFormat"), discount and
// credit limit ("errors.discountLimit"), name ("errors.nameRequired"), then
// the other texts' limits ("errors.tooLong"). Phones take their display form
// and the CNIC its dashes under the Pakistani rules when `pk`. A discount of
// kind none is stored as 0.
Result<db::customers::CustomerData> validate_customer(const db::customers::CustomerData& data, bool pk);

// In this order: plate of 1 to 20 characters with a key of 2 or more
// ("errors.regRequired"), odometer 0..5,000,000 and interval 1..100,000 km
// ("errors.mileage"), model year 1950..2100 ("errors.modelYear"), make,
// model, colour and notes ("errors.tooLong"). The plate comes back as its
// stored form (LEA-1234).
Result<db::customers::VehicleData> validate_vehicle(const db::customers::VehicleData& data);

}  // namespace qalix::services::customer_rules
