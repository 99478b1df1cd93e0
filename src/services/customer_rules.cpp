/*
 * Both checks copy their input, overwrite the copy's fields with cleaned values and return at the
 * first broken rule, so the order of the statements decides which message is answered. Fields
 * without a statement here, such as a customer's sales person or a vehicle's owner, pass through
 * unchecked.
 */
#include "services/customer_rules.h"

#include "core/arith.h"
#include "core/plate.h"
#include "core/validate.h"
#include "services/phone.h"

namespace qalix::services::customer_rules {

using db::customers::CustomerData;
using db::customers::VehicleData;

Result<CustomerData> validate_customer(const CustomerData& in, bool pk) {
  CustomerData d = in;
  d.email = QX_TRY(limit_text(in.email, 120));
  // An empty email passes. Otherwise an @ and a dot anywhere are enough: "a.b@c" passes, "a@b"
  // does not.
  if (!d.email.empty() && (d.email.find('@') == std::string::npos || d.email.find('.') == std::string::npos))
    return AppError::validation("errors.emailFormat");

  if (in.creditLimitPaisa && *in.creditLimitPaisa < 0) return AppError::validation("errors.discountLimit");

  d.name = QX_TRY(require_text(in.name, 120, "errors.nameRequired"));
  d.companyName = QX_TRY(limit_text(in.companyName, 120));
  d.phone = QX_TRY(services::phone::clean_phone_field(in.phone, pk));
  d.phone2 = QX_TRY(services::phone::clean_phone_field(in.phone2, pk));
  d.address = QX_TRY(limit_text(in.address, 300));
  d.area = QX_TRY(limit_text(in.area, 80));
  d.city = QX_TRY(limit_text(in.city, 60));
  // The limit of 20 applies to the typed text, before the CNIC is put in its dashed form.
  d.cnic = services::phone::normalize_cnic(QX_TRY(limit_text(in.cnic, 20)), pk);
  d.ntn = QX_TRY(limit_text(in.ntn, 30));
  d.gstNumber = QX_TRY(limit_text(in.gstNumber, 30));
  d.notes = QX_TRY(limit_text(in.notes, 1000));
  if (d.discount.kind() == DiscountLimitKind::none) d.discount = db::customers::CustomerDiscount();
  return d;
}

Result<VehicleData> validate_vehicle(const VehicleData& in) {
  VehicleData d = in;
  const std::string typed = QX_TRY(require_text(in.regNo, 20, "errors.regRequired"));
  const auto plate = plate::normalize_plate(typed);
  // The typed length was checked above; this tests the normalised key, so a text of allowed length
  // can still be refused.
  if (plate.key.size() < 2) return AppError::validation("errors.regRequired");
  d.regNo = plate.reg_no;
  // Absent numbers pass this and the next two checks. The bounds are inclusive: an odometer of 0
  // is accepted, an interval of 0 is not.
  if (in.lastOdometerKm && (*in.lastOdometerKm < 0 || *in.lastOdometerKm > 5000000))
    return AppError::validation("errors.mileage");
  if (in.intervalKm && (*in.intervalKm < 1 || *in.intervalKm > 100000)) return AppError::validation("errors.mileage");
  if (in.modelYear && (*in.modelYear < 1950 || *in.modelYear > 2100)) return AppError::validation("errors.modelYear");
  d.make = QX_TRY(limit_text(in.make, 40));
  d.model = QX_TRY(limit_text(in.model, 40));
  d.color = QX_TRY(limit_text(in.color, 30));
  d.notes = QX_TRY(limit_text(in.notes, 500));
  return d;
}

}  // namespace qalix::services::customer_rules
